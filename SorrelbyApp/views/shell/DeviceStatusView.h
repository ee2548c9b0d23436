#pragma once
#include "DeviceCore/models/ConnectionState.h"
#include "DeviceCore/usbmux/USBMuxDevice.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QHBoxLayout;

namespace Sorrelby {

class AppModel;
class Spinner;

// The screen that stands in the detail column while no device can be used: what is wrong, and the
// one or two actions that help.
class DeviceStatusView final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        DeviceCore::ConnectionState state = DeviceCore::ConnectionState::disconnected();
        std::optional<DeviceCore::USBMuxDevice> selectedEntry;
        std::string deviceWord = "iPhone";
        std::string displayName; // of the selected entry
        bool isLookingForDevices = false;
    };
    struct Button {
        enum class Action { lookForDevices, tryAgain };
        QString title;
        Action action = Action::tryAgain;
        bool isDefault = false;
        bool enabled = true;
        bool operator==(const Button&) const = default;
    };
    struct Content {
        bool drawsNothing = false; // the ready state
        bool spinner = false;      // the connecting state: a spinner with `title` as its label
        QString title;
        std::string symbol;
        QString description;
        std::vector<Button> buttons;
    };
    static Content content(const Inputs& inputs);
    static Inputs inputs(const AppModel& model);

    explicit DeviceStatusView(AppModel& model, QWidget* parent = nullptr);

    const Content& shown() const { return m_content; }

private:
    void refresh();
    void act(Button::Action action);

    AppModel& m_model;
    Content m_content;
    QWidget* m_panel;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_description;
    Spinner* m_spinner;
    QHBoxLayout* m_buttons;
};

} // namespace Sorrelby
