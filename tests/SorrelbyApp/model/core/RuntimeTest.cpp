/*
 * Exercises the link between coroutines on the main thread and work that finishes elsewhere:
 * spawn() for tasks, runOffMainThread() for blocking calls and awaitCompletion() for device calls
 * that answer through callbacks. The coroutines record what they saw in shared objects, and the
 * test body pumps the event loop until the record reaches a certain point, then checks it. Device
 * tests run a session against a simulated phone, whose knobs and faults can stall it at a chosen
 * step. The later tests cancel a handle, or drop a session or a model, while a task is waiting.
 */
#include "SorrelbyApp/model/ModelTestSupport.h"
#include "SorrelbyApp/model/ModelWorld.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/ModelClock.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include "devicesim/session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace Sorrelby {
namespace {

using DeviceCore::ConnectionState;
using DeviceCore::DeviceError;
using DeviceCore::DeviceSession;
using DeviceCore::InstalledApp;
using DeviceCore::Result;
using DeviceCore::ScanProgress;
using ModelTest::pumpUntil;
using ModelTest::runToEnd;
using SessionTest::SimulatedPhone;
using SessionTest::shortTimeouts;

using RuntimeTest = ModelTest::TaskTest;

// Compares with the thread that the application object belongs to, so a QCoreApplication must
// exist before this is called.
bool onMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Never suspends between its start and its end, so its entry in the order marks the moment at
// which the task began to run.
QCoro::Task<> note(std::shared_ptr<std::vector<std::string>> order, std::string what)
{
    order->push_back(std::move(what));
    co_return;
}

TEST_F(RuntimeTest, ASpawnedTaskStartsAfterTheCurrentOperationReturned)
{
    auto order = std::make_shared<std::vector<std::string>>();
    auto operation = [&] {
        spawn([order](TaskHandle) { return note(order, "task"); });
        order->push_back("operation goes on");
    };
    operation();
    order->push_back("operation returned");
    // The task counts as running although its body has not started, so the wait for zero below
    // cannot end before the task has run.
    EXPECT_EQ(runningTasks(), 1);
    ASSERT_TRUE(pumpUntil([] { return runningTasks() == 0; }));
    EXPECT_EQ(*order, (std::vector<std::string>{"operation goes on", "operation returned", "task"}));
}

QCoro::Task<> blockingWork(std::shared_ptr<std::vector<std::string>> order)
{
    // An answer of -1 would mean that the work ran on the main thread; 42 means that it ran on
    // another one.
    auto work = [](std::stop_token) { return onMainThread() ? -1 : 42; };
    const int answer = co_await runOffMainThread(work);
    order->push_back(std::to_string(answer) + (onMainThread() ? " on main" : " elsewhere"));
    try {
        // What the worker throws comes out of the co_await, so an ordinary catch around it is
        // enough.
        auto refuse = [](std::stop_token) -> int { throw std::runtime_error("refused"); };
        co_await runOffMainThread(refuse);
    } catch (const std::runtime_error& error) {
        order->push_back(error.what());
    }
    TaskHandle handle;
    // Cancelled before the call, yet the work still runs and sees the stop request.
    // awaitCompletion() differs here: with a cancelled handle it starts nothing.
    handle.cancel();
    auto look = [](std::stop_token stop) { return stop.stop_requested(); };
    const bool sawStop = co_await runOffMainThread(look, handle);
    order->push_back(sawStop ? "stopped" : "not stopped");
}

TEST_F(RuntimeTest, BlockingCallsRunElsewhereAndHandBackTheirResultsAndFailures)
{
    auto order = std::make_shared<std::vector<std::string>>();
    ASSERT_TRUE(runToEnd(blockingWork(order)));
    EXPECT_EQ(*order, (std::vector<std::string>{"42 on main", "refused", "stopped"}));
}

// What connectAndList() saw, shared with the test body. The two progress flags latch:
// progressOnMain starts true and one call on another thread turns it false for good, and
// progressAfterCompletion stays true once it is set.
struct Listing {
    bool connectResumedOnMain = false;
    std::optional<ConnectionState> state;
    std::vector<ScanProgress> progress;
    bool progressOnMain = true;
    bool progressAfterCompletion = false;
    bool completed = false;
    std::optional<Result<std::vector<InstalledApp>>> apps;
};

QCoro::Task<> connectAndList(std::shared_ptr<DeviceSession> session, std::shared_ptr<Listing> seen, TaskHandle handle)
{
    auto connect = [session](auto done) { session->connect(std::move(done)); };
    Result<ConnectionState> state = co_await awaitCompletion<ConnectionState>(connect, handle);
    seen->connectResumedOnMain = onMainThread();
    seen->state = state.value();
    auto list = [session](auto progress, auto done) { session->listApps(std::move(progress), std::move(done)); };
    // Holds the record by value, so a progress call that comes too late still writes to a living
    // object and can be noticed.
    std::function<void(const ScanProgress&)> onProgress = [seen](const ScanProgress& progress) {
        seen->progressOnMain = seen->progressOnMain && onMainThread();
        seen->progressAfterCompletion = seen->progressAfterCompletion || seen->completed;
        seen->progress.push_back(progress);
    };
    auto apps = co_await awaitCompletion<std::vector<InstalledApp>, ScanProgress>(list, onProgress, handle);
    // No suspension lies between these two assignments, so a test that pumps until completed is
    // set finds apps filled in as well.
    seen->completed = true;
    seen->apps = std::move(apps);
}

TEST_F(RuntimeTest, AwaitingARealDeviceResumesOnTheMainThreadWithItsProgressInOrder)
{
    SimulatedPhone phone;
    auto knobs = phone.proxy->knobs();
    // With one app to a page, the five apps give five progress calls, counted from 1 to 5.
    knobs.pageSize = 1;
    phone.proxy->setKnobs(knobs);
    auto session = phone.session();
    auto seen = std::make_shared<Listing>();
    spawn([session, seen](TaskHandle handle) { return connectAndList(session, seen, handle); });
    ASSERT_TRUE(pumpUntil([&] { return seen->completed; }));
    EXPECT_TRUE(seen->connectResumedOnMain);
    ASSERT_TRUE(seen->state && seen->state->isReady()) << seen->state->description();
    ASSERT_TRUE(seen->apps && seen->apps->ok());
    EXPECT_EQ((*seen->apps)->size(), 5u);
    ASSERT_EQ(seen->progress.size(), 5u);
    for (std::size_t i = 0; i < seen->progress.size(); ++i)
        EXPECT_EQ(seen->progress[i].completed, static_cast<int>(i) + 1);
    EXPECT_TRUE(seen->progressOnMain);
    // The condition is never met, so this just keeps the event loop turning for a while, in which
    // a stray progress call could still arrive.
    pumpUntil([] { return false; }, 0.1);
    EXPECT_FALSE(seen->progressAfterCompletion);
    EXPECT_EQ(seen->progress.size(), 5u);
}

TEST_F(RuntimeTest, CancellingTheHandleEndsAStalledAwaitAtOnce)
{
    SimulatedPhone phone;
    auto knobs = phone.proxy->knobs();
    knobs.pageSize = 1;
    // Progress stops at 2 and the listing hangs with its await open, which is the state the cancel
    // has to end.
    knobs.browseStallAfterPages = 2;
    phone.proxy->setKnobs(knobs);
    // A long timeout keeps the session from giving up first, so the quick end below can be put
    // down to the cancel.
    auto session = phone.session(shortTimeouts(20));
    auto seen = std::make_shared<Listing>();
    TaskHandle task = spawn([session, seen](TaskHandle handle) { return connectAndList(session, seen, handle); });
    ASSERT_TRUE(pumpUntil([&] { return seen->progress.size() == 2; }));
    QElapsedTimer elapsed;
    elapsed.start();
    task.cancel();
    ASSERT_TRUE(pumpUntil([&] { return seen->completed; }, 2));
    EXPECT_LT(elapsed.elapsed(), 1000);
    ASSERT_TRUE(seen->apps);
    ASSERT_FALSE(seen->apps->ok());
    // Cancelling arrives as an error result and not as an exception, which is why the coroutine
    // ran on and set completed.
    EXPECT_EQ(seen->apps->error(), DeviceError::cancelled());
    // The device work itself ends when the session is cancelled; its late result is dropped.
    session->cancel();
    pumpUntil([] { return false; }, 0.2);
    EXPECT_FALSE(seen->progressAfterCompletion);
    EXPECT_EQ(seen->progress.size(), 2u);
}

TEST_F(RuntimeTest, AHandleCancelledBeforeTheAwaitStartsNothing)
{
    SimulatedPhone phone;
    auto session = phone.session();
    TaskHandle handle;
    handle.cancel();
    auto result = runToEnd(awaitCompletion<ConnectionState>(
        [session](auto done) { session->connect(std::move(done)); }, handle));
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), DeviceError::cancelled());
    // No request reached the phone at all; it is not merely that the answer was ignored.
    EXPECT_EQ(phone.simulator.requestCount("Connect"), 0u);
}

