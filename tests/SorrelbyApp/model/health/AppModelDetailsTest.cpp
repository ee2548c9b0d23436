/*
 * Exercises the model's longer health reads on a simulated phone: the storage details run, the
 * media measurement and the watcher that rescans after an app change. A test connects a device
 * first, then steers it with gates that hold a named request, with refused domains and services,
 * and with a clock that it advances by hand. Results arrive through the event loop, so checks wait
 * with eventually or pumpUntil before they read the model or the device's stored files. Where
 * nothing may happen, the loop is turned for a short fixed time before the check.
 */
#include "SorrelbyApp/model/HealthTestSupport.h"

#include <chrono>
#include <thread>

namespace Sorrelby {
namespace {

using namespace HealthTesting;

// The request at which the first test parks a details run. Hold, wait and open all name it, so
// they must share one text or the run would stay stuck at the gate.
constexpr const char* factoryRead = "GetValue com.apple.disk_usage.factory";

class DetailsRun : public HealthTest {
protected:
    // A run counts as over only when both the reading flag and the task handle are gone. False
    // means the wait ran out, so callers assert the result.
    bool detailsEnded()
    {
        return ModelTest::eventually([&] { return !model->isReadingStorageDetails() && !model->detailsTask(); });
    }
};

TEST_F(DetailsRun, ASecondStartDuringARunChangesNothingAndADetachDropsTheRun)
{
    addPhone();
    connect();
    // The gate is set before the start, so the run is bound to stop there and is still in flight
    // when the second start comes.
    phone.gate->hold(factoryRead);
    model->refreshDetails();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, factoryRead));
    ASSERT_TRUE(model->isReadingStorageDetails());
    // Token and handle are both noted, because a second start that replaced either one would have
    // begun a new run.
    const QUuid token = model->detailsToken();
    const std::optional<TaskHandle> task = model->detailsTask();
    model->refreshDetails();
    EXPECT_EQ(model->detailsToken(), token) << "not even the token";
    EXPECT_EQ(model->detailsTask(), task);

    // File and snapshot are taken while the run is held, so the comparison at the end covers
    // whatever the released request could still deliver.
    const std::string stored = readText(healthFolder(phone.udid) / "details.json");
    const DeviceDetailsSnapshot shown = model->details();
    sim.simulator.removeDevice(phone.muxID);
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->connectionState().isReady(); }));
    // There is no further waiting here: by the time the connection state stops being ready, the
    // run must already be cleared.
    EXPECT_FALSE(model->isReadingStorageDetails()) << "cleared with the detach";
    EXPECT_FALSE(model->detailsTask());
    // The dropped run's request may now go on. The condition below is never true, so the loop
    // turns for the full 0.3 s and a late write or assignment has time to show.
    phone.gate->open(factoryRead);
    ModelTest::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(readText(healthFolder(phone.udid) / "details.json"), stored) << "nothing written once released";
    EXPECT_EQ(model->details(), shown);
}

