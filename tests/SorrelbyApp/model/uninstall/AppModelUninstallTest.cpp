/*
 * Drives the app model through whole uninstalls against simulated phones and checks what is left
 * in the model, in its stores and on the phone. A removal goes from requestUninstall(), which sets
 * pendingUninstall(), through proceed(), which starts the run or sets finalConfirmation(), to
 * confirmUninstall(); the run then takes one app after the other. Tests stop the run at a chosen
 * point by holding a named request at the gate, change the phone, the proxy's knobs or the
 * selected phone while it waits, and then open the gate. That order matters: a change made after
 * the request has passed may come too late to affect it. Since the work is asynchronous, results
 * are awaited with eventually(), heldAt() or runEnded() before they are checked.
 */
#include "SorrelbyApp/model/UninstallTestSupport.h"

namespace Sorrelby {
namespace {

using namespace UninstallTesting;

// Follows one Empty of four apps from request to history, checking the state at each step between
// two apps and not just at the end, then repeats the short path with a single app.
TEST_F(UninstallTest, EmptyingTheBinRemovesLargestFirstAndKeepsEverythingRightAfterEachApp)
{
    addPhone();
    connect();
    const std::set<std::string> four{big, mid, small, sizeless};
    model->addToTray(four);
    model->setSelection(four);
    // The details read after connecting stored the management facts; the request reads them again.
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isReadingStorageDetails() && !model->detailsTask(); }));
    ASSERT_TRUE(model->details().management);
    ASSERT_FALSE(model->details().management->appInstallBlocked.value_or(false));
    // The phone changes only after the first read has ended and shown installs as not blocked. A
    // true value further down can therefore come only from the read that the request itself
    // starts.
    sim.simulator.update(muxID, [](DeviceSim::SimulatedDevice& device) {
        device.domains["com.apple.mobile.restriction"].set("ProhibitAppInstall", DeviceCore::Plist(true));
    });

    // Copying the bin into a set gives up the bin's order, so the order checked below is the one
    // the request makes: 4000, 2000 and 150 bytes, then the app without a size.
    model->requestUninstall(std::set<std::string>(model->tray().begin(), model->tray().end()), Origin::tray);
    ASSERT_TRUE(model->pendingUninstall());
    std::vector<std::string> order;
    for (const auto& item : model->pendingUninstall()->items)
        order.push_back(item.id());
    EXPECT_EQ(order, (std::vector<std::string>{big, mid, small, sizeless}));
    ASSERT_TRUE(ModelTest::eventually([&] { return model->details().management->appInstallBlocked.value_or(false); }));
    // The freshly read facts must reach the stored details too, not just the model, or the two
    // would disagree the next time the phone is shown.
    EXPECT_EQ(model->healthStore()->details(udid).management, model->details().management) << "details.json";
    EXPECT_EQ(model->details().management->appDeletionBlocked, false);

    // A copy, because proceed() empties pendingUninstall().
    const UninstallRequest request = *model->pendingUninstall();
    model->proceed(request);
    EXPECT_FALSE(model->pendingUninstall());
    ASSERT_TRUE(model->finalConfirmation()) << "a request from the bin is confirmed twice, even for one app";

    // Right after each removal (when the next app starts, or the run ends): every app removed so far is
    // gone everywhere and recorded once.
    int scans = 0;
    // Connected after the first scan, so the counter sees just the phase changes that come after
    // the request.
    QObject::connect(model.get(), &AppModel::scanPhaseChanged, model.get(), [&] { ++scans; });
    // Faults are gathered here and checked once the run has ended, since a fatal assertion inside
    // the handler would leave the handler alone and not the test.
    std::vector<std::string> problems;
    QObject::connect(model.get(), &AppModel::uninstallRunChanged, model.get(), [&] {
        const auto& run = model->uninstallRun();
        if (!run)
            return;
        // An item's first text is the bare "Removing…", before the phone has reported progress. A
        // running item with exactly that text marks the moment between two apps; later texts such
        // as "Removing app… 40%" do not match and the handler returns.
        const bool starting = std::any_of(run->items.begin(), run->items.end(), [](const UninstallRun::Item& item) {
            return item.status == UninstallRun::Status(UninstallRun::Running{"Removing\u2026"});
        });
        if (!starting && !run->isFinished)
            return;
        // The stored bin is read apart from the model's, so a removal that updates one and forgets
        // the other is noticed.
        const auto stored = storedTray(udid);
        const auto& rows = model->allRows();
        std::size_t removed = 0;
        for (const auto& item : run->items) {
            // Items still waiting, running or failed are passed over: only a removal that ended
            // well has to have cleaned up.
            if (!std::holds_alternative<UninstallRun::Done>(item.status))
                continue;
            ++removed;
            const std::string& id = item.id();
            // A removed app has to be gone from six places at the same moment: the app list, the
            // store data, the selection, the bin, the stored bin and the rows. A leftover in one
            // of them would show or request an app that no longer exists.
            if (hasApp(id) || model->store().count(id) || model->selection().count(id) || inTray(id) ||
                std::find(stored.begin(), stored.end(), id) != stored.end() ||
                std::any_of(rows.begin(), rows.end(), [&](const AppRow& row) { return row.id() == id; }))
                problems.push_back("still there: " + id);
        }
        // Records must match the removals one for one. When small starts, big and mid are done, so
        // both the model and the history file hold two; one more or less means a double, late or
        // lost record.
        if (model->deletionRecords().size() != removed || world.stores.history->load().size() != removed)
            problems.push_back("records of " + std::to_string(removed));
        if (!run->isFinished) {
            // Tried at the start of each of the four apps, so the refusal to dismiss is checked
            // throughout the run.
            model->dismissUninstallRun(); // an unfinished run stays
            if (!model->uninstallRun())
                problems.push_back("dismissed while running");
        }
    });
    model->confirmUninstall(*model->finalConfirmation());
    EXPECT_FALSE(model->finalConfirmation());
    ASSERT_TRUE(model->uninstallRun());
    EXPECT_TRUE(model->isUninstalling());
    ASSERT_TRUE(runEnded());
    // The streamed message is evaluated only when the expectation fails, so front() is not reached
    // on an empty vector.
    EXPECT_TRUE(problems.empty()) << problems.front();

    EXPECT_EQ(uninstalled(*proxy), (std::vector<std::string>{big, mid, small, sizeless}));
    const std::vector<std::string> steps{"Removing\u2026", "Removing app\u2026 40%", "Updating Home Screen\u2026 90%",
                                         "Done", "Verifying\u2026", "Done"};
    // The texts are the same for the four apps; just the closing entry differs. For big it is
    // "done 4000", for the app without a size "done -", so an unknown size is not passed off as
    // zero bytes.
    const std::map<std::string, std::string> bytes{{big, "4000"}, {mid, "2000"}, {small, "150"}, {sizeless, "-"}};
    for (const auto& [id, freed] : bytes) {
        SCOPED_TRACE(id);
        std::vector<std::string> expected = steps;
        expected.push_back("done " + freed);
        EXPECT_EQ(shown[id], expected);
    }
    EXPECT_EQ(model->uninstallRun()->completed(), 4);
    // 4000 + 2000 + 150 = 6150; the app without a size counts as completed but adds nothing to the
    // bytes.
    EXPECT_EQ(model->uninstallRun()->freedBytes(), 6150);
    EXPECT_TRUE(model->tray().empty());
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(scans, 0) << "no scan follows a run";
    EXPECT_TRUE(model->connectionState().isReady());

    const auto& records = model->deletionRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(world.stores.history->load(), records);
    // Records stand in the order of removal: the largest app is at the front and the one without a
    // size at the back.
    const DeletionRecord& first = records.front();
    EXPECT_EQ(first.bundleID, big);
    EXPECT_EQ(first.name, "Big");
    EXPECT_EQ(first.deviceUDID, udid);
    EXPECT_EQ(first.deviceName, model->deviceInfo()->name);
    // App and data size are kept apart in the record; together they are the 4000 bytes the run
    // reported for this app.
    EXPECT_EQ(first.appSize, 3000);
    EXPECT_EQ(first.dataSize, 1000);
    EXPECT_EQ(first.genre, "Productivity");
    EXPECT_EQ(first.storeURL, "https://apps.apple.com/app/id1");
    EXPECT_TRUE(first.wasListed);
    // Exact equality works because the test's clock stands still unless advance() is called, which
    // does not happen here.
    EXPECT_EQ(first.date, world.stores.clock->now());
    // An unknown size stays empty in the record and is not written as 0.
    EXPECT_FALSE(records.back().appSize);

    model->dismissUninstallRun();
    EXPECT_FALSE(model->uninstallRun());
    // Clearing must empty the stored history as well as the list in the model. It also lets the
    // count of one record below stand for the next run alone.
    model->clearHistory();
    EXPECT_TRUE(model->deletionRecords().empty());
    EXPECT_TRUE(world.stores.history->load().empty());

    // A direct request for one app runs straight from the first confirmation; the history starts anew.
    model->requestUninstall({extra});
    ASSERT_TRUE(model->pendingUninstall());
    model->proceed(*model->pendingUninstall());
    // One app and no bin as origin: proceed() starts the run itself, so there is no final
    // confirmation to answer.
    EXPECT_FALSE(model->finalConfirmation());
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(statusOf(extra), UninstallRun::Status(UninstallRun::Done{20}));
    ASSERT_EQ(model->deletionRecords().size(), 1u);
    EXPECT_EQ(world.stores.history->load().size(), 1u);
}

