/*
 * Runs the client stack against a simulated device, from the multiplexer socket to encrypted
 * service streams. The fixture starts the simulator on a temporary socket path; its helpers open a
 * fresh multiplexer connection per call to hand out lockdown clients and pair records, and the
 * tests typically go from tunnel to session to values and services. Failure cases run through
 * failureOf, which turns whatever was thrown into a DeviceError that can be compared. One test
 * skips the tunnel and connects to the device over loopback TCP.
 */
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/SimPKI.h"
#include "tools/devicesim/SimSocket.h"
#include "tools/devicesim/SimulatedLockdown.h"

#include "DeviceCore/lockdown/DeviceError.h"
#include "DeviceCore/lockdown/LockdownClient.h"
#include "DeviceCore/pairing/PairRecord.h"
#include "DeviceCore/pairing/PairRecordKeys.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/SocketAddress.h"
#include "DeviceCore/transport/Timeouts.h"
#include "DeviceCore/usbmux/USBMuxClient.h"
#include "support/MemoryRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <system_error>

using namespace DeviceCore;
using namespace DeviceSim;

namespace {

constexpr const char* udid = "00008110-00112233445566EE";

// An echo service: answers every dictionary with {"Echo": it}.
void echoService(ServiceConnection& connection)
{
    // The loop has no exit of its own: the function ends by the exception a failed receive or send
    // throws, for instance once the client has closed its stream.
    PlistChannel channel(connection.stream, "echo");
    for (;;) {
        PlistDictionary request = channel.receiveDictionary();
        channel.send({{"Echo", Plist(std::move(request))}});
    }
}

SimulatedDevice phone()
{
    SimulatedDevice device;
    device.udid = udid;
    device.name = "Test iPhone";
    // These values answer requests made without a domain, as in getValue(std::nullopt,
    // "DeviceName").
    device.domains[""] = PlistDictionary{{"DeviceName", Plist("Test iPhone")},
                                         {"ProductType", Plist("iPhone15,2")},
                                         {"ProductVersion", Plist("17.5.1")},
                                         {"DeviceClass", Plist("iPhone")},
                                         {"PasswordProtected", Plist(false)},
                                         {"SerialNumber", Plist("F2LXYZ")}};
    device.domains["com.apple.mobile.battery"] = PlistDictionary{{"BatteryCurrentCapacity", Plist(87)}};
    device.services["com.example.echo"] = echoService;
    device.services["com.example.secure-echo"] = echoService;
    // The same handler serves both names; membership in this set is what makes startService report
    // ssl for the second one.
    device.secureServices.insert("com.example.secure-echo");
    return device;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { simulator.start(socket.path()); }

    USBMuxClient muxClient()
    {
        auto stream = transport.connectUSBMux();
        stream->setReadTimeout(timeouts.usbmux);
        return USBMuxClient(stream, recorder);
    }

    PairRecord pairRecord()
    {
        USBMuxClient client = muxClient();
        return PairRecord::fromPlist(client.readPairRecord(udid));
    }

    LockdownClient lockdown(std::int64_t muxID)
    {
        // Reads timeouts.lockdown at the moment of the call, so a test that wants a shorter limit
        // has to change it first. The tunnel's stream is handed on to the LockdownClient and stays
        // in use after this local multiplexer client is gone.
        USBMuxClient client = muxClient();
        auto stream = client.openTunnel(muxID, 62078);
        stream->setReadTimeout(timeouts.lockdown);
        return LockdownClient(stream, secure(), recorder);
    }

    TLSFunction secure()
    {
        // Captures the fixture, so clients made with it must not outlive the test.
        return [this](std::shared_ptr<ByteStream> stream, const TLSIdentity& identity, const std::optional<Bytes>& peer) {
            return transport.secure(std::move(stream), identity, peer);
        };
    }

    // Declared first and destroyed last: the simulator and the transport both use this path.
    TemporarySocketPath socket;
    DeviceSimulator simulator;
    LiveTransport transport{socket.path()};
    Timeouts timeouts{2, 2, 2, 2, 2};
    std::shared_ptr<DeviceCoreTest::MemoryRecorder> recorder = std::make_shared<DeviceCoreTest::MemoryRecorder>();
};

// Maps whatever body throws to a DeviceError. Success needs a value too, which is why the case
// named "connected" expects notConnected.
DeviceError failureOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        return DeviceError::map(std::current_exception());
    }
    return DeviceError::notConnected(); // stands for "nothing failed"
}

