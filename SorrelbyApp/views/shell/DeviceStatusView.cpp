/*
 * Shows a centered panel that explains why no device can be used yet and offers the commands that
 * may help. Model signals lead to refresh, which collects the state through inputs, lets the pure
 * function content choose the texts, symbol and buttons, and then rebuilds the panel from that. A
 * button click or the Return key ends in act, which calls the model; the answer comes back as
 * another signal and another refresh.
 */
#include "SorrelbyApp/views/shell/DeviceStatusView.h"

#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <variant>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

// Appended straight to an error's guidance, hence the leading space.
constexpr const char* wifiSentence =
    " This connection is over Wi-Fi, which drops when the device sleeps or changes networks; a cable is more reliable.";

} // namespace

// Works from its inputs alone and touches no widget. Fields a state does not set keep their
// defaults, and refresh hides the parts that stay empty.
DeviceStatusView::Content DeviceStatusView::content(const Inputs& in)
{
    using State = DeviceCore::ConnectionState;
    using Action = Button::Action;
    const QString word = fromUtf8(in.deviceWord);
    // Only a listed entry that says "Network", exactly, is a Wi-Fi link.
    const bool wifi = in.selectedEntry && in.selectedEntry->connectionType == "Network";
    const Button tryAgain{"Try Again", Action::tryAgain, true, true};

    Content content;
    // One branch for each kind of connection state, picked at compile time. The last branch takes
    // whatever is left and reads value.error, so a new state without that member does not compile
    // until it gets a branch of its own.
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, State::Ready>) {
                // A ready connection has nothing to explain, so the whole panel is hidden.
                content.drawsNothing = true;
            } else if constexpr (std::is_same_v<T, State::Connecting>) {
                content.spinner = true;
                // With the word "iPad" and a network entry this reads "Connecting to iPad over
                // Wi-Fi…".
                content.title = "Connecting to " + word + (wifi ? " over Wi-Fi" : "") + "…";
            } else if constexpr (std::is_same_v<T, State::Disconnected>) {
                // Disconnected covers two situations: no entry is selected, so the user is told
                // how to attach a device, or a selected one does not answer, so the advice depends
                // on its link.
                if (!in.selectedEntry) {
                    content.title = "No iPhone or iPad Connected";
                    content.symbol = "iphone.slash";
                    content.description =
                        "Plug it into this computer with a USB cable, or have it on the same Wi-Fi network. Sorrelby "
                        "looks every 20 seconds.\n\nBluetooth isn't possible: iOS doesn't manage apps over Bluetooth, "
                        "for any computer app.";
                    content.buttons.push_back({in.isLookingForDevices ? "Looking…" : "Look for Devices",
                                               Action::lookForDevices, true, !in.isLookingForDevices});
                    // Leaves the visitor only; the content filled so far is still returned below.
                    return;
                }
                content.title = "Can't Reach " + fromUtf8(in.displayName);
                content.symbol = wifi ? "wifi.exclamationmark" : "cable.connector";
                content.description = wifi ? "It's on the network but isn't answering. Wake it, check that it's on the "
                                             "same Wi-Fi as this computer, or plug it in with a cable."
                                           : "The cable connection dropped. Unplug it, plug it back in, and try again.";
                // Trying again is the default here because a device is already selected; looking
                // for others is second and is disabled while a search runs.
                content.buttons = {tryAgain, {"Look for Devices", Action::lookForDevices, false, !in.isLookingForDevices}};
            } else if constexpr (std::is_same_v<T, State::Untrusted>) {
                content.title = "Trust This Computer on Your " + word;
                content.symbol = "lock.iphone";
                content.description = fromUtf8(DeviceCore::DeviceError::untrusted(value.reason).guidance());
                content.buttons = {tryAgain};
            } else if constexpr (std::is_same_v<T, State::Locked>) {
                content.title = word + " Is Locked";
                content.symbol = "lock.fill";
                content.description = fromUtf8(DeviceCore::DeviceError::locked().guidance());
                content.buttons = {tryAgain};
            } else {
                content.title = "Can't Reach the " + word;
                content.symbol = "exclamationmark.triangle";
                content.description = fromUtf8(value.error.guidance()) + (wifi ? wifiSentence : "");
                content.buttons = {tryAgain};
            }
        },
        in.state.value());
    return content;
}

// The display name is read only when an entry is selected. That is enough, since content uses it
// only after the check for a missing entry.
DeviceStatusView::Inputs DeviceStatusView::inputs(const AppModel& model)
{
    Inputs in;
    in.state = model.connectionState();
    in.selectedEntry = model.selectedEntry();
    in.deviceWord = model.deviceWord();
    if (in.selectedEntry)
        in.displayName = model.displayName(*in.selectedEntry);
    in.isLookingForDevices = model.isLookingForDevices();
    return in;
}

