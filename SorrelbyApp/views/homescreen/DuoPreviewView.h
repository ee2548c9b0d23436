#pragma once
#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/plist/Plist.h"

#include <QWidget>

#include <filesystem>
#include <memory>

class QLabel;
class QScrollArea;
class QSlider;

namespace Sorrelby {

class AppModel;
class PhoneScreenView;
class UserDefaults;

// The window that shows how a foldable iPhone's Home Screen is drawn, folded and unfolded, from sample
// apps of models of its own: each on a throw-away folder, both on a settings file reserved for the
// preview, never started, so nothing of the user's is read or changed and no device is looked for.
class DuoPreviewView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double initialScale = 0.9;
    static constexpr double minimumScale = 0.5;
    static constexpr double maximumScale = 1.4;
    static constexpr const char* suiteName = "SorrelbyDuoPreview.json";

    explicit DuoPreviewView(QWidget* parent = nullptr);
    ~DuoPreviewView() override;

    // A model holding the sample Home Screen with the closed or the open metrics.
    static std::unique_ptr<AppModel> sampleModel(bool open);
    // The preview's settings, beside the user's own and read without launch arguments.
    static std::filesystem::path suiteFile();
    static DeviceCore::Plist sampleIconState();
    static DeviceCore::HomeScreenMetrics sampleMetrics(bool open);
    static double closedWidth(double scale) { return 466 * scale; }
    static double openWidth(double scale) { return 951 * scale; }

    AppModel& closedModel() { return *m_closed; }
    AppModel& openModel() { return *m_open; }
    double scale() const { return m_scale; }
    void setScale(double scale);
    QSlider* slider() const { return m_slider; }
    PhoneScreenView* closedDrawing() const { return m_closedDrawing; }
    PhoneScreenView* openDrawing() const { return m_openDrawing; }

private:
    PhoneScreenView* drawing(AppModel& model, QWidget* parent);
    void applyScale();

    std::unique_ptr<AppModel> m_closed;
    std::unique_ptr<AppModel> m_open;
    double m_scale = initialScale;
    QSlider* m_slider = nullptr;
    PhoneScreenView* m_closedDrawing = nullptr;
    PhoneScreenView* m_openDrawing = nullptr;
};

} // namespace Sorrelby
