/*
 * Tests TLSStream, mainly by running both ends of a TLS 1.2 connection in one process over a
 * socket pair. A Link holds the two raw ends, serve() runs the server's handshake on its own
 * thread, and the test thread connects as the client, after which the two streams talk to each
 * other. The server's raw end goes through a wrapper that can damage one write, so a bad record
 * can be produced on demand. A Link has to outlive the future from serve(), because the server
 * thread refers to it.
 */
#include "DeviceCore/pairing/TLSStream.h"

#include "DeviceCore/lockdown/DeviceError.h"
#include "DeviceCore/pairing/TLSError.h"
#include "DeviceCore/transport/SocketError.h"
#include "DeviceCore/transport/SocketStream.h"
#include "support/FakeStream.h"
#include "tools/devicesim/SimPKI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <openssl/ssl.h>
#include <sys/socket.h>

using namespace DeviceCore;
using namespace std::chrono_literals;
using DeviceSim::SimIdentity;
using DeviceSim::SimPKI;

namespace {

// Passes bytes through; flips one byte of the next write when asked (a tampered record).
class TamperingStream : public ByteStream {
public:
    explicit TamperingStream(std::shared_ptr<ByteStream> inner) : m_inner(std::move(inner)) {}
    Bytes read(std::size_t count) override { return m_inner->read(count); }
    // The span is const, so the bytes are copied before one of them is changed. The damaged byte
    // is the last of the write, which leaves the TLS record header at the front intact: the
    // receiver can still frame the record and fails on its protected content.
    void write(std::span<const std::uint8_t> bytes) override
    {
        Bytes copy(bytes.begin(), bytes.end());
        // exchange reads and clears the flag in one step, so arming it once damages one write and
        // later writes pass unchanged.
        if (tamper.exchange(false))
            copy.back() ^= 0x55;
        m_inner->write(copy);
    }
    void setReadTimeout(double seconds) override { m_inner->setReadTimeout(seconds); }
    void shutdown() noexcept override { m_inner->shutdown(); }
    void close() noexcept override { m_inner->close(); }
    std::atomic<bool> tamper{false};

private:
    std::shared_ptr<ByteStream> m_inner;
};

// Builds the server's context from an identity's DER certificate and key. The caller owns the
// result and has to release it with SSL_CTX_free.
SSL_CTX* serverContext(const SimIdentity& identity)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    // Level 0 lifts OpenSSL's minimums for key size and signature digest, so a certificate below
    // them can still be loaded.
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_use_certificate_ASN1(context, static_cast<int>(identity.certificateDER.size()), identity.certificateDER.data());
    SSL_CTX_use_PrivateKey_ASN1(EVP_PKEY_RSA, context, identity.keyDER.data(), static_cast<long>(identity.keyDER.size()));
    return context;
}

struct Link {
    std::shared_ptr<SocketStream> client;
    std::shared_ptr<TamperingStream> serverRaw;
    Link()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        client = std::make_shared<SocketStream>(fds[0]);
        serverRaw = std::make_shared<TamperingStream>(std::make_shared<SocketStream>(fds[1]));
        client->setReadTimeout(5);
        serverRaw->setReadTimeout(5);
    }
};

// Runs the device's side: a TLS server presenting `presented`, requiring the paired host certificate.
std::future<std::shared_ptr<TLSStream>> serve(Link& link, const SimIdentity& presented)
{
    // The handshake needs both ends at work at once, so the server gets its own thread. The
    // identity is copied, but the link is taken by reference; the future's destructor waits for
    // the thread, so a future declared after its Link keeps that reference valid.
    return std::async(std::launch::async, [&link, presented]() -> std::shared_ptr<TLSStream> {
        SSL_CTX* context = serverContext(presented);
        try {
            auto stream = std::make_shared<TLSStream>(link.serverRaw, context, TLSStream::Role::server,
                                                      SimPKI::shared().host.certificateDER);
            SSL_CTX_free(context);
            return stream;
        } catch (...) {
            SSL_CTX_free(context);
            // Closing the raw end lets a client still waiting in its handshake see the connection
            // end instead of sitting out its read limit. The null result tells the test that the
            // server's handshake failed.
            link.serverRaw->close();
            return nullptr;
        }
    });
}