TEST_F(DetailsRun, OnlyWhatWasReadReplacesWhatIsStored)
{
    addPhone();
    connect();
    const DeviceDetailsSnapshot before = model->details();
    // The comparisons after the refresh mean something only if the first run filled these fields,
    // since two empty optionals are equal too.
    ASSERT_TRUE(before.builtInAppsAt && before.setup && before.storageCategories && before.management);
    // Deletion starts out as not blocked, so the true seen after the refresh can only come from
    // the new read.
    ASSERT_FALSE(before.management->appDeletionBlocked.value_or(false));

    // Only management answers: the categories fail, the built-in read fails, the watches fail and the setup
    // domains are refused (a setup record of nothing); the Wi-Fi question goes unanswered.
    sim.simulator.update(phone.muxID, [](DeviceSim::SimulatedDevice& device) {
        device.lockdown.refusedDomains["com.apple.disk_usage.factory"] = "MissingValue";
        // Both spellings of the domain are refused, so that neither can supply a setup field.
        device.lockdown.refusedDomains["com.apple.purplebuddy"] = "MissingValue";
        device.lockdown.refusedDomains["com.apple.PurpleBuddy"] = "MissingValue";
        device.lockdown.refusedDomains["com.apple.mobile.wireless_lockdown"] = "MissingValue";
        device.lockdown.refusedServices["com.apple.mobile.installation_proxy"] = "InvalidService";
        device.lockdown.refusedServices["com.apple.companion_proxy"] = "InvalidService";
        device.domains["com.apple.mobile.restriction"].set("ProhibitAppDelete", DeviceCore::Plist(true));
    });
    // The clock moves on so that a time wrongly stamped by the failed built-in read would differ
    // from the stored one. At the same instant the builtInAppsAt check below could not fail.
    world.stores.clock->advance(600);
    model->refreshDetails();
    ASSERT_TRUE(detailsEnded());
    const DeviceDetailsSnapshot after = model->details();
    EXPECT_EQ(after.storageCategories, before.storageCategories);
    EXPECT_EQ(after.builtInApps, before.builtInApps);
    EXPECT_EQ(after.builtInAppsAt, before.builtInAppsAt) << "a failed built-in read keeps its time";
    EXPECT_EQ(after.pairedWatches, before.pairedWatches);
    EXPECT_EQ(after.setup, before.setup) << "a setup record with neither field was not read";
    ASSERT_TRUE(after.management);
    EXPECT_EQ(after.management->appDeletionBlocked, std::optional<bool>(true)) << "the new management record";
    EXPECT_EQ(model->wifiSyncEnabled(), std::nullopt) << "unanswered: none, though it was known";
    // The identifiers are still known although this run's built-in read failed, because they
    // follow the list that was kept.
    EXPECT_EQ(model->builtInIDs(), (std::set<std::string>{"com.apple.mobilemail", "com.apple.mobilesafari"}));

    // A management record of nothing is not read either, here nor in the uninstall model's refresh.
    sim.simulator.update(phone.muxID, [](DeviceSim::SimulatedDevice& device) {
        device.lockdown.refusedDomains["com.apple.mobile.restriction"] = "MissingValue";
        device.lockdown.refusedServices["com.apple.mobile.MCInstall"] = "InvalidService";
        // The built-in read is allowed again while management is cut off, so a single run shows
        // both outcomes: one part kept, the other renewed.
        device.lockdown.refusedServices.erase("com.apple.mobile.installation_proxy");
    });
    model->refreshDetails();
    ASSERT_TRUE(detailsEnded());
    EXPECT_EQ(model->details().management, after.management);
    // The clock already stands 600 s past the first run, so a new stamp is later without another
    // advance.
    EXPECT_GT(model->details().builtInAppsAt, before.builtInAppsAt) << "a successful built-in read stamps the merge";
    // This is the second way to a management record. It is waited for by the count of running
    // tasks, and it must keep the stored record just as the details run does.
    model->refreshManagement();
    ModelTest::pumpUntil([] { return Sorrelby::runningTasks() == 0; }, 10);
    EXPECT_EQ(model->details().management, after.management);
    // The store is asked as well as the model, since an empty record written to disk would show up
    // only at the next load.
    EXPECT_EQ(model->healthStore()->details(phone.udid).management, after.management);

    // Without a device nothing starts.
    model->clearShownDevice();
    // The flag goes up during the call when a run starts, so it can be checked straight afterwards
    // without turning the loop.
    model->refreshDetails();
    EXPECT_FALSE(model->isReadingStorageDetails());
    // With no built-in list in the details there are no identifiers, and the result is an empty
    // set.
    model->setDetails(DeviceDetailsSnapshot());
    EXPECT_TRUE(model->builtInIDs().empty());
}

class MediaMeasurement : public HealthTest {};