TEST_F(RuntimeTest, DroppingTheLastReferenceToAStalledSessionLeavesTheEventLoopRunning)
{
    // Silence in answer to StartSession leaves the connect waiting until the session's own timeout
    // ends it.
    SimulatedPhone phone([](DeviceSim::SimulatedDevice& device) {
        device.lockdown.faults["StartSession"] = DeviceSim::LockdownFault{DeviceSim::LockdownFault::Kind::silence, {}, 1};
    });
    auto session = phone.session(shortTimeouts(1));
    auto finished = std::make_shared<std::optional<ConnectionState>>();
    auto task = [](std::weak_ptr<DeviceSession> weak,
                   std::shared_ptr<std::optional<ConnectionState>> finished) -> QCoro::Task<> {
        // A plain function's parameters, not a lambda's captures, live in the coroutine's frame; the
        // frame keeps only a weak reference, so the test holds the last strong one.
        auto connect = [weak](auto done) {
            // The strong reference lasts only for the connect call. A strong copy in the lambda
            // would keep the session alive, and reset() below would drop nothing.
            if (auto alive = weak.lock())
                alive->connect(std::move(done));
        };
        auto state = co_await awaitCompletion<ConnectionState>(connect);
        *finished = state.value();
    };
    auto running = task(session, finished);
    // The request must have reached the phone first, so that the session is dropped in the middle
    // of a connect and not before it.
    ASSERT_TRUE(pumpUntil([&] { return phone.simulator.requestCount("Connect") >= 1; }));
    QElapsedTimer elapsed;
    elapsed.start();
    session.reset();
    // Releasing the session does not wait for the stalled exchange to time out.
    EXPECT_LT(elapsed.elapsed(), 200);
    bool ticked = false;
    QTimer::singleShot(20, [&] { ticked = true; });
    ASSERT_TRUE(pumpUntil([&] { return ticked; }, 0.5));
    // The tick came while the connect was still unanswered, so it was not the end of the stall
    // that set the loop free.
    EXPECT_FALSE(finished->has_value());
    // The await still completes after the session was released: the timeout is delivered as its
    // result, and the coroutine is not left suspended.
    ASSERT_TRUE(pumpUntil([&] { return finished->has_value(); }, 5));
    EXPECT_TRUE((*finished)->failure() && (*finished)->failure()->kind() == DeviceError::Kind::timedOut)
        << (*finished)->description();
}

