#include "DeviceCore/session/SerialQueue.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <vector>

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

// What OpenSSL keeps for the queue's thread (its random generators, its error queue) goes when each
// item ends. A queue whose thread outlives OpenSSL's exit-time cleanup (a session let go on its own
// queue as the program exits) then leaves nothing of it behind for a checked build's leak check.
TEST(SerialQueueDeathTest, AnItemLeavesNothingOfOpenSSLOnTheThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static SerialQueue* queue = nullptr;
            // Registered before OpenSSL sets up its own cleanup, so it runs after that.
            std::atexit([] { delete queue; });
            OPENSSL_init_crypto(0, nullptr);
            queue = new SerialQueue("openssl-state");
            queue->async([] {
                unsigned char bytes[16];
                RAND_bytes(bytes, sizeof bytes);
                ERR_raise_data(ERR_LIB_USER, 1, "from an item");
            });
            std::promise<void> ended;
            queue->async([&] { ended.set_value(); }); // the first item has ended
            ended.get_future().wait();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