// Mixes two removable apps with two that are refused, for different reasons, and checks that the
// refused ones stay visible in the request but do not enter the run.
TEST_F(UninstallTest, TwoAppsAreConfirmedTwiceAndRefusedAppsNeverRun)
{
    addPhone();
    connect();
    // A listed app the phone calls a system app.
    std::vector<DeviceCore::InstalledApp> apps = model->apps();
    // Only the model's copy of the list is altered. The simulated phone still has the app as it
    // was, so the refusal has to come from the model's own check of the type.
    for (auto& app : apps)
        if (app.bundleID == extra)
            app.applicationType = "System";
    model->setApps(apps);
    model->requestUninstall({apple, extra, small, mid});
    ASSERT_TRUE(model->pendingUninstall());
    const UninstallRequest request = *model->pendingUninstall();
    // Refused apps are kept in the request with their reason, so that the confirmation can name
    // them.
    ASSERT_EQ(request.refused().size(), 2u);
    EXPECT_EQ(request.refused()[0].refusal, "com.apple.x is an Apple app");
    EXPECT_EQ(request.refused()[1].refusal, extra + " is not a user-installed app (System)");
    model->proceed(request);
    ASSERT_TRUE(model->finalConfirmation());
    EXPECT_FALSE(model->uninstallRun());
    model->confirmUninstall(request);
    ASSERT_TRUE(runEnded());
    // Four apps were asked for and two were refused, which leaves mid and small, run in order of
    // size.
    EXPECT_EQ(model->uninstallRun()->items.size(), 2u);
    EXPECT_EQ(uninstalled(*proxy), (std::vector<std::string>{mid, small}));
    EXPECT_TRUE(hasApp(apple));
    EXPECT_TRUE(hasApp(extra));
}

// The phone reports the removal as complete but goes on listing the app. Success therefore has to
// rest on the list read afterwards, not on the phone's report.
TEST_F(UninstallTest, AnAppStillListedFailsAndTheNextIsRemoved)
{
    addPhone();
    connect();
    const std::set<std::string> three{big, mid, small};
    model->addToTray(three);
    model->setSelection(three);
    // Set before the run starts; big and small are not in the set and are removed as usual.
    proxy->setKnobs({.stuck = {mid}});
    uninstall(three);
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(statusOf(mid),
              UninstallRun::Status(UninstallRun::Failed{
                  "A service on the iPhone or iPad reported an error (StillInstalled: the phone still lists " + mid +
                  " after Uninstall reported Complete)."}));
    EXPECT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(small)));
    EXPECT_TRUE(hasApp(mid));
    // An app that could not be removed keeps its place in the bin and in the selection, so the
    // user can try again without picking it anew.
    EXPECT_TRUE(inTray(mid));
    EXPECT_TRUE(model->selection().count(mid));
    EXPECT_EQ(storedTray(udid), std::vector<std::string>{mid}) << "the bin shrinks only by verified removals";
    // Two of the three apps were really removed; a record for mid would claim a deletion that did
    // not take place.
    ASSERT_EQ(model->deletionRecords().size(), 2u);
    for (const auto& record : model->deletionRecords())
        EXPECT_NE(record.bundleID, mid);
}

