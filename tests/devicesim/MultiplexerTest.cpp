/*
 * Exercises the usbmux client over a real local socket against the simulated multiplexer: device
 * lists, events, pair records, tunnels and faults. The fixture starts the simulator for each test;
 * a test then adds devices or sets a fault, opens a connection through the transport and sends
 * requests, reading the replies in the order they come. Connections carry a read timeout, so a
 * missing reply shows up as an error instead of a hang, except where a test asks for an unlimited
 * wait.
 */
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/SimSocket.h"

#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/SocketAddress.h"
#include "DeviceCore/transport/SocketError.h"
#include "DeviceCore/usbmux/USBMuxClient.h"
#include "DeviceCore/usbmux/USBMuxError.h"
#include "support/MemoryRecorder.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace DeviceCore;
using namespace DeviceSim;
using namespace std::chrono_literals;

namespace {

class MultiplexerTest : public ::testing::Test {
protected:
    // Has to run before any connect(), since the transport reaches the simulator through this
    // path.
    void SetUp() override { simulator.start(socket.path()); }

    // A timeout of 0 means no limit; the test of stop() relies on that.
    std::shared_ptr<ByteStream> connect(double timeout = 2)
    {
        auto stream = transport.connectUSBMux();
        stream->setReadTimeout(timeout);
        return stream;
    }

    static SimulatedDevice device(const std::string& udid, const std::string& type = "USB")
    {
        SimulatedDevice d;
        d.udid = udid;
        d.connectionType = type;
        return d;
    }