TLSIdentity hostIdentity()
{
    return TLSIdentity(SimPKI::shared().host.certificateDER, SimPKI::shared().host.keyDER);
}

template <typename F> std::string failureOf(F&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

TEST(TLSStreamTest, ExchangesBytesWithThePinnedDevice)
{
    const SimPKI& pki = SimPKI::shared();
    Link link;
    auto server = serve(link, pki.device);
    auto client = TLSStream::connect(link.client, hostIdentity(), pki.device.certificateDER);
    // get() comes after connect because the server can't finish its handshake until the client has
    // spoken; the other way round it would wait for the read limit.
    auto device = server.get();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->peerCertificateDER(), pki.host.certificateDER);
    EXPECT_EQ(client->peerCertificateDER(), pki.device.certificateDER);

    const Bytes big(100000, 0xab);
    // A TLS record carries at most 16384 bytes, so 100000 bytes take at least seven records, which
    // the single read has to join. The write has its own thread since it may block on a full
    // socket buffer until the client reads.
    std::thread writer([&] { device->write(big); });
    EXPECT_EQ(client->read(big.size()), big);
    writer.join();
    client->write(Bytes{1, 2, 3});
    EXPECT_EQ(device->read(1), Bytes{1});
    EXPECT_EQ(device->read(2), (Bytes{2, 3}));

    // Read timeouts pass through as the socket's own, and the stream stays usable.
    client->setReadTimeout(0.05);
    try {
        client->read(1);
        FAIL();
    } catch (const SocketError& error) {
        EXPECT_EQ(error.kind(), SocketError::Kind::timedOut);
        EXPECT_EQ(DeviceError::map(error), DeviceError::timedOut());
    }
    device->write(Bytes{7});
    EXPECT_EQ(client->read(1), Bytes{7});

    // The peer going away is a closed connection, not a TLS failure.
    device->close();
    try {
        client->read(1);
        FAIL();
    } catch (const SocketError& error) {
        EXPECT_EQ(DeviceError::map(error), DeviceError::disconnected());
    }
}

TEST(TLSStreamTest, AnyOtherDeviceCertificateFailsTheHandshake)
{
    const SimPKI& pki = SimPKI::shared();
    // The second impostor presents the host's own certificate, which both sides know but which
    // still isn't the pinned one.
    for (const SimIdentity* presented : {&pki.otherDevice, &pki.host}) {
        Link link;
        auto server = serve(link, *presented);
        EXPECT_EQ(failureOf([&] { TLSStream::connect(link.client, hostIdentity(), pki.device.certificateDER); }),
                  "TLS: the device presented a different certificate");
        server.wait();
    }
}

TEST(TLSStreamTest, NoExpectedCertificateFailsBeforeAnyByte)
{
    auto stream = std::make_shared<DeviceCoreTest::FakeStream>();
    EXPECT_THROW(TLSStream::connect(stream, hostIdentity(), std::nullopt), TLSError);
    // An empty certificate counts as none, just like nullopt. The empty output shows that both
    // calls gave up before sending a first handshake message.
    EXPECT_THROW(TLSStream::connect(stream, hostIdentity(), Bytes{}), TLSError);
    EXPECT_TRUE(stream->output.empty());
}

TEST(TLSStreamTest, TheDeviceRefusesAnUnpairedHost)
{
    const SimPKI& pki = SimPKI::shared();
    const SimIdentity stranger = SimPKI::makeSelfSigned("Stranger");
    Link link;
    auto server = serve(link, pki.device);
    // The stranger has its own certificate and key, but not the certificate that serve() demands.
    // Connecting and reading share one body, so the refusal is caught in whichever of the two it
    // shows up.
    const std::string failure = failureOf([&] {
        auto client = TLSStream::connect(link.client, TLSIdentity(stranger.certificateDER, stranger.keyDER),
                                         pki.device.certificateDER);
        client->read(1); // the refusal may come after the client's side of the handshake
    });
    EXPECT_NE(failure, "no failure");
    EXPECT_FALSE(server.get());
}