// An error answered by the phone ends one item, not the run, in contrast to an unplugged phone,
// which makes the rest be skipped.
TEST_F(UninstallTest, AnotherDeviceErrorShowsItsGuidanceAndTheNextIsStillTried)
{
    addPhone();
    connect();
    gate->hold("Uninstall");
    uninstall({big, mid, small});
    // Lets big through while the gate keeps holding, so the run comes to rest with mid's request
    // at the phone.
    passOneUninstall();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    // Set while mid waits at the gate: big has already passed unharmed, and mid is the next to
    // meet the error.
    proxy->setKnobs({.uninstallErrorAfterSteps = 0});
    passHeld("Uninstall");
    // The failure has to be seen before the knobs are reset, or mid could still succeed. The gate
    // holds small back meanwhile, so it does not meet the error too.
    ASSERT_TRUE(ModelTest::eventually([&] { return std::holds_alternative<UninstallRun::Failed>(statusOf(mid)); }));
    proxy->setKnobs({});
    gate->open("Uninstall");
    ASSERT_TRUE(runEnded());
    const auto& failed = std::get<UninstallRun::Failed>(statusOf(mid));
    EXPECT_NE(failed.reason.find("SimulatedFailure"), std::string::npos) << failed.reason;
    EXPECT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(small)));
    // The list holds the requests that reached the phone, in order, whatever came of them: mid is
    // in it although its removal failed.
    EXPECT_EQ(uninstalled(*proxy), (std::vector<std::string>{big, mid, small}));
}

// Removes the phone first and drops the held connection second. With the phone gone there is
// nothing to connect to again, so the run gives up on the remaining apps.
TEST_F(UninstallTest, APhoneUnpluggedDuringARemovalSkipsTheRest)
{
    addPhone();
    connect();
    gate->hold("Uninstall");
    uninstall({big, mid, small});
    passOneUninstall();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    // This call is what sets the case apart from a mere closed connection, where the phone stays
    // attached and small is still tried.
    sim.simulator.removeDevice(muxID);
    // The cable is out: the held request's connection ends.
    dropHeld("Uninstall");
    ASSERT_TRUE(runEnded());
    EXPECT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(big)));
    EXPECT_EQ(statusOf(mid), UninstallRun::Status(UninstallRun::Failed{DeviceError::disconnected().guidance()}));
    // The app being removed gets the guidance for a lost connection; one that had not started is
    // marked "Skipped", which tells the user that it was not touched.
    EXPECT_EQ(statusOf(small), UninstallRun::Status(UninstallRun::Failed{"Skipped"}));
    EXPECT_TRUE(model->connectionState().isDisconnected()) << model->connectionState().description();
    EXPECT_FALSE(model->deviceInfo());
    // Big was removed before the cable came out, and its record survives the disconnect.
    EXPECT_EQ(model->deletionRecords().size(), 1u);
}

// Builds a queue in which mid's removal waits behind another operation, so that the cancel meets a
// removal that has not yet been sent to the phone.
TEST_F(UninstallTest, ACancelWhileTheRemovalWaitsInTheQueueSkipsTheRestAndLeavesTheConnectionAlone)
{
    addPhone();
    connect();
    gate->hold("Uninstall");
    uninstall({big, mid, small});
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    // An operation of the session's queue, held at the phone, ahead of the second removal.
    gate->hold("getIconState");
    // Queued while big's removal is still held, this request lines up ahead of mid's. Once big is
    // through, it occupies the session at the phone and mid has to wait.
    const std::shared_ptr<DeviceCore::DeviceSession> session = model->session();
    session->homeScreenState([](DeviceCore::Result<DeviceCore::HomeScreenState>) {});
    gate->open("Uninstall");
    ASSERT_TRUE(ModelTest::heldAt(*gate, "getIconState"));
    // The run already shows mid as running although its request has not left the queue; cancelling
    // earlier would meet a different state.
    ASSERT_TRUE(ModelTest::eventually(
        [&] { return std::holds_alternative<UninstallRun::Running>(statusOf(mid)); }));
    const DeviceCore::ConnectionState before = model->connectionState();
    session->cancel();
    // The run must end while getIconState is still held, so the cancel does not depend on the
    // phone answering; the gate is opened only afterwards.
    ASSERT_TRUE(runEnded());
    gate->open("getIconState");
    EXPECT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(big)));
    EXPECT_EQ(statusOf(mid), UninstallRun::Status(UninstallRun::Failed{"Cancelled."}));
    EXPECT_EQ(statusOf(small), UninstallRun::Status(UninstallRun::Failed{"Skipped"}));
    // Cancelling is the user's doing and not a connection fault, so the state must be the same as
    // before and not fall to disconnected.
    EXPECT_EQ(model->connectionState(), before);
    // Mid is absent because the cancel took it out of the queue before a request was sent.
    EXPECT_EQ(uninstalled(*proxy), std::vector<std::string>{big});
}

