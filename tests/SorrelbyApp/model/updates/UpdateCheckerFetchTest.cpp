/*
 * Runs the update checker over the real HTTPS client against a server on the loopback address. A
 * test scripts the server's replies first, starts a check, and then turns the Qt event loop until
 * the status leaves Checking, because results arrive through that loop. The tests cover which
 * answers are accepted, the size and time limits, overlapping checks and the destruction of a
 * checker in mid-transfer. The last one calls the client directly on a thread of its own and does
 * its work only under the address sanitizer.
 */
#include "SorrelbyApp/model/updates/UpdateChecker.h"

#include "SorrelbyApp/model/LoopbackHTTPSServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <openssl/rand.h>

#include <chrono>
#include <memory>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace Sorrelby {
namespace {

using Status = UpdateChecker::Status;
using Testing::LoopbackHTTPSServer;
using Reply = LoopbackHTTPSServer::Reply;
using namespace std::chrono_literals;

// The checker gives this one text for each kind of failure tried below.
const QString failure = "Couldn't read the update feed. Check your internet connection and try again.";

// A feed with one release. The padding goes into an XML comment, so it changes the size of the
// body and nothing else; it must not contain "--".
std::string appcast(const std::string& version, const std::string& padding = {})
{
    return R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><sparkle:shortVersionString>)" +
           version + R"(</sparkle:shortVersionString><pubDate>Tue, 02 Jun 2026 10:00:00 +0000</pubDate>
<enclosure url="https://example.org/Sorrelby.tar.xz" sparkle:version="7"/></item>
<!--)" + padding + R"(-->
</channel></rss>)";
}

// Tests the condition before handling events, so one that already holds returns at once. The
// result is false if the time runs out first.
bool pumpUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The checker over the real client, trusting only the server's certificate.
class UpdateCheckerFetchTest : public testing::Test {
protected:
    UpdateCheckerFetchTest() : m_server(m_folder.path().toStdString()) {}

    // The installed version is given as 1.2, below the 2.0 and 2.1 of the scripted feeds, so a
    // feed that is read properly leads to Available.
    std::unique_ptr<UpdateChecker> checker(double timeout = 10, const std::string& path = "/appcast.xml")
    {
        HTTPSClient::Options options;
        options.timeout = timeout;
        options.certificateAuthorities = QString::fromStdString(m_server.certificateFile());
        return std::make_unique<UpdateChecker>(QUrl(QString::fromStdString(m_server.url(path))), "1.2", "12",
                                               UpdateChecker::defaultFetch(options));
    }

    // Runs one check to its end.
    Status outcome(UpdateChecker& checker)
    {
        // Relies on check setting Checking before it returns; otherwise the wait would end at once
        // with the old status.
        checker.check();
        EXPECT_TRUE(pumpUntil([&] { return !checker.status().is<Status::Checking>(); }));
        return checker.status();
    }

    // Declared before the server, which takes its path in the constructor, and so also destroyed
    // after it.
    QTemporaryDir m_folder;
    LoopbackHTTPSServer m_server;
};

TEST_F(UpdateCheckerFetchTest, AFeedOverHTTPSOffersItsRelease)
{
    m_server.script(Reply::ok(appcast("2.0")));
    auto updates = checker();
    const Status status = outcome(*updates);
    ASSERT_TRUE(status.is<Status::Available>());
    EXPECT_EQ(status.get<Status::Available>()->release.version, "2.0");
    EXPECT_EQ(status.get<Status::Available>()->release.publishedAt, DeviceCore::Date::parseISO8601("2026-06-02T10:00:00Z"));

    // One plain GET: nothing but what HTTP itself needs.
    const auto requests = m_server.requests();
    // Stops here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/appcast.xml");
    // The exact count makes any further header, such as one naming the program, fail the test.
    ASSERT_EQ(requests[0].headers.size(), 2u);
    EXPECT_EQ(requests[0].headers[0].first, "Host");
    EXPECT_EQ(requests[0].headers[1], (std::pair<std::string, std::string>{"Accept", "*/*"}));
}

