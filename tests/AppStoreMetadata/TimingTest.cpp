/*
 * Checks on the real clock that interruptibleSleep returns normally when its time is up and throws
 * CancellationError when its stop token fires.
 */
#include "AppStoreMetadata/Timing.h"

#include "AppStoreMetadata/StoreLookupError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace AppStoreMetadata;
using namespace std::chrono_literals;

TEST(TimingTest, TheRealSleepEndsEarlyOnAStop)
{
    // A default token can never be stopped, and a negative duration returns without an error.
    EXPECT_NO_THROW(interruptibleSleep(0.01, {}));
    EXPECT_NO_THROW(interruptibleSleep(-1, {}));

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(interruptibleSleep(30, stopped.get_token()), CancellationError);

    std::stop_source later;
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        later.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(interruptibleSleep(30, later.get_token()), CancellationError);
    stopper.join();
    // Far under the 30 seconds asked for, yet roomy enough for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}
