/*
 * Exercises RequestGate, which makes requests wait by name until a test opens the gate, so that a
 * test can look at a moment in the middle of an exchange. It is tried first by itself and then
 * inside the simulator, at the multiplexer and at one device's lockdown service. The holding tests
 * share one order: hold a name, start the request on another thread, wait until the gate reports
 * it waiting, look, then open the gate and collect the result. The last test uses no gate and
 * covers a device that is served but not listed.
 */
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/RequestGate.h"
#include "tools/devicesim/SimSocket.h"

#include "DeviceCore/session/DeviceManager.h"
#include "DeviceCore/session/DeviceSession.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/usbmux/USBMuxClient.h"

#include "session/LoopbackDevices.h"
#include "session/SessionRelease.h"
#include "session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace DeviceCore;
using namespace DeviceSim;
using namespace std::chrono_literals;

namespace {

// The UDID goes into the device entry and into its UniqueDeviceID value, so the two agree
// whichever one is asked for.
SimulatedDevice phone(const std::string& udid)
{
    SimulatedDevice device;
    device.udid = udid;
    device.name = "Gate Phone";
    device.domains[""] = PlistDictionary{{"DeviceName", Plist("Gate Phone")},
                                         {"ProductType", Plist("iPhone15,2")},
                                         {"ProductVersion", Plist("17.5.1")},
                                         {"DeviceClass", Plist("iPhone")},
                                         {"UniqueDeviceID", Plist(udid)}};
    return device;
}

TEST(RequestGate, HoldsANameUntilItIsOpenedAndCountsEveryRequest)
{
    RequestGate gate;
    EXPECT_TRUE(gate.pass("Other"));
    gate.hold("ListDevices");
    // pass() blocks while its name is held, so it needs a thread of its own. launch::async
    // matters: a deferred call would not start before get(), and nothing would ever be seen
    // waiting.
    auto held = std::async(std::launch::async, [&] { return gate.pass("ListDevices"); });
    ASSERT_TRUE(gate.waitUntilWaiting("ListDevices", 1));
    // A short wait is enough to show that the call is still blocked. A slow machine cannot make
    // this check fail wrongly, as the call cannot end before open().
    EXPECT_EQ(held.wait_for(20ms), std::future_status::timeout);
    EXPECT_TRUE(gate.pass("Other")) << "other names go on";
    gate.open("ListDevices");
    EXPECT_TRUE(held.get());
    // The waiting count falls back to zero when the request goes on, while the arrival count
    // stays. "Other" was let through twice without being held and is counted all the same.
    EXPECT_EQ(gate.waiting("ListDevices"), 0u);
    EXPECT_EQ(gate.arrived("ListDevices"), 1u);
    EXPECT_EQ(gate.arrived("Other"), 2u);

    gate.hold("ListDevices");
    auto shut = std::async(std::launch::async, [&] { return gate.pass("ListDevices"); });
    ASSERT_TRUE(gate.waitUntilWaiting("ListDevices", 1));
    // shut() ends the wait with false and turns away names that were not held as well. After
    // reopen() "ListDevices" passes at once, so the earlier hold is gone although open() was not
    // called for it.
    gate.shut();
    EXPECT_FALSE(shut.get());
    EXPECT_FALSE(gate.pass("Other"));
    gate.reopen();
    EXPECT_TRUE(gate.pass("ListDevices"));
}

TEST(RequestGate, TheMultiplexerHoldsAMessageTypeAndStopLetsItGo)
{
    TemporarySocketPath socket;
    DeviceSimulator simulator;
    simulator.start(socket.path());
    simulator.addDevice(phone("GATE-1"));
    const DeviceManager manager(std::make_shared<LiveTransport>(socket.path()), SessionTest::shortTimeouts(5));

    simulator.muxGate().hold("ListDevices");
    // listDevices waits for the multiplexer's reply, so it runs on another thread while this one
    // works the gate.
    auto listing = std::async(std::launch::async, [&] { return manager.listDevices(false); });
    ASSERT_TRUE(simulator.muxGate().waitUntilWaiting("ListDevices", 1));
    EXPECT_EQ(listing.wait_for(20ms), std::future_status::timeout);
    simulator.muxGate().open("ListDevices");
    ASSERT_EQ(listing.get().size(), 1u);

    simulator.muxGate().hold("ListDevices");
    // The call may fail in any way that gives a DeviceError. Its text is returned, so the test can
    // tell a failed call from a finished one.
    auto stopped = std::async(std::launch::async, [&] {
        try {
            manager.listDevices(false);
            return std::string("listed");
        } catch (const DeviceError& error) {
            return std::string(error.what());
        }
    });
    ASSERT_TRUE(simulator.muxGate().waitUntilWaiting("ListDevices", 1));
    // Nobody opens the gate this time. stop() has to let the held request go, or get() below would
    // wait on the client.
    simulator.stop();
    EXPECT_NE(stopped.get(), "listed");
}

TEST(RequestGate, ALockdownGateHoldsOneDevicesRequest)
{
    TemporarySocketPath socket;
    DeviceSimulator simulator;
    simulator.start(socket.path());
    SimulatedDevice device = phone("GATE-2");
    auto gate = std::make_shared<RequestGate>();
    // The gate is put in place before the device is added. The test keeps its own shared pointer
    // and works the gate through it afterwards.
    device.lockdown.gate = gate;
    const std::int64_t muxID = simulator.addDevice(device);
    // The entry is written by hand and not taken from a listing; the muxID returned by addDevice
    // ties it to the simulated device.
    USBMuxDevice entry;
    entry.muxID = muxID;
    entry.udid = "GATE-2";
    entry.connectionType = "USB";
    auto session = DeviceSession::make(entry, std::make_shared<LiveTransport>(socket.path()), SessionTest::shortTimeouts(5));

    gate->hold("StartSession");
    auto connected = std::async(std::launch::async, [&] {
        return SessionTest::await<ConnectionState>([&](auto done) { session->connect(done); });
    });
    ASSERT_TRUE(gate->waitUntilWaiting("StartSession", 1));
    // QueryType has already gone through when StartSession is held, which shows that the hold
    // applies to one request of the connection and not to all of it.
    EXPECT_GE(gate->arrived("QueryType"), 1u);
    EXPECT_EQ(connected.wait_for(20ms), std::future_status::timeout);
    gate->open("StartSession");
    const Result<ConnectionState> state = connected.get();
    ASSERT_TRUE(state.ok());
    EXPECT_TRUE(state->isReady()) << state->description();
    SessionTest::releaseSession(session);
}

TEST(RequestGate, LogsEveryRequestInOrderAndHoldsOneByWhatItNames)
{
    RequestGate gate;
    // A request can be held by its name together with what it asks for. The next line passes
    // although its text is the beginning of the held one, so the whole text has to match.
    gate.hold("GetValue com.apple.disk_usage.factory");
    EXPECT_TRUE(gate.pass("GetValue", "com.apple.disk_usage"));
    auto held = std::async(std::launch::async, [&] { return gate.pass("GetValue", "com.apple.disk_usage.factory"); });
    ASSERT_TRUE(gate.waitUntilWaiting("GetValue com.apple.disk_usage.factory", 1));
    EXPECT_EQ(gate.waiting("GetValue"), 1u) << "waiting under its name too";
    EXPECT_TRUE(gate.pass("Browse"));
    gate.open("GetValue com.apple.disk_usage.factory");
    EXPECT_TRUE(held.get());
    // Both GetValue requests count under the bare name, and each also counts under its full text:
    // two for the first, one for the second.
    EXPECT_EQ(gate.arrived("GetValue"), 2u);
    EXPECT_EQ(gate.arrived("GetValue com.apple.disk_usage"), 1u);
    // The log is written on arrival and not on release: the held request stands before "Browse",
    // which came later but went through first.
    EXPECT_EQ(gate.log(), (std::vector<std::string>{"GetValue com.apple.disk_usage", "GetValue com.apple.disk_usage.factory",
                                                    "Browse"}));
    gate.clearLog();
    EXPECT_TRUE(gate.log().empty());
}

TEST(RequestGate, CountsTheLockdownConnectionsOpenedAndClosed)
{
    TemporarySocketPath socket;
    DeviceSimulator simulator;
    simulator.start(socket.path());
    SimulatedDevice device = phone("GATE-3");
    auto gate = std::make_shared<RequestGate>();
    device.lockdown.gate = gate;
    const std::int64_t muxID = simulator.addDevice(device);
    USBMuxDevice entry;
    entry.muxID = muxID;
    entry.udid = "GATE-3";
    entry.connectionType = "USB";
    auto session = DeviceSession::make(entry, std::make_shared<LiveTransport>(socket.path()), SessionTest::shortTimeouts(5));
    const Result<ConnectionState> state =
        SessionTest::await<ConnectionState>([&](auto done) { session->connect(done); });
    ASSERT_TRUE(state.ok() && state->isReady());
    // After connecting, one lockdown connection has been opened and is still in use.
    EXPECT_EQ(gate->opened("lockdown"), 1u);
    EXPECT_EQ(gate->closed("lockdown"), 0u);
    EXPECT_EQ(gate->log().front(), "QueryType");
    SessionTest::releaseSession(session);
    // The simulator notices the closed connection on its own side some time after the release, so
    // the count is polled for up to five seconds. The check after the loop reports a timeout.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (gate->closed("lockdown") == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(gate->closed("lockdown"), 1u);
}

TEST(RequestGate, AnUnlistedDeviceIsServedDirectlyWithItsPairRecord)
{
    NetworkTest::LoopbackDevices devices;
    SimulatedDevice device = NetworkTest::LoopbackDevices::device("UNLISTED-1", "Hidden Phone", "iPhone15,2");
    device.listed = false;
    const std::int64_t hidden = devices.add(2, device);
    const std::int64_t shown = devices.simulator.addDevice(phone("LISTED-1"));
    const DeviceManager manager(devices.transport, SessionTest::shortTimeouts(5));

    const std::vector<USBMuxDevice> listed = manager.listDevices(true);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().udid, "LISTED-1");