// Goes through the points at which a request can be given up or turned away, and checks at the end
// that the one confirmed app is the one the phone was asked to remove.
TEST_F(UninstallTest, NothingUnconfirmedReachesThePhone)
{
    addPhone();
    connect();
    const std::set<std::string> two{big, small};
    model->addToTray(two);
    // Kept as a vector, so that the later comparison covers the order of the bin and not just its
    // contents.
    const std::vector<std::string> bin = model->tray();

    // Cancelled at the first confirmation, and at the final one (Escape does the same).
    model->requestUninstall(two, Origin::tray);
    model->setPendingUninstall(std::nullopt);
    model->requestUninstall(two, Origin::tray);
    model->proceed(*model->pendingUninstall());
    ASSERT_TRUE(model->finalConfirmation());
    model->setFinalConfirmation(std::nullopt);
    EXPECT_EQ(model->tray(), bin) << "a cancelled Empty leaves the bin as it was";
    EXPECT_EQ(storedTray(udid), bin);

    // Dropped without a change: no rows, connecting, locked, scanning.
    const DeviceCore::ConnectionState ready = model->connectionState();
    // Counting the signal is stricter than looking at pendingUninstall() afterwards: a request set
    // and cleared again at once would show up too. It is connected after the cancelled requests,
    // which do change it.
    int changes = 0;
    QObject::connect(model.get(), &AppModel::pendingUninstallChanged, model.get(), [&] { ++changes; });
    model->requestUninstall({"com.example.nowhere"});
    model->setConnectionState(DeviceCore::ConnectionState::connecting());
    model->requestUninstall(two);
    model->setConnectionState(DeviceCore::ConnectionState::locked());
    model->requestUninstall(two);
    model->setConnectionState(ready);
    gate->hold("Browse");
    world.stores.clock->advance(1);
    model->scan();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Browse"));
    // Confirms that the model counts as scanning, so that the request on the next line is dropped
    // for that reason.
    ASSERT_EQ(model->scanPhase(), AppModel::ScanPhase::listing);
    model->requestUninstall(two);
    EXPECT_EQ(changes, 0);
    gate->open("Browse");
    ASSERT_TRUE(scanned());

    // During an unfinished run; a finished run still shown does not block.
    gate->hold("Uninstall");
    uninstall({extra});
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    model->requestUninstall(two);
    EXPECT_FALSE(model->pendingUninstall());
    // Neither a scan nor the light refresh starts while the run is unfinished.
    const auto scanTask = model->scanTask();
    const auto refreshed = model->lastLightRefresh();
    // Moves the time on, so that a refresh that did run would leave a different time in
    // lastLightRefresh().
    world.stores.clock->advance(1);
    model->scan();
    EXPECT_EQ(model->scanTask(), scanTask);
    ModelTest::runToEnd(model->lightRefresh());
    EXPECT_EQ(model->lastLightRefresh(), refreshed);
    gate->open("Uninstall");
    ASSERT_TRUE(runEnded());
    // The ended run has not been dismissed, and still the request is accepted: what blocks is an
    // unfinished run, not one on show.
    model->requestUninstall(two);
    EXPECT_TRUE(model->pendingUninstall());
    model->setPendingUninstall(std::nullopt);
    EXPECT_EQ(uninstalled(*proxy), std::vector<std::string>{extra});
}

// The block does not stop the request or the first confirmation; it takes effect when the final
// confirmation is given, which ends in a toast and not in a run.
TEST_F(UninstallTest, APhoneThatBlocksDeletingGetsNoRunAndSaysSo)
{
    addPhone([](json& profile) {
        profile["management"] = {{"appDeletionBlocked", true},
                                 {"isSupervised", true},
                                 {"profiles", json::array({{{"id", "com.example.mdm"}, {"name", "Work"}, {"organization", "Example Ltd"}},
                                                           {{"id", "com.example.vpn"}, {"name", "VPN"}}})}};
    });
    connect();
    model->requestUninstall({big, small});
    // Waits until the facts are there, because the outcome of the confirmation depends on them.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->details().management.has_value(); }));
    // The phone's management facts as read, in the model and in its stored details.
    const DeviceCore::ManagementInfo& management = *model->details().management;
    EXPECT_EQ(management.isSupervised, true);
    ASSERT_TRUE(management.profiles);
    ASSERT_EQ(management.profiles->size(), 2u);
    EXPECT_EQ((*management.profiles)[0].organization, "Example Ltd");
    EXPECT_EQ((*management.profiles)[1].name, "VPN");
    // The second profile was given without an organization; it must stay empty and not turn into
    // an empty text.
    EXPECT_FALSE((*management.profiles)[1].organization);
    EXPECT_EQ(model->healthStore()->details(udid).management, model->details().management);
    model->proceed(*model->pendingUninstall());
    model->confirmUninstall(*model->finalConfirmation());
    EXPECT_FALSE(model->pendingUninstall());
    EXPECT_FALSE(model->finalConfirmation());
    // The refusal also clears both confirmations, so no dialog is left open over the toast.
    EXPECT_FALSE(model->uninstallRun());
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->message, "This iPhone doesn't allow deleting apps right now, so nothing would be removed.");
    EXPECT_EQ(model->toast()->style, Toast::Style::problem);
    EXPECT_TRUE(uninstalled(*proxy).empty());
}

// A read that fails must leave the earlier facts in place, in the model and in the stored details,
// and must not cancel the request that started it.
TEST_F(UninstallTest, AFailedManagementFetchStoresNothing)
{
    addPhone();
    connect();
    // The fetch opens a connection of its own; its session cannot start.
    sim.simulator.update(muxID, [](DeviceSim::SimulatedDevice& device) {
        device.lockdown.faults["StartSession"] = DeviceSim::LockdownFault{DeviceSim::LockdownFault::Kind::drop, "", -1};
    });
    // What the details read after connecting stored stays.
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isReadingStorageDetails() && !model->detailsTask(); }));
    const auto stored = model->healthStore()->details(udid).management;
    ASSERT_TRUE(stored);
    // Gives the phone a different answer from the stored one; otherwise a fetch that succeeded by
    // mistake would store equal facts and go unnoticed.
    sim.simulator.update(muxID, [](DeviceSim::SimulatedDevice& device) {
        device.domains["com.apple.mobile.restriction"].set("ProhibitAppInstall", DeviceCore::Plist(true));
    });
    // Counted before the request, so that a higher number proves that its fetch really tried to
    // start a session. Without this the checks below would also hold if no fetch had been made.
    const std::size_t sessions = gate->arrived("StartSession");
    model->requestUninstall({big});
    ASSERT_TRUE(ModelTest::eventually([&] { return gate->arrived("StartSession") > sessions; }));
    // The condition is never true, so the event loop runs for the whole time and a late, wrong
    // write has the chance to show itself.
    ModelTest::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(model->details().management, stored);
    EXPECT_EQ(model->healthStore()->details(udid).management, stored);
    EXPECT_TRUE(model->pendingUninstall());
}

