/*
 * Runs the whole application against a simulated phone and checks what its windows show while the
 * phone connects, scans, locks, leaves and is forgotten. A test adds or removes devices in the
 * simulator, the model notices through the event loop, and pumpUntil() waits for that before the
 * windows are read. Clicks and keys go the other way and mostly show their first effect at once,
 * so those checks follow without waiting. Short-lived states are caught by recorders connected to
 * the model's signals before the step that causes them. Two tests close the world and open it
 * again to see the phone from its saved scan.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/apps/AppsToolbar.h"
#include "SorrelbyApp/views/shell/ConnectionBadge.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/shell/DeviceHeader.h"
#include "SorrelbyApp/views/shell/DeviceStatusView.h"
#include "SorrelbyApp/views/shell/ForgetConfirmation.h"
#include "SorrelbyApp/views/shell/MenuCommands.h"
#include "SorrelbyApp/views/shell/OfflineNotice.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/shell/SidebarView.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"

#include "tools/devicesim/RequestGate.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace Sorrelby {
namespace {

using ViewTest::phoneName;
using ViewTest::phoneUDID;
using ViewTest::profileDevice;
using ViewTest::pumpUntil;

// The application with the simulated phone, end to end.
class SorrelbySceneDeviceTest : public ViewTest::SceneTest {
protected:
    // Asked of the world at each call and not kept, because some tests close the world and open a
    // window again.
    AppModel& model() { return world.model(); }

    // Null when the detail column shows something else, so a null result means the status screen
    // is not up.
    DeviceStatusView* statusScreen(ContentView& window)
    {
        return qobject_cast<DeviceStatusView*>(window.detail()->content());
    }

    // Chooses a page the way a user does. The header is clicked only when the section is closed,
    // since a click on an open one can close it. Scrolling comes before the row's rectangle is
    // read, because that rectangle is relative to the viewport.
    void choose(ContentView& window, const std::string& udid, Page page)
    {
        QTreeWidget* tree = window.sidebar()->tree();
        QTreeWidgetItem* row = window.sidebar()->pageRow(udid, page);
        ASSERT_NE(row, nullptr);
        if (!row->parent()->isExpanded())
            QTest::mouseClick(window.sidebar()->header(udid), Qt::LeftButton);
        tree->scrollToItem(row);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(row).center());
    }

    // What the window shows of the device in its list: the row's subtitle.
    QString rowSubtitle(ContentView& window, const std::string& udid)
    {
        DeviceHeader* header = window.sidebar()->header(udid);
        // A device that is not listed gives an empty text, so a comparison fails instead of
        // crashing.
        return header ? header->shown().subtitle : QString();
    }
};

TEST_F(SorrelbySceneDeviceTest, ThePhoneConnectsAndTheBadgeTitleAndPagesFollowIt)
{
    ContentView& window = openWindow();
    QStringList badges;
    // Connected before the phone is added, so that the brief Connecting… is not missed. Qt calls
    // slots in the order they were connected, and this one comes after those made while the window
    // was built.
    QObject::connect(&model(), &AppModel::connectionStateChanged, &window,
                     [&] { badges << window.badge()->currentLook().label; });
    world.simulator.addDevice(profileDevice("iphone-full.json"));
    ASSERT_TRUE(becomesReady());
    ASSERT_GE(badges.size(), 2);
    EXPECT_EQ(badges.back(), "Connected");
    EXPECT_TRUE(badges.contains("Connecting…"));
    // Compares the first Connecting… with the last Connected, so further changes in between don't
    // matter.
    EXPECT_LT(badges.indexOf("Connecting…"), badges.lastIndexOf("Connected"));
    EXPECT_EQ(window.windowTitle(), "Anna's iPhone · iOS 17.5.1 — Sorrelby");
    EXPECT_EQ(window.badge()->accessibleName(), "Connection status: Connected");

    choose(window, phoneUDID, Page::dashboard);
    EXPECT_EQ(model().page(), Page::dashboard);
    EXPECT_EQ(window.detail()->shownPage(), Page::dashboard);
    ASSERT_EQ(window.sidebar()->highlighted().size(), 1u);
    EXPECT_EQ(window.sidebar()->highlighted().front(), window.sidebar()->pageRow(phoneUDID, Page::dashboard));
    EXPECT_EQ(window.sidebar()->header(phoneUDID)->shown().dotHelp, "In use");

    // Ctrl+3 in one window shows the Home Screen page in both.
    ContentView* second = world.scene->newMainWindow();
    // Qt delivers shortcuts by the active window, and with two windows open the key press would
    // have no sure target without this and the wait after it.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(window.detail()->shownPage(), Page::homeScreen);
    EXPECT_EQ(second->detail()->shownPage(), Page::homeScreen);
    EXPECT_EQ(second->sidebar()->highlighted().front(), second->sidebar()->pageRow(phoneUDID, Page::homeScreen));
    EXPECT_EQ(second->windowTitle(), window.windowTitle());
    // The phone is connected already, so there is nothing to start, but the command still names
    // the device.
    EXPECT_FALSE(world.scene->commands().connectNow->isEnabled());
    EXPECT_EQ(world.scene->commands().connectNow->text(), "Connect to Anna's iPhone Now");

    // Unplugged: the status screen stands on every page, Start and All Devices too.
    world.simulator.removeDevice(1);
    // The removal reaches the model through the event loop, so the pages are looked at only after
    // the state has left ready.
    ASSERT_TRUE(pumpUntil([&] { return !model().connectionState().isReady(); }, 10));
    for (Page page : Pages::allCases()) {
        model().setPage(page);
        EXPECT_NE(statusScreen(window), nullptr) << Pages::rawValue(page);
        EXPECT_NE(statusScreen(*second), nullptr) << Pages::rawValue(page);
    }
    EXPECT_EQ(window.windowTitle(), "Sorrelby");
}

// Scan and Stop in the toolbar, "Scan iPhone" with its keys and the row's Scan Now, over the phone.
TEST_F(SorrelbySceneDeviceTest, TheScanControlsStartAndStopTheScan)
{
    // Shared between the test and the simulated phone, so the test can hold back a request on the
    // phone's side and let it go later.
    auto gate = std::make_shared<DeviceSim::RequestGate>();
    ContentView& window = openWindow();
    // The gate is set while the profile is being prepared, so it is in place before the phone can
    // receive its first request.
    world.simulator.addDevice(
        profileDevice("iphone-full.json", [&](DeviceSim::SimulatedDevice& device) { device.lockdown.gate = gate; }));
    ASSERT_TRUE(becomesReady());
    const auto idle = [&] { return model().scanPhase() == AppModel::ScanPhase::idle; };
    // The scan after connecting.
    ASSERT_TRUE(pumpUntil([&] { return idle() && model().lastScan(); }, 30));
    model().setPage(Page::apps);
    AppsToolbar* toolbar = window.appsToolbar();
    MenuCommands& commands = world.scene->commands();
    EXPECT_FALSE(toolbar->scanButton()->isHidden());
    EXPECT_TRUE(toolbar->scanButton()->isEnabled());
    EXPECT_TRUE(commands.scan->isEnabled());

    // Holding this request keeps the scan in its listing phase for as long as the checks need.
    // Without it the scan could be over before the Stop button is looked at.
    gate->hold("Browse");
    QTest::mouseClick(toolbar->scanButton(), Qt::LeftButton);
    // Waits until the request has arrived at the phone, not just until the click was handled, so
    // the scan is known to be stuck at the gate.
    ASSERT_TRUE(pumpUntil([&] { return gate->waiting("Browse") > 0; }, 20));
    EXPECT_EQ(model().scanPhase(), AppModel::ScanPhase::listing);
    EXPECT_TRUE(toolbar->scanButton()->isHidden());
    EXPECT_FALSE(toolbar->stopButton()->isHidden());
    EXPECT_TRUE(toolbar->stopButton()->isEnabled());
    EXPECT_FALSE(commands.scan->isEnabled());
    DeviceHeader* header = window.sidebar()->header(phoneUDID);
    ASSERT_NE(header, nullptr);
    // The menu is built for the state at that moment and doesn't stand for later ones, so a new
    // one is made for each look. It has no parent, so the unique_ptr has to delete it.
    std::unique_ptr<QMenu> menu(header->makeMenu(nullptr));
    EXPECT_EQ(menu->actions().front()->text(), "Scanning…");
    EXPECT_FALSE(menu->actions().front()->isEnabled());

    QTest::mouseClick(toolbar->stopButton(), Qt::LeftButton);
    // The gate is still closed here, so the scan has to stop without the phone ever answering the
    // held request.
    ASSERT_TRUE(pumpUntil(idle, 20));
    // Opened before the next scans, which send the same request and would otherwise hang. The
    // check after it shows that stopping is not reported as an error.
    gate->open("Browse");
    EXPECT_FALSE(model().lastError());
    // The scan being idle doesn't yet mean the connection is usable, and the next scans need it
    // ready.
    ASSERT_TRUE(pumpUntil([&] { return model().connectionState().isReady(); }, 20));
    EXPECT_FALSE(toolbar->scanButton()->isHidden());
    EXPECT_TRUE(commands.scan->isEnabled());

    // Ctrl+R in the window, then the row's Scan Now: each starts a scan that runs to its end.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const bool fromRow : {false, true}) {
        SCOPED_TRACE(fromRow ? "Scan Now" : "Ctrl+R");
        // Remembered because the phase is idle both before and after a scan. Only a changed token
        // shows that one began; without that check the wait below could succeed at once with no
        // scan at all.
        const QUuid before = model().scanToken();
        if (fromRow) {
            // Looked up again and not reused from above, so the test doesn't depend on the sidebar
            // keeping the same header widget through a scan.
            header = window.sidebar()->header(phoneUDID);
            ASSERT_NE(header, nullptr);
            menu.reset(header->makeMenu(nullptr));
            QAction* scanNow = menu->actions().front();
            EXPECT_EQ(scanNow->text(), "Scan Now");
            ASSERT_TRUE(scanNow->isEnabled());
            scanNow->trigger();
        } else {
            QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        }
        EXPECT_NE(model().scanToken(), before);
        ASSERT_TRUE(pumpUntil([&] { return idle() && model().connectionState().isReady(); }, 30));
        EXPECT_FALSE(model().lastError());
    }
}

// The same phone as in the first test with only its connection type changed, so the differences in
// label, title and symbol come from the link alone. Over USB the title has no Wi-Fi part.
TEST_F(SorrelbySceneDeviceTest, APhoneOnTheNetworkSaysSoInTheBadgeAndTitle)
{
    ContentView& window = openWindow();
    world.simulator.addDevice(
        profileDevice("iphone-full.json", [](DeviceSim::SimulatedDevice& device) { device.connectionType = "Network"; }));
    ASSERT_TRUE(becomesReady());
    EXPECT_EQ(window.badge()->currentLook().label, "Connected over Wi-Fi");
    EXPECT_EQ(window.windowTitle(), "Anna's iPhone · iOS 17.5.1 · Wi-Fi — Sorrelby");
    EXPECT_EQ(window.sidebar()->header(phoneUDID)->shown().linkSymbol, "wifi");
}

TEST_F(SorrelbySceneDeviceTest, WithoutADeviceTheStatusScreenOffersToLookAndWaitsWhileItLooks)
{
    ContentView& window = openWindow();
    // The look that starting makes comes after the multiplexer has been asked, which takes a while on a
    // busy machine: the button is pressed only once that look is over.
    int looksOver = 0;
    // Counts looks that have ended: the signal comes at the start and at the end, and only the end
    // finds the flag false.
    QObject::connect(&model(), &AppModel::isLookingForDevicesChanged, &window, [&] {
        if (!model().isLookingForDevices())
            ++looksOver;
    });
    ASSERT_TRUE(pumpUntil([&] { return looksOver >= 1 && model().connectionState().isDisconnected(); }));
    DeviceStatusView* screen = statusScreen(window);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->shown().title, "No iPhone or iPad Connected");

    QStringList buttons;
    // Writes down the visible buttons at each change of the flag. One look changes it twice, on
    // and off, so a single click should leave exactly two entries, the first disabled and the
    // second ready again.
    QObject::connect(&model(), &AppModel::isLookingForDevicesChanged, screen, [&] {
        for (QPushButton* button : screen->findChildren<QPushButton*>())
            if (!button->isHidden())
                buttons << button->text() + (button->isEnabled() ? "" : " (disabled)");
    });
    QPushButton* look = nullptr;
    for (QPushButton* button : screen->findChildren<QPushButton*>())
        if (button->text() == "Look for Devices")
            look = button;
    // Guards the click below: if no button with this text was found, the test stops here.
    ASSERT_NE(look, nullptr);
    QTest::mouseClick(look, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return buttons.size() >= 2; }));
    EXPECT_EQ(buttons, QStringList({"Looking… (disabled)", "Look for Devices"}));
}

TEST_F(SorrelbySceneDeviceTest, LockedAndUntrustedPhonesGetTheirPanels)
{
    ContentView& window = openWindow();
    // The number is kept because this phone is removed later, before the untrusted one is plugged
    // in.
    const std::int64_t locked = world.simulator.addDevice(profileDevice("iphone-locked.json"));
    ASSERT_TRUE(pumpUntil([&] { return model().connectionState().isLocked(); }, 20));
    ASSERT_NE(statusScreen(window), nullptr);
    EXPECT_EQ(statusScreen(window)->shown().title, "iPhone Is Locked");
    // Compared with the error's own guidance and not with a copy of it, so the screen and the
    // error can't drift apart unnoticed.
    EXPECT_EQ(statusScreen(window)->shown().description.toStdString(), DeviceCore::DeviceError::locked().guidance());
    // Has to hold before the first button is read by index, which is not checked.
    ASSERT_EQ(statusScreen(window)->shown().buttons.size(), 1u);
    EXPECT_EQ(statusScreen(window)->shown().buttons[0].title, "Try Again");
    EXPECT_EQ(window.badge()->currentLook().label, "Locked");

    // Try Again connects once more, and the locked phone says so again.
    QStringList states;
    // The phone is locked before and after the retry, so the final state alone proves nothing. The
    // recorder shows that the state went through connecting in between.
    QObject::connect(&model(), &AppModel::connectionStateChanged, &window,
                     [&] { states << QString::fromStdString(model().connectionState().description()); });
    QPushButton* tryAgain = nullptr;
    // Hidden buttons are passed over, since the screen may hold some that the user can't see or
    // click.
    for (QPushButton* button : statusScreen(window)->findChildren<QPushButton*>())
        if (button->text() == "Try Again" && !button->isHidden())
            tryAgain = button;
    ASSERT_NE(tryAgain, nullptr);
    QTest::mouseClick(tryAgain, Qt::LeftButton);
    // Waiting for the locked state alone would succeed before the retry had begun, so two recorded
    // changes are asked for as well.
    ASSERT_TRUE(pumpUntil([&] { return states.size() >= 2 && model().connectionState().isLocked(); }, 20));
    EXPECT_TRUE(states.contains("connecting")) << states.join(", ").toStdString();
    world.simulator.removeDevice(locked);
    // Waits until the first phone is gone, so that what follows can only come from the second one.
    ASSERT_TRUE(pumpUntil([&] { return model().connectionState().isDisconnected(); }, 10));

    world.simulator.addDevice(profileDevice("iphone-denied.json"));
    ASSERT_TRUE(pumpUntil([&] { return model().connectionState().untrustedReason().has_value(); }, 20));
    EXPECT_EQ(statusScreen(window)->shown().title, "Trust This Computer on Your iPhone");
    EXPECT_EQ(statusScreen(window)->shown().description.toStdString(),
              DeviceCore::DeviceError::untrusted(DeviceCore::UntrustedReason::denied).guidance());
    EXPECT_EQ(statusScreen(window)->shown().buttons.at(0).title, "Try Again");
    EXPECT_EQ(window.badge()->currentLook().label, "Not trusted");
}

TEST_F(SorrelbySceneDeviceTest, AnAbsentPhoneIsShownFromItsSavedScanAndConnectNowLooksForIt)
{
    // Once connected, the phone is remembered.
    openWindow();
    const std::int64_t phone = world.simulator.addDevice(profileDevice("iphone-full.json"));
    ASSERT_TRUE(becomesReady());
    // Saves a scan by hand with a fixed date, so the sentence expected later is known word for
    // word. It has to happen while the phone is connected, because deviceInfo() is dereferenced
    // here.
    DeviceCore::AppInventory inventory;
    inventory.device = *model().deviceInfo();
    inventory.scannedAt = DeviceCore::Date::fromUnix(1714555800); // 2024-05-01T09:30:00Z
    world.scanStore->save(inventory);
    world.simulator.removeDevice(phone);
    world.close();

    // The next run finds it absent.
    ContentView& window = openWindow();
    // The phone comes back from what was remembered, and the look made at the start must be over
    // too, or the row could still be changing while it is read.
    ASSERT_TRUE(pumpUntil([&] { return window.sidebar()->header(phoneUDID) != nullptr && !model().isLookingForDevices(); }));
    DeviceHeader* header = window.sidebar()->header(phoneUDID);
    EXPECT_TRUE(header->shown().subtitle.startsWith("Last seen ")) << header->shown().subtitle.toStdString();
    EXPECT_EQ(header->shown().linkSymbol, "moon.zzz");
    EXPECT_FALSE(header->reconnectButton()->isHidden());

    choose(window, phoneUDID, Page::dashboard);
    // The loop below expects the notice's offline sentence, so it makes sense only once the model
    // is offline.
    ASSERT_TRUE(model().isOffline());
    const QString sentence = "iPhone not connected. Showing its scan from May 1, 2024, 9:30\u202FAM; Sorrelby keeps "
                             "looking for it over USB and Wi-Fi.";
    for (Page page : Pages::allCases()) {
        model().setPage(page);
        // Fetched again for each page, since the column may put up another notice when the page
        // changes. All Devices is about no single phone and has none.
        OfflineNotice* notice = window.detail()->notice();
        if (page == Page::allDevices) {
            EXPECT_EQ(notice, nullptr);
            continue;
        }
        ASSERT_NE(notice, nullptr) << Pages::rawValue(page);
        EXPECT_EQ(notice->bar()->text(), sentence);
        EXPECT_EQ(notice->connectButton()->text(), "Connect Now");
    }

    model().setPage(Page::dashboard);
    OfflineNotice* notice = window.detail()->notice();
    // The checks up to the next wait run without pumping events, so they see the attempt under way
    // and not its result.
    QTest::mouseClick(notice->connectButton(), Qt::LeftButton);
    EXPECT_EQ(notice->connectButton()->text(), "Connecting…");
    EXPECT_FALSE(notice->connectButton()->isEnabled());
    EXPECT_EQ(notice->bar()->text().toStdString(), model().reachMessage().at(phoneUDID));
    // The row and the bar tell the same story: the row trades its button for a spinner and takes
    // the reach message as its subtitle, just as the bar takes it as its text.
    header = window.sidebar()->header(phoneUDID);
    EXPECT_EQ(header->shown().activity, DeviceHeader::Content::Activity::spinner);
    EXPECT_TRUE(header->reconnectButton()->isHidden());
    EXPECT_EQ(rowSubtitle(window, phoneUDID).toStdString(), model().reachMessage().at(phoneUDID));
    ASSERT_TRUE(pumpUntil([&] { return model().connectingNow().empty(); }, 20));
    EXPECT_EQ(notice->connectButton()->text(), "Connect Now");
}

TEST_F(SorrelbySceneDeviceTest, ForgettingAnAbsentPhoneAsksFirstAndEscapeKeepsIt)
{
    openWindow();
    const std::int64_t phone = world.simulator.addDevice(profileDevice("iphone-full.json"));
    ASSERT_TRUE(becomesReady());
    // Gives the phone a saved scan, so the test can tell forgetting from keeping by what is left
    // in the store and on disk.
    DeviceCore::AppInventory inventory;
    inventory.device = *model().deviceInfo();
    inventory.scannedAt = DeviceCore::Date::fromUnix(1714555800);
    world.scanStore->save(inventory);
    world.simulator.removeDevice(phone);
    world.close();

    ContentView& window = openWindow();
    ContentView* second = world.scene->newMainWindow();
    ASSERT_TRUE(pumpUntil([&] { return window.sidebar()->header(phoneUDID) != nullptr && !model().isLookingForDevices(); }));
    // Opens the row's menu and triggers its last entry, which only asks. The menu is gone when the
    // function returns, so the dialog can't depend on it.
    auto askToForget = [&] {
        std::unique_ptr<QMenu> menu(window.sidebar()->header(phoneUDID)->makeMenu(nullptr));
        menu->actions().back()->trigger();
    };
    askToForget();
    // The cast gives null both when the slot is empty and when it holds some other dialog, so the
    // one check below covers both.
    auto* dialog = qobject_cast<ForgetConfirmation*>(
        world.scene->presenter().dialog(SheetPresenter::Slot::forgetConfirmation));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), "Forget Anna's iPhone?");
    EXPECT_EQ(dialog->messageLabel()->text(), ForgetConfirmation::message());
    // Two windows, one dialog.
    EXPECT_EQ(window.findChildren<ForgetConfirmation*>().size() + second->findChildren<ForgetConfirmation*>().size(), 1);

    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(model().pendingForget());
    EXPECT_EQ(world.scene->presenter().dialog(SheetPresenter::Slot::forgetConfirmation), nullptr);
    EXPECT_NE(window.sidebar()->header(phoneUDID), nullptr);
    // The scan saved above is still there, so Escape removed nothing.
    EXPECT_EQ(world.scanStore->list(phoneUDID).size(), 1u);

    askToForget();
    // The first dialog was closed by Escape, so the old pointer must not be used again and the
    // slot is asked for the new one.
    dialog = qobject_cast<ForgetConfirmation*>(world.scene->presenter().dialog(SheetPresenter::Slot::forgetConfirmation));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->forgetButton(), Qt::LeftButton);
    EXPECT_FALSE(model().pendingForget());
    // Forgetting reaches both windows, though the question was answered in one, and it takes the
    // scans out of the store and their folder off the disk.
    EXPECT_EQ(window.sidebar()->header(phoneUDID), nullptr);
    EXPECT_EQ(second->sidebar()->header(phoneUDID), nullptr);
    EXPECT_TRUE(world.scanStore->list(phoneUDID).empty());
    EXPECT_FALSE(std::filesystem::exists(world.root / "data" / "Scans" / phoneUDID));
}

// Uses a name with tags and an ampersand, because Qt gives both a meaning: labels may guess that
// text is rich, and menus take an ampersand as the mark of an access key. The name has to come
// through unchanged on each surface looked at.
TEST_F(SorrelbySceneDeviceTest, ADeviceNameThatLooksLikeMarkupShowsLiterally)
{
    const std::string name = "<b>Tom & Jerry</b>";
    ContentView& window = openWindow();
    world.simulator.addDevice(profileDevice("iphone-full.json", [&](DeviceSim::SimulatedDevice& device) {
        // The name is set in two places of the simulated phone, so that both report the same one.
        device.name = name;
        device.domains[""]["DeviceName"] = DeviceCore::Plist(name);
    }));
    ASSERT_TRUE(becomesReady());
    ASSERT_TRUE(pumpUntil([&] { return model().identities().count(phoneUDID) > 0; }));
    EXPECT_EQ(window.windowTitle(), "<b>Tom & Jerry</b> · iOS 17.5.1 — Sorrelby");
    // In an action's text a single ampersand marks the next character as the access key, so the
    // literal one has to be doubled. The window title has no such rule and keeps it single.
    EXPECT_EQ(world.scene->commands().connectNow->text(), "Connect to <b>Tom && Jerry</b> Now");
    DeviceHeader* header = window.sidebar()->header(phoneUDID);
    ASSERT_NE(header, nullptr);
    auto* nameLabel = header->findChild<ElidedLabel*>();
    ASSERT_NE(nameLabel, nullptr);
    // The full text is compared, because the label may draw a shortened one when the row is
    // narrow.
    EXPECT_EQ(nameLabel->fullText().toStdString(), name);
    // A QLabel left at its default guesses the format and would show this name in bold without its
    // tags.
    EXPECT_EQ(nameLabel->textFormat(), Qt::PlainText);

    std::unique_ptr<QMenu> menu(header->makeMenu(nullptr));
    menu->actions().back()->trigger();
    auto* dialog = qobject_cast<ForgetConfirmation*>(world.scene->presenter().dialog(SheetPresenter::Slot::forgetConfirmation));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), "Forget <b>Tom & Jerry</b>?");
    EXPECT_EQ(dialog->titleLabel()->textFormat(), Qt::PlainText);
    // Takes the question back through the model, so nothing is pending while the remaining screens
    // are checked.
    model().setPendingForget(std::nullopt);

    // The status screen and the offline bar.
    model().setConnectionState(DeviceCore::ConnectionState::disconnected());
    ASSERT_NE(statusScreen(window), nullptr);
    // The phone is selected and known by name, so the title names it, unlike the general one shown
    // without a device.
    EXPECT_EQ(statusScreen(window)->shown().title, "Can't Reach <b>Tom & Jerry</b>");
    // Any date would do: it only brings up the offline bar, and the reach message set next
    // replaces the sentence that would show it.
    model().setOfflineScanDate(DeviceCore::Date{800000000});
    model().setReachMessage({{phoneUDID, "Couldn't reach " + name + "."}});
    ASSERT_NE(window.detail()->notice(), nullptr);
    EXPECT_EQ(window.detail()->notice()->bar()->text(), "Couldn't reach <b>Tom & Jerry</b>.");
    for (QLabel* label : window.detail()->notice()->findChildren<QLabel*>()) {
        // Labels without text have no markup to interpret, so their format doesn't matter.
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

} // namespace
} // namespace Sorrelby