// Sends one dictionary to an echo service and expects it back wrapped. The multiplexer client is
// taken by value and used up by the tunnel, so callers pass a new one for each exchange.
void exchangeOverService(LockdownClient& lockdown, Transport& transport, USBMuxClient tunnelClient, std::int64_t muxID,
                         const PairRecord& record, const std::string& service, bool expectSSL)
{
    const auto descriptor = lockdown.startService(service);
    EXPECT_EQ(descriptor.name, service);
    EXPECT_EQ(descriptor.ssl, expectSSL);
    std::shared_ptr<ByteStream> stream = tunnelClient.openTunnel(muxID, descriptor.port);
    stream->setReadTimeout(2);
    // The descriptor decides about TLS, and the wrapping has to come before the channel is built;
    // otherwise plain plist frames would go to a service expecting a handshake.
    if (descriptor.ssl)
        stream = transport.secure(stream, record.identity(), record.deviceCertificateDER);
    PlistChannel channel(stream, service);
    channel.send({{"Ping", Plist(1)}});
    EXPECT_EQ(channel.receiveDictionary(), (PlistDictionary{{"Echo", Plist(PlistDictionary{{"Ping", Plist(1)}})}}));
}

} // namespace

TEST_F(EndToEndTest, ConnectsThroughTheMultiplexer)
{
    const auto muxID = simulator.addDevice(phone());

    USBMuxClient lister = muxClient();
    lister.send("ListDevices");
    const auto devices = USBMuxClient::parseDeviceList(lister.receive());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].udid, udid);

    LockdownClient client = lockdown(muxID);
    EXPECT_EQ(client.queryType(), "com.apple.mobile.lockdown");
    EXPECT_EQ(client.getValue(std::nullopt, "DeviceName"), Plist("Test iPhone"));
    EXPECT_EQ(client.getValue(std::nullopt, "ProductType"), Plist("iPhone15,2"));
    // Before the session only a few keys are answered.
    EXPECT_EQ(failureOf([&] { client.getValue(std::nullopt, "SerialNumber"); }), DeviceError::lockdown("SessionInactive"));

    const PairRecord record = pairRecord();
    client.startSession(record);
    EXPECT_TRUE(client.sessionIsEncrypted);
    EXPECT_TRUE(client.sessionID);
    EXPECT_EQ(client.getValue(std::nullopt, "PasswordProtected"), Plist(false));
    EXPECT_EQ(client.getValue(std::nullopt, "SerialNumber"), Plist("F2LXYZ"));
    EXPECT_EQ(client.getValue("com.apple.mobile.battery"),
              Plist(PlistDictionary{{"BatteryCurrentCapacity", Plist(87)}}));
    // A key the device does not have reads as no value, unlike the refusal before the session,
    // which throws.
    EXPECT_EQ(client.getValue(std::nullopt, "NoSuchKey"), std::nullopt);

    exchangeOverService(client, transport, muxClient(), muxID, record, "com.example.echo", false);
    exchangeOverService(client, transport, muxClient(), muxID, record, "com.example.secure-echo", true);
    EXPECT_EQ(failureOf([&] { client.startService("com.example.none"); }), DeviceError::lockdown("InvalidService"));

    // The host key never reached the recorder.
    const std::string keyText = SimPKI::shared().host.keyPEM.substr(40, 40);
    // keyText is 40 characters taken from offset 40, past the PEM's opening line, so a match means
    // key material and not the common header. Just the data fields at the top level of each
    // recorded plist are searched.
    for (const auto& entry : recorder->entries()) {
        for (const auto& field : entry.plist) {
            if (const Bytes* data = field.value.data()) {
                EXPECT_EQ(std::string(data->begin(), data->end()).find(keyText), std::string::npos) << field.key;
            }
        }
    }
}