// Holds the first phone's answer, switches to the second and only then lets the answer come in. It
// must change neither the facts shown nor those stored for either phone.
TEST_F(UninstallTest, AManagementAnswerForAPhoneLeftMeanwhileIsDropped)
{
    addPhone();
    std::shared_ptr<DeviceSim::InstallationProxyService> secondProxy;
    const std::string second = addSecondPhone(secondProxy);
    connect();
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isReadingStorageDetails() && !model->detailsTask(); }));
    const auto stored = model->healthStore()->details(udid).management;
    ASSERT_TRUE(stored);
    // The phone's answer would now say installs are blocked; the second phone's says nothing of the kind.
    sim.simulator.update(muxID, [](DeviceSim::SimulatedDevice& device) {
        device.domains["com.apple.mobile.restriction"].set("ProhibitAppInstall", DeviceCore::Plist(true));
    });
    gate->hold("GetValue");
    model->requestUninstall({big});
    // The request's read has to be under way before the switch; selecting earlier would leave no
    // late answer to test.
    ASSERT_TRUE(ModelTest::heldAt(*gate, "GetValue"));
    model->select(second);
    // Waits for the second phone's own facts, so that the late answer meets a finished state that
    // it could spoil.
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->connectionState().isReady() && model->deviceInfo() && model->deviceInfo()->udid == second &&
               !model->isReadingStorageDetails() && model->details().management;
    }));
    gate->open("GetValue");
    ModelTest::pumpUntil([] { return false; }, 0.5);
    EXPECT_FALSE(model->details().management->appInstallBlocked.value_or(false));
    // The answer is not filed under the first phone either: it is dropped, and what was stored
    // before stays.
    EXPECT_EQ(model->healthStore()->details(udid).management, stored);
    ASSERT_TRUE(model->healthStore()->details(second).management);
    EXPECT_FALSE(model->healthStore()->details(second).management->appInstallBlocked.value_or(false));
}

// Both phones hold the same app, so its ID alone cannot tell them apart. The request has to carry
// the phone it was made for, and both proceed() and confirmUninstall() have to check it.
TEST_F(UninstallTest, ARequestAcceptedForOnePhoneNeverRemovesFromAnother)
{
    addPhone();
    std::shared_ptr<DeviceSim::InstallationProxyService> secondProxy;
    const std::string second = addSecondPhone(secondProxy);
    connect();
    model->requestUninstall({big, small});
    const UninstallRequest request = *model->pendingUninstall();
    model->select(second);
    // Waits for a ready connection and an ended scan, so that nothing but the phone it was made
    // for is left as a reason to turn the request down.
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == second && model->lastScan() &&
               model->scanPhase() == AppModel::ScanPhase::idle && model->connectionState().isReady();
    }));
    ASSERT_TRUE(hasApp(big)) << "the second phone holds the same app";
    // Puts the old request back by hand to reach proceed() with it; confirmUninstall() is then
    // called directly, to check its own guard too.
    model->setPendingUninstall(request);
    model->proceed(request);
    EXPECT_FALSE(model->pendingUninstall());
    EXPECT_FALSE(model->finalConfirmation());
    model->confirmUninstall(request);
    EXPECT_FALSE(model->uninstallRun());
    ModelTest::pumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(uninstalled(*proxy).empty());
    EXPECT_TRUE(uninstalled(*secondProxy).empty());
}

// The run belongs to the phone it was started on. When that phone is no longer shown, its stored
// bin and records change while the lists on screen, which are the other phone's, stay.
TEST_F(UninstallTest, ARemovalThatEndsAfterASwitchChangesOnlyItsOwnPhone)
{
    addPhone();
    std::shared_ptr<DeviceSim::InstallationProxyService> secondProxy;
    const std::string second = addSecondPhone(secondProxy);
    connect();
    // Taken now, because deviceInfo() describes the second phone by the time the records are
    // checked.
    const std::string firstName = model->deviceInfo()->name;
    const auto shows = [&](const std::string& device) {
        return ModelTest::eventually([&] {
            return model->deviceInfo() && model->deviceInfo()->udid == device && model->connectionState().isReady() &&
                   !model->apps().empty() && model->scanPhase() == AppModel::ScanPhase::idle;
        });
    };
    // Shown and scanned anew: its scan was saved and has ended.
    const auto scannedAgain = [&](const std::string& device) {
        // The number of saved scans from before is the mark to pass: an older saved scan shown
        // again would fill the list as well, but would not raise the count.
        const std::size_t saved = world.stores.scanStore->list(device).size();
        return ModelTest::eventually([&] {
            return world.stores.scanStore->list(device).size() > saved && model->deviceInfo() &&
                   model->deviceInfo()->udid == device && model->scanPhase() == AppModel::ScanPhase::idle &&
                   !model->store().empty();
        });
    };
    // The second phone was scanned once and has the app in its bin.
    model->select(second);
    ASSERT_TRUE(scannedAgain(second));
    // Small goes into the bins of both phones, so a removal applied to the wrong one would be
    // seen.
    model->addToTray({small});
    world.stores.clock->advance(1); // scans within one second share their file
    model->select(udid);
    ASSERT_TRUE(scannedAgain(udid));
    model->addToTray({big, small});

    gate->hold("Uninstall");
    uninstall({big, small});
    passOneUninstall();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    model->select(second);
    ASSERT_TRUE(shows(second)) << "from its saved scan: no scan starts during a run";
    // Selecting a phone brings its own bin with it: small alone, not the first phone's big and
    // small.
    EXPECT_EQ(model->tray(), std::vector<std::string>{small});
    gate->open("Uninstall");
    ASSERT_TRUE(runEnded());
    EXPECT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(small)));
    EXPECT_TRUE(hasApp(small)) << "the second phone still has it";
    EXPECT_TRUE(inTray(small));
    EXPECT_EQ(storedTray(second), std::vector<std::string>{small});
    // The first phone's bin was emptied in storage although it was not on screen when small was
    // removed.
    EXPECT_TRUE(storedTray(udid).empty());
    ASSERT_EQ(model->deletionRecords().size(), 2u);
    for (const auto& record : model->deletionRecords()) {
        // The record names the phone that lost the app, even for small, whose removal ended with
        // the other phone on show.
        EXPECT_EQ(record.deviceUDID, udid);
        EXPECT_EQ(record.deviceName, firstName);
    }
    EXPECT_TRUE(uninstalled(*secondProxy).empty());
}

