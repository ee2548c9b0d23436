#pragma once
#include "SorrelbyApp/views/onboarding/GuideParts.h"
#include "SorrelbyApp/views/widgets/CoalescedRefresh.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"

#include "SorrelbyApp/model/core/Page.h"

#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/plist/Date.h"

#include <QColor>
#include <QScrollArea>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Sorrelby {

class AppModel;
class StartTile;

// The Start page: asks what to do with the device, points out what needs attention and sends the owner
// to the page that does it. Drawn afresh from the model whenever what it reads changes.
class StartView final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int contentWidth = 900;

    // "What would you like to do with " + the remembered name, else "this " + the device word, + "?".
    static QString heading(const std::optional<std::string>& name, const std::string& deviceWord);
    // The free-space tile's detail, with the free space when the device reported it.
    static QString freeSpaceDetail(std::optional<std::int64_t> freeNow);
    // "Battery 92%" and "iCloud backup 2 days ago", whichever can be said, joined with " · "; empty
    // when neither can.
    static QString healthSummary(const std::optional<DeviceCore::BatteryHealth>& battery,
                                 const std::optional<DeviceCore::DeviceOverview>& overview, DeviceCore::Date now);

    struct Tile {
        QString title;
        std::string symbol;
        QColor color;
        QString detail;
        Page page;
    };
    static std::vector<Tile> tiles(const AppModel& model, DeviceCore::Date now);

    explicit StartView(AppModel& model, QWidget* parent = nullptr);

    QLabel* headingLabel() const { return m_heading; }
    QWidget* attentionBox() const { return m_attention; }
    const std::vector<QPushButton*>& attentionButtons() const { return m_attentionButtons; }
    const std::vector<StartTile*>& tileButtons() const { return m_tiles; }
    const std::vector<QPushButton*>& linkButtons() const { return m_links; }
    QCheckBox* opensOnStartBox() const { return m_opensOnStart; }

private:
    void scheduleRefresh();
    void refreshNow();

    AppModel& m_model;
    CoalescedRefresh m_redraw{this, [this] { refreshNow(); }};
    FittingLabel* m_heading;
    QWidget* m_attention;
    QVBoxLayout* m_attentionLayout;
    std::vector<QPushButton*> m_attentionButtons;
    std::vector<StartTile*> m_tiles;
    std::vector<QPushButton*> m_links;
    QCheckBox* m_opensOnStart;
};

// One choice of the Start page: a symbol, a title and a detail on a rounded card; the whole card is a button.
class StartTile final : public CardButton {
    Q_OBJECT
public:
    StartTile(const StartView::Tile& tile, QWidget* parent = nullptr);

    Page page() const { return m_page; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    void setDetail(const QString& detail);

private:
    Page m_page;
    QLabel* m_title;
    QLabel* m_detail;
};

} // namespace Sorrelby
