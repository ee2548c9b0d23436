/*
 * Checks the background loops that AppModel::start sets going: one that listens for the
 * multiplexer's events, one that tries to reach a device that is not connected, and one that
 * lightly re-reads a connected one. Time is a virtual clock, so a test waits until the loops are
 * settled, advances the clock by an interval and waits for the effect. Counts of running tasks and
 * pending sleeps tell when the loops are settled, and request counts show whether a loop did any
 * work. LoopsTest uses devices the multiplexer lists, ReachTest one that answers only at its
 * remembered address.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include "DeviceCore/lockdown/DeviceError.h"
#include "devicesim/session/LoopbackDevices.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using DeviceCore::DeviceError;
using DeviceSim::LockdownFault;
using ModelTest::DeviceWorld;
using ModelTest::SimulatedDevices;
using ModelTest::app;
using ModelTest::pumpUntil;
using ModelTest::runToEnd;

constexpr const char* phoneUDID = "00008120-000A11CE0001";
constexpr const char* padUDID = "00008103-000CA7000003";
constexpr const char* deskUDID = "00008103-000DE5C00004";

class LoopsTest : public ModelTest::WorldTest {
protected:
    SimulatedDevices sim;
    // Bound to the clock of the base class's world, which is constructed before this member.
    VirtualClock& clock = *world.stores.clock;

    void makeModel(DeviceCore::Timeouts timeouts = ModelTest::roomyTimeouts) { model = world.make(sim.socket.path(), timeouts); }

    // A failed assertion can end a test while the listing is still held, so the gate is opened
    // before the base class tears the model down.
    void TearDown() override
    {
        sim.simulator.muxGate().open("ListDevices");
        WorldTest::TearDown();
    }

    // Waits for the overview as well, because the state can turn ready before it is loaded.
    bool ready() { return ModelTest::eventually([&] { return model->connectionState().isReady() && model->overview(); }); }
};

TEST_F(LoopsTest, StartRunsOnce)
{
    makeModel();
    model->start();
    const auto events = model->eventsTask();
    ASSERT_TRUE(events);
    // Three tasks remain, one for each loop, once the refresh that start also runs is over.
    ASSERT_TRUE(ModelTest::eventually([] { return runningTasks() == 3; })) << "the start-up refresh has ended";
    model->start();
    EXPECT_EQ(model->eventsTask(), events);
    // The condition never holds, so this pumps for the whole time and gives tasks from a second
    // start the chance to show up.
    pumpUntil([] { return false; }, 0.05);
    EXPECT_EQ(runningTasks(), 3);
    EXPECT_EQ(world.bonjour->browses.load(), 1);
}

TEST(LoopsStartTest, WithoutAMultiplexerAtStartItsEventsArriveOnceItRuns)
{
    // The simulator is not started yet, so the model meets a socket that nobody serves.
    SimulatedDevices sim(false);
    DeviceWorld world;
    auto model = world.make(sim.socket.path());
    model->start();
    // All three loops sleep here, the events loop too, as it waits to reopen its connection.
    // Advancing before that could miss its sleep.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->lastError().has_value() && world.stores.clock->pendingSleeps() == 3; }));
    EXPECT_EQ(model->lastError()->kind(), DeviceError::Kind::usbmuxdUnavailable);

    sim.simulator.start(sim.socket.path());
    world.stores.clock->advance(AppModel::eventsReopenDelay);
    // The device is added only once the model listens, so that its arrival is reported as an
    // event.
    ASSERT_TRUE(ModelTest::eventually([&] { return sim.simulator.listenerCount() == 1; }));
    sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    // Well before the reach loop's first pass, the attach event connects it.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->connectionState().isReady(); })) << model->connectionState().description();
    EXPECT_FALSE(model->lastError());
    // A new VirtualClock still shows the starting time, so the difference is the virtual time that
    // has passed. Staying below the reach interval rules out the reach loop as the one that
    // connected.
    EXPECT_LT(world.stores.clock->now().secondsSince2001 - VirtualClock().now().secondsSince2001, AppModel::reachInterval);
    ModelTest::releaseModel(model, *world.stores.clock);
    EXPECT_TRUE(ModelTest::eventually([] { return runningTasks() == 0; }));
}

TEST_F(LoopsTest, TheReachLoopOnlySleepsWhileADeviceIsReady)
{
    sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    makeModel();
    model->start();
    ASSERT_TRUE(ready());
    // The three loops and the ready device's app-change watcher.
    ASSERT_TRUE(ModelTest::eventually([] { return runningTasks() == 4; }));
    // Taken once everything has settled. The loop wakes after its interval, sees a ready device
    // and sleeps again, so the count must not move.
    const std::size_t listings = sim.simulator.requestCount("ListDevices");
    clock.advance(AppModel::reachInterval);
    pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(sim.simulator.requestCount("ListDevices"), listings);
}

TEST_F(LoopsTest, TwoLossesInARowShowTheDeviceOffline)
{
    const std::int64_t muxID = sim.add(SimulatedDevices::device(padUDID, "Kim's iPad", "iPad13,4", "iPad"));
    // Gives the offline view something to show; its date is checked below.
    ModelTest::saveScan(*world.stores.scanStore, padUDID, 790000000, {app("com.example.one")});
    // The silent reads end after a short lockdown timeout.
    makeModel({15, 1, 15, 15, 15});
    model->start();
    ASSERT_TRUE(ready());
    // The scan that follows the connection ends first: the light refresh does not read while it runs.
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->scanPhase() == AppModel::ScanPhase::idle && (model->lastError() || model->lastScan());
    }));
    sim.simulator.update(muxID, [](DeviceSim::SimulatedDevice& d) {
        // The last value limits the silence to one request, so the second loss comes from the
        // dropped connection and not from this fault.
        d.lockdown.faults["GetValue"] = LockdownFault{LockdownFault::Kind::silence, {}, 1};
    });

    clock.advance(AppModel::lightRefreshInterval);
    // Waiting for the first loss before advancing again keeps the two as separate reads.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->lightRefreshFailures() == 1; }));
    EXPECT_TRUE(model->connectionState().isReady()) << "one loss is borne";
    EXPECT_FALSE(model->reachMessage().count(padUDID));

    // The second read finds the connection that the first one dropped gone. The listing that the
    // offline view starts is held, so that the view can be looked at.
    sim.simulator.muxGate().hold("ListDevices");
    clock.advance(AppModel::lightRefreshInterval);
    ASSERT_TRUE(ModelTest::eventually([&] { return model->reachMessage().count(padUDID) == 1; }));
    EXPECT_EQ(model->reachMessage().at(padUDID), "Lost touch with the iPad. Sorrelby keeps trying; Connect Now tries harder.");
    EXPECT_TRUE(model->isOffline());
    EXPECT_EQ(model->offlineScanDate(), DeviceCore::Date{790000000});
    EXPECT_TRUE(model->connectionState().isDisconnected());
    EXPECT_FALSE(model->session());
    EXPECT_EQ(model->selectedUDID(), padUDID);
    // Going offline starts the count afresh, so the next connection again bears one loss.
    EXPECT_EQ(model->lightRefreshFailures(), 0);
    sim.simulator.muxGate().open("ListDevices");
}

TEST_F(LoopsTest, TheLightRefreshReadsOnlyWhenNothingElseRuns)
{
    const std::int64_t muxID = sim.add(SimulatedDevices::device(phoneUDID, "Kim's iPhone"));
    makeModel();
    runToEnd(model->refreshDevices(false));
    ASSERT_TRUE(ready());
    DeviceSim::RequestGate& gate = sim.gate(muxID);
    const auto stamped = model->lastLightRefresh();
    // Moves the time on, so that a wrongly made stamp would differ from the one saved above.
    clock.advance(1);

    // Each case sets one obstacle and takes it away again, so the next case is blocked by its own
    // obstacle alone.
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void()> undo;
    };
    const std::vector<Case> cases{
        {"a scan", [&] { model->setScanPhase(AppModel::ScanPhase::enriching); },
         [&] { model->setScanPhase(AppModel::ScanPhase::idle); }},
        {"an unapplied Home Screen edit", [&] { model->setEditedHomeScreen(DeviceCore::HomeScreenState()); },
         [&] { model->setEditedHomeScreen(std::nullopt); }},
        {"Connect Now for the device", [&] { model->setConnectingNow({phoneUDID}); }, [&] { model->setConnectingNow({}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted where requests arrive at the device, which shows that no read was sent, not
        // merely that its result was dropped.
        const std::size_t reads = gate.arrived("GetValue");
        c.set();
        runToEnd(model->lightRefresh());
        EXPECT_EQ(gate.arrived("GetValue"), reads);
        EXPECT_EQ(model->lastLightRefresh(), stamped);
        c.undo();
    }

    // A refusal is no loss; a read that works clears the count and stamps the time.
    sim.simulator.update(muxID, [](DeviceSim::SimulatedDevice& d) {
        // The device answers, but with an error, and does so once. The failure count stays at 0,
        // and the time is not stamped because nothing was read.
        d.lockdown.faults["GetValue"] = LockdownFault{LockdownFault::Kind::errorCode, "InvalidService", 1};
    });
    runToEnd(model->lightRefresh());
    EXPECT_EQ(model->lightRefreshFailures(), 0);
    EXPECT_EQ(model->lastLightRefresh(), stamped);
    // Set by hand so that the clearing can be seen. The fault is used up by now, so the next read
    // works.
    model->setLightRefreshFailures(1);
    runToEnd(model->lightRefresh());
    EXPECT_EQ(model->lightRefreshFailures(), 0);
    EXPECT_EQ(model->lastLightRefresh(), clock.now());
    EXPECT_TRUE(model->connectionState().isReady());
}

// A remembered device that the multiplexer does not list, served on 127.0.0.2.
class ReachTest : public ModelTest::TaskTest {
protected:
    NetworkTest::LoopbackDevices loopback;
    DeviceWorld world;
    // Declared after the world and the simulator, so it is destroyed before them even if TearDown
    // did not release it.
    std::unique_ptr<AppModel> model;
    VirtualClock& clock = *world.stores.clock;

    // The identity, with its address, and the scan are stored before a test makes its model.
    void SetUp() override
    {
        ModelTest::storeIdentities(world.stores.stored(),
                                   {ModelTest::identity(deskUDID, "Desk iPad", "iPad13,4", 700000000,
                                                        std::vector<std::string>{"127.0.0.2"})});
        ModelTest::saveScan(*world.stores.scanStore, deskUDID, 790000000, {app("com.example.one")});
    }
    void TearDown() override
    {
        ModelTest::releaseModel(model, clock);
        TaskTest::TearDown();
    }

    void serve(const std::function<void(DeviceSim::SimulatedDevice&)>& customize = {})
    {
        auto desk = NetworkTest::LoopbackDevices::device(deskUDID, "Desk iPad", "iPad13,4");
        desk.listed = false;
        // Changes must be made before the device is added; an empty function means none.
        if (customize)
            customize(desk);
        loopback.add(2, desk);
    }

    // Shown offline, then the loops run.
    void startOffline()
    {
        model = world.make(loopback.socket.path());
        // Selects the device without connecting, so that it is left to the loops to reach it.
        model->selectOffline(deskUDID);
        ASSERT_TRUE(model->isOffline());
        model->start();
        // Two sleeps for three tasks: the events loop is listening, while the others wait on the
        // clock. Only then does advancing it wake the reach loop.
        ASSERT_TRUE(ModelTest::eventually([&] { return runningTasks() == 3 && clock.pendingSleeps() == 2; }));
    }
};

TEST_F(ReachTest, TheReachPassConnectsTheSelectedDeviceWhereItWasLastSeen)
{
    serve();
    startOffline();
    EXPECT_TRUE(model->connectionState().isDisconnected());
    clock.advance(AppModel::reachInterval);
    ASSERT_TRUE(ModelTest::eventually([&] { return model->connectionState().isReady(); })) << model->connectionState().description();
    // One pass leaves its mark in three places: the reached map, the device list and the session,
    // each with a direct entry.
    ASSERT_EQ(model->reached().count(deskUDID), 1u);
    EXPECT_EQ(model->reached().at(deskUDID).networkAddress, "127.0.0.2");
    ASSERT_EQ(model->devices().size(), 1u);
    EXPECT_TRUE(model->devices().front().isDirect());
    EXPECT_TRUE(model->session()->device().isDirect());
    EXPECT_FALSE(model->isOffline());
    EXPECT_FALSE(model->reachMessage().count(deskUDID));
}

TEST_F(ReachTest, AReachedDeviceThatCannotConnectIsShownOfflineWithWhy)
{
    serve([](DeviceSim::SimulatedDevice& desk) {
        // Every session start is refused, so the device is found at its address but cannot be
        // connected.
        desk.lockdown.faults["StartSession"] = LockdownFault{LockdownFault::Kind::errorCode, "SessionInactive", -1};
    });
    startOffline();
    clock.advance(AppModel::reachInterval);
    ASSERT_TRUE(ModelTest::eventually([&] { return model->reachMessage().count(deskUDID) == 1; }));
    EXPECT_EQ(model->reachMessage().at(deskUDID),
              "Found Desk iPad but couldn't connect: " + DeviceError::lockdown("SessionInactive").guidance());
    EXPECT_TRUE(model->isOffline());
    EXPECT_EQ(model->offlineScanDate(), DeviceCore::Date{790000000});
    // The failed device is not kept as reached, so it does not stay in the list as if it were
    // available.
    EXPECT_TRUE(model->reached().empty());
    EXPECT_TRUE(model->connectionState().isDisconnected());
    EXPECT_FALSE(model->session());
}

TEST_F(ReachTest, WithoutARememberedAddressNothingIsTried)
{
    serve();
    // Replaces the identity from SetUp with one that has a host name but no address. It is stored
    // before startOffline, which makes the model.
    auto identity = ModelTest::identity(deskUDID, "Desk iPad", "iPad13,4", 700000000);
    identity.hostName = "Desk-iPad.local.";
    ModelTest::storeIdentities(world.stores.stored(), {identity});
    startOffline();
    clock.advance(AppModel::reachInterval);
    // There is no event to wait for when nothing should happen, so the loop gets a fixed time to
    // act. The device is being served, so a try at its address could succeed and would show.
    pumpUntil([] { return false; }, 0.3);
    EXPECT_TRUE(model->reached().empty());
    EXPECT_TRUE(model->connectionState().isDisconnected());
}

} // namespace
} // namespace Sorrelby