TEST_F(MediaMeasurement, SavesTheWholeMapAndMarksATruncatedFolder)
{
    addPhone();
    connect();
    const DeviceDetailsSnapshot before = model->details();
    model->measureMedia();
    // The flag is up as soon as the call returns, before the loop has turned once.
    EXPECT_TRUE(model->isMeasuringMedia());
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isMeasuringMedia() && !model->mediaTask(); }));
    EXPECT_FALSE(model->mediaError());
    const DeviceDetailsSnapshot after = model->details();
    ASSERT_TRUE(after.mediaFolders);
    ASSERT_TRUE(after.mediaMeasuredAt);
    EXPECT_EQ(*after.mediaMeasuredAt, world.stores.clock->now());
    EXPECT_TRUE(after.mediaFolders->at("PhotoData").truncated) << "a subfolder it may not list";
    EXPECT_EQ(after.mediaFolders->at("DCIM").videos, 3);
    EXPECT_EQ(after.mediaFolders->count("com.apple.itdbprep.postprocess.lock"), 0u);
    // Clearing the two fields that a measurement sets lets the rest be compared as one value,
    // instead of field by field.
    DeviceDetailsSnapshot rest = after;
    rest.mediaFolders.reset();
    rest.mediaMeasuredAt.reset();
    EXPECT_EQ(rest, before) << "the other fields stay";
    EXPECT_TRUE(healthFile(phone.udid, "details.json").contains("mediaFolders"));
}

TEST_F(MediaMeasurement, StopEndsAtOnceClosesTheSideConnectionAndOnlyTheNextMeasurementCounts)
{
    addPhone();
    connect();
    const std::string walk = "AFC readDirectory /DCIM/100APPLE";
    // The walk is stopped inside a subfolder, so the measurement has begun but cannot end by
    // itself before the second start and the cancel.
    phone.gate->hold(walk);
    model->measureMedia();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, walk));
    const std::optional<TaskHandle> first = model->mediaTask();
    model->measureMedia();
    EXPECT_EQ(model->mediaTask(), first) << "one measurement at a time";
    // A marker error is planted. A start that goes through clears the error, as the failure test
    // below shows, so the marker's survival proves that the refused call returned before that
    // step.
    model->setMediaError(std::string("left over"));
    model->measureMedia();
    EXPECT_EQ(model->mediaError(), std::optional<std::string>("left over")) << "a second start changes nothing";

    // Connections of this kind may have closed earlier, so the loop below looks for a change in
    // the count and not for a fixed number.
    const std::size_t closedBefore = phone.gate->closed("lockdown");
    const auto stopped = std::chrono::steady_clock::now();
    model->cancelMediaMeasurement();
    EXPECT_FALSE(model->isMeasuringMedia()) << "at once";
    EXPECT_FALSE(model->mediaTask());
    // The loop sleeps and does not turn the event loop, so the close has to happen without help
    // from the main thread. The two seconds only keep a failing test from hanging; the 100 ms
    // checked below is the actual requirement.
    while (phone.gate->closed("lockdown") == closedBefore &&
           std::chrono::steady_clock::now() - stopped < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(100))
        << "the side connection closes";
    EXPECT_TRUE(model->connectionState().isReady());

    // The next measurement, over a tree that has changed meanwhile, is the one saved.
    DeviceSim::SimulatedFile books = DeviceSim::SimulatedFile::folder();
    // The new tree has one top-level folder, so anything from the stopped walk would show as a
    // DCIM entry or as a size other than 1.
    books.add("Books/Guide.epub", DeviceSim::SimulatedFile::file("epub"));
    phone.services.files.media->setRoot(books);
    // Opening the gate also frees the stopped walk, which could now deliver a late result while
    // the new measurement runs.
    phone.gate->open(walk);
    model->measureMedia();
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isMeasuringMedia() && !model->mediaTask(); }));
    // More time after the new result, in case the stopped walk's result comes last and would
    // overwrite it.
    ModelTest::pumpUntil([] { return false; }, 0.2);
    ASSERT_TRUE(model->details().mediaFolders);
    EXPECT_EQ(model->details().mediaFolders->size(), 1u);
    EXPECT_EQ(model->details().mediaFolders->count("Books"), 1u);
    EXPECT_FALSE(model->mediaError());
    // The ready state alone does not prove that the session still works, so a real request is sent
    // over it.
    ASSERT_TRUE(ModelTest::runToEnd(model->refreshOverview()));
    EXPECT_FALSE(model->overviewError()) << "the session's own connection is untouched";
}