TEST_F(EndToEndTest, ConnectsDirectlyOverTCPOnLoopback)
{
    // A loopback address of its own, so that port 62078 is free for the simulated device.
    std::mt19937 random(std::random_device{}());
    std::int64_t muxID = -1;
    std::string host;
    // addDevice throws std::system_error when the chosen address cannot be used, which leaves
    // muxID at -1 and leads to another try, at most 20 in all.
    for (int attempt = 0; attempt < 20 && muxID < 0; ++attempt) {
        SimulatedDevice device = phone();
        // random() % 250 gives 0 to 249, so the last number runs from 2 to 251 and misses 1, the
        // usual loopback address.
        host = "127.0.0." + std::to_string(2 + random() % 250);
        device.directHost = host;
        try {
            muxID = simulator.addDevice(device);
        } catch (const std::system_error&) {
        }
    }
    ASSERT_GE(muxID, 0) << "no free loopback address";
    // Takes the number after the last dot, so a host ending in .57 gives 57, which fits the
    // uint8_t below.
    const int last = std::stoi(host.substr(host.rfind('.') + 1));
    const Bytes address = SocketAddress::ipv4({127, 0, 0, static_cast<std::uint8_t>(last)}, 0);

    auto stream = transport.connectTCP(address, 62078);
    stream->setReadTimeout(2);
    LockdownClient client(stream, secure());
    client.queryType();
    client.startSession(pairRecord());
    const auto descriptor = client.startService("com.example.secure-echo");
    ASSERT_TRUE(descriptor.ssl);
    const PairRecord record = pairRecord();
    auto service = transport.secure(transport.connectTCP(address, descriptor.port), record.identity(),
                                    record.deviceCertificateDER);
    service->setReadTimeout(2);
    PlistChannel channel(service, "echo");
    channel.send({{"Ping", Plist("direct")}});
    EXPECT_EQ(channel.receiveDictionary(), (PlistDictionary{{"Echo", Plist(PlistDictionary{{"Ping", Plist("direct")}})}}));
}

TEST_F(EndToEndTest, SlowDomainsNeedTheSlowTimeout)
{
    SimulatedDevice device = phone();
    // The answer takes 0.3, longer than the 0.1 limit set below and shorter than the 2 that the
    // second client allows.
    device.lockdown.slowDomains["com.apple.disk_usage.factory"] = 0.3;
    device.domains["com.apple.disk_usage.factory"] = PlistDictionary{{"Photos", Plist(1000)}};
    const auto muxID = simulator.addDevice(device);
    LockdownClient client = lockdown(muxID);
    client.startSession(pairRecord());
    // Shortened after the session has started, so the handshake keeps the normal limit and the
    // timeout falls on getValue.
    client.channel.stream->setReadTimeout(0.1);
    EXPECT_EQ(failureOf([&] { client.getValue("com.apple.disk_usage.factory"); }), DeviceError::timedOut());

    // A new connection, since the first may still receive the late answer and could take it for
    // the reply to a later request.
    LockdownClient second = lockdown(muxID);
    second.startSession(pairRecord());
    EXPECT_EQ(second.getSlowValue("com.apple.disk_usage.factory", 2, 0.1),
              Plist(PlistDictionary{{"Photos", Plist(1000)}}));
}

