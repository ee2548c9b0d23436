/*
 * Runs the deletion of Home Screen icons whose apps aren't downloaded against simulated phones. A
 * request first becomes a pending one that needs confirming; the confirmed run then sends the
 * uninstalls one after another, reads the Home Screen back and reports the outcome in the status
 * line. The tests hold the simulated "Uninstall" at a gate to change things in the middle of a
 * run: an edit, a lost connection or a switch to another phone. The gate has to be held before the
 * run starts and opened again before waiting for its end.
 */
#include "SorrelbyApp/model/UninstallTestSupport.h"

namespace Sorrelby {
namespace {

using namespace UninstallTesting;

const std::string xray = "com.example.xray";
const std::string yankee = "com.example.yankee";
const std::string zulu = "com.example.zulu";

class PlaceholdersTest : public UninstallTest {
protected:
    std::vector<std::string> notDownloaded() const
    {
        std::vector<std::string> ids;
        for (const auto& app : model->notDownloadedApps())
            ids.push_back(app.bundleID);
        return ids;
    }
    bool onHomeScreen(const std::string& id) const
    {
        // The layout is dereferenced unchecked, so call this only once a Home Screen has been
        // read.
        const auto ids = model->homeScreenState()->layout().allBundleIDs();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    // Asks for all three and confirms.
    void deleteAll()
    {
        model->requestDeleteNotDownloaded(notDownloaded());
        // A failed ASSERT leaves this helper only, not the calling test, but it keeps the next
        // line from dereferencing an empty request.
        ASSERT_TRUE(model->pendingPlaceholderDelete());
        model->confirmDeleteNotDownloaded(*model->pendingPlaceholderDelete());
        EXPECT_FALSE(model->pendingPlaceholderDelete());
        EXPECT_TRUE(model->isDeletingPlaceholders());
    }
    bool runEnded()
    {
        // The run goes on after the confirmation returns, so its end has to be waited for.
        return ModelTest::eventually([&] { return !model->isDeletingPlaceholders(); });
    }
};

TEST_F(PlaceholdersTest, DeletesTheIconsAndCountsByTheReadBack)
{
    addPhone();
    connect();
    ASSERT_EQ(notDownloaded(), (std::vector<std::string>{xray, yankee, zulu}));
    model->requestDeleteNotDownloaded(notDownloaded());
    ASSERT_TRUE(model->pendingPlaceholderDelete());
    EXPECT_EQ(model->pendingPlaceholderDelete()->title(), "Delete 3 icons for apps that aren't downloaded?");
    // The first 52 characters are exactly this sentence; what follows it in the message is not
    // compared here.
    EXPECT_EQ(model->pendingPlaceholderDelete()->message(model->deviceWord()).substr(0, 52),
              "X, Y, Z aren't on this iPhone, only their icons are.");
    // Declining sends nothing.
    model->setPendingPlaceholderDelete(std::nullopt);
    EXPECT_TRUE(uninstalled(*proxy).empty());

    // The phone will take the uninstall of Z but keep its icon. All three requests are sent, yet
    // the status line counts 2, because the count comes from the layout read back and not from the
    // accepted requests.
    board->update([](DeviceSim::SpringboardContent& content) { content.keptOnUninstall = {zulu}; });
    deleteAll();
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(model->homeScreenApplyMessage(), "Deleted 2 icons from the iPhone. Still on the iPhone: Z.");
    EXPECT_EQ(uninstalled(*proxy), (std::vector<std::string>{xray, yankee, zulu}));
    EXPECT_FALSE(onHomeScreen(xray));
    EXPECT_TRUE(onHomeScreen(zulu));
    EXPECT_EQ(notDownloaded(), std::vector<std::string>{zulu});
    EXPECT_EQ(model->toast(), std::nullopt) << "no toast: the outcome is the Home Screen's status line";
}

TEST_F(PlaceholdersTest, IconsDeletedWhileAnEditWaitsLeaveItsCopyToo)
{
    addPhone();
    connect();
    // Held before the run starts, so the first uninstall is still waiting when the edit is made
    // below.
    gate->hold("Uninstall");
    deleteAll();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    // An edit made meanwhile: its copy holds the three icons.
    model->setEditedHomeScreen(model->homeScreenState());
    // A count above zero marks the edit as unapplied. It is set after the confirmation because a
    // request is refused while changes wait.
    model->setHomeScreenMoveCount(1);
    board->update([](DeviceSim::SpringboardContent& content) { content.keptOnUninstall = {zulu}; });
    gate->open("Uninstall");
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(model->homeScreenApplyMessage(), "Deleted 2 icons from the iPhone. Still on the iPhone: Z.");
    EXPECT_EQ(notDownloaded(), std::vector<std::string>{zulu});
    ASSERT_TRUE(model->editedHomeScreen());
    const auto kept = model->editedHomeScreen()->layout().allBundleIDs();
    // The edited copy was taken with all three icons in it. X must be removed from it as well, or
    // applying the edit would work with an icon the phone no longer has; Z stays because the phone
    // kept it.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), xray), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), zulu), 1);
    EXPECT_EQ(model->homeScreenMoveCount(), 1) << "the edit stays";
}

TEST_F(PlaceholdersTest, ADisconnectStopsTheRunAndAFailedReadBackIsSaid)
{
    addPhone();
    connect();
    gate->hold("Uninstall");
    deleteAll();
    // Lets the uninstall of X through, so that the gate next holds the one of Y.
    passOneUninstall();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    // Set up while Y is held, so the first read of the layout that can fail is the one at the end
    // of the run.
    board->update([](DeviceSim::SpringboardContent& content) {
        content.faults["getIconState"] = DeviceSim::SpringboardFault{.kind = DeviceSim::SpringboardFault::Kind::errorReply,
                                                                     .times = -1};
    });
    // Taken before the connection drops, to show that a failed read back leaves the last known
    // layout in place.
    const auto before = model->homeScreenState();
    dropHeld("Uninstall");
    ASSERT_TRUE(runEnded());
    // X went through, but without a layout to check against the message gives no count of deleted
    // icons. Y is named with the reason for its failure.
    EXPECT_EQ(model->homeScreenApplyMessage(),
              "The iPhone accepted the request, but its Home Screen couldn't be read back to check. Couldn't delete: "
              "Y: " + DeviceError::disconnected().guidance());
    // Y is in the list although its deletion failed: the list holds the requests that arrived, not
    // the successes.
    EXPECT_EQ(uninstalled(*proxy), (std::vector<std::string>{xray, yankee})) << "Z is not tried";
    EXPECT_EQ(model->homeScreenState(), before);
}

TEST_F(PlaceholdersTest, RefusalsHaveTheirSentencesAndASecondConfirmationStartsNothing)
{
    addPhone();
    connect();
    model->requestDeleteNotDownloaded({xray});
    ASSERT_TRUE(model->pendingPlaceholderDelete());
    // A copy, because the model's own pending request is cleared further down while this one is
    // still used.
    const PlaceholderDeleteRequest pending = *model->pendingPlaceholderDelete();
    EXPECT_EQ(pending.title(), "Delete the X icon?");

    // Unapplied moves block a new request, since the read back after a run would compete with
    // them. The refusal must not touch the request for X that is already pending.
    model->setHomeScreenMoveCount(1);
    model->requestDeleteNotDownloaded({yankee});
    EXPECT_EQ(model->homeScreenApplyMessage(),
              "Apply or discard your Home Screen changes first; deleting these icons reads the iPhone's layout again.");
    EXPECT_EQ(model->pendingPlaceholderDelete(), pending) << "the pending request stays";
    model->setHomeScreenMoveCount(0);

    // Both are installed apps, so nothing is left to ask about and the refusal sentence appears.
    model->requestDeleteNotDownloaded({big, small});
    EXPECT_EQ(model->homeScreenApplyMessage(), "Only icons of apps that aren't downloaded can be deleted this way.");

    DeviceDetailsSnapshot blocked = model->details();
    blocked.management = DeviceCore::ManagementInfo{};
    // The block arrives between request and confirmation, so the confirmation has to check it
    // again by itself. It drops the pending request and starts no run.
    blocked.management->appDeletionBlocked = true;
    model->setDetails(blocked);
    model->confirmDeleteNotDownloaded(pending);
    EXPECT_EQ(model->homeScreenApplyMessage(), "The iPhone isn't allowing apps to be deleted (Screen Time or a profile).");
    EXPECT_FALSE(model->pendingPlaceholderDelete());
    EXPECT_FALSE(model->isDeletingPlaceholders());
    // Lifted again, or the confirmation below would be refused for this reason and prove nothing
    // about a second run.
    blocked.management->appDeletionBlocked = false;
    model->setDetails(blocked);

    gate->hold("Uninstall");
    model->requestDeleteNotDownloaded({xray});
    const PlaceholderDeleteRequest request = *model->pendingPlaceholderDelete();
    model->confirmDeleteNotDownloaded(request);
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    model->requestDeleteNotDownloaded({yankee});
    EXPECT_FALSE(model->pendingPlaceholderDelete()) << "no request while a run is under way";
    // Put back by hand, because the model makes no new request during a run. This imitates a
    // dialog that is confirmed twice.
    model->setPendingPlaceholderDelete(request);
    model->confirmDeleteNotDownloaded(request);
    EXPECT_FALSE(model->pendingPlaceholderDelete());
    gate->open("Uninstall");
    ASSERT_TRUE(runEnded());
    // One entry for X shows that the second confirmation sent nothing.
    EXPECT_EQ(uninstalled(*proxy), std::vector<std::string>{xray});
    EXPECT_EQ(model->homeScreenApplyMessage(), "Deleted 1 icon from the iPhone.");
}

TEST_F(PlaceholdersTest, WhichIdentifiersMakeARequest)
{
    addPhone();
    connect();
    struct Case {
        const char* what;
        std::vector<std::string> given;
        // Changes the model just before the request; empty when the case needs no change.
        std::function<void()> before;
        std::vector<PlaceholderDeleteRequest::Item> items; // empty: the refusal sentence
    };
    // Kept aside because two of the cases clear the last scan or the apps, and later cases need
    // them back.
    const std::optional<DeviceCore::Date> scanned = model->lastScan();
    const std::vector<DeviceCore::InstalledApp> apps = model->apps();
    // The given order is kept: Y, X, Y becomes Y, X. An identifier that is not on the Home Screen
    // still makes a request. Without a finished scan or without any apps nothing can be told to be
    // missing, so even X is refused.
    const Case cases[] = {
        {"a repeat keeps its first place", {yankee, xray, yankee}, {}, {{yankee, "Y"}, {xray, "X"}}},
        {"installed, built-in, Apple and bookmarks drop out",
         {big, "com.apple.mobilesafari", "webclip", zulu, apple},
         {},
         {{zulu, "Z"}}},
        {"only such identifiers", {big, "com.apple.mobilesafari", "webclip"}, {}, {}},
        {"not on the Home Screen: named by its identifier", {"com.example.elsewhere"}, {},
         {{"com.example.elsewhere", "com.example.elsewhere"}}},
        {"before any finished scan", {xray}, [&] { model->setLastScan(std::nullopt); }, {}},
        {"without apps", {xray}, [&] { model->setApps({}); }, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Both results of the previous case are cleared, so that whatever is found after the
        // request comes from this case.
        model->setPendingPlaceholderDelete(std::nullopt);
        model->setHomeScreenApplyMessage(std::nullopt);
        if (each.before)
            each.before();
        model->requestDeleteNotDownloaded(each.given);
        if (each.items.empty()) {
            EXPECT_FALSE(model->pendingPlaceholderDelete());
            EXPECT_EQ(model->homeScreenApplyMessage(), "Only icons of apps that aren't downloaded can be deleted this way.");
        } else {
            ASSERT_TRUE(model->pendingPlaceholderDelete());
            EXPECT_EQ(model->pendingPlaceholderDelete()->items, each.items);
            EXPECT_FALSE(model->homeScreenApplyMessage());
        }
        // Put back after every case, including those that changed nothing.
        model->setLastScan(scanned);
        model->setApps(apps);
    }

    // Ignored without a word: no ready device, an unfinished uninstall.
    model->setPendingPlaceholderDelete(std::nullopt);
    model->setHomeScreenApplyMessage(std::nullopt);
    const DeviceCore::ConnectionState ready = model->connectionState();
    // The device counts as not ready for this one request only; the uninstall below needs the
    // ready state again.
    model->setConnectionState(DeviceCore::ConnectionState::connecting());
    model->requestDeleteNotDownloaded({xray});
    model->setConnectionState(ready);
    gate->hold("Uninstall");
    uninstall({small});
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    // The second quiet refusal, made while an ordinary uninstall is held. The two checks that
    // follow cover both requests.
    model->requestDeleteNotDownloaded({xray});
    EXPECT_FALSE(model->pendingPlaceholderDelete());
    EXPECT_FALSE(model->homeScreenApplyMessage());
    gate->open("Uninstall");
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isUninstalling(); }));
}

TEST_F(PlaceholdersTest, AReadBackAfterASwitchNeverReplacesTheOtherPhonesHomeScreen)
{
    addPhone();
    std::shared_ptr<DeviceSim::InstallationProxyService> secondProxy;
    const std::string second = addSecondPhone(secondProxy);
    connect(ModelTest::roomyTimeouts);
    gate->hold("Uninstall");
    deleteAll();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    // The switch happens while the first phone's uninstall is held, so the run outlives the
    // selection it was started for.
    model->select(second);
    // Waits until the second phone is connected, scanned and has its layout. Otherwise that layout
    // could arrive after the read back and hide a wrong replacement.
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == second && model->connectionState().isReady() &&
               model->lastScan() && model->scanPhase() == AppModel::ScanPhase::idle && model->homeScreenState();
    }));
    gate->open("Uninstall");
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(model->homeScreenApplyMessage(), "Deleted 3 icons from the iPhone.") << "the outcome is still shown";
    // The second phone has an icon of X too. If the first phone's layout had been stored, it would
    // be gone here.
    EXPECT_TRUE(onHomeScreen(xray)) << "the second phone's Home Screen stays";
    EXPECT_EQ(uninstalled(*proxy).size(), 3u);
    EXPECT_TRUE(uninstalled(*secondProxy).empty());
}

TEST_F(PlaceholdersTest, AConfirmationAfterASwitchIsDropped)
{
    addPhone();
    std::shared_ptr<DeviceSim::InstallationProxyService> secondProxy;
    const std::string second = addSecondPhone(secondProxy);
    connect();
    model->requestDeleteNotDownloaded({xray});
    // Copied before the switch, since the confirmation below passes it in as an outdated dialog
    // would.
    const PlaceholderDeleteRequest request = *model->pendingPlaceholderDelete();
    model->select(second);
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == second && model->connectionState().isReady() &&
               model->lastScan() && model->scanPhase() == AppModel::ScanPhase::idle;
    }));
    model->confirmDeleteNotDownloaded(request);
    EXPECT_FALSE(model->isDeletingPlaceholders());
    // The condition is never true, so this keeps events running for the whole 0.3 and gives a
    // wrongly started uninstall time to reach either proxy.
    ModelTest::pumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(uninstalled(*proxy).empty());
    EXPECT_TRUE(uninstalled(*secondProxy).empty());
}

} // namespace
} // namespace Sorrelby