// Any action other than lookForDevices is taken as a retry, so a new action needs its own branch
// here.
void DeviceStatusView::act(Button::Action action)
{
    // Both return at once; the model's tasks report through its state, which this screen follows.
    if (action == Button::Action::lookForDevices)
        m_model.lookForDevices();
    else
        m_model.retryConnection();
}

// Builds the fixed parts once; only the buttons are made anew on each refresh. The button row is
// created without a parent and passes to the panel's layout through addLayout.
DeviceStatusView::DeviceStatusView(AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_panel(new QWidget(this)), m_symbol(new QLabel(m_panel)),
      m_title(new QLabel(m_panel)), m_description(new QLabel(m_panel)), m_spinner(new Spinner(Spinner::Size::large, m_panel)),
      m_buttons(new QHBoxLayout)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // A panel of one width, so that its texts wrap the same way in every window.
    m_panel->setFixedWidth(480);
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    // Equal stretches on the four sides keep the panel in the middle as the window grows.
    row->addStretch(1);
    row->addWidget(m_panel);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    auto* stack = new QVBoxLayout(m_panel);
    stack->setSpacing(16);
    stack->addWidget(m_symbol, 0, Qt::AlignHCenter);
    stack->addWidget(m_spinner, 0, Qt::AlignHCenter);
    stack->addWidget(m_title);
    stack->addWidget(m_description);
    stack->addLayout(m_buttons);
    m_buttons->setSpacing(8);

    for (QLabel* label : {m_title, m_description})
        ViewStyle::makePlain(*label);
    m_title->setFont(ViewStyle::titleFont(font()));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_description->setAlignment(Qt::AlignHCenter);
    m_description->setWordWrap(true);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ViewStyle::setTextColor(*m_description, ViewStyle::secondaryText(palette()));

    for (auto signal : {&AppModel::connectionStateChanged, &AppModel::devicesChanged, &AppModel::selectedUDIDChanged,
                        &AppModel::isLookingForDevicesChanged, &AppModel::identitiesChanged, &AppModel::deviceInfoChanged})
        connect(&model, signal, this, &DeviceStatusView::refresh);
    // Return presses the default button, as in a dialog.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Return and the keypad's Enter are separate keys, so each needs its own shortcut. A
        // disabled default button does not answer: while "Looking…" is shown, both keys do
        // nothing.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            for (const Button& button : m_content.buttons)
                if (button.isDefault && button.enabled)
                    act(button.action);
        });
    }
    refresh();
}

// Runs for each followed signal, even when the content comes out the same, so the buttons are
// replaced each time and pointers to them must not be kept.
void DeviceStatusView::refresh()
{
    m_content = content(inputs(m_model));
    m_panel->setVisible(!m_content.drawsNothing);
    m_spinner->setVisible(m_content.spinner);
    // The spinner and the symbol share one place at the top, and the spinner wins. The old pixmap
    // may stay in the label while there is no symbol, because the label is hidden then.
    m_symbol->setVisible(!m_content.spinner && !m_content.symbol.empty());
    if (!m_content.symbol.empty()) {
        const QColor tint = ViewStyle::secondaryText(palette());
        m_symbol->setPixmap(Symbols::icon(m_content.symbol, tint).pixmap(QSize(56, 56), devicePixelRatioF()));
    }
    m_title->setText(m_content.title);
    // While connecting, the title is a plain progress line beside the spinner; the other screens
    // use the large title font.
    m_title->setFont(m_content.spinner ? font() : ViewStyle::titleFont(font()));
    m_description->setText(m_content.description);
    m_description->setVisible(!m_content.description.isEmpty());
    setAccessibleName(m_content.title);

    // A button that goes may be the one whose click led here.
    while (QLayoutItem* item = m_buttons->takeAt(0)) {
        if (QWidget* gone = item->widget()) {
            // Deletion waits for the event loop, so the old button is hidden now; otherwise it
            // could show together with its replacement.
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    // This stretch and the one after the loop center the buttons. Both went with the old items, so
    // they are added again each time.
    m_buttons->addStretch(1);
    for (const Button& spec : m_content.buttons) {
        auto* button = new QPushButton(spec.title, m_panel);
        button->setEnabled(spec.enabled);
        // Qt gives a default button its Return key behavior only inside a dialog; in this widget
        // the shortcuts made in the constructor do that work.
        button->setDefault(spec.isDefault);
        button->setAutoDefault(spec.isDefault);
        // Room around the title, as the panel's one or two prominent buttons.
        button->setMinimumWidth(button->sizeHint().width() + 24);
        // Copied for the handler, because spec refers to an element of m_content, which the next
        // refresh replaces.
        const Button::Action action = spec.action;
        connect(button, &QPushButton::clicked, this, [this, action] { act(action); });
        m_buttons->addWidget(button);
        button->show();
        // Focus goes to the enabled default button only while this view is visible, so a rebuild
        // in a hidden view asks for no focus.
        if (spec.isDefault && spec.enabled && isVisible())
            button->setFocus();
    }
    m_buttons->addStretch(1);
}

} // namespace Sorrelby
