/*
 * Tests DeviceManager: choosing one entry per device, listing, opening sessions and watching for
 * device events, mostly against a simulated phone. await turns the callback calls into results,
 * while events() hands back a queue that the test reads with a time limit. A watch registers as a
 * listener with the simulator, so the listener count shows when a watch has started and when it is
 * gone.
 */
#include "DeviceCore/session/DeviceManager.h"

#include "DeviceCore/transport/LiveTransport.h"
#include "SessionTestSupport.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::SimulatedDevice;

namespace {

USBMuxDevice entry(std::string udid, std::string type, bool direct = false, std::int64_t muxID = 1)
{
    // Entries made with the defaults share muxID 1, so two of them with the same udid differ by
    // connection type and direct address alone.
    USBMuxDevice device;
    device.muxID = muxID;
    device.udid = std::move(udid);
    device.connectionType = std::move(type);
    if (direct)
        device.directAddress = Bytes{16, 2, 0, 0, 127, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    return device;
}

} // namespace

TEST(DeviceManager, PreferredKeepsOneEntryPerDevice)
{
    const USBMuxDevice usbA = entry("A", "USB");
    const USBMuxDevice netA = entry("A", "Network");
    const USBMuxDevice directA = entry("A", "Network", true);
    const USBMuxDevice usbA2 = entry("A", "USB", false, 7);
    const USBMuxDevice directB = entry("B", "Network", true);
    const USBMuxDevice usbB = entry("B", "USB");
    const USBMuxDevice usbDirectA = entry("A", "USB", true);
    struct Case {
        std::vector<USBMuxDevice> input;
        std::vector<USBMuxDevice> expected;
    };
    // The rows set these rules: USB beats Network, a Network entry without a direct address beats
    // one with it, and the first of two equal candidates stays. A device keeps the place where it
    // was first seen even when a better entry replaces it: directB, usbA, usbB gives usbB, then
    // usbA.
    const std::vector<Case> cases{
        {{}, {}},
        {{usbA, netA}, {usbA}},
        {{netA, usbA}, {usbA}},
        {{directA, netA}, {netA}},
        {{netA, directA}, {netA}},
        {{usbA, usbA2}, {usbA}},
        {{directB, usbA, usbB}, {usbB, usbA}},
        {{netA, usbDirectA}, {usbDirectA}},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(DeviceManager::preferred(cases[index].input), cases[index].expected);
    }
}

TEST(DeviceManager, ListsUSBAndOptionallyNetworkDevices)
{
    SimulatedPhone phone;
    SimulatedDevice network = SimulatedPhone::defaultDevice();
    network.udid = "NETWORK-ONLY";
    network.connectionType = "Network";
    phone.simulator.addDevice(network);
    SimulatedDevice other = SimulatedPhone::defaultDevice();
    other.udid = "OTHER-LINK";
    other.connectionType = "Bluetooth";
    phone.simulator.addDevice(other);

    DeviceManager manager(phone.transport, shortTimeouts());
    // The simulator holds three devices by now: the phone on USB, one on Network and one on
    // Bluetooth. This call gives one entry and the later one two, as the Bluetooth device is left
    // out of both.
    auto usb = await<std::vector<USBMuxDevice>>([&](auto done) { manager.usbDevices(done); });
    ASSERT_TRUE(usb.ok()) << usb.error().what();
    ASSERT_EQ(usb->size(), 1u);
    EXPECT_EQ((*usb)[0].udid, udid);
    EXPECT_EQ((*usb)[0].muxID, phone.muxID);

    auto all = await<std::vector<USBMuxDevice>>([&](auto done) { manager.devices(true, done); });
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[1].udid, "NETWORK-ONLY");

    // The session it hands out connects.
    auto session = manager.session((*usb)[0]);
    // Two calls for one device make two separate sessions.
    EXPECT_NE(session, manager.session((*usb)[0]));
    auto state = await<ConnectionState>([&](auto done) { session->connect(done); });
    EXPECT_TRUE(state->isReady());

    auto identity = await<DeviceIdentity>([&](auto done) { manager.identify((*usb)[0], done); });
    ASSERT_TRUE(identity.ok());
    EXPECT_EQ(identity->name, "Sim Phone");
}

TEST(DeviceManager, EventsArriveInOrderAndStoppingEndsTheWatch)
{
    SimulatedPhone phone;
    DeviceManager manager(phone.transport, shortTimeouts());
    auto events = manager.events();
    // The watch may still be starting when events() returns, so the test waits until it has
    // registered; changes made earlier might be missed.
    ASSERT_TRUE(phone.simulator.waitForListenerCount(1, std::chrono::seconds(5)));

    SimulatedDevice second = SimulatedPhone::defaultDevice();
    second.udid = "SECOND";
    const std::int64_t secondID = phone.simulator.addDevice(second);
    phone.simulator.sendPaired(secondID);
    phone.simulator.removeDevice(secondID);
    // A message type without a case of its own comes through as an other event that carries its
    // name, rather than being dropped.
    phone.simulator.sendEvent(PlistDictionary{{"MessageType", "SomethingNew"}});

    auto attached = events->next(5);
    ASSERT_TRUE(attached && attached->asAttached());
    EXPECT_EQ(attached->asAttached()->device.udid, "SECOND");
    EXPECT_EQ(events->next(5), USBMuxEvent::paired(secondID));
    EXPECT_EQ(events->next(5), USBMuxEvent::detached(secondID));
    EXPECT_EQ(events->next(5), USBMuxEvent::other("SomethingNew"));

    events->stop();
    EXPECT_TRUE(phone.simulator.waitForListenerCount(0, std::chrono::seconds(5)));
    EXPECT_EQ(events->next(5), std::nullopt);
    EXPECT_TRUE(events->finished());
    events.reset(); // joins the watch thread
}

TEST(DeviceManager, WithoutUSBMux)
{
    // No simulator is started on this path. Listing reports that as an error, whereas the event
    // queue just ends without an event.
    DeviceSim::TemporarySocketPath nowhere;
    DeviceManager manager(std::make_shared<LiveTransport>(nowhere.path()), shortTimeouts());
    auto listed = await<std::vector<USBMuxDevice>>([&](auto done) { manager.devices(true, done); });
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().kind(), DeviceError::Kind::usbmuxdUnavailable);

    auto events = manager.events();
    EXPECT_EQ(events->next(5), std::nullopt);
    EXPECT_TRUE(events->finished());
}

TEST(DeviceManager, AConsumerThatStopsAtOnceLeavesNoThread)
{
    SimulatedPhone phone;
    DeviceManager manager(phone.transport, shortTimeouts());
    for (int round = 0; round < 5; ++round) {
        auto events = manager.events();
        events.reset(); // stops and joins, whether or not the socket was open yet
    }
    // Zero listeners after five quick rounds shows that no abandoned watch still holds its
    // connection.
    EXPECT_TRUE(phone.simulator.waitForListenerCount(0, std::chrono::seconds(5)));
}
