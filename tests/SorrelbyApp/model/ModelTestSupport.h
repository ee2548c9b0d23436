#pragma once
#include "SorrelbyApp/model/core/ModelClock.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace ModelTest {

// Runs the event loop until `condition` holds or `seconds` have passed; true when it held.
inline bool pumpUntil(const std::function<bool()>& condition, double seconds = 5)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition())
            return true;
        if (clock.elapsed() > static_cast<qint64>(seconds * 1000))
            return false;
        QThread::usleep(200);
    }
}

// Keeps every worker of the pool the model's off-thread work runs on busy until released or gone, so
// that such work waits while the main thread goes on.
class BusyPool {
public:
    BusyPool()
    {
        QThreadPool& pool = *QThreadPool::globalInstance();
        for (int i = pool.activeThreadCount(); i < pool.maxThreadCount(); ++i)
            pool.start([released = m_released] { released.wait(); });
        EXPECT_TRUE(pumpUntil([&] { return pool.activeThreadCount() == pool.maxThreadCount(); }, 10));
    }
    ~BusyPool() { release(); }
    void release()
    {
        if (!m_done) {
            m_done = true;
            m_release.set_value();
        }
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    bool m_done = false;
};

// Runs a coroutine from a test to its end and gives its result; fails the test when it does not end
// within `seconds`.
template <typename T> std::optional<T> runToEnd(QCoro::Task<T> task, double seconds = 10)
{
    auto result = std::make_shared<std::optional<T>>();
    auto done = task.then([result](T value) { *result = std::move(value); });
    EXPECT_TRUE(pumpUntil([&] { return result->has_value(); }, seconds)) << "the coroutine did not end";
    return *result;
}
inline bool runToEnd(QCoro::Task<> task, double seconds = 10)
{
    auto ended = std::make_shared<bool>(false);
    auto done = task.then([ended] { *ended = true; });
    EXPECT_TRUE(pumpUntil([&] { return *ended; }, seconds)) << "the coroutine did not end";
    return *ended;
}

// A test whose tasks have all ended when it ends, so that none outlives its test.
class TaskTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(pumpUntil([] { return Sorrelby::runningTasks() == 0; }, 10)) << "a task is still running";
        Sorrelby::drainEvents();
    }
};

} // namespace ModelTest
