/*
 * Runs socket streams against real descriptors: local socket pairs for reading, timeouts and
 * shutdown, and loopback TCP for connecting. A read either returns the full count asked for or
 * throws; bytes that arrived before a timeout are kept for the next read until the stream is shut
 * down or closed. Shutdown and close are also called from a second thread while a read is blocked,
 * so those tests depend on short pauses and upper time bounds. The last test checks the byte
 * layouts of the addresses that connecting uses.
 */
#include "DeviceCore/transport/SocketStream.h"

#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/SocketAddress.h"
#include "DeviceCore/transport/SocketError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace DeviceCore;
using namespace std::chrono_literals;

namespace {

// A connected socket pair: the stream takes over one descriptor, while the other stays a raw
// number that the test writes to and this struct closes.
struct Pair {
    std::shared_ptr<SocketStream> a;
    // -1 means there is nothing left to close. A test that closes the peer itself must set this,
    // or the destructor would close a number that may already belong to something else.
    int peer = -1;
    Pair()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        a = std::make_shared<SocketStream>(fds[0]);
        peer = fds[1];
    }
    ~Pair()
    {
        if (peer >= 0)
            ::close(peer);
    }
    // The assertion needs a function returning void, and when it fails it leaves this function,
    // not the calling test.
    void send(const Bytes& bytes) { ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
};

SocketError::Kind kindOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const SocketError& error) {
        return error.kind();
    }
    // The failure is recorded here, so the kind returned below is a mere placeholder: the test
    // fails even if the caller happens to expect that kind.
    ADD_FAILURE() << "no SocketError";
    return SocketError::Kind::connectFailed;
}

} // namespace

