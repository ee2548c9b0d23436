/*
 * Checks the virtual clock, whose time the tests move with advance(), and the real one, which runs
 * on timers. The tests spawn sleeper coroutines that append to a shared list of wakes, then move
 * time or pump the event loop and compare that list. Clock and list are held by shared_ptr because
 * the coroutines go on using them from the event loop.
 */
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/core/ModelClock.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <utility>
#include <vector>

namespace Sorrelby {
namespace {

using ModelTest::pumpUntil;
using ClockTest = ModelTest::TaskTest;

using Wakes = std::vector<std::pair<int, double>>; // which sleep ended, and when

// A cancelled sleep also reaches the last line, so an early end is recorded too, with the time
// that really passed.
QCoro::Task<> sleeper(std::shared_ptr<ModelClock> clock, double seconds, int which, std::shared_ptr<Wakes> wakes,
                      TaskHandle handle)
{
    const double start = clock->now().secondsSince2001;
    co_await clock->sleep(seconds, handle);
    wakes->emplace_back(which, clock->now().secondsSince2001 - start);
}

TEST_F(ClockTest, VirtualSleepsEndInOrderEachAtItsOwnMoment)
{
    auto clock = std::make_shared<VirtualClock>(DeviceCore::Date{0}); // exact sums
    auto wakes = std::make_shared<Wakes>();
    for (auto [which, seconds] : std::vector<std::pair<int, double>>{{1, 9}, {2, 0.35}, {3, 5}, {4, 5}})
        spawn([=](TaskHandle handle) { return sleeper(clock, seconds, which, wakes, handle); });
    // At 4.99 just the 0.35 sleep is due, and its wake reads 0.35, not 4.99: the clock stands at a
    // sleep's own moment while its sleeper resumes.
    clock->advance(4.99);
    EXPECT_EQ(*wakes, (Wakes{{2, 0.35}}));
    // Reaches 5 and ends both five-second sleeps; 3 precedes 4 because equal moments keep the
    // order of spawning.
    clock->advance(0.01);
    EXPECT_EQ(wakes->size(), 3u);
    clock->advance(10);
    EXPECT_EQ(*wakes, (Wakes{{2, 0.35}, {3, 5}, {4, 5}, {1, 9}}));
    EXPECT_EQ(clock->pendingSleeps(), 0u);
}

TEST_F(ClockTest, ACancelledSleepEndsAtOnceWithoutThrowing)
{
    auto clock = std::make_shared<VirtualClock>();
    auto wakes = std::make_shared<Wakes>();
    TaskHandle task = spawn([=](TaskHandle handle) { return sleeper(clock, 20, 1, wakes, handle); });
    clock->advance(3);
    task.cancel();
    EXPECT_TRUE(wakes->empty()) << "the task resumes from the event loop, not inside cancel()";
    ASSERT_TRUE(pumpUntil([&] { return !wakes->empty(); }));
    // The duration is 3 and not 20, since cancel() moves no virtual time.
    EXPECT_EQ(*wakes, (Wakes{{1, 3}}));
    EXPECT_EQ(clock->pendingSleeps(), 0u);
    // A sleep on a handle that is already cancelled does not wait at all.
    spawn([=](TaskHandle) { return sleeper(clock, 20, 2, wakes, task); });
    ASSERT_TRUE(pumpUntil([&] { return wakes->size() == 2; }));
}

TEST_F(ClockTest, RealSleepsUseTimersAndEndEarlyWhenCancelled)
{
    std::shared_ptr<ModelClock> clock = ModelClock::real();
    auto wakes = std::make_shared<Wakes>();
    QElapsedTimer elapsed;
    elapsed.start();
    spawn([=](TaskHandle handle) { return sleeper(clock, 0.05, 1, wakes, handle); });
    TaskHandle longSleep = spawn([=](TaskHandle handle) { return sleeper(clock, 30, 2, wakes, handle); });
    ASSERT_TRUE(pumpUntil([&] { return wakes->size() == 1; }));
    // The stopwatch started before the spawn and counts milliseconds, so 0.05 seconds is compared
    // as 50.
    EXPECT_GE(elapsed.elapsed(), 50);
    EXPECT_GE(wakes->front().second, 0.05);
    longSleep.cancel();
    ASSERT_TRUE(pumpUntil([&] { return wakes->size() == 2; }, 1));
    EXPECT_LT((*wakes)[1].second, 1);
}

} // namespace
} // namespace Sorrelby