TEST_F(UpdateCheckerFetchTest, AnythingButABodyFromATrustedHTTPSAnswerFails)
{
    // Would hand out a release to anyone who asked.
    LoopbackHTTPSServer plain(m_folder.path().toStdString(), LoopbackHTTPSServer::Security::plain);
    // Answers whatever is asked with a good feed, so a redirect that was followed would show up as
    // an offered release.
    plain.setFallback(Reply::ok(appcast("2.0")));
    // The 500 reply carries a valid feed, so the status code alone must make it fail. The large
    // body is 4194305 bytes, one more than the limit.
    const struct {
        const char* name;
        Reply reply;
        bool trusted;
    } cases[] = {
        {"not found", Reply::withStatus(404, "<html>Not Found</html>"), true},
        {"a server error", Reply::withStatus(500, appcast("2.0")), true},
        {"a redirect to http", Reply::redirect("http://127.0.0.1:" + std::to_string(plain.port()) + "/appcast.xml"), true},
        {"a redirect to a file", Reply::redirect("file:///etc/hostname"), true},
        {"a body one byte over 4 MiB", Reply::ok(std::string(4 * 1024 * 1024 + 1, 'x')), true},
        {"a certificate nobody vouches for", Reply::ok(appcast("2.0")), false},
    };
    for (const auto& c : cases) {
        m_server.script(c.reply);
        std::unique_ptr<UpdateChecker> updates;
        if (c.trusted) {
            updates = checker();
        } else {
            // No authority is set here, so the server's own certificate has nothing to vouch for
            // it.
            HTTPSClient::Options options;
            options.timeout = 10;
            updates = std::make_unique<UpdateChecker>(QUrl(QString::fromStdString(m_server.url())), "1.2", "12",
                                                      UpdateChecker::defaultFetch(options));
        }
        EXPECT_EQ(outcome(*updates), Status::failed(failure)) << c.name;
    }
    // The redirect to http must be refused before a request is sent, not merely have its answer
    // thrown away.
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(UpdateCheckerFetchTest, RedirectsToHTTPSAndBodiesUpTo4MiBAreRead)
{
    const std::string whole = appcast("2.0");
    // Both versions have three characters, so the unpadded feeds are equally long and the padding
    // brings this one to exactly 4194304 bytes, the largest size allowed.
    const std::string padded = appcast("2.1", std::string(4 * 1024 * 1024 - whole.size(), 'x'));
    ASSERT_EQ(padded.size(), 4u * 1024 * 1024);
    // Replies are handed out in the order they are scripted: the redirect first, then the feed at
    // its target.
    m_server.script(Reply::redirect(m_server.url("/moved.xml")));
    m_server.script(Reply::ok(padded));
    auto updates = checker();
    const Status status = outcome(*updates);
    ASSERT_TRUE(status.is<Status::Available>());
    EXPECT_EQ(status.get<Status::Available>()->release.version, "2.1");
    EXPECT_EQ(m_server.requests().back().target, "/moved.xml");
}

TEST_F(UpdateCheckerFetchTest, AStalledServerFailsAtTheLimitWhileTheEventLoopRuns)
{
    m_server.script(Reply::stalling());
    auto updates = checker(0.5);
    int ticks = 0;
    QTimer timer;
    // This timer fires from the same event loop that the check has to leave free.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(outcome(*updates), Status::failed(failure));
    // The limit is 500 ms; the 50 ms below it allow for coarse timing, and the wide upper bound
    // for a busy machine.
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_LT(clock.elapsed(), 5000);
    // About a hundred when the machine is idle, far fewer under load; a fetch that held the GUI thread
    // would let none through.
    EXPECT_GE(ticks, 3);
}

TEST_F(UpdateCheckerFetchTest, OfOverlappingChecksTheLastToFinishSetsTheStatus)
{
    // The first check's answer is kept back until release, so the check that began first ends
    // last.
    m_server.script(Reply::held(Reply::withStatus(404)));
    m_server.script(Reply::ok(appcast("2.0")));
    auto updates = checker();
    updates->check();
    // The second check may start only once the first request has arrived, or the two replies could
    // go to the wrong checks.
    ASSERT_TRUE(m_server.waitForRequests(1, 5s));
    updates->check();
    ASSERT_TRUE(pumpUntil([&] { return updates->status().is<Status::Available>(); }));
    m_server.release();
    // The late 404 replaces the release already found, as the status follows the order of
    // finishing and not of starting.
    ASSERT_TRUE(pumpUntil([&] { return updates->status().is<Status::Failed>(); }));
    EXPECT_EQ(updates->status(), Status::failed(failure));
    EXPECT_EQ(m_server.requests().size(), 2u);
}

TEST_F(UpdateCheckerFetchTest, DestroyingTheCheckerStopsItsFetch)
{
    m_server.script(Reply::stalling());
    // The limit is far beyond the test's own waits, so a transfer that ends in time was stopped by
    // the destruction and not by its timeout.
    auto updates = checker(30);
    int changes = 0;
    QObject::connect(updates.get(), &UpdateChecker::statusChanged, [&] { ++changes; });
    updates->check();
    // Makes sure the transfer is really under way before the checker is destroyed.
    ASSERT_TRUE(m_server.waitForRequests(1, 5s));
    EXPECT_EQ(changes, 1); // checking
    QElapsedTimer clock;
    clock.start();
    updates.reset();
    // The transfer ends long before its 30-second limit, and nothing is left to resume into.
    ASSERT_TRUE(pumpUntil([&] { return m_server.finishedConnections() == 1; }, 5000));
    EXPECT_LT(clock.elapsed(), 5000);
    // Runs the loop until at least 100 ms after the destruction, so that a late result would still
    // be delivered and counted. The return value doesn't matter.
    pumpUntil([&] { return clock.elapsed() > 100; });
    EXPECT_EQ(changes, 1);
}

// The default fetch runs on a pool's detached threads, which may still be ending when the process exits:
// OpenSSL's state for the thread must be gone with the transfer, or the leak check of a checked build
// finds it at exit now and then.
TEST_F(UpdateCheckerFetchTest, ATransferLeavesNoOpenSSLStateOnItsThread)
{
#if defined(__SANITIZE_ADDRESS__)
    m_server.script(Reply::ok(appcast("2.0")));
    HTTPSClient::Options options;
    options.certificateAuthorities = QString::fromStdString(m_server.certificateFile());
    bool fetched = false;
    bool released = false;
    // OpenSSL keeps this state per thread, so a new thread starts without any left over from other
    // tests.
    std::thread worker([&] {
        // The thread's own random generator, made now; curl's handshake uses it.
        const EVP_RAND_CTX* generator = RAND_get0_public(nullptr);
        fetched = !HTTPSClient::get(QUrl(QString::fromStdString(m_server.url())), options, {}).isEmpty();
        // The sanitizer marks freed memory as poisoned. This has to be asked while the thread
        // still runs, since OpenSSL would also free the state when the thread ends.
        released = __asan_address_is_poisoned(generator);
    });
    // Both flags are plain variables written by the thread, so they may be read only after the
    // join.
    worker.join();
    EXPECT_TRUE(fetched);
    EXPECT_TRUE(released);
#else
    GTEST_SKIP() << "tells freed memory only with the address sanitizer";
#endif
}

} // namespace
} // namespace Sorrelby