TEST_F(MediaMeasurement, FailuresSayWhyAndSaveNothing)
{
    // An empty error stands for the null pointer passed to the function, and an empty sentence
    // means that there is nothing to show the user.
    struct Case {
        std::optional<DeviceError> error;
        std::string word;
        std::optional<std::string> sentence;
    };
    // A cancel gives no sentence, a device error puts its own guidance in the brackets, and no
    // error at all names the device. Only the last kind uses the word, hence one row for each
    // word.
    const Case cases[] = {
        {DeviceError::cancelled(), "iPhone", std::nullopt},
        {DeviceError::timedOut(), "iPhone",
         "Measuring stopped before it finished (" + DeviceError::timedOut().guidance() + "). Nothing was saved; try again."},
        {std::nullopt, "iPad", "Measuring stopped before it finished (the iPad stopped answering). Nothing was saved; try again."},
        {std::nullopt, "iPhone",
         "Measuring stopped before it finished (the iPhone stopped answering). Nothing was saved; try again."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppModel::mediaFailureSentence(c.error ? &*c.error : nullptr, c.word), c.sentence) << c.word;

    // On the iPad the model words it so; a refused media service is a device error with its guidance.
    addPad();
    // Only the iPad is present here, so the model is made, started and waited for step by step.
    makeModel();
    model->start();
    ASSERT_TRUE(settled());
    EXPECT_EQ(model->deviceWord(), "iPad");
    // The index means the iPad row without an error, so the table above cannot be reordered
    // without changing it here.
    EXPECT_EQ(AppModel::mediaFailureSentence(nullptr, model->deviceWord()), cases[2].sentence);
    sim.simulator.update(pad->muxID, [](DeviceSim::SimulatedDevice& device) {
        device.lockdown.refusedServices["com.apple.afc"] = "InvalidService";
    });
    model->measureMedia();
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isMeasuringMedia(); }));
    ASSERT_TRUE(model->mediaError());
    // With start position 0, rfind can match only at the very beginning, so this is a prefix
    // check. The text in the brackets depends on the device error and is left open.
    EXPECT_EQ(model->mediaError()->rfind("Measuring stopped before it finished (", 0), 0u) << *model->mediaError();
    EXPECT_FALSE(model->details().mediaFolders);
    EXPECT_FALSE(healthFile(pad->udid, "details.json").contains("mediaFolders"));
    // The service is still refused, so this run will fail as well. The error is empty right after
    // the call because the start clears it, and the wait below lets the run end before the test
    // does.
    model->measureMedia();
    EXPECT_FALSE(model->mediaError()) << "cleared as the next one starts";
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->isMeasuringMedia(); }));
}

class AppChangeWatcher : public HealthTest {
protected:
    DeviceSim::SimulatedNotificationProxy& notifications() { return *phone.services.facts.notifications; }
    void post() { notifications().post("com.apple.mobile.application_installed"); }
    // A notification posted before the watcher is registered could be missed, so each test asserts
    // this before it posts.
    bool watching(std::size_t connections = 1)
    {
        return notifications().waitForObservers(connections, 2, std::chrono::seconds(10));
    }
};

TEST_F(AppChangeWatcher, ABurstGivesOneScanFourSecondsAfterTheLast)
{
    addPhone();
    connect();
    ASSERT_TRUE(watching());
    // Connecting has already caused scans, so the checks count from here.
    const int scans = scansStarted;
    for (int n = 0; n < 3; ++n) {
        // Each change is seen by the model before the clock moves, so the three land one second
        // apart, at t, t+1 and t+2.
        const std::optional<DeviceCore::Date> last = model->lastAppChange();
        post();
        ASSERT_TRUE(ModelTest::eventually([&] { return model->lastAppChange() != last; }));
        EXPECT_EQ(model->lastAppChange(), world.stores.clock->now());
        if (n < 2)
            world.stores.clock->advance(1);
    }
    // This reaches t+5.9. A delay counted from the first or second change would have run out at
    // t+4 or t+5, so no scan yet proves that each change restarts the wait. The next 0.2 s pass
    // t+6.
    world.stores.clock->advance(3.9);
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(scansStarted, scans) << "not before 4 s after the third";
    world.stores.clock->advance(0.2);
    ASSERT_TRUE(ModelTest::eventually([&] { return scansStarted == scans + 1; }));
    ASSERT_TRUE(settled());
    world.stores.clock->advance(10);
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(scansStarted, scans + 1) << "one scan for the burst";
}

