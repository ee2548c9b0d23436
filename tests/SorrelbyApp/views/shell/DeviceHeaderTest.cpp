/*
 * Tests a device's row in the sidebar, from its inputs to texts, symbols and menu items, and then
 * the widget and its menu. Most tests build inputs with row(), change a few flags and compare the
 * content computed from them, with no widget involved. The link decides whether the device counts
 * as present; the selected flag decides whether ready, scanning and uninstalling concern this row.
 * The widget tests trigger menu items and clicks and look at the effect on the model or the
 * callback.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/DeviceHeader.h"

#include <QMenu>

namespace Sorrelby {
namespace {

using Content = DeviceHeader::Content;

// A fixed time keeps "Last seen" independent of the clock.
const DeviceCore::Date now{800000000};

// No link means an absent device. The last sighting is 86400 seconds, one day, before now, which
// reads as "yesterday".
DeviceHeader::Inputs row(std::optional<std::string> link, bool selected = false)
{
    DeviceHeader::Inputs in;
    in.device.udid = "A";
    in.device.name = "Anna's iPhone";
    in.device.family = "iPhone";
    in.device.link = std::move(link);
    in.device.lastSeen = now.adding(-86400);
    in.selected = selected;
    in.now = now;
    return in;
}

TEST(DeviceHeaderTest, AnAbsentDeviceShowsWhenItWasSeenAndOffersConnectNow)
{
    const Content content = DeviceHeader::content(row(std::nullopt));
    EXPECT_EQ(content.symbol, "iphone");
    EXPECT_EQ(content.subtitleKind, Content::Subtitle::lastSeen);
    EXPECT_EQ(content.subtitle, "Last seen yesterday");
    EXPECT_EQ(content.activity, Content::Activity::reconnect);
    // The tooltip and the accessible name both contain the device's name, so that rows can be told
    // apart.
    EXPECT_EQ(content.reconnectHelp,
              "Connect Now: reach out to Anna's iPhone over USB, Wi-Fi and where it was last seen");
    EXPECT_EQ(content.reconnectAccessibleName, "Connect to Anna's iPhone now");
    EXPECT_EQ(content.linkSymbol, "moon.zzz");
    EXPECT_TRUE(content.linkTertiary);
    EXPECT_EQ(content.linkHelp, "Not connected");
    EXPECT_FALSE(content.primary);
    // The dot belongs to the selected row, and this one is not selected.
    EXPECT_FALSE(content.dot);
    EXPECT_EQ(content.accessibleName, "iPhone Anna's iPhone, not connected");

    // Once Connect Now starts, its line replaces "Last seen" and a spinner the button.
    DeviceHeader::Inputs connecting = row(std::nullopt);
    connecting.connectingNow = true;
    connecting.reachMessage = "Looking over USB and Wi-Fi…";
    // The inputs are the same but for the flag and the message, so the differences below come from
    // Connect Now running. Its menu item is disabled meanwhile, so it cannot be started twice.
    const Content running = DeviceHeader::content(connecting);
    EXPECT_EQ(running.subtitleKind, Content::Subtitle::reachMessage);
    EXPECT_EQ(running.subtitle, "Looking over USB and Wi-Fi…");
    EXPECT_EQ(running.activity, Content::Activity::spinner);
    EXPECT_EQ(running.accessibleValue, "Looking over USB and Wi-Fi…");
    EXPECT_FALSE(running.connectNow.enabled);

    // Never seen: no subtitle.
    DeviceHeader::Inputs unseen = row(std::nullopt);
    // Without a date there is nothing to say, and the row leaves the line out instead of showing
    // an empty one.
    unseen.device.lastSeen.reset();
    EXPECT_EQ(DeviceHeader::content(unseen).subtitleKind, Content::Subtitle::none);
}

TEST(DeviceHeaderTest, APresentDeviceShowsHowItIsReached)
{
    struct Case {
        const char* link;
        const char* symbol;
        const char* help;
        const char* state;
    };
    const Case cases[] = {
        {"USB", "cable.connector", "Connected by USB", "by USB"},
        {"Wi-Fi", "wifi", "Reached over Wi-Fi", "over Wi-Fi"},
        // Any other connection counts as a cable.
        {"Thunderbolt", "cable.connector", "Connected by USB", "by USB"},
    };
    for (const Case& c : cases) {
        const Content content = DeviceHeader::content(row(std::string(c.link)));
        EXPECT_EQ(content.linkSymbol, c.symbol) << c.link;
        EXPECT_EQ(content.linkHelp, c.help) << c.link;
        EXPECT_FALSE(content.linkTertiary);
        // A present device shows no last sighting although row() sets one.
        EXPECT_EQ(content.subtitleKind, Content::Subtitle::none) << c.link;
        EXPECT_EQ(content.activity, Content::Activity::none) << c.link;
        EXPECT_TRUE(content.primary);
        EXPECT_EQ(content.accessibleName, QString("iPhone Anna's iPhone, ") + c.state);
    }
    DeviceHeader::Inputs pad = row(std::string("USB"));
    // The family picks the symbol; the name still says iPhone and has no influence.
    pad.device.family = "iPad";
    EXPECT_EQ(DeviceHeader::content(pad).symbol, "ipad");
}

TEST(DeviceHeaderTest, TheSelectedRowsDotAndMenu)
{
    DeviceHeader::Inputs in = row(std::string("USB"), true);
    Content content = DeviceHeader::content(in);
    // Selected and present but not yet ready reads as connecting, and Connect Now stays available.
    EXPECT_EQ(content.dot, ViewStyle::Tint::orange);
    EXPECT_EQ(content.dotHelp, "Connecting");
    EXPECT_TRUE(content.connectNow.enabled);
    EXPECT_EQ(content.accessibleName, "iPhone Anna's iPhone, by USB, selected");

    in.ready = true;
    content = DeviceHeader::content(in);
    EXPECT_EQ(content.dot, ViewStyle::Tint::green);
    EXPECT_EQ(content.dotHelp, "In use");
    // A device in use has nothing left to connect, so the item is disabled.
    EXPECT_FALSE(content.connectNow.enabled);
    EXPECT_EQ(content.scan.title, "Scan Now");

    in.scanning = true;
    EXPECT_EQ(DeviceHeader::content(in).scan.title, "Scanning…");
    // Another device's row is not the one being scanned.
    DeviceHeader::Inputs other = row(std::string("USB"));
    // Both flags are set but the row is not selected, so they describe some other device and
    // change neither item.
    other.scanning = true;
    other.ready = true;
    EXPECT_EQ(DeviceHeader::content(other).scan.title, "Scan Now");
    EXPECT_TRUE(DeviceHeader::content(other).connectNow.enabled);

    // Selected without a link: the dot turns gray and the help text says that a saved scan is
    // shown.
    DeviceHeader::Inputs offline = row(std::nullopt, true);
    const Content shown = DeviceHeader::content(offline);
    EXPECT_EQ(shown.dot, ViewStyle::Tint::gray);
    EXPECT_EQ(shown.dotHelp, "Showing its last scan");
    EXPECT_TRUE(shown.connectNow.enabled);
}

TEST(DeviceHeaderTest, TheScanItemSaysWhenItsDeviceIsBeingScanned)
{
    struct Case {
        const char* what;
        bool present;
        bool selected;
        bool scanning;
        bool uninstalling;
        const char* title;
        bool enabled;
    };
    // Scan Now needs a present device. On the selected row a running scan or uninstall also
    // disables it, but only the scan changes the title. Another present row stays enabled through
    // both.
    const Case cases[] = {
        {"selected, idle", true, true, false, false, "Scan Now", true},
        {"selected, scanning", true, true, true, false, "Scanning…", false},
        {"selected, uninstalling", true, true, false, true, "Scan Now", false},
        {"another device while one is scanned", true, false, true, false, "Scan Now", true},
        {"another device while one is uninstalled from", true, false, false, true, "Scan Now", true},
        {"absent", false, false, false, false, "Scan Now", false},
        {"absent and selected", false, true, false, false, "Scan Now", false},
    };
    for (const Case& c : cases) {
        DeviceHeader::Inputs in = row(c.present ? std::optional<std::string>("USB") : std::nullopt, c.selected);
        // A row is marked ready when it is both present and selected, so the two absent cases
        // never claim a ready device.
        in.ready = c.present && c.selected;
        in.scanning = c.scanning;
        in.uninstalling = c.uninstalling;
        const Content content = DeviceHeader::content(in);
        EXPECT_EQ(content.scan.title, QString::fromUtf8(c.title)) << c.what;
        EXPECT_EQ(content.scan.enabled, c.enabled) << c.what;
    }
}

class DeviceHeaderWidgetTest : public ViewTest::ModelWidgetTest {};

TEST_F(DeviceHeaderWidgetTest, ItsMenuAsksToForgetWithTheRowsIdentityAndAClickToggles)
{
    // The markup in the name checks that it is passed on as plain text to the accessible name and
    // to the forget request.
    AppModel::SidebarDevice device{"A", "<b>Tom & Jerry</b>", "iPhone", std::string("USB"), std::nullopt};
    int toggles = 0;
    DeviceHeader header(*model, device, [&] { ++toggles; });
    EXPECT_EQ(header.accessibleName(), "iPhone <b>Tom & Jerry</b>, by USB");

    // Made without a parent, the menu is owned by the test.
    std::unique_ptr<QMenu> menu(header.makeMenu(nullptr));
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(titles, QStringList({"Scan Now", "Connect Now", "Look for Devices", "-", "Forget Device…"}));
    // The last item only asks: it leaves a pending request in the model, to be confirmed
    // elsewhere.
    menu->actions().back()->trigger();
    ASSERT_TRUE(model->pendingForget());
    EXPECT_EQ(model->pendingForget()->udid, "A");
    EXPECT_EQ(model->pendingForget()->name, "<b>Tom & Jerry</b>");
    // The sidebar device carries no product type and was given no last sighting, so the request
    // leaves both empty.
    EXPECT_EQ(model->pendingForget()->productType, "");
    EXPECT_FALSE(model->pendingForget()->lastSeen);

    QTest::mouseClick(&header, Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    // A right click must not toggle the row, so the count stays at 1.
    QTest::mouseClick(&header, Qt::RightButton);
    EXPECT_EQ(toggles, 1);
}

TEST_F(DeviceHeaderWidgetTest, ScanNowOnAnotherPresentDeviceChoosesIt)
{
    AppModel::SidebarDevice device{"B", "Work Phone", "iPhone", std::string("USB"), std::nullopt};
    DeviceHeader header(*model, device, [] {});
    // Set before the scan, to show that choosing a device this way does not move the user to
    // another page.
    model->setPage(Page::dashboard);
    std::unique_ptr<QMenu> menu(header.makeMenu(nullptr));
    QAction* scan = menu->actions().front();
    ASSERT_EQ(scan->text(), "Scan Now");
    // Triggering a disabled action does nothing, so without this check a failure below would be
    // harder to place.
    ASSERT_TRUE(scan->isEnabled());
    scan->trigger();
    EXPECT_EQ(model->selectedUDID(), std::optional<std::string>("B"));
    EXPECT_EQ(model->page(), Page::dashboard) << "the page shown stays";
}

} // namespace
} // namespace Sorrelby
