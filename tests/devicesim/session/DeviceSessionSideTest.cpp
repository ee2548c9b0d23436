/*
 * Exercises operations that run beside a session, each on its own thread and its own lockdown
 * connection, while the session's queue stays free. The tests start a body through startSide,
 * which turns the completion into a future, and often hold it at a gate service in the simulator
 * so that cancelling, closing or overlapping happens at a known moment. Whatever ends the body, be
 * it a timeout, a cancellation or an exception, must reach the completion as a result and leave
 * the session's own state alone. A gate must be open before the simulator is torn down, because
 * its service threads block on it.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/lockdown/LockdownError.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "FactTestSupport.h"
#include "SessionRelease.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <stop_token>

#include <pthread.h>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::SimulatedDevice;

namespace {

constexpr const char* gateService = "com.example.gate";

// A service that answers each request only once the test opens the gate; it counts the connections
// that are waiting and those the client has closed.
struct Gate {
    // Guards the three fields below. A change that a test may wait for is followed by a notify;
    // the decrement of waiting is not, so wait for it to rise and not to fall.
    std::mutex lock;
    std::condition_variable changed;
    int waiting = 0;
    int closed = 0;
    bool open = false;

    void serve(const std::shared_ptr<ByteStream>& stream)
    {
        PlistChannel channel(stream, gateService);
        try {
            for (;;) {
                // Throws once the client has closed the stream. That is the normal way out of the
                // endless loop, and the count of closed connections below relies on it.
                const PlistDictionary request = channel.receiveDictionary();
                {
                    std::unique_lock guard(lock);
                    ++waiting;
                    changed.notify_all();
                    // Nothing sets open back to false, so after one release later requests pass
                    // straight through.
                    changed.wait(guard, [&] { return open; });
                    --waiting;
                }
                // Sent after the lock is given up, so that a slow write on one connection cannot
                // hold up the others or the test.
                channel.send({{"echo", request}});
            }
        } catch (...) {
        }
        std::lock_guard guard(lock);
        ++closed;
        changed.notify_all();
    }
    // Calling it again changes nothing, so a test may open the gate itself and still leave a
    // GateGuard in place.
    void release()
    {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    // The condition runs with the lock held, so it may read the fields directly but must not take
    // the lock itself. Returns false when it still does not hold after 5 seconds.
    bool waitFor(const std::function<bool()>& condition)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), condition);
    }
};

// Opens the gate when the test ends, before the simulator stops and joins the service threads.
struct GateGuard {
    std::shared_ptr<Gate> gate;
    ~GateGuard() { gate->release(); }
};

// Both lambdas copy the shared pointer, so the gate lives as long as the simulated device can
// still call the service.
std::function<void(SimulatedDevice&)> withGate(const std::shared_ptr<Gate>& gate)
{
    return [gate](SimulatedDevice& device) {
        device.services[gateService] = [gate](DeviceSim::ServiceConnection& connection) { gate->serve(connection.stream); };
    };
}

// One request to the gate on the side connection.
PlistDictionary askGate(SideConnection& side, double timeout)
{
    // The same limit covers starting the service and then waiting for its reply, so with a closed
    // gate the read below ends by timeout or cancellation.
    PlistChannel channel(side.startService(gateService, timeout), gateService);
    channel.send({{"ask", 1}});
    return channel.receiveDictionary();
}

template <typename T> using Future = std::future<Result<T>>;

// Starts a side operation and gives back a future for its one result. The promise is move-only, so
// it sits behind a shared pointer that the completion can copy and keep alive after this function
// returns. A second call of the completion would make set_value throw.
template <typename T>
Future<T> startSide(DeviceSession& session, double timeout, std::function<T(SideConnection&)> body,
                    std::stop_token cancellation = {})
{
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    session.onSideConnection<T>(timeout, std::move(body),
                                [promise](Result<T> result) { promise->set_value(std::move(result)); }, cancellation);
    return future;
}

// Waits longer than the limits of up to 5 seconds the tests give their operations, so a completion
// that never comes is reported as a test failure instead of hanging the run.
template <typename T> Result<T> wait(Future<T>& future)
{
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the side operation did not end";
        return DeviceError::protocolFailure("no completion");
    }
    return future.get();
}

} // namespace

TEST(DeviceSessionSide, ASessionThatIsNotConnectedOpensNoSideConnection)
{
    auto gate = std::make_shared<Gate>();
    SimulatedPhone phone(withGate(gate));
    auto transport = std::make_shared<WatchingTransport>(phone.transport);

    auto never = DeviceSession::make(phone.usbDevice(), transport, shortTimeouts());
    ReleasedAtEnd neverReleased{never};
    auto unconnected = startSide<int>(*never, 1, [](SideConnection&) { return 1; });
    EXPECT_EQ(wait(unconnected).error(), DeviceError::notConnected());
    // The refusal must come before any socket is opened, not from a connection attempt that fails.
    EXPECT_EQ(transport->openedCount(), 0u);

    // A session whose connection was dropped after a timeout.
    auto dropped = DeviceSession::make(phone.usbDevice(), transport, shortTimeouts(0.2));
    ReleasedAtEnd droppedReleased{dropped};
    ASSERT_TRUE(await<ConnectionState>([&](auto done) { dropped->connect(done); })->isReady());
    // Slows the device to 0.5 s against this session's limit of 0.2 s, so the overview times out
    // and takes the connection with it.
    phone.simulator.update(phone.muxID, [](SimulatedDevice& device) { device.lockdown.slowDomains[""] = 0.5; });
    ASSERT_EQ(await<DeviceOverview>([&](auto done) { dropped->overview(done); }).error(), DeviceError::timedOut());
    // This session did open connections earlier, so the count is compared with its value after the
    // drop and not with zero.
    const std::size_t opened = transport->openedCount();
    auto future = startSide<int>(*dropped, 1, [](SideConnection&) { return 1; });
    EXPECT_EQ(wait(future).error(), DeviceError::notConnected());
    EXPECT_EQ(transport->openedCount(), opened);
}

TEST(DeviceSessionSide, TwoSideOperationsOverlapWhileTheSessionQueueStaysFree)
{
    auto gate = std::make_shared<Gate>();
    SimulatedPhone phone(withGate(gate));
    // Destroyed before phone, and after the session's guard below it. Even when an assertion ends
    // the test early, the gate opens before the simulator has to stop its threads.
    GateGuard guard{gate};
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};

    std::mutex namesLock;
    std::vector<std::string> threadNames;
    std::set<std::thread::id> threads;
    // Runs on two side threads at once, so the shared vectors and sets are filled under namesLock.
    const auto body = [&](SideConnection& side) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            std::lock_guard lock(namesLock);
            threadNames.push_back(name);
            threads.insert(std::this_thread::get_id());
        }
        EXPECT_TRUE(side.lockdown.sessionID.has_value());
        return askGate(side, 5).find("echo") != nullptr;
    };
    auto first = startSide<bool>(*session, 5, body);
    auto second = startSide<bool>(*session, 5, body);
    // Both wait at the device at the same time, each on its own lockdown session...
    ASSERT_TRUE(gate->waitFor([&] { return gate->waiting == 2; }));
    // ...and the session's own queue answers meanwhile.
    auto overview = await<DeviceOverview>([&](auto done) { session->overview(done); });
    // The gate is still closed here, so this answer came while both side operations were blocked
    // at the device.
    EXPECT_TRUE(overview.ok());
    gate->release();
    EXPECT_TRUE(wait(first).value());
    EXPECT_TRUE(wait(second).value());
    // Read without the lock, since both results are in and the bodies have ended. Both threads
    // were alive at the same moment, so their ids cannot be the same one reused.
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_EQ(threadNames, (std::vector<std::string>{DeviceSession::sideThreadName, DeviceSession::sideThreadName}));
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionSide, CancellingTheCallerEndsABlockedReadPromptly)
{
    auto gate = std::make_shared<Gate>();
    SimulatedPhone phone(withGate(gate));
    GateGuard guard{gate};
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    std::stop_source stop;
    auto future = startSide<bool>(*session, 5, [](SideConnection& side) { return askGate(side, 5).empty(); },
                                  stop.get_token());
    // Makes sure the request has reached the gate, so that the stop below meets a read that is
    // really blocked.
    ASSERT_TRUE(gate->waitFor([&] { return gate->waiting == 1; }));
    const auto cancelledAt = std::chrono::steady_clock::now();
    stop.request_stop();
    EXPECT_EQ(wait(future).error(), DeviceError::cancelled());
    // The operation's own limit is 5 seconds, so an end within 1 second can only be the work of
    // the cancellation.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(1));
    // The session is not affected.
    EXPECT_TRUE(session->state().isReady());
    EXPECT_TRUE(await<DeviceOverview>([&](auto done) { session->overview(done); }).ok());
}

TEST(DeviceSessionSide, ACancelledCallerGetsCancelledEvenWhenTheBodySucceeds)
{
    SimulatedPhone phone;
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    {
        SCOPED_TRACE("cancelled before it started");
        std::stop_source stop;
        stop.request_stop();
        // Written on the side thread and read by the test, hence atomic.
        std::atomic<bool> ran{false};
        auto future = startSide<int>(
            *session, 5,
            [&](SideConnection&) {
                ran = true;
                return 1;
            },
            stop.get_token());
        EXPECT_EQ(wait(future).error(), DeviceError::cancelled());
        EXPECT_FALSE(ran); // the lockdown stream was shut down as it was registered
    }
    {
        SCOPED_TRACE("cancelled while the body ran");
        std::stop_source stop;
        auto future = startSide<int>(
            *session, 5,
            [&](SideConnection&) {
                // The stop arrives when the body has no more reading to do, and it still returns
                // 7. The caller gets cancelled all the same, so the token counts after the body as
                // well as during its reads.
                stop.request_stop();
                return 7;
            },
            stop.get_token());
        EXPECT_EQ(wait(future).error(), DeviceError::cancelled());
    }
    EXPECT_TRUE(session->state().isReady());
}

TEST(DeviceSessionSide, ASilentDeviceTimesOutTheSideOperationAndLeavesTheSessionReady)
{
    auto gate = std::make_shared<Gate>();
    SimulatedPhone phone(withGate(gate));
    GateGuard guard{gate};
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    const auto started = std::chrono::steady_clock::now();
    auto future = startSide<bool>(*session, 0.2, [](SideConnection& side) { return askGate(side, 0.2).empty(); });
    EXPECT_EQ(wait(future).error(), DeviceError::timedOut());
    // The lower bound shows that the operation waited its full 0.2 s and did not fail early for
    // another reason.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
    EXPECT_TRUE(session->state().isReady());
    EXPECT_TRUE(await<DeviceOverview>([&](auto done) { session->overview(done); }).ok());
}

TEST(DeviceSessionSide, AStreamTheBodyLeavesOpenIsClosedWhenItReturns)
{
    auto gate = std::make_shared<Gate>();
    // Opened before anything starts, so requests are answered at once and this test needs no
    // guard.
    gate->release();
    SimulatedPhone phone(withGate(gate));
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    // Outlives the body, so the stream is not closed by its last reference going away. The gate
    // sees the close only if the side operation closes the streams it handed out.
    std::shared_ptr<ByteStream> kept;
    auto future = startSide<bool>(*session, 5, [&](SideConnection& side) {
        kept = side.startService(gateService, 5);
        PlistChannel channel(kept, gateService);
        channel.send({{"ask", 1}});
        return channel.receiveDictionary().contains("echo");
    });
    EXPECT_TRUE(wait(future).value());
    EXPECT_TRUE(gate->waitFor([&] { return gate->closed == 1; }));
}

TEST(DeviceSessionSide, ClosingTheSessionDoesNotEndARunningSideOperation)
{
    auto gate = std::make_shared<Gate>();
    SimulatedPhone phone(withGate(gate));
    GateGuard guard{gate};
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    auto future = startSide<bool>(*session, 5, [](SideConnection& side) { return askGate(side, 5).contains("echo"); });
    ASSERT_TRUE(gate->waitFor([&] { return gate->waiting == 1; }));
    std::promise<void> closed;
    session->close([&] { closed.set_value(); });
    closed.get_future().get();
    // The session is already disconnected while the body still waits at the closed gate. Opening
    // it afterwards lets the operation finish with its normal reply.
    EXPECT_EQ(session->state(), ConnectionState::disconnected());
    gate->release();
    EXPECT_TRUE(wait(future).value());
}

TEST(DeviceSessionSide, FailuresAreMappedWithoutTouchingTheSession)
{
    SimulatedPhone phone;
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    struct Case {
        const char* name;
        std::function<int(SideConnection&)> body;
        DeviceError expected;
    };
    const std::vector<Case> cases{
        {"a service the device does not have",
         [](SideConnection& side) {
             side.startService("com.example.absent", 1);
             return 0;
         },
         DeviceError::lockdown("InvalidService")},
        {"a refused domain",
         [](SideConnection& side) {
             side.lockdown.getValue(std::string("com.example.refused"));
             return 0;
         },
         DeviceError::lockdown("NotAllowed")},
        {"a body that throws", [](SideConnection&) -> int { throw std::runtime_error("no luck"); },
         DeviceError::protocolFailure("no luck")},
    };
    // Set once the session is connected, so that only the side operation's query meets the refused
    // domain.
    phone.simulator.update(phone.muxID, [](SimulatedDevice& device) {
        device.lockdown.refusedDomains["com.example.refused"] = "NotAllowed";
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto future = startSide<int>(*session, 2, c.body);
        // Errors of lockdown arrive unchanged, while a plain std::runtime_error becomes a
        // protocolFailure carrying its text, "no luck".
        EXPECT_EQ(wait(future).error(), c.expected);
        EXPECT_TRUE(session->state().isReady());
    }
}

TEST(DeviceSessionSide, ACompletionThatThrowsIsStillCalledExactlyOnce)
{
    auto gate = std::make_shared<Gate>();
    gate->release();
    SimulatedPhone phone(withGate(gate));
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the body failed" : "the body succeeded");
        const int closedBefore = gate->closed;
        // Shared with the completion, so a late extra call would still find a live counter.
        auto calls = std::make_shared<std::atomic<int>>(0);
        session->onSideConnection<bool>(
            5,
            [fails](SideConnection& side) {
                askGate(side, 5);
                if (fails)
                    throw std::runtime_error("no luck");
                return true;
            },
            [calls](Result<bool>) {
                ++*calls;
                // Thrown after the call has been counted. If the session treated this as a failure
                // of the body and reported it, the count would reach 2.
                throw std::runtime_error("the caller's own failure");
            });
        // The side thread has closed the service connection by the time it could call again.
        ASSERT_TRUE(gate->waitFor([&] { return gate->closed == closedBefore + 1; }));
        ASSERT_TRUE(eventually([&] { return *calls >= 1; }));
        // Here the poll is meant to run out: it watches for 200 ms and fails the test if a second
        // call shows up.
        EXPECT_FALSE(eventually([&] { return *calls > 1; }, std::chrono::milliseconds(200)));
    }
    EXPECT_TRUE(session->state().isReady());
}
