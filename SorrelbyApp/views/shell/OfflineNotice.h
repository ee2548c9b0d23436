#pragma once
#include "DeviceCore/plist/Date.h"

#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <set>
#include <string>

class QPushButton;

namespace Sorrelby {

class AppModel;
class NoticeBar;

// The inset along the top of a device page while the page shows a saved scan instead of live data:
// the rescan notice while a connected device is read again, or the offline bar with Connect Now while
// the device is not connected.
class OfflineNotice final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        std::optional<DeviceCore::Date> cachedScanDate;
        std::optional<DeviceCore::Date> offlineScanDate;
        std::optional<std::string> selectedUDID;
        std::set<std::string> connectingNow;
        std::map<std::string, std::string> reachMessage;
        std::string deviceWord = "iPhone";
    };
    struct Content {
        enum class Kind { none, rescan, offline };
        Kind kind = Kind::none;
        QString text;
        std::string symbol;
        bool showsButton = false;
        QString buttonTitle;
        bool buttonEnabled = true;
    };
    static Content content(const Inputs& inputs);
    static Inputs inputs(const AppModel& model);

    explicit OfflineNotice(AppModel& model, QWidget* parent = nullptr);

    const Content& shown() const { return m_content; }
    NoticeBar* bar() const { return m_bar; }
    QPushButton* connectButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppModel& m_model;
    Content m_content;
    NoticeBar* m_bar;
    QPushButton* m_button;
};

} // namespace Sorrelby
