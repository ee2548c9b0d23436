/*
 * Checks that a session on a direct TCP link runs a heartbeat, a named thread that answers the
 * device's Marco with Polo, and that trouble there leaves the session usable. DirectPhone serves a
 * simulated device on a loopback address and makes sessions that connect to it. The device's side
 * is read from the shared SimulatedHeartbeat, the host's side from the thread names of this
 * process. As that look covers the whole process, a session must be closed or released before a
 * later check expects no heartbeat thread. Stalls in lockdown come from a RequestGate or a
 * LockdownFault set on the device.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/session/Heartbeat.h"
#include "SessionRelease.h"
#include "SessionTestSupport.h"
#include "support/MemoryRecorder.h"
#include "tools/devicesim/RequestGate.h"
#include "tools/devicesim/SimulatedHeartbeat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <system_error>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::SimulatedDevice;
using DeviceSim::SimulatedHeartbeat;
using namespace std::chrono_literals;

namespace {

// Replies are compared with this whole property list, so an extra key or another value in a reply
// fails the test.
const Plist polo = PlistDictionary{{"Command", "Polo"}};

// Whether a thread of this process carries the heartbeat's name.
bool heartbeatThreadRuns()
{
    // Linux lists one directory per thread here, and its comm file holds the thread's name and a
    // line break, which getline drops. A thread that ends between the listing and the open leaves
    // the name empty, which is no match. Linux keeps at most 15 characters of a thread name, so a
    // longer threadName would not be found.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == Heartbeat::threadName)
            return true;
    }
    return false;
}

// Tries the condition before looking at the clock, so it runs at least once, and gives false when
// a failed try comes after the limit.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 2s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A phone reached by direct TCP on a loopback address, with the heartbeat service (under TLS).
struct DirectPhone {
    // Shared with the service handler on the simulated device, so that the tests can read replies
    // and connection counts while connections are being served.
    std::shared_ptr<SimulatedHeartbeat> heartbeat;
    std::unique_ptr<SimulatedPhone> phone;
    USBMuxDevice device;

    // Without withHeartbeat the device does not offer the service at all, so a request to start it
    // fails. The customize function runs last and can override what is set up here.
    explicit DirectPhone(std::vector<Plist> greeting, bool withHeartbeat = true,
                         const std::function<void(SimulatedDevice&)>& customize = {})
        : heartbeat(std::make_shared<SimulatedHeartbeat>(std::move(greeting)))
    {
        // 127.0.0.x, another one when a test running beside this one holds port 62078 there.
        std::uint8_t last = 70;
        // An address that is taken makes the SimulatedPhone constructor throw std::system_error,
        // which is swallowed so that the next address is tried. Other exceptions leave the
        // constructor and fail the test.
        for (; last < 130 && !phone; ++last) {
            try {
                phone = std::make_unique<SimulatedPhone>([&](SimulatedDevice& simulated) {
                    simulated.directHost = "127.0.0." + std::to_string(last);
                    simulated.connectionType = "Network";
                    if (withHeartbeat) {
                        // A copy of the pointer for the handler to keep, so that the handler does
                        // not depend on this DirectPhone.
                        auto service = heartbeat;
                        simulated.services[HeartbeatProtocol::serviceName] =
                            [service](DeviceSim::ServiceConnection& connection) { service->serve(connection); };
                        simulated.secureServices.insert(HeartbeatProtocol::serviceName);
                    }
                    if (customize)
                        customize(simulated);
                });
            } catch (const std::system_error&) {
            }
        }
        EXPECT_TRUE(phone);
        --last;
        device.udid = udid;
        device.connectionType = "Network";
        device.directAddress = Bytes{16, 2, 0, 0, 127, 0, 0, last, 0, 0, 0, 0, 0, 0, 0, 0};
    }

    // The session comes back unconnected, so that a test can still set the heartbeat's read
    // timeout before it connects.
    std::shared_ptr<DeviceSession> session(Timeouts timeouts = shortTimeouts(),
                                           std::shared_ptr<PlistRecorder> recorder = {})
    {
        return DeviceSession::make(device, phone->transport, timeouts, std::move(recorder));
    }
};

// Blocks until the connect has ended. A failed connect also arrives as a ConnectionState, so the
// callers look at the state and not at an error.
ConnectionState connect(DeviceSession& session)
{
    return await<ConnectionState>([&](auto done) { session.connect(done); }).value();
}

void close(DeviceSession& session)
{
    // The callback refers to this local promise, so the function must not return before the
    // callback has run. The wait has no limit of its own.
    std::promise<void> closed;
    session.close([&] { closed.set_value(); });
    closed.get_future().wait();
}

} // namespace

TEST(Heartbeat, AnswersExactlyMarcoWithExactlyPolo)
{
    // Three near misses come first: the wrong case, the wrong key and a value that is no string.
    // The fourth has an extra key, which does not matter, so exactly one reply is due.
    DirectPhone phone({PlistDictionary{{"Command", "marco"}}, PlistDictionary{{"Other", "Marco"}},
                       PlistDictionary{{"Command", 5}}, PlistDictionary{{"Command", "Marco"}, {"Extra", 1}}});
    auto recorder = std::make_shared<DeviceCoreTest::MemoryRecorder>();
    auto session = phone.session(shortTimeouts(), recorder);
    ASSERT_TRUE(connect(*session).isReady());

    ASSERT_TRUE(phone.heartbeat->waitFor([](const auto& h) { return h.replies().size() == 1; }, 2s));
    std::this_thread::sleep_for(100ms); // nothing else is answered
    EXPECT_EQ(phone.heartbeat->replies(), std::vector<Plist>{polo});
    EXPECT_TRUE(heartbeatThreadRuns());

    // It goes on answering.
    phone.heartbeat->send(SimulatedHeartbeat::marco());
    ASSERT_TRUE(phone.heartbeat->waitFor([](const auto& h) { return h.replies().size() == 2; }, 2s));
    EXPECT_EQ(phone.heartbeat->replies().back(), polo);

    // The recorder shows the host's side: two messages sent on the heartbeat channel, one for each
    // Marco that counted and none for the near misses.
    std::vector<PlistDictionary> sent;
    for (const auto& entry : recorder->entries())
        if (entry.channel == "heartbeat" && entry.direction == MessageDirection::sent)
            sent.push_back(entry.plist);
    EXPECT_EQ(sent, (std::vector<PlistDictionary>{*polo.dictionary(), *polo.dictionary()}));

    // Closing the session ends it, and the device sees the connection go.
    close(*session);
    EXPECT_TRUE(phone.heartbeat->waitFor([](const auto& h) { return h.openConnections() == 0; }, 2s));
    // Looked at once, without polling: the thread must already be gone when the close calls back.
    EXPECT_FALSE(heartbeatThreadRuns());
    EXPECT_EQ(session->state(), ConnectionState::disconnected());
    releaseSession(session);
}

TEST(Heartbeat, ANonDictionaryOrSilenceEndsItAndTheSessionStaysReady)
{
    struct Case {
        const char* name;
        std::vector<Plist> greeting;
        double readTimeout;
        std::chrono::milliseconds quiet;
    };
    // The array ends the heartbeat by its type, under the normal timeout and with no pause. In the
    // second case nothing arrives, so the timeout of 0.1 s has to end it within the pause of 250
    // ms.
    const Case cases[] = {
        {"an array", {PlistArray{Plist("Marco")}}, Heartbeat::readTimeout, 0ms},
        {"nothing past the read timeout", {}, 0.1, 250ms},
    };
    for (const auto& c : cases) {
        DirectPhone phone(c.greeting);
        auto session = phone.session();
        session->setHeartbeatReadTimeout(c.readTimeout);
        ASSERT_TRUE(connect(*session).isReady()) << c.name;
        // Waiting for the connection first shows that the heartbeat did start. Otherwise a missing
        // thread could mean that it had not begun yet.
        ASSERT_TRUE(phone.heartbeat->waitFor([](const auto& h) { return h.connectionCount() == 1; }, 2s)) << c.name;
        std::this_thread::sleep_for(c.quiet);
        EXPECT_TRUE(eventually([] { return !heartbeatThreadRuns(); })) << c.name;

        // A correct Marco now must stay unanswered, since nobody reads it any more. The pause
        // gives a wrong reply time to show up.
        phone.heartbeat->send(SimulatedHeartbeat::marco());
        std::this_thread::sleep_for(150ms);
        EXPECT_TRUE(phone.heartbeat->replies().empty()) << c.name;
        EXPECT_TRUE(session->state().isReady()) << c.name;
        EXPECT_TRUE(await<std::vector<InstalledApp>>([&](auto done) { session->listApps({}, done); }).ok()) << c.name;
        releaseSession(session);
    }
}

TEST(Heartbeat, OnlyDirectLinksGetOne)
{
    // The service is offered here too, so the count of 0 comes from the kind of link, a phone
    // reached through the simulated usbmux, and not from a missing service.
    auto heartbeat = std::make_shared<SimulatedHeartbeat>();
    SimulatedPhone phone([&](SimulatedDevice& device) {
        device.services[HeartbeatProtocol::serviceName] = [heartbeat](DeviceSim::ServiceConnection& connection) {
            heartbeat->serve(connection);
        };
    });
    auto session = phone.connected();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(heartbeat->connectionCount(), 0u);
    EXPECT_FALSE(heartbeatThreadRuns());
    releaseSession(session);
}

TEST(Heartbeat, AServiceThatDoesNotStartLeavesTheConnectReady)
{
    // The device has no heartbeat service, so its start is refused. The connect must treat that as
    // no failure of its own.
    DirectPhone phone({}, false);
    auto session = phone.session();
    EXPECT_TRUE(connect(*session).isReady());
    EXPECT_FALSE(heartbeatThreadRuns());
    EXPECT_TRUE(await<std::vector<InstalledApp>>([&](auto done) { session->listApps({}, done); }).ok());
    releaseSession(session);
}

TEST(Heartbeat, AHandshakeThatNeverEndsHoldsUpNeitherTheConnectNorTheClose)
{
    // The service starts, but its TLS handshake stalls. The connect can be ready in time because
    // the handshake is waited for on the heartbeat's own thread, which is why that thread is
    // expected to run below.
    DirectPhone phone({SimulatedHeartbeat::marco()}, true, [](SimulatedDevice& device) {
        device.stalledHandshakes.insert(HeartbeatProtocol::serviceName);
    });
    auto session = phone.session();
    session->setHeartbeatReadTimeout(5);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(connect(*session).isReady());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms); // the handshake may wait 5 s
    EXPECT_TRUE(heartbeatThreadRuns());
    EXPECT_TRUE(await<std::vector<InstalledApp>>([&](auto done) { session->listApps({}, done); }).ok());
    EXPECT_TRUE(phone.heartbeat->replies().empty());

    const auto closing = std::chrono::steady_clock::now();
    close(*session);
    // The close has to break into the handshake, since waiting it out could take up to 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
    EXPECT_FALSE(heartbeatThreadRuns());
    releaseSession(session);
}

// A heartbeat start that never gets its answer, gets it only after the host gave up, or loses the lockdown
// connection leaves that connection out of step: the connect still ends ready, without a heartbeat, over a
// fresh lockdown connection, where later requests get their own answers however late the old reply comes.
TEST(Heartbeat, AStartThatStallsOrBreaksLeavesTheConnectReadyWithoutAHeartbeat)
{
    using Kind = DeviceSim::LockdownFault::Kind;
    struct Case {
        const char* name;
        std::optional<Kind> fault; // on the first StartService; none: every heartbeat start held
    };
    const Case cases[] = {{"held every time, answered late", std::nullopt},
                          {"no answer", Kind::silence},
                          {"the connection lost", Kind::drop}};
    const std::string start = std::string("StartService ") + HeartbeatProtocol::serviceName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<DeviceSim::RequestGate>();
        // Without a fault the gate holds the start request until it is opened below. With a fault
        // the gate holds nothing and serves to count arrivals and connections.
        if (!c.fault)
            gate->hold(start);
        DirectPhone phone({SimulatedHeartbeat::marco()}, true, [&](SimulatedDevice& device) {
            device.lockdown.gate = gate;
            if (c.fault)
                device.lockdown.faults["StartService"] = DeviceSim::LockdownFault{*c.fault};
        });
        auto session = phone.session(shortTimeouts(0.3));
        // A guard is used because an ASSERT below can leave the loop body early. It is declared
        // last, so it goes before the session and the phone do.
        ReleasedAtEnd released{session};
        EXPECT_TRUE(connect(*session).isReady());
        // One start and two lockdown connections: the start is not tried again on the fresh
        // connection.
        EXPECT_EQ(gate->arrived(start), 1u);
        EXPECT_EQ(gate->opened("lockdown"), 2u);
        EXPECT_EQ(phone.heartbeat->connectionCount(), 0u);
        EXPECT_FALSE(heartbeatThreadRuns());

        // The held start's reply goes out now, on the connection given up.
        gate->open(start);
        // If the old connection were still in use, this request could be given the late reply to
        // the start instead of the device's name.
        const auto name = await<std::optional<Plist>>(
            [&](auto done) { session->rawLockdownValue(std::nullopt, "DeviceName", done); });
        ASSERT_TRUE(name.ok()) << name.error().what();
        EXPECT_EQ(*name, Plist("Sim Phone"));
        const auto apps = await<std::vector<InstalledApp>>([&](auto done) { session->listApps({}, done); });
        ASSERT_TRUE(apps.ok()) << apps.error().what();
        EXPECT_EQ(apps->size(), 5u);
        EXPECT_TRUE(session->state().isReady());
        EXPECT_EQ(phone.heartbeat->connectionCount(), 0u);
    }
}

// The fresh lockdown connection after a heartbeat start that got no answer fails in turn, or the connect is
// cancelled while that start waits: the connect ends with that failure within the lockdown's limit.
TEST(Heartbeat, AFreshLockdownConnectionThatFailsTooFailsTheConnect)
{
    using Kind = DeviceSim::LockdownFault::Kind;
    struct Case {
        const char* request; // none: a cancel
        DeviceSim::LockdownFault fault;
        ConnectionState expected;
    };
    // On the fresh connection, silence must end in a timeout and a drop in a plain disconnect,
    // whichever of the two requests it hits. The cancel is a failure of its own kind.
    const Case cases[] = {
        {"QueryType", {Kind::silence}, ConnectionState::failed(DeviceError::timedOut())},
        {"QueryType", {Kind::drop}, ConnectionState::disconnected()},
        {"StartSession", {Kind::silence}, ConnectionState::failed(DeviceError::timedOut())},
        {"StartSession", {Kind::drop}, ConnectionState::disconnected()},
        {nullptr, {}, ConnectionState::failed(DeviceError::cancelled())},
    };
    const std::string start = std::string("StartService ") + HeartbeatProtocol::serviceName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request ? c.request : "cancel");
        SCOPED_TRACE(static_cast<int>(c.fault.kind));
        auto gate = std::make_shared<DeviceSim::RequestGate>();
        gate->hold(start);
        DirectPhone phone({SimulatedHeartbeat::marco()}, true,
                          [&](SimulatedDevice& device) { device.lockdown.gate = gate; });
        auto session = phone.session(shortTimeouts(0.3));
        ReleasedAtEnd released{session};
        std::promise<ConnectionState> ended;
        // Started without the connect helper, which would block: the test has to act while the
        // heartbeat start is held.
        session->connect([&](Result<ConnectionState> state) { ended.set_value(state.value()); });
        ASSERT_TRUE(gate->waitUntilWaiting(start, 1));
        // Only the fresh connection meets the fault: the first one has passed these requests.
        if (c.request) {
            phone.phone->simulator.update(phone.phone->muxID,
                                          [&](SimulatedDevice& device) { device.lockdown.faults[c.request] = c.fault; });
        } else {
            session->cancel();
        }
        auto future = ended.get_future();
        ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(future.get(), c.expected);
        // An upper bound, because a cancelled connect need not open a second connection.
        EXPECT_LE(gate->opened("lockdown"), 2u);
        EXPECT_EQ(phone.heartbeat->connectionCount(), 0u);
        gate->open(start);
    }
}

TEST(Heartbeat, EndsWithTheConnectionAndARepeatedConnectStartsAFreshOne)
{
    DirectPhone phone({SimulatedHeartbeat::marco()});
    auto session = phone.session(shortTimeouts(0.3));
    ASSERT_TRUE(connect(*session).isReady());
    ASSERT_TRUE(phone.heartbeat->waitFor([](const auto& h) { return h.replies().size() == 1; }, 2s));
    ASSERT_TRUE(connect(*session).isReady());
    // The connection count includes ended connections. Two in all, one open and two replies mean
    // that the second connect ended the first heartbeat and its successor has answered the
    // greeting.
    EXPECT_TRUE(phone.heartbeat->waitFor(
        [](const auto& h) { return h.connectionCount() == 2 && h.openConnections() == 1 && h.replies().size() == 2; }, 2s));

    // A failure that drops the connection closes the heartbeat's stream too.
    phone.phone->proxy->setKnobs({.browseStallAfterPages = 0});
    EXPECT_EQ(await<std::vector<InstalledApp>>([&](auto done) { session->listApps({}, done); }).error(),
              DeviceError::timedOut());
    EXPECT_TRUE(phone.heartbeat->waitFor([](const auto& h) { return h.openConnections() == 0; }, 2s));
    EXPECT_TRUE(eventually([] { return !heartbeatThreadRuns(); }));

    // So does letting go of the session without closing it.
    phone.phone->proxy->setKnobs({});
    ASSERT_TRUE(connect(*session).isReady());
    ASSERT_TRUE(phone.heartbeat->waitFor([](const auto& h) { return h.openConnections() == 1; }, 2s));
    releaseSession(session);
    // No polling here, unlike after the timeout above: releasing the session must have ended the
    // thread by the time it returns.
    EXPECT_FALSE(heartbeatThreadRuns());
    EXPECT_TRUE(phone.heartbeat->waitFor([](const auto& h) { return h.openConnections() == 0; }, 2s));
}
