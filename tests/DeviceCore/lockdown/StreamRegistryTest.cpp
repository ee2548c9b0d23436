/*
 * Checks how a StreamRegistry ends the work of the streams registered with it. cancel() shuts them
 * down but keeps them, closeAll() closes and forgets them, and the cancelled flag outlasts both
 * until takeCancelled() returns and clears it. The first test counts calls on fakes; the second
 * uses a real socket pair.
 */
#include "DeviceCore/lockdown/StreamRegistry.h"

#include "DeviceCore/transport/SocketError.h"
#include "DeviceCore/transport/SocketStream.h"
#include "support/FakeStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <sys/socket.h>
#include <unistd.h>

using namespace DeviceCore;
using DeviceCoreTest::FakeStream;
using namespace std::chrono_literals;

TEST(StreamRegistryTest, CancelShutsDownCloseAllClosesAndEmpties)
{
    StreamRegistry registry;
    auto a = std::make_shared<FakeStream>();
    auto b = std::make_shared<FakeStream>();
    registry.register_(a);
    registry.register_(a);
    registry.register_(b);
    // `a` was registered twice but counts once, and so it is shut down once below.
    EXPECT_EQ(registry.count(), 2u);
    EXPECT_FALSE(registry.cancelled());

    registry.cancel();
    EXPECT_TRUE(registry.cancelled());
    EXPECT_EQ(a->shutdowns, 1);
    EXPECT_EQ(a->closes, 0);
    EXPECT_EQ(registry.count(), 2u);

    // Registered after the cancel: shut down at once.
    auto c = std::make_shared<FakeStream>();
    registry.register_(c);
    EXPECT_EQ(c->shutdowns, 1);

    registry.closeAll();
    EXPECT_EQ(registry.count(), 0u);
    EXPECT_EQ(a->closes, 1);
    EXPECT_EQ(c->closes, 1);
    EXPECT_TRUE(registry.cancelled());
    EXPECT_TRUE(registry.takeCancelled());
    EXPECT_FALSE(registry.cancelled());

    // With the flag taken, a new stream is left running, unlike `c` above.
    auto d = std::make_shared<FakeStream>();
    registry.register_(d);
    EXPECT_EQ(d->shutdowns, 0);
}

TEST(StreamRegistryTest, CancelEndsAReadBlockedOnAnotherThread)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto stream = std::make_shared<SocketStream>(fds[0]);
    StreamRegistry registry;
    registry.register_(stream);
    auto reading = std::async(std::launch::async, [&] {
        try {
            stream->read(1);
        } catch (const SocketError&) {
        }
    });
    // Gives the other thread time to block in read(); nothing is ever written to fds[1], so only
    // the cancel can end it.
    std::this_thread::sleep_for(10ms);
    registry.cancel();
    EXPECT_EQ(reading.wait_for(100ms), std::future_status::ready);
    // The registry can take part in more work while the stream is shut down.
    registry.closeAll();
    ::close(fds[1]);
}