// Like the unplugged phone, but the connection that breaks belongs to a phone no longer shown. The
// item fails, and the window's connection state, which now tells of the second phone, must not
// follow.
TEST_F(UninstallTest, AConnectionLostAfterASwitchLeavesTheOtherPhoneConnected)
{
    addPhone();
    std::shared_ptr<DeviceSim::InstallationProxyService> secondProxy;
    const std::string second = addSecondPhone(secondProxy);
    connect();
    gate->hold("Uninstall");
    uninstall({big, small});
    passOneUninstall();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    model->select(second);
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == second && model->connectionState().isReady();
    }));
    // The first phone's removal loses its connection while the second phone is shown.
    dropHeld("Uninstall");
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(statusOf(small), UninstallRun::Status(UninstallRun::Failed{DeviceError::disconnected().guidance()}));
    EXPECT_TRUE(model->connectionState().isReady()) << model->connectionState().description();
    ASSERT_TRUE(model->deviceInfo());
    EXPECT_EQ(model->deviceInfo()->udid, second);
}

TEST_F(UninstallTest, AnAppTheDeviceListsTwiceIsRemovedAndCountedOnce)
{
    // The list gets a second entry with the same ID and size. Counted twice it would make three
    // items and 190 bytes in place of two items and 170.
    addPhone([](json& profile) { profile["apps"].push_back(userApp(extra, "Extra", 10, 10)); });
    connect();
    ASSERT_EQ(std::count_if(model->apps().begin(), model->apps().end(),
                            [](const DeviceCore::InstalledApp& app) { return app.bundleID == extra; }),
              2);
    model->requestUninstall({extra, small});
    ASSERT_TRUE(model->pendingUninstall());
    const UninstallRequest request = *model->pendingUninstall();
    ASSERT_EQ(request.items.size(), 2u);
    // 150 for small and 20 for extra, the latter counted once.
    EXPECT_EQ(request.freedBytes(), 170);
    model->proceed(request);
    ASSERT_TRUE(model->finalConfirmation());
    model->confirmUninstall(*model->finalConfirmation());
    ASSERT_TRUE(runEnded());
    ASSERT_EQ(model->uninstallRun()->items.size(), 2u);
    EXPECT_EQ(model->uninstallRun()->completed(), 2);
    EXPECT_EQ(model->uninstallRun()->freedBytes(), 170);
    // A second request for extra would go to an app already gone, so the phone must see it once;
    // both list entries disappear with that one removal.
    EXPECT_EQ(uninstalled(*proxy), (std::vector<std::string>{small, extra}));
    EXPECT_FALSE(hasApp(extra));
    EXPECT_EQ(model->deletionRecords().size(), 2u);
}

// The notice is worked out anew from the apps still listed, so a removed app leaves both numbers:
// 6 of 6 becomes 5 of 5.
TEST_F(UninstallTest, TheStoreNoticeCountsOnlyTheAppsStillListed)
{
    world.storeClient->setOffline({big});
    addPhone();
    connect();
    ASSERT_TRUE(model->storeNotice());
    const std::string before = *model->storeNotice();
    const std::string counted = " (6 of 6 apps)";
    // Also makes sure that the suffix is there before its length is cut off below.
    ASSERT_TRUE(before.ends_with(counted)) << before;
    uninstall({big});
    ASSERT_TRUE(runEnded());
    ASSERT_TRUE(model->storeNotice());
    // Only the count may change; the words before it have to stay the same.
    EXPECT_EQ(*model->storeNotice(), before.substr(0, before.size() - counted.size()) + " (5 of 5 apps)");
}

// The removal edits the home screen held in the model at once, without reading it from the phone
// again, and does the same to the copy the user is editing.
TEST_F(UninstallTest, ARemovedAppLeavesTheHomeScreenShownAndItsEditedCopyAtOnce)
{
    addPhone();
    connect();
    // The state must hold a value, since it is read without a check; each use comes after an
    // assertion that it does or, after the run, on a state known to exist before.
    const auto holds = [](const std::optional<DeviceCore::HomeScreenState>& state, const std::string& id) {
        const std::vector<std::string> ids = state->layout().allBundleIDs();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    ASSERT_TRUE(model->homeScreenState());
    ASSERT_TRUE(holds(model->homeScreenState(), big));
    // An edit not yet applied: its copy holds the app's icon too.
    model->setEditedHomeScreen(model->homeScreenState());
    model->setHomeScreenMoveCount(1);
    // Taken before the removal as a measure. An icon left behind without its app would turn up in
    // this list as an app not downloaded.
    std::vector<std::string> notDownloaded;
    for (const auto& app : model->notDownloadedApps())
        notDownloaded.push_back(app.bundleID);
    uninstall({big});
    ASSERT_TRUE(runEnded());
    ASSERT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(big)));
    std::vector<std::string> after;
    for (const auto& app : model->notDownloadedApps())
        after.push_back(app.bundleID);
    EXPECT_EQ(after, notDownloaded) << "the removed app is not taken for one that isn't downloaded";
    EXPECT_FALSE(holds(model->homeScreenState(), big));
    ASSERT_TRUE(model->editedHomeScreen());
    EXPECT_FALSE(holds(model->editedHomeScreen(), big));
    // Only the removed app's icon goes from the edited copy; throwing the copy away would lose the
    // user's unapplied move.
    EXPECT_TRUE(holds(model->editedHomeScreen(), mid));
    EXPECT_EQ(model->homeScreenMoveCount(), 1) << "the edit stays";
}

