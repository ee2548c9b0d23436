/*
 * Checks what DeviceStatusView tells the user for the connection states, in two layers. The first
 * tests pass plain inputs to the static content() and compare the panel it returns, so they need
 * neither a model nor a window. The last test builds the widget on the fixture's model, changes
 * the model step by step and looks at the labels and buttons that result. There the order of the
 * setters matters, since each check reads the state the earlier ones left.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/DeviceStatusView.h"

#include <QLabel>
#include <QPushButton>

namespace Sorrelby {
namespace {

using DeviceCore::ConnectionState;
using DeviceCore::DeviceError;
using DeviceCore::UntrustedReason;
using DeviceCore::USBMuxDevice;
using Action = DeviceStatusView::Button::Action;

// Only the connection type varies, because the wording depends on it. The fixed udid serves the
// widget test as the key that joins the device, its identity and the selection.
USBMuxDevice entry(std::string connectionType)
{
    USBMuxDevice device;
    device.muxID = 3;
    device.udid = "00008120-00AA";
    device.connectionType = std::move(connectionType);
    return device;
}

// The defaults describe no listed device and no search running. The name is "Tom's iPad" while the
// word defaults to "iPhone", so a title shows which of the two it was built from: "Can't Reach
// Tom's iPad" uses the name, "Connecting to iPhone…" the word.
DeviceStatusView::Inputs inputs(ConnectionState state, std::optional<USBMuxDevice> selected = std::nullopt,
                                bool looking = false, std::string word = "iPhone")
{
    DeviceStatusView::Inputs in;
    in.state = std::move(state);
    in.selectedEntry = std::move(selected);
    in.deviceWord = std::move(word);
    in.displayName = "Tom's iPad";
    in.isLookingForDevices = looking;
    return in;
}

TEST(DeviceStatusViewTest, NothingAttached)
{
    const auto panel = DeviceStatusView::content(inputs(ConnectionState::disconnected()));
    EXPECT_EQ(panel.title, "No iPhone or iPad Connected");
    EXPECT_EQ(panel.symbol, "iphone.slash");
    EXPECT_EQ(panel.description,
              "Plug it into this computer with a USB cable, or have it on the same Wi-Fi network. Sorrelby looks every "
              "20 seconds.\n\nBluetooth isn't possible: iOS doesn't manage apps over Bluetooth, for any computer app.");
    // An assertion that ends the test, since indexing an empty list on the next line would be
    // undefined.
    ASSERT_EQ(panel.buttons.size(), 1u);
    // Of the two flags the last follows the search: true here, false below while a look runs. The
    // third stays true in both.
    EXPECT_EQ(panel.buttons[0], (DeviceStatusView::Button{"Look for Devices", Action::lookForDevices, true, true}));

    const auto looking = DeviceStatusView::content(inputs(ConnectionState::disconnected(), std::nullopt, true));
    EXPECT_EQ(looking.buttons[0], (DeviceStatusView::Button{"Looking…", Action::lookForDevices, true, false}));
}

TEST(DeviceStatusViewTest, AListedDeviceThatDoesNotAnswer)
{
    struct Case {
        const char* connectionType;
        const char* symbol;
        const char* description;
    };
    const Case cases[] = {
        {"Network", "wifi.exclamationmark",
         "It's on the network but isn't answering. Wake it, check that it's on the same Wi-Fi as this computer, or "
         "plug it in with a cable."},
        {"USB", "cable.connector", "The cable connection dropped. Unplug it, plug it back in, and try again."},
        // Only "Network" exactly is a Wi-Fi link.
        {"network", "cable.connector", "The cable connection dropped. Unplug it, plug it back in, and try again."},
    };
    // Three links times two search states give six panels. The search may change only the last
    // flag of the second button; the rest must be the same in both passes.
    for (const Case& c : cases) {
        for (bool looking : {false, true}) {
            // The state is disconnected as in the test above; the selected entry alone turns the
            // panel into one about a device that can't be reached.
            const auto panel = DeviceStatusView::content(inputs(ConnectionState::disconnected(), entry(c.connectionType), looking));
            EXPECT_EQ(panel.title, "Can't Reach Tom's iPad");
            EXPECT_EQ(panel.symbol, c.symbol) << c.connectionType;
            EXPECT_EQ(panel.description, c.description) << c.connectionType;
            ASSERT_EQ(panel.buttons.size(), 2u);
            EXPECT_EQ(panel.buttons[0], (DeviceStatusView::Button{"Try Again", Action::tryAgain, true, true}));
            // Its title stays while a look runs; only pressing it waits.
            EXPECT_EQ(panel.buttons[1], (DeviceStatusView::Button{"Look for Devices", Action::lookForDevices, false, !looking}));
        }
    }
}

TEST(DeviceStatusViewTest, ConnectingShowsOnlyASpinnerWithItsLabel)
{
    const auto usb = DeviceStatusView::content(inputs(ConnectionState::connecting(), entry("USB")));
    EXPECT_TRUE(usb.spinner);
    EXPECT_EQ(usb.title, "Connecting to iPhone…");
    EXPECT_TRUE(usb.buttons.empty());
    EXPECT_TRUE(usb.description.isEmpty());
    // Both parts of the title vary here: the word gives "iPad" and the "Network" link adds "over
    // Wi-Fi".
    EXPECT_EQ(DeviceStatusView::content(inputs(ConnectionState::connecting(), entry("Network"), false, "iPad")).title,
              "Connecting to iPad over Wi-Fi…");
    // Without an entry there is no link to name, so the title is the same as over USB.
    EXPECT_EQ(DeviceStatusView::content(inputs(ConnectionState::connecting())).title, "Connecting to iPhone…");
}

TEST(DeviceStatusViewTest, TrustLockAndFailurePanelsGiveTheGuidance)
{
    // The four reasons share title, symbol and button; the description is the part taken from the
    // reason.
    for (UntrustedReason reason : {UntrustedReason::noPairRecord, UntrustedReason::pairingPending,
                                   UntrustedReason::denied, UntrustedReason::invalidRecord}) {
        const auto panel = DeviceStatusView::content(inputs(ConnectionState::untrusted(reason), std::nullopt, false, "iPad"));
        EXPECT_EQ(panel.title, "Trust This Computer on Your iPad");
        EXPECT_EQ(panel.symbol, "lock.iphone");
        // Compared with the error's own guidance instead of a literal, so rewording the guidance
        // needs no change here, while a panel with a text of its own fails.
        EXPECT_EQ(panel.description.toStdString(), DeviceError::untrusted(reason).guidance());
        ASSERT_EQ(panel.buttons.size(), 1u);
        EXPECT_EQ(panel.buttons[0], (DeviceStatusView::Button{"Try Again", Action::tryAgain, true, true}));
    }
    const auto locked = DeviceStatusView::content(inputs(ConnectionState::locked()));
    EXPECT_EQ(locked.title, "iPhone Is Locked");
    EXPECT_EQ(locked.symbol, "lock.fill");
    EXPECT_EQ(locked.description.toStdString(), DeviceError::locked().guidance());

    const DeviceError error = DeviceError::timedOut();
    const auto overUSB = DeviceStatusView::content(inputs(ConnectionState::failed(error), entry("USB")));
    // A failure is titled with the device word, unlike the disconnected panel above, which uses
    // the display name.
    EXPECT_EQ(overUSB.title, "Can't Reach the iPhone");
    EXPECT_EQ(overUSB.symbol, "exclamationmark.triangle");
    EXPECT_EQ(overUSB.description.toStdString(), error.guidance());
    // The entry may be missing when the failure is shown; the guidance then stands alone, as over
    // USB.
    const auto gone = DeviceStatusView::content(inputs(ConnectionState::failed(error)));
    EXPECT_EQ(gone.description.toStdString(), error.guidance());
    // Only the "Network" entry adds the sentence about Wi-Fi after the guidance.
    const auto overWifi = DeviceStatusView::content(inputs(ConnectionState::failed(error), entry("Network")));
    EXPECT_EQ(overWifi.description.toStdString(),
              error.guidance() + " This connection is over Wi-Fi, which drops when the device sleeps or changes "
                                 "networks; a cable is more reliable.");
}

TEST(DeviceStatusViewTest, TheReadyStateDrawsNothing)
{
    DeviceCore::DeviceInfo info;
    const auto panel = DeviceStatusView::content(inputs(ConnectionState::ready(info)));
    EXPECT_TRUE(panel.drawsNothing);
    EXPECT_TRUE(panel.buttons.empty());
}

// Finds a button by its exact title anywhere below the view, or returns null. isHidden() asks
// whether the button itself was hidden, not whether its window is on screen, so a button the view
// keeps but hides for the current panel does not count.
QPushButton* buttonTitled(QWidget& view, const QString& title)
{
    for (QPushButton* button : view.findChildren<QPushButton*>())
        if (button->text() == title && !button->isHidden())
            return button;
    return nullptr;
}

// GoogleTest does not allow TEST and TEST_F under one suite name, so the test that needs the model
// gets a suite of its own.
class DeviceStatusViewWidgetTest : public ViewTest::ModelWidgetTest {};

TEST_F(DeviceStatusViewWidgetTest, FollowsTheModelAndNamesTheDeviceAsPlainText)
{
    DeviceStatusView view(*model);
    view.show();
    ASSERT_NE(buttonTitled(view, "Look for Devices"), nullptr);
    EXPECT_TRUE(buttonTitled(view, "Look for Devices")->isDefault());

    // No events are processed between a setter and its checks, so the view must have followed the
    // model by the time the setter returns.
    model->setIsLookingForDevices(true);
    ASSERT_NE(buttonTitled(view, "Looking…"), nullptr);
    EXPECT_FALSE(buttonTitled(view, "Looking…")->isEnabled());
    model->setIsLookingForDevices(false);

    USBMuxDevice device = entry("USB");
    DeviceCore::DeviceIdentity identity;
    identity.udid = device.udid;
    // Drawn as rich text, this name would lose its tags and turn bold.
    identity.name = "<b>Tom & Jerry</b>";
    model->setIdentities({{device.udid, identity}});
    model->setDevices({device});
    // The connection state has not been set yet, so selecting the listed device leads to the panel
    // for one that does not answer.
    model->setSelectedUDID(device.udid);
    EXPECT_EQ(view.shown().title, "Can't Reach <b>Tom & Jerry</b>");
    // Without this flag the test would pass when no label has the title, as the loop would then
    // check nothing.
    bool titled = false;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->text() == "Can't Reach <b>Tom & Jerry</b>") {
            titled = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    EXPECT_TRUE(titled);
    ASSERT_NE(buttonTitled(view, "Try Again"), nullptr);
    ASSERT_NE(buttonTitled(view, "Look for Devices"), nullptr);

    model->setConnectionState(ConnectionState::locked());
    EXPECT_EQ(view.shown().title, "iPhone Is Locked");
    // The button was there a moment ago, so this shows that the view takes away what the new panel
    // does not list.
    EXPECT_EQ(buttonTitled(view, "Look for Devices"), nullptr);
}

} // namespace
} // namespace Sorrelby
