#include "DeviceCore/session/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <pthread.h>

using namespace DeviceCore;

TEST(SerialQueue, RunsItemsOneAtATimeInOrderOnItsNamedThread)
{
    std::vector<int> order;
    std::atomic<int> running{0};
    bool overlapped = false;
    std::promise<std::string> name;
    {
        SerialQueue queue("a-rather-long-queue-name");
        queue.async([&] {
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            name.set_value(buffer);
        });
        for (int index = 0; index < 50; ++index) {
            queue.async([&, index] {
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                order.push_back(index);
                running.fetch_sub(1);
            });
        }
        EXPECT_FALSE(queue.isCurrent());
    } // the destructor lets every pending item run
    ASSERT_EQ(order.size(), 50u);
    for (int index = 0; index < 50; ++index)
        EXPECT_EQ(order[static_cast<std::size_t>(index)], index);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(name.get_future().get(), "a-rather-long-q");
}

TEST(SerialQueue, MayBeReleasedByItsOwnItem)
{
    auto queue = std::make_shared<SerialQueue>("self-release");
    std::promise<bool> onQueue;
    auto done = onQueue.get_future();
    auto* raw = queue.get();
    raw->async([queue = std::move(queue), &onQueue]() mutable {
        const bool current = queue->isCurrent();
        queue.reset(); // the last owner lets go on the worker thread
        onQueue.set_value(current);
    });
    EXPECT_TRUE(done.get());
}

TEST(SerialQueue, AnItemThatThrowsDoesNotStopTheQueue)
{
    std::promise<void> reached;
    SerialQueue queue("throwing");
    queue.async([] { throw std::runtime_error("boom"); });
    queue.async([&] { reached.set_value(); });
    reached.get_future().get();
}

namespace {

std::atomic<bool> letGo{false};

std::size_t threadCount()
{
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks)));
}

// Runs after everything registered later, OpenSSL's own exit handling among it: the queue lets go of
// itself only now, and the process waits for its thread to end.
void releaseTheQueueWhileExiting()
{
    letGo = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (threadCount() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void exitWhileAQueueThatUsedOpenSSLReleasesItself()
{
    std::atexit(releaseTheQueueWhileExiting);
    auto queue = std::make_shared<SerialQueue>("exiting");
    std::promise<void> started;
    auto* raw = queue.get();
    raw->async([queue = std::move(queue), &started]() mutable {
        ERR_clear_error(); // the thread now has OpenSSL state of its own, as after any TLS read
        started.set_value();
        while (!letGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        queue.reset();
    });
    started.get_future().wait();
    std::exit(0);
}

} // namespace

// A session dropped on its own queue thread may still be tearing its TLS streams down while the
// process exits; nothing that thread's OpenSSL use left behind may be lost (the leak check at exit
// fails the child otherwise).
TEST(SerialQueue, MayReleaseItselfWhileTheProcessExits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileAQueueThatUsedOpenSSLReleasesItself(), testing::ExitedWithCode(0), "");
}