    // The multiplexer knows nothing of it: no event, no tunnel; but its pair record is there and it
    // answers at its address.
    auto events = manager.events();
    // The listener must be registered before the devices are removed, or the detach event could be
    // sent with nobody there to receive it.
    ASSERT_TRUE(devices.simulator.waitForListenerCount(1, 5s));
    // The hidden device goes first. If it caused an event, that event would arrive ahead of the
    // one for the listed device and the muxID check would catch it.
    devices.simulator.removeDevice(hidden);
    devices.simulator.removeDevice(shown);
    const std::optional<USBMuxEvent> event = events->next(5);
    ASSERT_TRUE(event && event->asDetached());
    EXPECT_EQ(event->asDetached()->muxID, shown);
    EXPECT_FALSE(events->next(0.05).has_value());

    // The device was removed above, so it is added again at the same address before connecting.
    devices.add(2, device);
    USBMuxDevice direct;
    direct.udid = "UNLISTED-1";
    direct.connectionType = "Network";
    direct.networkAddress = "127.0.0.2";
    direct.directAddress = NetworkTest::loopback(2);
    // The session comes from an entry built from the UDID and address alone, since no listing
    // gives one for this device.
    auto session = manager.session(direct);
    const Result<ConnectionState> state =
        SessionTest::await<ConnectionState>([&](auto done) { session->connect(done); });
    ASSERT_TRUE(state.ok());
    EXPECT_TRUE(state->isReady()) << state->description();
    SessionTest::releaseSession(session);
}

} // namespace