// Holds the model through a QPointer, which turns null when the model is destroyed. The check has
// to stand after the co_await and before the first use, since the model can go away during the
// wait.
QCoro::Task<> connectThenTouch(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session,
                               std::shared_ptr<std::string> outcome)
{
    auto connect = [session](auto done) { session->connect(std::move(done)); };
    Result<ConnectionState> state = co_await awaitCompletion<ConnectionState>(connect);
    if (!model) {
        *outcome = "model gone";
        co_return;
    }
    model->setConnectionState(state.value());
    *outcome = "touched";
}

TEST_F(RuntimeTest, AModelDeletedWhileItsTaskAwaitsIsNeverTouchedAgain)
{
    SimulatedPhone phone([](DeviceSim::SimulatedDevice& device) {
        device.lockdown.faults["StartSession"] = DeviceSim::LockdownFault{DeviceSim::LockdownFault::Kind::silence, {}, 1};
    });
    ModelTest::ModelWorld world;
    auto model = world.make();
    auto session = phone.session(shortTimeouts(0.5));
    auto outcome = std::make_shared<std::string>();
    QPointer<AppModel> weak(model.get());
    spawn([weak, session, outcome](TaskHandle) { return connectThenTouch(weak, session, outcome); });
    ASSERT_TRUE(pumpUntil([&] { return phone.simulator.requestCount("Connect") >= 1; }));
    // Destroys the model while the coroutine is suspended. The await was given no handle, so it is
    // the session's timeout that resumes it.
    model.reset();
    ASSERT_TRUE(pumpUntil([&] { return !outcome->empty(); }));
    EXPECT_EQ(*outcome, "model gone");
}

} // namespace
} // namespace Sorrelby