TEST(SocketStreamTest, ReadsExactCountsAcrossSplitWrites)
{
    Pair pair;
    std::thread writer([&] {
        pair.send({1, 2});
        std::this_thread::sleep_for(5ms);
        pair.send({3, 4, 5});
    });
    // Four bytes can only be had from both writes together, so the read must go on after the first
    // two. The fifth byte is left for the next read.
    EXPECT_EQ(pair.a->read(4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(pair.a->read(1), (Bytes{5}));
    // The thread uses the pair by reference, so it must end before the pair is destroyed.
    writer.join();
}

TEST(SocketStreamTest, KeepsBytesReceivedBeforeATimeout)
{
    Pair pair;
    pair.a->setReadTimeout(0.02);
    pair.send({1, 2});
    // Two of four bytes are there, so the read times out and keeps them. After three more arrive,
    // the next read returns 1 to 4 and leaves 5.
    EXPECT_EQ(kindOf([&] { pair.a->read(4); }), SocketError::Kind::timedOut);
    pair.send({3, 4, 5});
    EXPECT_EQ(pair.a->read(4), (Bytes{1, 2, 3, 4}));
    // A shorter read than what is kept hands out the front only.
    EXPECT_EQ(kindOf([&] { pair.a->read(3); }), SocketError::Kind::timedOut);
    // The timed-out read of three bytes kept the 5, so the 6 has to come out behind it.
    pair.send({6});
    EXPECT_EQ(pair.a->read(1), (Bytes{5}));
    EXPECT_EQ(pair.a->read(1), (Bytes{6}));
}

TEST(SocketStreamTest, KeptBytesAreNotHandedOutAfterShutdownOrClose)
{
    for (const bool close : {false, true}) {
        Pair pair;
        pair.a->setReadTimeout(0.02);
        pair.send({1, 2, 3});
        EXPECT_EQ(kindOf([&] { pair.a->read(4); }), SocketError::Kind::timedOut);
        close ? pair.a->close() : pair.a->shutdown();
        // Three bytes were kept and two are asked for, so the read could have been served from
        // them; it must report the closed stream instead.
        EXPECT_EQ(kindOf([&] { pair.a->read(2); }), SocketError::Kind::closed) << close;
    }
}

TEST(SocketStreamTest, PeerCloseAndWritesToAGonePeer)
{
    Pair pair;
    pair.send({9});
    ::close(pair.peer);
    pair.peer = -1;
    // One byte arrived before the end of the stream. A read of two does not return it as a short
    // result but fails as closed.
    EXPECT_EQ(kindOf([&] { pair.a->read(2); }), SocketError::Kind::closed);
    // No SIGPIPE: the write fails as an error.
    EXPECT_EQ(kindOf([&] {
                  // The first write that throws leaves the loop, so the later rounds matter just
                  // when an earlier write gets through.
                  for (int i = 0; i < 4; ++i)
                      pair.a->write(Bytes(1 << 16, 0));
              }),
              SocketError::Kind::writeFailed);
}

TEST(SocketStreamTest, ShutdownFromAnotherThreadEndsABlockedReadPromptly)
{
    Pair pair; // the peer stays silent and open
    auto reading = std::async(std::launch::async, [&] {
        try {
            pair.a->read(1);
            return false;
        } catch (const SocketError&) {
            return true;
        }
    });
    // Gives the other thread time to block in its read, so that the shutdown meets a waiting
    // reader.
    std::this_thread::sleep_for(20ms);
    const auto started = std::chrono::steady_clock::now();
    pair.a->shutdown();
    ASSERT_EQ(reading.wait_for(100ms), std::future_status::ready);
    EXPECT_TRUE(reading.get());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
    // After a shutdown, writing fails with its own kind, whereas reading reports closed.
    EXPECT_EQ(kindOf([&] { pair.a->write(Bytes{1}); }), SocketError::Kind::writeFailed);
}

TEST(SocketStreamTest, CloseDuringABlockedReadEndsItAndIsIdempotent)
{
    Pair pair;
    auto reading = std::async(std::launch::async, [&] {
        try {
            pair.a->read(1);
        } catch (const SocketError&) {
        }
    });
    std::this_thread::sleep_for(20ms);
    pair.a->close();
    ASSERT_EQ(reading.wait_for(100ms), std::future_status::ready);
    // The descriptor is already gone, so a second close and a shutdown after it must have no
    // effect.
    pair.a->close();
    pair.a->shutdown();
    EXPECT_EQ(kindOf([&] { pair.a->read(1); }), SocketError::Kind::closed);
}

TEST(SocketStreamTest, ShutdownAfterCloseLeavesAReusedDescriptorAlone)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const int number = fds[0];
    SocketStream stream(fds[0]);
    ::close(fds[1]);
    stream.close();

    // The system hands the number out again; the closed stream must not touch it.
    int other[2];
    // The lowest free descriptor numbers are handed out first, so the new pair gets the numbers
    // just released.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
    SocketStream reused(other[0]);
    stream.shutdown();
    stream.close();
    const std::uint8_t byte = 7;
    ASSERT_EQ(::write(other[1], &byte, 1), 1);
    // Had the calls on the closed stream reached the reused number, the new socket would be shut
    // or closed and this read would fail.
    EXPECT_EQ(reused.read(1), (Bytes{7}));
    ::close(other[1]);
    (void)number;
}

TEST(SocketStreamTest, TCPConnectOverLoopbackAndItsFailures)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system pick a free one; getsockname reads it back after the
    // bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a listening queue, the connect below completes before accept is called, so one thread
    // can play both sides.
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t port = ntohs(address.sin_port);

    LiveTransport transport("/nonexistent/usbmuxd");
    // The address bytes carry another port; connectTCP puts its own in.
    auto stream = transport.connectTCP(SocketAddress::ipv4({127, 0, 0, 1}, 9), port);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    stream->write(Bytes{1, 2, 3});
    std::uint8_t got[3];
    ASSERT_EQ(::read(accepted, got, 3), 3);
    EXPECT_EQ(got[2], 3);
    ::close(accepted);
    ::close(listener);

    try {
        transport.connectTCP(SocketAddress::ipv4({127, 0, 0, 1}, 0), port); // nothing listens now
        FAIL();
    } catch (const SocketError& error) {
        EXPECT_EQ(error.kind(), SocketError::Kind::connectFailed);
        EXPECT_EQ(error.target(), SocketError::Target::tcp);
        EXPECT_EQ(error.errorNumber(), ECONNREFUSED);
    }
    try {
        transport.connectUSBMux();
        FAIL();
    } catch (const SocketError& error) {
        EXPECT_EQ(error.target(), SocketError::Target::usbmux);
        // ENOENT comes from the path given to the transport above, which does not exist.
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    // Neither a full-length address nor a known family: this too must surface as a failed connect,
    // not as some other exception.
    EXPECT_EQ(kindOf([&] { transport.connectTCP(Bytes{16, 99, 0, 0, 1, 2, 3, 4}, 1); }),
              SocketError::Kind::connectFailed);
}

TEST(SocketStreamTest, AConnectThatGetsNoAnswerGivesUpWithETIMEDOUT)
{
    // A listener whose queue is full and that never accepts: further connection attempts go unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t port = ntohs(address.sin_port);
    const Bytes loopback = SocketAddress::ipv4({127, 0, 0, 1}, 0);

    // Holds the connections that succeeded, as dropping them would close them while the queue is
    // meant to stay full.
    std::vector<std::shared_ptr<SocketStream>> queued;
    int error = 0;
    // How many connections fit into the queue is up to the system, so up to eight are tried, with
    // a limit of 0.2 seconds each, until one fails.
    for (int i = 0; i < 8 && error == 0; ++i) {
        try {
            queued.push_back(SocketStream::connectTCP(loopback, port, 0.2));
        } catch (const SocketError& failure) {
            error = failure.errorNumber();
        }
    }
    EXPECT_EQ(error, ETIMEDOUT);
    ::close(listener);
}

TEST(SocketStreamTest, SocketAddressLayouts)
{
    const Bytes v4 = SocketAddress::ipv4({192, 168, 1, 20}, 62078);
    // The port is stored high byte first: 62078 is 0xf27e, giving f2 and 7e in bytes 2 and 3.
    EXPECT_EQ(v4, (Bytes{16, 2, 0xf2, 0x7e, 192, 168, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(SocketAddress::withPort(v4, 1)[3], 1);
    // The Linux layout (family as a little-endian word) becomes the BSD one.
    Bytes linux4 = v4;
    // Bytes 0 and 1 change from length 16 and family 2 to the family word 2, 0; the other bytes
    // are the same in both layouts.
    linux4[0] = 2;
    linux4[1] = 0;
    EXPECT_EQ(SocketAddress::normalized(linux4), v4);
    const Bytes v6 = SocketAddress::ipv6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 80, 3);
    Bytes linux6 = v6;
    // 10 is the Linux family number for IPv6; normalizing must restore the original length and
    // family bytes and keep port, address and scope.
    linux6[0] = 10;
    linux6[1] = 0;
    EXPECT_EQ(SocketAddress::normalized(linux6), v6);
    // One byte is too short to hold a family word, so it comes back unchanged.
    EXPECT_EQ(SocketAddress::normalized(Bytes{1}), Bytes{1});
}