TEST(TLSStreamTest, ATamperedRecordFailsAndLeavesTheStreamDead)
{
    const SimPKI& pki = SimPKI::shared();
    Link link;
    auto server = serve(link, pki.device);
    auto client = TLSStream::connect(link.client, hostIdentity(), pki.device.certificateDER);
    auto device = server.get();
    ASSERT_TRUE(device);
    // Armed after the handshake, so the damage falls on application data and not on a handshake
    // message.
    link.serverRaw->tamper = true;
    device->write(Bytes(64, 1));
    try {
        client->read(64);
        FAIL();
    } catch (const TLSError& error) {
        EXPECT_STREQ(error.what(), "TLS: record decryption failed");
    }
    // This record arrives undamaged, since the earlier write cleared the flag. The read still
    // fails, now as a disconnection and not as a TLS error, because the client doesn't go on after
    // a bad record.
    device->write(Bytes(4, 2));
    try {
        client->read(4);
        FAIL();
    } catch (const SocketError& error) {
        EXPECT_EQ(DeviceError::map(error), DeviceError::disconnected());
    }
}

TEST(TLSStreamTest, ShutdownFromAnotherThreadEndsABlockedRead)
{
    const SimPKI& pki = SimPKI::shared();
    Link link;
    auto server = serve(link, pki.device);
    auto client = TLSStream::connect(link.client, hostIdentity(), pki.device.certificateDER);
    auto device = server.get();
    client->setReadTimeout(0);
    auto reading = std::async(std::launch::async, [&] {
        try {
            client->read(1);
        } catch (const std::exception&) {
        }
    });
    std::this_thread::sleep_for(20ms);
    client->shutdown();
    EXPECT_EQ(reading.wait_for(100ms), std::future_status::ready);
    client->close();
    client->close();
}

TEST(TLSStreamTest, CloseWhileAnotherThreadReadsEndsTheRead)
{
    const SimPKI& pki = SimPKI::shared();
    Link link;
    auto server = serve(link, pki.device);
    auto client = TLSStream::connect(link.client, hostIdentity(), pki.device.certificateDER);
    auto device = server.get();
    ASSERT_TRUE(device);
    client->setReadTimeout(0);
    auto reading = std::async(std::launch::async, [&] { return failureOf([&] { client->read(1); }); });
    std::this_thread::sleep_for(20ms);
    client->close(); // the reader still uses the TLS state; it is released when the reader leaves
    ASSERT_EQ(reading.wait_for(100ms), std::future_status::ready);
    EXPECT_EQ(reading.get(), "connection closed by peer");
    EXPECT_THROW(client->read(1), SocketError);
    EXPECT_THROW(client->write(Bytes{1}), SocketError);
    EXPECT_THROW(link.client->read(1), SocketError); // the inner stream was closed too
    client->shutdown();
    client->close();
}

TEST(TLSStreamTest, KeptBytesAreNotHandedOutAfterShutdownOrClose)
{
    const SimPKI& pki = SimPKI::shared();
    for (const bool close : {false, true}) {
        Link link;
        auto server = serve(link, pki.device);
        auto client = TLSStream::connect(link.client, hostIdentity(), pki.device.certificateDER);
        auto device = server.get();
        ASSERT_TRUE(device);
        device->write(Bytes{1, 2, 3});
        client->setReadTimeout(0.05);
        EXPECT_THROW(client->read(4), SocketError); // times out holding three bytes
        close ? client->close() : client->shutdown();
        // Two bytes could be served from the three kept ones, so a success here would mean that
        // old data outlived the end of the stream.
        EXPECT_THROW(client->read(2), SocketError) << close;
    }
}
