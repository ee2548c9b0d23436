/*
 * Covers the life of a DeviceSession: connecting over USB or direct TCP, listing apps,
 * identifying, cancelling and closing. The simulator or a scripted lockdown supplies the device's
 * side, and small helpers turn the asynchronous calls into values. Two things are checked again
 * and again: which state a connect ends in, and whether a later failure costs the session its
 * connection. Cancelling a running operation or a lockdown timeout does, while a failed service
 * connection does not. The last part wraps the transport to prove that failed service connections
 * leave no socket behind.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "SessionRelease.h"
#include "SessionTestSupport.h"
#include "support/MemoryRecorder.h"
#include "tools/devicesim/SimPKI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::LockdownScenario;
using DeviceSim::SimulatedDevice;

namespace {

// A connect reports its failures as a state and not as an error, so the result is expected to hold
// a value, whatever the outcome.
ConnectionState connect(DeviceSession& session)
{
    return await<ConnectionState>([&](auto done) { session.connect(done); }).value();
}

Result<std::vector<InstalledApp>> listApps(DeviceSession& session)
{
    return await<std::vector<InstalledApp>>([&](auto done) { session.listApps({}, done); });
}

} // namespace

TEST(DeviceSession, ConnectsThroughUSBMuxAndLearnsTheDevice)
{
    SimulatedPhone phone;
    auto recorder = std::make_shared<DeviceCoreTest::MemoryRecorder>();
    auto session = phone.session(shortTimeouts(), recorder);
    EXPECT_EQ(session->state(), ConnectionState::disconnected());

    const DeviceInfo expected{udid, "Sim Phone", "iPhone15,2", "17.5.1", false, "iPhone", "USB"};
    // The completion, state() and info() must agree, so all three are compared with the same
    // expected device.
    EXPECT_EQ(connect(*session), ConnectionState::ready(expected));
    EXPECT_EQ(session->state(), ConnectionState::ready(expected));
    EXPECT_EQ(session->info(), expected);

    // The recorder saw the lockdown conversation but never the pair record (it holds the host key).
    bool sawLockdown = false;
    for (const auto& entry : recorder->entries()) {
        sawLockdown = sawLockdown || entry.channel == "lockdown";
        EXPECT_FALSE(entry.plist.contains("PairRecordData")) << entry.channel;
        EXPECT_FALSE(entry.plist.contains("HostPrivateKey")) << entry.channel;
    }
    EXPECT_TRUE(sawLockdown);

    // Connecting again passes through connecting and keeps the old info until it is overwritten.
    EXPECT_EQ(connect(*session), ConnectionState::ready(expected));
}

TEST(DeviceSession, ConnectsByDirectTCPWithThePairRecordFromUSBMux)
{
    // 127.0.0.2, or another loopback address when a test running beside this one holds its port 62078.
    std::unique_ptr<SimulatedPhone> made;
    // Raised after every try, the successful one included, and bounded so that the search gives up
    // after 127.0.0.59.
    std::uint8_t last = 2;
    for (; last < 60 && !made; ++last) {
        try {
            // A phone whose address is already taken throws std::system_error from its
            // constructor. The pointer then stays empty and the loop goes on with the next
            // address.
            made = std::make_unique<SimulatedPhone>([last](SimulatedDevice& device) {
                device.directHost = "127.0.0." + std::to_string(last);
                device.connectionType = "Network";
            });
        } catch (const std::system_error&) {
        }
    }
    ASSERT_TRUE(made);
    --last;
    SimulatedPhone& phone = *made;
    USBMuxDevice direct;
    direct.udid = udid;
    direct.connectionType = "Network";
    // Holds 127, 0, 0 and last, the same address the phone was given as directHost; if the two
    // differed, the session would look for the device where nothing was set up.
    direct.directAddress = Bytes{16, 2, 0, 0, 127, 0, 0, last, 0, 0, 0, 0, 0, 0, 0, 0};
    auto session = DeviceSession::make(direct, phone.transport, shortTimeouts());
    const ConnectionState state = connect(*session);
    ASSERT_TRUE(state.isReady()) << state.description();
    // The connection type "Network" is shown to users of the session as "Wi-Fi".
    EXPECT_EQ(session->info()->link, "Wi-Fi");
    EXPECT_GE(phone.simulator.requestCount("ReadPairRecord"), 1u);
    // usbmuxd is asked for the pair record only. A Connect request would mean that lockdown was
    // reached through it after all.
    EXPECT_EQ(phone.simulator.requestCount("Connect"), 0u);

    // Services too are reached over TCP.
    auto apps = listApps(*session);
    ASSERT_TRUE(apps.ok()) << apps.error().what();
    EXPECT_EQ(apps->size(), 5u);
}

TEST(DeviceSession, EveryConnectOutcome)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedDevice&)> customize;
        ConnectionState expected;
    };
    using Trust = LockdownScenario::Trust;
    // Builds the callback for one case. The inner lambda copies the value, as it runs later, when
    // the phone of that case is made.
    auto trust = [](Trust value) { return [value](SimulatedDevice& device) { device.lockdown.trust = value; }; };
    const std::vector<Case> cases{
        {"locked", trust(Trust::locked), ConnectionState::locked()},
        {"pending", trust(Trust::pairingPending), ConnectionState::untrusted(UntrustedReason::pairingPending)},
        {"denied", trust(Trust::denied), ConnectionState::untrusted(UntrustedReason::denied)},
        {"invalid host", trust(Trust::invalidHost), ConnectionState::untrusted(UntrustedReason::invalidRecord)},
        {"no pair record", trust(Trust::noPairRecord), ConnectionState::untrusted(UntrustedReason::noPairRecord)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new phone for each case, so no trust setting or recorded request carries over to the
        // next.
        SimulatedPhone phone(c.customize);
        auto session = phone.session();
        EXPECT_EQ(connect(*session), c.expected);
        EXPECT_EQ(session->state(), c.expected);
        // No service can be used.
        auto apps = listApps(*session);
        ASSERT_FALSE(apps.ok());
        EXPECT_EQ(apps.error(), DeviceError::notConnected());
        // The listing is refused by the session itself, and no request gets as far as the
        // installation proxy.
        EXPECT_TRUE(phone.proxy->requests().empty());
    }
}

TEST(DeviceSession, ConnectFailures)
{
    {
        SCOPED_TRACE("wrong device certificate");
        SimulatedPhone phone([](SimulatedDevice& device) { device.lockdown.presentWrongCertificate = true; });
        auto session = phone.session();
        const ConnectionState state = connect(*session);
        ASSERT_TRUE(state.failure()) << state.description();
        EXPECT_EQ(state.failure()->kind(), DeviceError::Kind::tls);
    }
    {
        SCOPED_TRACE("a record without a device certificate");
        SimulatedPhone phone([](SimulatedDevice& device) {
            PlistDictionary record = DeviceSim::SimPKI::shared().pairRecord("HOST-ID", "BUID");
            // Without this certificate there is nothing to compare the device's with. The connect
            // must then fail as a TLS error and not go on without the check.
            record.erase("DeviceCertificate");
            device.pairRecord = record;
        });
        auto session = phone.session();
        const ConnectionState state = connect(*session);
        ASSERT_TRUE(state.failure()) << state.description();
        EXPECT_EQ(state.failure()->kind(), DeviceError::Kind::tls);
    }
    {
        SCOPED_TRACE("usbmuxd absent");
        // Supplies a socket path on which no usbmuxd answers, so even the first step of the
        // connect fails.
        DeviceSim::TemporarySocketPath nowhere;
        auto session = DeviceSession::make(USBMuxDevice{1, udid, "USB", {}, {}, {}},
                                           std::make_shared<LiveTransport>(nowhere.path()), shortTimeouts());
        const ConnectionState state = connect(*session);
        ASSERT_TRUE(state.failure()) << state.description();
        EXPECT_EQ(state.failure()->kind(), DeviceError::Kind::usbmuxdUnavailable);
    }
    {
        SCOPED_TRACE("device gone");
        SimulatedPhone phone;
        USBMuxDevice gone = phone.usbDevice();
        // The simulator has no device with this number. A device that has gone away counts as
        // disconnected, not as failed.
        gone.muxID = 99;
        auto session = DeviceSession::make(gone, phone.transport, shortTimeouts());
        EXPECT_EQ(connect(*session), ConnectionState::disconnected());
    }
}

TEST(DeviceSession, MissingAnswersGiveDefaults)
{
    SimulatedPhone phone([](SimulatedDevice& device) {
        // Replaces the whole domain, so the name, model and version are missing, and
        // PasswordProtected is there but as text instead of a boolean.
        device.domains[""] = PlistDictionary{{"PasswordProtected", "yes"}};
        device.connectionType = "?";
    });
    USBMuxDevice odd = phone.usbDevice();
    odd.connectionType = "?";
    // Nothing here waits for a limit to pass, so generous limits cost nothing and keep a loaded machine
    // from failing the connect; they stay below the completion's own wait.
    auto session = DeviceSession::make(odd, phone.transport, shortTimeouts(8));
    // The missing name falls back to "iPhone", model and version to "?". The text "yes" is not
    // read as true but gives no value, just like an absent answer, and the unknown connection type
    // is passed on as it is.
    const DeviceInfo expected{udid, "iPhone", "?", "?", std::nullopt, std::nullopt, "?"};
    EXPECT_EQ(connect(*session), ConnectionState::ready(expected));
    releaseSession(session);
}

TEST(DeviceSession, CancelFromAnotherThreadEndsAStalledBrowse)
{
    SimulatedPhone phone;
    auto session = phone.connected(shortTimeouts(5));
    // With pages of 2 and a stall after the first, the progress callback has something to report
    // and the browse then blocks with apps still to come.
    phone.proxy->setKnobs({.pageSize = 2, .browseStallAfterPages = 1});

    std::promise<void> firstPage;
    auto pageSeen = firstPage.get_future();
    // Progress may be reported more than once, and setting a promise twice throws, so only the
    // first report sets it.
    std::atomic<bool> signalled{false};
    auto promise = std::make_shared<std::promise<Result<std::vector<InstalledApp>>>>();
    auto future = promise->get_future();
    session->listApps(
        [&](const ScanProgress&) {
            if (!signalled.exchange(true))
                firstPage.set_value();
        },
        [promise](Result<std::vector<InstalledApp>> result) { promise->set_value(std::move(result)); });
    ASSERT_EQ(pageSeen.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the session is now blocked in its read

    const auto cancelledAt = std::chrono::steady_clock::now();
    std::thread([&] { session->cancel(); }).join();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto elapsed = std::chrono::steady_clock::now() - cancelledAt;
    // The session's limit is 5 seconds, so an end within 100 ms must come from the cancel and not
    // from a timeout.
    EXPECT_LT(elapsed, std::chrono::milliseconds(100));

    const auto result = future.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), DeviceError::cancelled());
    // The browse was cut off in the middle, so the connection is given up as well and the next
    // listing finds the session not connected.
    EXPECT_EQ(session->state(), ConnectionState::failed(DeviceError::cancelled()));
    EXPECT_EQ(listApps(*session).error(), DeviceError::notConnected());
}

TEST(DeviceSession, ACancelWithNothingRunningDoesNotTouchTheNextOperation)
{
    SimulatedPhone phone;
    auto session = phone.connected();
    // Nothing is running or queued, so the cancel must leave no mark behind; otherwise the listing
    // below would end as cancelled.
    session->cancel();
    EXPECT_TRUE(listApps(*session).ok());
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSession, AnUninstallCancelledWhileQueuedNeverRuns)
{
    SimulatedPhone phone;
    auto session = phone.connected(shortTimeouts(5));
    ASSERT_TRUE(listApps(*session).ok());
    // A new lockdown connection now stays silent: identify holds the queue while the uninstall waits.
    phone.simulator.update(phone.muxID, [](SimulatedDevice& device) {
        device.lockdown.faults["QueryType"] = DeviceSim::LockdownFault{DeviceSim::LockdownFault::Kind::silence, "", -1};
    });
    // Removes the listing above from the record, so that the check for no requests at the end
    // speaks of the uninstall alone.
    phone.proxy->clearRequests();
    // Connecting and listing have already made Connect requests, so the start of identify shows as
    // a rise above this number.
    const std::size_t connectsBefore = phone.simulator.requestCount("Connect");

    auto identified = std::make_shared<std::promise<Result<DeviceIdentity>>>();
    session->identify([identified](Result<DeviceIdentity> result) { identified->set_value(std::move(result)); });
    auto uninstalled = std::make_shared<std::promise<Result<void>>>();
    // Queued behind identify, which cannot finish while lockdown is silent, so the uninstall has
    // not started when the cancel comes.
    session->uninstall("com.example.app1", UninstallPolicy::anyUserApp(), {},
                       [uninstalled](Result<void> result) { uninstalled->set_value(std::move(result)); });
    // Cancelled once identify is running (it has asked usbmuxd for its connection), however long a
    // loaded machine takes to get there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Gives up after 5 seconds; the assertion after the loop tells a real start from a loop that
    // ran out of time.
    while (phone.simulator.requestCount("Connect") == connectsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(phone.simulator.requestCount("Connect"), connectsBefore);
    session->cancel();

    auto identifyFuture = identified->get_future();
    auto uninstallFuture = uninstalled->get_future();
    ASSERT_EQ(uninstallFuture.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(identifyFuture.get().error(), DeviceError::cancelled());
    EXPECT_EQ(uninstallFuture.get().error(), DeviceError::cancelled());
    // The cancelled error alone could also come from an uninstall stopped halfway. That no request
    // was sent, and that the app is still there, shows that it never began.
    EXPECT_TRUE(phone.proxy->requests().empty());
    EXPECT_TRUE(phone.proxy->hasApp("com.example.app1"));
    releaseSession(session);
}

TEST(DeviceSession, OperationsBeforeConnectFailWithNotConnected)
{
    SimulatedPhone phone;
    auto session = phone.session();
    EXPECT_EQ(listApps(*session).error(), DeviceError::notConnected());
    // The scan has the same precondition as the listing and must fail in the same way, without
    // changing the state.
    EXPECT_EQ(await<AppInventory>([&](auto done) { session->scan({}, done); }).error(), DeviceError::notConnected());
    EXPECT_EQ(session->state(), ConnectionState::disconnected());
    EXPECT_TRUE(phone.proxy->requests().empty());
}

TEST(DeviceSession, CloseDropsTheConnectionAndKeepsInfo)
{
    SimulatedPhone phone;
    auto session = phone.connected();
    // Fills lastListing before the close; its five apps must still be there afterwards.
    ASSERT_TRUE(listApps(*session).ok());
    std::promise<void> closed;
    session->close([&] { closed.set_value(); });
    // Blocks until the close has reported its end, so the state read next is the final one.
    closed.get_future().get();
    EXPECT_EQ(session->state(), ConnectionState::disconnected());
    EXPECT_TRUE(session->info().has_value());
    EXPECT_EQ(session->lastListing().size(), 5u);
    EXPECT_EQ(listApps(*session).error(), DeviceError::notConnected());
}

TEST(DeviceSession, Identify)
{
    SimulatedPhone phone;
    // Identifying needs no earlier connect. The session is a temporary whose pointer is gone when
    // the lambda returns, so the operation must finish without the caller holding on to it.
    auto identity = await<DeviceIdentity>([&](auto done) { phone.session()->identify(done); });
    ASSERT_TRUE(identity.ok()) << identity.error().what();
    EXPECT_EQ(*identity, (DeviceIdentity{udid, "Sim Phone", "iPhone15,2", "iPhone", {}, {}, {}}));

    // No usbmuxd serial number: the device's own UniqueDeviceID, or the empty string without one.
    USBMuxDevice anonymous = phone.usbDevice();
    // With no serial number from usbmuxd the session has to ask the device itself; above, the one
    // from usbmuxd was at hand.
    anonymous.udid = "";
    auto fromDevice = await<DeviceIdentity>(
        [&](auto done) { DeviceSession::make(anonymous, phone.transport, shortTimeouts())->identify(done); });
    EXPECT_EQ(fromDevice->udid, udid);
    phone.simulator.update(phone.muxID, [](SimulatedDevice& device) { device.domains[""].erase("UniqueDeviceID"); });
    auto withoutID = await<DeviceIdentity>(
        [&](auto done) { DeviceSession::make(anonymous, phone.transport, shortTimeouts())->identify(done); });
    // With neither source the identity is still delivered, only with an empty udid, so callers
    // cannot take a successful result as proof of one.
    EXPECT_EQ(withoutID->udid, "");
}

TEST(DeviceSession, ALockdownReadThatTimesOutAfterStartSessionFailsTheConnect)
{
    // A scripted lockdown without TLS whose answer to "PasswordProtected" comes too late: the reply
    // would answer the next request on the channel, so the connect must not become ready.
    SimulatedPhone phone([](SimulatedDevice& device) {
        // Takes the place of the simulator's own lockdown on that port, so the script below
        // decides every answer and its timing.
        device.ports[DeviceSession::lockdownPort] = [](std::shared_ptr<ByteStream> stream) {
            PlistChannel channel(stream, "scripted");
            try {
                for (;;) {
                    const PlistDictionary request = channel.receiveDictionary();
                    const Plist* name = request.find("Request");
                    const Plist* key = request.find("Key");
                    // A missing name or one that is not text becomes the empty string, so an odd
                    // request falls through to the last branch instead of dereferencing null.
                    const std::string requestName = name && name->string() ? *name->string() : "";
                    const std::string keyName = key && key->string() ? *key->string() : "";
                    if (requestName == "StartSession") {
                        channel.send({{"Request", "StartSession"}, {"SessionID", "S"}, {"EnableSessionSSL", false}});
                    } else if (keyName == "PasswordProtected") {
                        // The test sets the limit to 0.15 s, so 400 ms is well past it. This
                        // branch has to stand before the general GetValue one, which would answer
                        // the same request at once.
                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                        channel.send({{"Request", "GetValue"}, {"Value", false}});
                    } else if (requestName == "GetValue") {
                        channel.send({{"Request", "GetValue"}, {"Value", "v"}});
                    } else {
                        // Covers the requests without a branch of their own by repeating their
                        // name together with a lockdown type.
                        channel.send({{"Request", requestName}, {"Type", "com.apple.mobile.lockdown"}});
                    }
                }
            } catch (...) {
            }
        };
    });
    auto session = phone.session(shortTimeouts(0.15));
    // A single optional value is late, yet the connect fails as a whole and does not fall back to
    // a default as it does for an answer that is merely missing.
    EXPECT_EQ(connect(*session), ConnectionState::failed(DeviceError::timedOut()));
    EXPECT_EQ(listApps(*session).error(), DeviceError::notConnected());
}

TEST(DeviceSession, AServiceUnderTLSIsPinnedToTheRecordsDeviceCertificate)
{
    SimulatedPhone phone([](SimulatedDevice& device) {
        // Makes the installation proxy speak TLS as well, so listing apps needs a second handshake
        // after the one with lockdown.
        device.secureServices.insert(DeviceSim::InstallationProxyService::serviceName);
    });
    auto session = phone.connected();
    auto apps = listApps(*session);
    ASSERT_TRUE(apps.ok()) << apps.error().what();
    EXPECT_EQ(apps->size(), 5u);

    // The device now shows another certificate on new TLS connections: the service is refused, and
    // the session stays connected (a TLS failure drops nothing).
    phone.simulator.update(phone.muxID, [](SimulatedDevice& device) { device.lockdown.presentWrongCertificate = true; });
    auto refused = listApps(*session);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), DeviceError::Kind::tls);
    EXPECT_TRUE(session->state().isReady());
    phone.simulator.update(phone.muxID, [](SimulatedDevice& device) { device.lockdown.presentWrongCertificate = false; });
    // With the right certificate back, the same session lists again without a new connect, so the
    // refusal left nothing behind.
    EXPECT_TRUE(listApps(*session).ok());
}

namespace {

// A stream that remembers whether it was closed.
struct TrackedStream : ByteStream {
    explicit TrackedStream(std::shared_ptr<ByteStream> stream) : inner(std::move(stream)) {}
    Bytes read(std::size_t count) override { return inner->read(count); }
    void write(std::span<const std::uint8_t> bytes) override { inner->write(bytes); }
    void setReadTimeout(double seconds) override { inner->setReadTimeout(seconds); }
    // Passed on without setting closed: a shutdown ends pending reads but is not the close the
    // test looks for.
    void shutdown() noexcept override { inner->shutdown(); }
    void close() noexcept override
    {
        // Set before passing the call on, and atomic because the stream may be closed on another
        // thread than the one that reads the flag.
        closed = true;
        inner->close();
    }
    std::shared_ptr<ByteStream> inner;
    std::atomic<bool> closed{false};
};

// The live transport, keeping every usbmuxd socket it opened.
struct TrackingTransport : Transport {
    explicit TrackingTransport(std::shared_ptr<Transport> transport) : live(std::move(transport)) {}
    std::shared_ptr<ByteStream> connectUSBMux() override
    {
        // Connects before taking the lock, so a slow connect blocks nobody. If it throws, nothing
        // is added, and the list holds only sockets that were really opened.
        auto stream = std::make_shared<TrackedStream>(live->connectUSBMux());
        std::lock_guard guard(lock);
        opened.push_back(stream);
        return stream;
    }
    // The stream wrapped here is the tracked one from connectUSBMux, so closing the TLS stream
    // counts only if the close reaches the socket beneath it.
    std::shared_ptr<ByteStream> secure(std::shared_ptr<ByteStream> stream, const TLSIdentity& identity,
                                       const std::optional<Bytes>& expected) override
    {
        return live->secure(std::move(stream), identity, expected);
    }
    std::shared_ptr<Transport> live;
    std::mutex lock;
    std::vector<std::shared_ptr<TrackedStream>> opened;
};

// Lockdown without TLS whose StartService names a port nothing listens on.
void lockdownWithADeadServicePort(std::shared_ptr<ByteStream> stream)
{
    // Reports no TLS and answers every value with "v", which is enough for a connect to succeed.
    // The failure comes later, when usbmuxd is asked for port 40000. The loop ends when receiving
    // throws.
    PlistChannel channel(stream, "scripted");
    try {
        for (;;) {
            const PlistDictionary request = channel.receiveDictionary();
            const Plist* name = request.find("Request");
            const std::string requestName = name && name->string() ? *name->string() : "";
            if (requestName == "StartSession")
                channel.send({{"Request", "StartSession"}, {"SessionID", "S"}, {"EnableSessionSSL", false}});
            else if (requestName == "StartService")
                channel.send({{"Request", "StartService"}, {"Port", 40000}, {"Service", "x"}});
            else if (requestName == "GetValue")
                channel.send({{"Request", "GetValue"}, {"Value", "v"}});
            else
                channel.send({{"Request", requestName}, {"Type", "com.apple.mobile.lockdown"}});
        }
    } catch (...) {
    }
}

} // namespace

TEST(DeviceSession, AServiceThatCannotBeOpenedLeavesNoSocketOpen)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedDevice&)> customize;
        // Applied only once the session is ready: a wrong certificate shown earlier would already
        // fail the connect, and no service would be tried.
        std::function<void(SimulatedDevice&)> afterConnect;
        DeviceError::Kind expected;
    };
    const std::vector<Case> cases{
        {"the service's certificate is not the record's",
         [](SimulatedDevice& device) { device.secureServices.insert(DeviceSim::InstallationProxyService::serviceName); },
         [](SimulatedDevice& device) { device.lockdown.presentWrongCertificate = true; }, DeviceError::Kind::tls},
        {"usbmuxd refuses the service port",
         [](SimulatedDevice& device) { device.ports[DeviceSession::lockdownPort] = lockdownWithADeadServicePort; },
         [](SimulatedDevice&) {}, DeviceError::Kind::protocolFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPhone phone(c.customize);
        auto transport = std::make_shared<TrackingTransport>(phone.transport);
        auto session = DeviceSession::make(phone.usbDevice(), transport, shortTimeouts());
        ASSERT_TRUE(connect(*session).isReady());
        phone.simulator.update(phone.muxID, c.afterConnect);
        // The connect has opened sockets of its own, among them the lockdown connection that is to
        // stay open, so the check begins behind them.
        const std::size_t before = transport->opened.size();
        // Repeated to show that the failures do not add up: each attempt opens one socket, which
        // gives before + 3 in the list, and each has to be closed again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto refused = listApps(*session);
            ASSERT_FALSE(refused.ok());
            // Compares the kind only, with the message printed to help when it differs: the first
            // case fails in the handshake, the second before a service stream exists.
            EXPECT_EQ(refused.error().kind(), c.expected) << refused.error().what();
        }
        // The session stays connected, yet nothing the failed listings opened is left open.
        EXPECT_TRUE(session->state().isReady());
        // The list is filled under this lock by connectUSBMux, so it is held while the entries are
        // walked.
        std::lock_guard guard(transport->lock);
        ASSERT_EQ(transport->opened.size(), before + 3);
        for (std::size_t index = before; index < transport->opened.size(); ++index)
            EXPECT_TRUE(transport->opened[index]->closed) << index;
        EXPECT_FALSE(transport->opened.front()->closed); // the lockdown connection
    }
}
