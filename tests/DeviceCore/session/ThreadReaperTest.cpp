#include "DeviceCore/session/ThreadReaper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using DeviceCore::ThreadReaper::adopt;

// A thread that hands over another thread while the program is already exiting (a queue released as
// the last session goes) must be joined too: a thread left unjoined ends the program with a crash.
TEST(ThreadReaperTest, AThreadAdoptedWhileTheProgramExitsIsJoinedToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto firstDone = std::make_shared<std::atomic<bool>>(false);
            std::thread first([firstDone] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                auto secondDone = std::make_shared<std::atomic<bool>>(false);
                std::thread second([secondDone] { *secondDone = true; });
                adopt(std::move(second), secondDone);
                *firstDone = true;
            });
            adopt(std::move(first), firstDone);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
