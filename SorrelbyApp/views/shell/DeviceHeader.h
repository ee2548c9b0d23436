#pragma once
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QMenu;
class QToolButton;

namespace Sorrelby {

class ElidedLabel;
class Spinner;

// The row that heads a device's section in the sidebar: its name, how it is reached and what Sorrelby
// is doing with it. A click opens or closes the section; its menu holds the device's commands.
class DeviceHeader final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        AppModel::SidebarDevice device;
        bool selected = false;
        std::optional<std::string> reachMessage;
        bool connectingNow = false;
        bool ready = false;    // the model's connection is ready
        bool scanning = false; // a scan phase is running
        bool uninstalling = false; // an uninstall run is unfinished
        DeviceCore::Date now;
    };
    struct MenuItem {
        QString title;
        bool enabled = true;
        bool operator==(const MenuItem&) const = default;
    };
    struct Content {
        std::string symbol;
        QString name;
        enum class Subtitle { none, reachMessage, lastSeen };
        Subtitle subtitleKind = Subtitle::none;
        QString subtitle;
        enum class Activity { none, spinner, reconnect };
        Activity activity = Activity::none;
        QString reconnectHelp;
        QString reconnectAccessibleName;
        std::string linkSymbol;
        bool linkTertiary = false;
        QString linkHelp;
        std::optional<ViewStyle::Tint> dot;
        QString dotHelp;
        bool primary = true;
        QString accessibleName;
        QString accessibleValue;
        MenuItem scan;
        MenuItem connectNow;
    };
    static Content content(const Inputs& inputs);

    DeviceHeader(AppModel& model, AppModel::SidebarDevice device, std::function<void()> onToggle,
                 QWidget* parent = nullptr);

    const AppModel::SidebarDevice& device() const { return m_device; }
    const Content& shown() const { return m_content; }
    QToolButton* reconnectButton() const { return m_reconnect; }
    // The row's menu as it would open now.
    QMenu* makeMenu(QWidget* parent);

signals:
    // What the row shows changed; its height may have too.
    void contentChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();

    AppModel& m_model;
    AppModel::SidebarDevice m_device;
    std::function<void()> m_onToggle;
    Content m_content;
    QLabel* m_symbol;
    ElidedLabel* m_name;
    QLabel* m_reach;
    ElidedLabel* m_lastSeen;
    Spinner* m_spinner;
    QToolButton* m_reconnect;
    QLabel* m_link;
    QLabel* m_dot;
};

} // namespace Sorrelby
