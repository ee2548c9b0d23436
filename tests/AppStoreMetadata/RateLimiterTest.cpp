/*
 * Exercises the token bucket on a fake clock, so no test really waits. The budget is tokens per
 * minute and the bucket starts full; acquire takes a token or sleeps for the missing part. With a
 * budget of 15 a token takes 60 / 15 = 4 seconds. FakeTime's sleep moves the clock and records
 * each length; two tests pass their own sleep function to control the clock differently.
 */
#include "AppStoreMetadata/RateLimiter.h"

#include "FakeTime.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

using AppStoreMetadata::CancellationError;
using AppStoreMetadata::RateLimiter;
using AppStoreMetadata::Testing::FakeTime;

TEST(RateLimiterTest, ABudgetBelowOneIsOne)
{
    for (const int budget : {0, -5}) {
        FakeTime time;
        RateLimiter limiter(budget, time.clock(), time.sleep());
        EXPECT_EQ(limiter.capacity(), 1);
        limiter.acquire();
        EXPECT_TRUE(time.sleeps().empty());
        limiter.acquire();
        // One token per minute means the second caller waits the full 60 seconds.
        EXPECT_EQ(time.sleeps(), std::vector<double>{60}) << budget;
    }
}

TEST(RateLimiterTest, FifteenGoAtOnceThenOneEveryFourSeconds)
{
    FakeTime time;
    RateLimiter limiter(15, time.clock(), time.sleep());
    for (int i = 0; i < 15; ++i)
        limiter.acquire();
    EXPECT_TRUE(time.sleeps().empty());
    limiter.acquire();
    EXPECT_EQ(time.sleeps(), std::vector<double>{4});
    EXPECT_EQ(limiter.availableTokens(), 0);

    time.advance(1); // a quarter of a token has come back
    EXPECT_DOUBLE_EQ(limiter.availableTokens(), 0.25);
    // A quarter token is there, so 0.75 is missing: 0.75 * 4 = 3 seconds.
    limiter.acquire();
    ASSERT_EQ(time.sleeps().size(), 2u);
    EXPECT_DOUBLE_EQ(time.sleeps()[1], 3);
    EXPECT_EQ(limiter.availableTokens(), 0);
}

TEST(RateLimiterTest, AFixedClockStillLetsTheWaiterGoAndClampsAtZero)
{
    FakeTime time;
    std::vector<double> sleeps;
    // This sleep leaves the clock where it is, so no token has come back on waking. acquire must
    // still return after one wait instead of sleeping again, and the balance must not drop to -1.
    RateLimiter limiter(15, time.clock(), [&](double seconds, std::stop_token) { sleeps.push_back(seconds); });
    for (int i = 0; i < 16; ++i)
        limiter.acquire();
    EXPECT_EQ(sleeps, std::vector<double>{4});
    EXPECT_EQ(limiter.availableTokens(), 0);
}

TEST(RateLimiterTest, IdleTimeNeverOverfillsTheBucket)
{
    FakeTime time;
    RateLimiter limiter(15, time.clock(), time.sleep());
    limiter.acquire();
    // Enough time for 2.5 million tokens; the bucket stops at its capacity.
    time.advance(1e7);
    EXPECT_EQ(limiter.availableTokens(), 15);
}

TEST(RateLimiterTest, PenaltyEmptiesTheBucketAndItRefillsFromThere)
{
    FakeTime time;
    RateLimiter limiter(15, time.clock(), time.sleep());
    limiter.penalize();
    EXPECT_EQ(limiter.availableTokens(), 0);
    time.advance(2);
    EXPECT_DOUBLE_EQ(limiter.availableTokens(), 0.5);
    limiter.acquire(); // waits for the missing half token
    EXPECT_EQ(time.sleeps(), std::vector<double>{2});
}

TEST(RateLimiterTest, AClockGoingBackAddsNothingAndCountsFromTheEarlierTime)
{
    FakeTime time(1000);
    RateLimiter limiter(15, time.clock(), time.sleep());
    limiter.penalize();
    time.set(990);
    EXPECT_EQ(limiter.availableTokens(), 0);
    time.set(992); // two seconds after the earlier time, eight before the penalty
    EXPECT_DOUBLE_EQ(limiter.availableTokens(), 0.5);
}

TEST(RateLimiterTest, AFailingSleepFailsAcquireAndTakesNoToken)
{
    FakeTime time;
    RateLimiter limiter(15, time.clock(), time.sleep());
    limiter.penalize();
    time.advance(2);
    time.failSleeps();
    // The sleep throws without moving the clock, so the half token from before is still there.
    EXPECT_THROW(limiter.acquire(), CancellationError);
    EXPECT_DOUBLE_EQ(limiter.availableTokens(), 0.5);

    std::stop_source stop;
    stop.request_stop();
    FakeTime other;
    RateLimiter cancelled(1, other.clock(), other.sleep());
    cancelled.acquire(stop.get_token()); // a token is there: no wait, no failure
    // The bucket of one is now empty, so this call has to sleep, and the sleep sees the stop
    // request.
    EXPECT_THROW(cancelled.acquire(stop.get_token()), CancellationError);
}

TEST(RateLimiterTest, TwoWaitersOnAnEmptyBucketBothGoAndLeaveZero)
{
    FakeTime time;
    std::mutex mutex;
    std::vector<double> sleeps;
    // Both callers are inside their sleep at once; when both have arrived the clock moves four seconds.
    std::barrier together(2, [&]() noexcept { time.advance(4); });
    RateLimiter limiter(15, time.clock(), [&](double seconds, std::stop_token) {
        {
            std::lock_guard lock(mutex);
            sleeps.push_back(seconds);
        }
        // The barrier opens only when both callers are asleep. If acquire held a lock while
        // sleeping, the second could not arrive and the test would hang.
        together.arrive_and_wait();
    });
    limiter.penalize();
    std::thread a([&] { limiter.acquire(); });
    std::thread b([&] { limiter.acquire(); });
    a.join();
    b.join();
    // Both computed their wait from the same empty bucket, so the second is not queued for 8
    // seconds.
    EXPECT_EQ(sleeps, (std::vector<double>{4, 4}));
    EXPECT_EQ(limiter.availableTokens(), 0);
}