// The phone is left and selected again during its own run, so the run ends under a new session.
// Its removals have to reach the list, bin, selection and store data of that session too.
TEST_F(UninstallTest, ARunThatOutlivesASwitchAwayAndBackTakesItsAppsOutOfTheNewSessionsList)
{
    addPhone();
    std::shared_ptr<DeviceSim::InstallationProxyService> secondProxy;
    const std::string second = addSecondPhone(secondProxy);
    connect(ModelTest::roomyTimeouts);
    // Compared below to tell the new session from the old. Holding it also keeps the old object
    // alive, so a new one cannot take its address and look the same.
    const std::shared_ptr<DeviceCore::DeviceSession> first = model->session();
    model->addToTray({mid});
    gate->hold("Uninstall");
    uninstall({big, mid, small});
    passOneUninstall();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));

    model->select(second);
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == second && model->connectionState().isReady();
    }));
    // The store lookup for the list shown again answers only after the run has ended.
    std::filesystem::remove_all(world.stores.root / "cache" / "StoreLookup");
    world.storeClient->hold();
    const int requestsBefore = world.storeClient->requests();
    model->select(udid);
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == udid && model->connectionState().isReady() &&
               model->session() != first && !model->apps().empty();
    }));
    // Makes sure the lookup was asked for while mid and small were still listed; its late answer
    // therefore covers apps that are removed before it arrives.
    ASSERT_TRUE(ModelTest::eventually([&] { return world.storeClient->requests() > requestsBefore; }));
    EXPECT_FALSE(model->lastScan()) << "no scan starts during a run";
    EXPECT_FALSE(hasApp(big)) << "the saved scan shown again lists no app the run has removed";
    EXPECT_TRUE(hasApp(mid));
    // One app that the run is about to remove and one that it leaves alone: after the run just
    // extra may remain selected.
    model->setSelection({mid, extra});

    gate->open("Uninstall");
    ASSERT_TRUE(runEnded());
    ASSERT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(mid)));
    ASSERT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(small)));
    // Released only after the run has ended. Extra's data arriving is the sign that the answer was
    // taken in, and the loop below then checks that it brought no removed app back.
    world.storeClient->release();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->store().count(extra) > 0; }));
    for (const std::string& id : {big, mid, small}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(hasApp(id));
        EXPECT_FALSE(model->store().count(id));
        EXPECT_FALSE(model->rowsByID().count(id));
        EXPECT_FALSE(inTray(id));
    }
    EXPECT_EQ(model->selection(), std::set<std::string>{extra});
    EXPECT_TRUE(storedTray(udid).empty());

    // The scan that the run held back starts as it ends, and a later request goes through.
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->lastScan() && model->scanPhase() == AppModel::ScanPhase::idle && !model->store().empty();
    }));
    EXPECT_FALSE(hasApp(big));
    model->dismissUninstallRun();
    uninstall({extra});
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(statusOf(extra), UninstallRun::Status(UninstallRun::Done{20}));
}

// The reverse of the case before: apps removed by a run are kept out of a saved scan during the
// run, but an ended run must not hide an app that a later scan found again.
TEST_F(UninstallTest, AnAppInstalledAgainAfterARunStaysListedWhenItsPhoneIsShownAgain)
{
    addPhone();
    std::shared_ptr<DeviceSim::InstallationProxyService> secondProxy;
    const std::string second = addSecondPhone(secondProxy);
    connect(ModelTest::roomyTimeouts);
    const std::vector<DeviceSim::SimulatedApp> before = proxy->apps();
    uninstall({big});
    ASSERT_TRUE(runEnded());
    ASSERT_FALSE(hasApp(big));

    // Installed again and scanned while the ended run is still on show.
    proxy->setApps(before);
    const std::size_t records = model->scanRecords().size();
    world.stores.clock->advance(1);
    model->scan();
    // A new scan record shows that the scan was really made; an idle phase alone would also be
    // true before it starts.
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->scanRecords().size() > records && model->scanPhase() == AppModel::ScanPhase::idle;
    }));
    ASSERT_TRUE(hasApp(big));
    const std::shared_ptr<DeviceCore::DeviceSession> first = model->session();

    model->select(second);
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == second && model->connectionState().isReady();
    }));
    // Back to the phone: its saved scan is shown while the new connection's own scan waits at the phone.
    gate->hold("Browse");
    model->select(udid);
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == udid && model->connectionState().isReady() &&
               model->session() != first && !model->apps().empty();
    }));
    EXPECT_TRUE(hasApp(big)) << "the saved scan lists it";
    gate->open("Browse");
    ASSERT_TRUE(ModelTest::eventually([&] { return model->scanPhase() == AppModel::ScanPhase::idle; }));
    EXPECT_TRUE(hasApp(big));
}

// Runs once for each confirmation. The request was valid when made, so dropping it silently would
// leave the user guessing; the toast says that nothing was removed.
TEST_F(UninstallTest, AConfirmationDroppedBecauseAScanStartedSaysNothingWasRemoved)
{
    addPhone();
    connect();
    for (const bool final : {false, true}) {
        SCOPED_TRACE(final ? "at the final confirmation" : "at the first confirmation");
        // Clears the toast of the first pass, which has the same text and would otherwise satisfy
        // the second.
        model->dismissToast();
        model->requestUninstall({big, small});
        ASSERT_TRUE(model->pendingUninstall());
        const UninstallRequest request = *model->pendingUninstall();
        if (final) {
            model->proceed(request);
            ASSERT_TRUE(model->finalConfirmation());
        }
        // Holding the listing keeps the scan unfinished while the confirmation is given.
        gate->hold("Browse");
        world.stores.clock->advance(1);
        model->scan();
        ASSERT_TRUE(ModelTest::heldAt(*gate, "Browse"));
        if (final)
            model->confirmUninstall(request);
        else
            model->proceed(request);
        EXPECT_FALSE(model->pendingUninstall());
        EXPECT_FALSE(model->finalConfirmation());
        EXPECT_FALSE(model->uninstallRun());
        ASSERT_TRUE(model->toast());
        EXPECT_EQ(model->toast()->message,
                  "A scan of this iPhone started meanwhile, so nothing was removed. Try again when it has finished.");
        EXPECT_EQ(model->toast()->style, Toast::Style::problem);
        gate->open("Browse");
        ASSERT_TRUE(scanned());
        // The next pass needs an idle phase, since a request made during a scan is dropped.
        ASSERT_TRUE(ModelTest::eventually([&] { return model->scanPhase() == AppModel::ScanPhase::idle; }));
    }
    EXPECT_TRUE(uninstalled(*proxy).empty());
}