    // The order matters: the transport is built from the socket's path, and destruction runs
    // backwards, so the simulator is gone before the path it listens on.
    TemporarySocketPath socket;
    DeviceSimulator simulator;
    LiveTransport transport{socket.path()};
};

// Folds both outcomes into one string, so a single comparison covers a wrong message as well as a
// call that did not throw. Only exceptions derived from std::exception are caught.
template <typename F> std::string failureOf(F&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

TEST_F(MultiplexerTest, ListsDevices)
{
    SimulatedDevice wifi = device("NET-1", "Network");
    wifi.networkAddress = SocketAddress::ipv4({192, 168, 1, 7}, 0);
    wifi.productID = 0x12a8;
    const auto first = simulator.addDevice(device("USB-1"));
    const auto second = simulator.addDevice(wifi);

    USBMuxClient client(connect());
    client.send("ListDevices");
    const auto devices = USBMuxClient::parseDeviceList(client.receive());
    ASSERT_EQ(devices.size(), 2u);
    // Properties the device was not given come back as nullopt, not as zeros or empty strings.
    EXPECT_EQ(devices[0], (USBMuxDevice{first, "USB-1", "USB", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(devices[1], (USBMuxDevice{second, "NET-1", "Network", 0x12a8, "192.168.1.7", std::nullopt}));
}

TEST_F(MultiplexerTest, ListenDeliversEventsInOrderAndSeesTheConsumerGo)
{
    auto stream = connect();
    USBMuxClient client(stream);
    client.send("Listen");
    // The reply to Listen comes ahead of the events and must be taken off the stream first, or
    // parseEvent() would be handed a result message.
    USBMuxClient::checkResult(client.receive());
    // Waits until the simulator counts this listener, so that the events raised below have someone
    // to go to.
    ASSERT_TRUE(simulator.waitForListenerCount(1, 1s));

    const auto id = simulator.addDevice(device("A"));
    simulator.sendPaired(id);
    // A message type the client does not know must become an "other" event that keeps its name,
    // and must not break the stream for the detach that follows.
    simulator.sendEvent({{"MessageType", Plist("Surprise")}});
    simulator.removeDevice(id);

    EXPECT_EQ(USBMuxClient::parseEvent(client.receive()),
              USBMuxEvent::attached(USBMuxDevice{id, "A", "USB", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(USBMuxClient::parseEvent(client.receive()), USBMuxEvent::paired(id));
    EXPECT_EQ(USBMuxClient::parseEvent(client.receive()), USBMuxEvent::other("Surprise"));
    EXPECT_EQ(USBMuxClient::parseEvent(client.receive()), USBMuxEvent::detached(id));

    stream->close();
    EXPECT_TRUE(simulator.waitForListenerCount(0, 1s));
}

TEST_F(MultiplexerTest, ReadsAPairRecordOrReportsItMissing)
{
    SimulatedDevice paired = device("PAIRED");
    paired.pairRecord = PlistDictionary{{"HostID", Plist("HOST")}, {"SystemBUID", Plist("BUID")}};
    simulator.addDevice(paired);
    auto recorder = std::make_shared<DeviceCoreTest::MemoryRecorder>();
    USBMuxClient client(connect(), recorder);
    EXPECT_EQ(client.readPairRecord("PAIRED"), *paired.pairRecord);
    // The recorder may note that a pair record was sent, but the value it keeps under
    // PairRecordData must not be the raw data.
    for (const auto& entry : recorder->entries()) {
        if (const Plist* data = entry.plist.find("PairRecordData")) {
            EXPECT_FALSE(data->data());
        }
    }
    try {
        client.readPairRecord("UNKNOWN");
        FAIL();
    } catch (const USBMuxError& error) {
        EXPECT_EQ(error.kind(), USBMuxError::Kind::pairRecordMissing);
    }
}

TEST_F(MultiplexerTest, TunnelCarriesEveryByteThatFollowsTheConnectReply)
{
    SimulatedDevice d = device("T");
    d.ports[1234] = [](std::shared_ptr<ByteStream> stream) {
        // Speaks first, right behind the multiplexer's reply, then echoes.
        stream->write(Bytes{'h', 'e', 'l', 'l', 'o'});
        const Bytes got = stream->read(3);
        stream->write(got);
    };
    const auto id = simulator.addDevice(d);
    USBMuxClient client(connect());
    // After a successful connect the same stream stops carrying messages and becomes the raw
    // tunnel. The greeting may arrive together with the reply, so the client must not read past
    // the reply and lose those five bytes.
    auto tunnel = client.openTunnel(id, 1234);
    EXPECT_EQ(tunnel->read(5), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    tunnel->write(Bytes{1, 2, 3});
    EXPECT_EQ(tunnel->read(3), (Bytes{1, 2, 3}));

    struct Case {
        std::int64_t muxID;
        std::uint16_t port;
        std::int64_t number;
    };
    // Port 999 has no handler on a known device and gives 3; id + 100 names no device and gives 2,
    // even though the port number is one that the real device serves.
    for (const Case& c : {Case{id, 999, 3}, Case{id + 100, 1234, 2}}) {
        USBMuxClient other(connect());
        try {
            other.openTunnel(c.muxID, c.port);
            FAIL();
        } catch (const USBMuxError& error) {
            EXPECT_EQ(error.kind(), USBMuxError::Kind::result);
            EXPECT_EQ(error.number(), c.number);
        }
    }
}

TEST_F(MultiplexerTest, FaultKnobs)
{
    simulator.addDevice(device("F"));
    struct Case {
        MuxFault fault;
        std::string failure;
    };
    // Members left out of a fault take their defaults. In the bogusLength rows the last member is
    // the length announced: 0x7fffffff is the 2147483647 in the message, and 8 is refused as too
    // small.
    const Case cases[] = {
        {{MuxFault::Kind::errorNumber, 6}, "usbmuxd returned Result 6 (bad version)"},
        {{MuxFault::Kind::noReply}, "the device did not answer in time"},
        {{MuxFault::Kind::drop}, "connection closed by peer"},
        {{MuxFault::Kind::nonDictionary}, "bad usbmuxd reply: message is not a dictionary"},
        {{MuxFault::Kind::bogusLength, 0, 0, 8}, "bad usbmuxd reply: message length 8 out of range"},
        {{MuxFault::Kind::bogusLength, 0, 0, 0x7fffffff}, "bad usbmuxd reply: message length 2147483647 out of range"},
    };
    // Each fault gets a fresh connection, as the previous one may be closed or out of step. The
    // 0.1 limit keeps the noReply case short.
    for (const auto& c : cases) {
        simulator.setMuxFault("Listen", c.fault);
        USBMuxClient client(connect(0.1));
        EXPECT_EQ(failureOf([&] {
                      client.send("Listen");
                      USBMuxClient::checkResult(client.receive());
                  }),
                  c.failure);
    }
    // A late reply still arrives; the fault was used up, so the next request is normal again.
    simulator.setMuxFault("ListDevices", {MuxFault::Kind::lateReply, 0, 0.05});
    USBMuxClient client(connect());
    client.send("ListDevices");
    EXPECT_EQ(USBMuxClient::parseDeviceList(client.receive()).size(), 1u);
    client.send("ListDevices");
    EXPECT_EQ(USBMuxClient::parseDeviceList(client.receive()).size(), 1u);
    // The request answered late counts like the normal one, and the Listen requests above are
    // counted under their own name.
    EXPECT_EQ(simulator.requestCount("ListDevices"), 2u);
}

TEST_F(MultiplexerTest, StopEndsConnectionsThatWaitForever)
{
    simulator.setMuxFault("ListDevices", {MuxFault::Kind::noReply});
    // Without a read limit, and with the reply suppressed, only stop() can end the receive below.
    auto stream = connect(0);
    USBMuxClient client(stream);
    client.send("ListDevices");
    simulator.stop();
    EXPECT_THROW(client.receive(), SocketError);
    // Nothing listens on the path any more, so a new connection fails while it is being opened.
    EXPECT_THROW(transport.connectUSBMux(), SocketError);
}