TEST_F(AppChangeWatcher, NothingDuringAnUninstallOrARunningScan)
{
    addPhone();
    connect();
    ASSERT_TRUE(watching());
    // A notification during an unfinished uninstall run is ignored.
    phone.gate->hold("Uninstall");
    model->requestUninstall({"com.example.runner"});
    ASSERT_TRUE(model->pendingUninstall());
    const UninstallRequest request = *model->pendingUninstall();
    model->proceed(request);
    // Depending on the request, a second confirmation may or may not be asked for, and the run
    // starts in either case.
    if (model->finalConfirmation())
        model->confirmUninstall(*model->finalConfirmation());
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "Uninstall"));
    const std::optional<DeviceCore::Date> last = model->lastAppChange();
    const int scans = scansStarted;
    // An unchanged time shows that the notification was ignored on arrival, and the five seconds
    // that follow show that no rescan was put off until later.
    post();
    ModelTest::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(model->lastAppChange(), last);
    world.stores.clock->advance(5);
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(scansStarted, scans);
    phone.gate->open("Uninstall");
    ASSERT_TRUE(ModelTest::eventually([&] { return model->uninstallRun() && model->uninstallRun()->isFinished; }));
    // Passing the four-second delay and settling gets a rescan that may still be due out of the
    // way, so the second half counts from rest.
    world.stores.clock->advance(5);
    ASSERT_TRUE(settled());

    // A rescan that comes due while a scan runs does nothing.
    phone.gate->hold("Browse User");
    model->scan();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "Browse User"));
    const int running = scansStarted;
    // The change is recorded with the clock's time. Without this second the new time could equal
    // the old one, and the wait below would never see a difference.
    world.stores.clock->advance(1);
    const std::optional<DeviceCore::Date> beforePost = model->lastAppChange();
    post();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->lastAppChange() != beforePost; }));
    // The 4 s are over while the scan is still held, so the rescan comes due at a moment when it
    // may not start.
    world.stores.clock->advance(4.5);
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(scansStarted, running);
    phone.gate->open("Browse User");
    ASSERT_TRUE(settled());
    // Checked again after the scan has ended: the rescan that came due is dropped, not postponed.
    EXPECT_EQ(scansStarted, running);
}

TEST_F(AppChangeWatcher, AnEndedStreamIsRenewedAfterThirtySecondsAndCancellingClosesIt)
{
    addPhone();
    connect();
    ASSERT_TRUE(watching());
    const std::size_t served = notifications().connectionsServed();
    // Other work may be sleeping on the same clock, so the watcher's wait is recognised by the
    // count going up.
    const std::size_t sleeps = world.stores.clock->pendingSleeps();
    notifications().closeAll();
    // The sleep must exist before the clock moves. If the 29 s passed first, the wait would begin
    // after them and the next advance would fall short.
    ASSERT_TRUE(ModelTest::eventually([&] { return world.stores.clock->pendingSleeps() > sleeps; }))
        << "the watcher waits to ask again";
    world.stores.clock->advance(29);
    ModelTest::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(notifications().connectionsServed(), served) << "not before 30 s";
    world.stores.clock->advance(1.1);
    ASSERT_TRUE(ModelTest::eventually([&] { return notifications().connectionsServed() == served + 1; }));
    ASSERT_TRUE(watching());

    // A new watcher replaces the old one, whose socket closes.
    model->watchAppChanges();
    // The replacement connects without any move of the clock, so the 30 s wait applies only to a
    // stream that has ended.
    ASSERT_TRUE(ModelTest::eventually([&] { return notifications().connectionsServed() == served + 2; }));
    EXPECT_TRUE(notifications().waitForOpenConnections(1, std::chrono::seconds(10)));
    // The new socket can open before the old one has closed, so the count may be 2 for a moment
    // and the loop is turned until it drops to 1.
    ModelTest::pumpUntil([&] { return notifications().openConnections() == 1; }, 10);
    EXPECT_EQ(notifications().openConnections(), 1u);
    model->cancelDeviceWork();
    ASSERT_TRUE(ModelTest::pumpUntil([&] { return notifications().openConnections() == 0; }, 10))
        << "cancelling the watcher closes its socket";


    // Without a session the watcher only stops.
    model->clearShownDevice();
    model->watchAppChanges();
    EXPECT_FALSE(model->appChangeTask());
}

} // namespace
} // namespace Sorrelby