TEST_F(EndToEndTest, EachFailureEndsInItsDeviceError)
{
    using Trust = LockdownScenario::Trust;
    struct Case {
        const char* name;
        std::function<void(SimulatedDevice&)> setUp;
        DeviceError expected;
    };
    PlistDictionary withoutDeviceCertificate = SimPKI::shared().pairRecord(SimulatedLockdown::hostID,
                                                                           SimulatedLockdown::systemBUID);
    withoutDeviceCertificate.erase(PairRecordKeys::deviceCertificate);
    // In the oversized case, 67108865 is 64 * 1024 * 1024 + 1, one byte above 64 MiB.
    const Case cases[] = {
        {"connected", [](SimulatedDevice&) {}, DeviceError::notConnected()},
        {"locked", [](SimulatedDevice& d) { d.lockdown.trust = Trust::locked; }, DeviceError::locked()},
        {"pending", [](SimulatedDevice& d) { d.lockdown.trust = Trust::pairingPending; },
         DeviceError::untrusted(UntrustedReason::pairingPending)},
        {"denied", [](SimulatedDevice& d) { d.lockdown.trust = Trust::denied; },
         DeviceError::untrusted(UntrustedReason::denied)},
        {"invalid host", [](SimulatedDevice& d) { d.lockdown.trust = Trust::invalidHost; },
         DeviceError::untrusted(UntrustedReason::invalidRecord)},
        {"no pair record", [](SimulatedDevice& d) { d.lockdown.trust = Trust::noPairRecord; },
         DeviceError::untrusted(UntrustedReason::noPairRecord)},
        {"wrong certificate", [](SimulatedDevice& d) { d.lockdown.presentWrongCertificate = true; },
         DeviceError::tls("TLS: the device presented a different certificate")},
        {"no device certificate", [&](SimulatedDevice& d) { d.pairRecord = withoutDeviceCertificate; },
         DeviceError::tls("TLS: no device certificate to expect")},
        {"refused domain", [](SimulatedDevice& d) { d.lockdown.refusedDomains["com.apple.mobile.battery"] = "MissingValue"; },
         DeviceError::lockdown("MissingValue")},
        {"missing pair record", [](SimulatedDevice& d) {
             // Ends in the same DeviceError as the "invalid host" case, though it is an error code
             // injected into StartSession rather than a trust state.
             d.lockdown.faults["StartSession"] = {LockdownFault::Kind::errorCode, "MissingPairRecord"};
         },
         DeviceError::untrusted(UntrustedReason::invalidRecord)},
        {"silence", [](SimulatedDevice& d) { d.lockdown.faults["QueryType"] = {LockdownFault::Kind::silence}; },
         DeviceError::timedOut()},
        {"dropped", [](SimulatedDevice& d) { d.lockdown.faults["QueryType"] = {LockdownFault::Kind::drop}; },
         DeviceError::disconnected()},
        {"dropped mid-frame", [](SimulatedDevice& d) { d.lockdown.faults["QueryType"] = {LockdownFault::Kind::dropMidFrame}; },
         DeviceError::disconnected()},
        {"oversized", [](SimulatedDevice& d) { d.lockdown.faults["QueryType"] = {LockdownFault::Kind::oversizedFrame}; },
         DeviceError::protocolFailure("refusing a 67108865-byte frame")},
        {"array", [](SimulatedDevice& d) { d.lockdown.faults["QueryType"] = {LockdownFault::Kind::nonDictionary}; },
         DeviceError::protocolFailure("reply was not a plist dictionary")},
    };
    for (const auto& c : cases) {
        SimulatedDevice device = phone();
        c.setUp(device);
        const auto muxID = simulator.addDevice(device);
        // Set before lockdown() reads it; a short limit lets the case where the device stays
        // silent end quickly.
        timeouts.lockdown = 0.2;
        // One sequence serves every case and stops at the first step that throws: QueryType for
        // the frame faults, the pair record or the session for the trust cases, the battery domain
        // for the refused one.
        const DeviceError error = failureOf([&] {
            LockdownClient client = lockdown(muxID);
            client.queryType();
            USBMuxClient mux = muxClient();
            const PairRecord record = PairRecord::fromPlist(mux.readPairRecord(udid));
            client.startSession(record);
            client.getValue("com.apple.mobile.battery");
        });
        EXPECT_EQ(error, c.expected) << c.name << ": " << error.what();
        EXPECT_FALSE(error.guidance().empty());
        // phone() gives the same udid each time, so the device is removed before the next case
        // adds another with it.
        simulator.removeDevice(muxID);
    }
}

TEST_F(EndToEndTest, MultiplexerFailuresEndInTheirDeviceErrors)
{
    const auto muxID = simulator.addDevice(phone());
    struct Case {
        const char* name;
        std::function<void()> body;
        DeviceError expected;
    };
    LiveTransport nowhere(socket.path() + ".absent");
    // The bodies are run later, by the loop. muxID + 50 names a device that was not added and port
    // 1 has no listener on the simulated one, so the same call fails in two distinct ways.
    const Case cases[] = {
        {"unreachable", [&] { nowhere.connectUSBMux(); },
         DeviceError::usbmuxdUnavailable("cannot reach usbmuxd at " + socket.path() + ".absent: No such file or directory")},
        {"device gone", [&] { muxClient().openTunnel(muxID + 50, 62078); }, DeviceError::disconnected()},
        {"port closed", [&] { muxClient().openTunnel(muxID, 1); },
         DeviceError::protocolFailure("usbmuxd returned Result 3 (connection refused)")},
        {"bad reply",
         [&] {
             // The fault is set inside the body, so it takes effect once the earlier cases have
             // run.
             simulator.setMuxFault("ListDevices", {MuxFault::Kind::nonDictionary});
             USBMuxClient client = muxClient();
             client.send("ListDevices");
             client.receive();
         },
         DeviceError::protocolFailure("bad usbmuxd reply: message is not a dictionary")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.body), c.expected) << c.name;
}