// The stalled request ends by timeout, which leaves its connection unusable for the next app. The
// run connects again and goes on, so one silent removal costs one app and not the rest.
TEST_F(UninstallTest, ARemovalThatTimesOutConnectsAgainAndTheNextAppIsTried)
{
    addPhone();
    connect({3, 3, 3, 3, 0.5});
    gate->hold("Uninstall");
    uninstall({big, mid});
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    // The first removal never answers past its first step.
    proxy->setKnobs({.uninstallStallAfterSteps = 1});
    passHeld("Uninstall");
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    proxy->setKnobs({});
    gate->open("Uninstall");
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(statusOf(big), UninstallRun::Status(UninstallRun::Failed{DeviceError::timedOut().guidance()}));
    EXPECT_EQ(statusOf(mid), UninstallRun::Status(UninstallRun::Done{2000}));
    // The phone did receive big's request; it fails in the run because no end of it was reported.
    EXPECT_EQ(uninstalled(*proxy), (std::vector<std::string>{big, mid}));
    EXPECT_TRUE(model->connectionState().isReady()) << model->connectionState().description();
    EXPECT_TRUE(model->deviceInfo());
}

// The stall stays on for the whole run, so the run has to connect again after one failure after
// another and still come to an end.
TEST_F(UninstallTest, ARunWhoseEveryRemovalTimesOutEndsWithEachAppTried)
{
    addPhone();
    connect({3, 3, 3, 3, 0.5});
    proxy->setKnobs({.uninstallStallAfterSteps = 1});
    uninstall({big, mid, small});
    ASSERT_TRUE(runEnded());
    for (const std::string& id : {big, mid, small}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(statusOf(id), UninstallRun::Status(UninstallRun::Failed{DeviceError::timedOut().guidance()}));
        // A timeout is not taken for a removal: the app stays listed and no record is written.
        EXPECT_TRUE(hasApp(id));
    }
    EXPECT_EQ(uninstalled(*proxy), (std::vector<std::string>{big, mid, small}));
    EXPECT_TRUE(model->connectionState().isReady()) << model->connectionState().description();
    EXPECT_TRUE(model->deletionRecords().empty());
}

// Closes the connection of one removal with the phone still attached. That item fails, but the run
// goes on and the window must not show the phone as disconnected, even for a moment.
TEST_F(UninstallTest, AClosedInstallationProxyConnectionIsNoUnplug)
{
    addPhone();
    connect();
    // Once set, the flag stays set, so a brief change to unready and back is caught although the
    // state looks ready at the end.
    bool shownUnready = false;
    QObject::connect(model.get(), &AppModel::connectionStateChanged, model.get(),
                     [&] { shownUnready = shownUnready || !model->connectionState().isReady(); });
    gate->hold("Uninstall");
    uninstall({big, mid, small});
    passOneUninstall();
    // The phone stays attached: only the removal's own connection ends.
    dropHeld("Uninstall");
    ASSERT_TRUE(runEnded());
    EXPECT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(big)));
    EXPECT_EQ(statusOf(mid), UninstallRun::Status(UninstallRun::Failed{DeviceError::disconnected().guidance()}));
    EXPECT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(small))) << "tried on the connection made again";
    EXPECT_TRUE(hasApp(mid));

    // The last app of a run too: the window keeps showing the phone ready.
    model->dismissUninstallRun();
    gate->hold("Uninstall");
    uninstall({extra});
    dropHeld("Uninstall");
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(statusOf(extra), UninstallRun::Status(UninstallRun::Failed{DeviceError::disconnected().guidance()}));
    // Leaves time for a late change of state to arrive before the flag is read.
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_FALSE(shownUnready);
    EXPECT_TRUE(model->connectionState().isReady()) << model->connectionState().description();
    ASSERT_TRUE(model->deviceInfo());
    // The model's state and the session's are checked separately: the window could go on showing
    // ready over a session that is not.
    ASSERT_TRUE(model->session()->state().isReady()) << "the session's own connection was made again";
}

// Progress reaches the model from other threads and can arrive after its item is settled or its
// run replaced. The callback carries the run's ID and the item's index, and a report that no
// longer fits has to be ignored.
TEST_F(UninstallTest, ALateProgressReportNeverReopensASettledItem)
{
    addPhone();
    connect();
    uninstall({big});
    ASSERT_TRUE(runEnded());
    // Kept for later, since the second run takes this one's place in the model.
    const QUuid first = model->uninstallRun()->id;
    const UninstallRun::Status done = statusOf(big);
    ASSERT_TRUE(std::holds_alternative<UninstallRun::Done>(done));
    // Reports from another thread, for the finished item and for an older run.
    auto late = model->uninstallProgressCallback(first, 0);
    const auto removing = DeviceCore::UninstallProgress::status("RemovingApplication", 40);
    // The thread is joined first, so the report has been made by the time the event loop runs; the
    // loop then gets time to deliver it. Taken in, it would set the finished app back to running.
    std::thread([late, removing] { late(removing); }).join();
    ModelTest::pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(statusOf(big), done);

    gate->hold("Uninstall");
    uninstall({mid});
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    // Index 0 was big in the first run and is mid in the new one, so the index alone would hit the
    // wrong app; only the run's ID tells the two apart.
    auto stale = model->uninstallProgressCallback(first, 0);
    const auto verifying = DeviceCore::UninstallProgress::status("Complete", std::nullopt);
    std::thread([stale, verifying] { stale(verifying); }).join();
    ModelTest::pumpUntil([] { return false; }, 0.1);
    // Mid is held before its first step, so its text must still be the opening one. A change would
    // come from the stale report.
    EXPECT_EQ(statusOf(mid), UninstallRun::Status(UninstallRun::Running{"Removing\u2026"}));
    gate->open("Uninstall");
    ASSERT_TRUE(runEnded());
}

} // namespace
} // namespace Sorrelby
