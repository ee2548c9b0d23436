/*
 * Drives UpdateChecker against a fake feed and checks its status, its presented flag and the
 * signals that announce both. A test fills a shared FakeFeed and builds the checker around a fetch
 * that counts its calls and then answers with a body or an exception. Without a usable address
 * check() settles at once; with one, it leaves the checker in the checking state and the result
 * arrives through the Qt event loop. Tests that wait for a result must therefore pump events.
 */
#include "SorrelbyApp/model/updates/UpdateChecker.h"

#include "SorrelbyApp/model/core/BundleInfo.h"
#include "SorrelbyApp/model/updates/UpdaterBridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace Sorrelby {
namespace {

using Status = UpdateChecker::Status;
using namespace std::chrono_literals;

// Counts the emissions of one signal.
struct Emissions {
    // The connection has no context object, so it lasts as long as the checker, and the lambda
    // holds a bare pointer to this counter. The counter must stay where it was built, and the
    // checker must not emit after the counter is gone.
    template <typename Signal> Emissions(const UpdateChecker* checker, Signal signal)
    {
        QObject::connect(checker, signal, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

// Tests the condition before the clock, so a condition that already holds returns true without
// handling any events. The time limit is looked at only between turns of up to about 10 ms each,
// and false means it ran out.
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

// The older release stands first and 1.10 sorts before 1.9 as text. Taking the first item or
// comparing strings would both give 1.9, so only a comparison by numbers finds 1.10. Neither item
// names a minimum system version.
const QByteArray twoReleases = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
  <item><sparkle:shortVersionString>1.9</sparkle:shortVersionString>
        <enclosure url="https://example.org/1.9.tar.xz" sparkle:version="19"/></item>
  <item><sparkle:shortVersionString>1.10</sparkle:shortVersionString>
        <enclosure url="https://example.org/1.10.tar.xz" sparkle:version="110"/></item>
</channel></rss>)";

struct FakeFeed {
    int calls = 0;
    // An empty array is not the same as nothing: it is a fetch that succeeds and brings no bytes.
    std::optional<QByteArray> body; // nothing: the fetch fails
    int delay = 0;                  // milliseconds before the fetch ends
};

// The parameters are taken by value because the coroutine may be suspended while the feed changes
// or goes away; its frame keeps its own copies. With a delay of 0 it never suspends, so the result
// or the exception is ready when the call returns.
QCoro::Task<QByteArray> answer(std::optional<QByteArray> body, int delay)
{
    if (delay > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
    // Thrown after the wait, so a delayed failure reaches the caller at its co_await, just as a
    // delayed body does.
    if (!body)
        throw HTTPSError(HTTPSError::Kind::transport, "no route to host");
    co_return *body;
}

// The lambda shares ownership of the feed, so the counter outlives whichever of the test and the
// checker goes first. The address and the stop token are ignored: a fetch that is asked to stop
// still runs to its end.
UpdateChecker::Fetch fakeFetch(const std::shared_ptr<FakeFeed>& feed)
{
    return [feed](QUrl, std::stop_token) {
        // Counted when the fetch is started, not when it ends. The body and the delay are read at
        // the same moment, so later changes to the feed touch only later fetches.
        ++feed->calls;
        return answer(feed->body, feed->delay);
    };
}

std::unique_ptr<UpdateChecker> makeChecker(std::optional<QUrl> url, const std::shared_ptr<FakeFeed>& feed,
                                           QString current = "1.2", QString system = "12")
{
    return std::make_unique<UpdateChecker>(std::move(url), std::move(current), std::move(system), fakeFetch(feed));
}

const QUrl feedAddress("https://updates.example.org/appcast.xml");

TEST(UpdateCheckerTest, FeedAddressesThatAreNotSetUpGiveNone)
{
    // The placeholder host is refused in the path as well as in the host, and an https address
    // without a host is refused too. The upper-case scheme passes and equals feedAddress because
    // QUrl stores schemes in lower case.
    const struct {
        std::optional<std::string_view> text;
        std::optional<QUrl> url;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"https://YOUR_UPDATE_HOST/appcast.xml", std::nullopt},
        {"https://updates.example.org/YOUR_UPDATE_HOST.xml", std::nullopt},
        {"http://updates.example.org/appcast.xml", std::nullopt},
        {"ftp://updates.example.org/appcast.xml", std::nullopt},
        {"file:///etc/appcast.xml", std::nullopt},
        {"https:///appcast.xml", std::nullopt},
        {"not an address", std::nullopt},
        {"", std::nullopt},
        {"https://updates.example.org/appcast.xml", feedAddress},
        {"HTTPS://updates.example.org/appcast.xml", feedAddress},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateChecker::feedURLFromText(c.text), c.url) << c.text.value_or("(none)");
    // A build configured without a feed has none (a released build is given one).
    if (!BundleInfo::updateFeed()) {
        EXPECT_EQ(UpdateChecker::feedURLFromBundle(), std::nullopt);
    }
}

TEST(UpdateCheckerTest, WithoutAFeedItIsNotConfiguredPresentedAndAsksNobody)
{
    // The second address goes straight to the constructor, past feedURLFromText, so the checker
    // itself has to turn down an address that is not https.
    for (const std::optional<QUrl>& url :
         {std::optional<QUrl>(), std::optional<QUrl>(QUrl("http://updates.example.org/appcast.xml"))}) {
        auto feed = std::make_shared<FakeFeed>();
        auto checker = makeChecker(url, feed);
        Emissions presented(checker.get(), &UpdateChecker::isPresentedChanged);
        checker->check();
        // Read without pumping events: with no usable feed the outcome must be set before check()
        // returns.
        EXPECT_TRUE(checker->status().is<Status::NotConfigured>());
        EXPECT_TRUE(checker->isPresented());
        EXPECT_EQ(presented.count(), 1);
        EXPECT_EQ(feed->calls, 0);
    }
}

TEST(UpdateCheckerTest, EachOutcomeSetsItsStatus)
{
    // The release expected from the second item of twoReleases: the build comes from
    // sparkle:version and the download address from the enclosure.
    UpdateRelease newest;
    newest.version = "1.10";
    newest.build = "110";
    newest.downloadURL = QUrl("https://example.org/1.10.tar.xz");
    // A fetch that fails is an error, but a body that arrives without any release in it, such as
    // an HTML page or no bytes, counts as being up to date with the current version 1.2.
    const struct {
        const char* name;
        std::optional<QByteArray> body;
        Status status;
    } cases[] = {
        {"a newer release", twoReleases, Status::available(newest)},
        {"the fetch fails", std::nullopt,
         Status::failed("Couldn't read the update feed. Check your internet connection and try again.")},
        {"an HTML page", QByteArray("<!DOCTYPE html><html><body>Moved</body></html>"), Status::upToDate("1.2")},
        {"an empty body", QByteArray(), Status::upToDate("1.2")},
    };
    for (const auto& c : cases) {
        auto feed = std::make_shared<FakeFeed>();
        feed->body = c.body;
        // Even 1 ms makes the fetch suspend, so check() returns while it is still running. With 0
        // the final status could already be there and the checking state could not be looked at
        // alone.
        feed->delay = 1;
        auto checker = makeChecker(feedAddress, feed);
        std::vector<Status> seen;
        // Records the status at each signal, so the order is tested too: checking first, then the
        // outcome as the second entry.
        QObject::connect(checker.get(), &UpdateChecker::statusChanged, [&] { seen.push_back(checker->status()); });
        checker->check();
        EXPECT_EQ(seen, std::vector<Status>{Status::checking()}) << c.name; // the fetch is still running
        ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; })) << c.name;
        EXPECT_EQ(seen.back(), c.status) << c.name;
        EXPECT_EQ(feed->calls, 1) << c.name;
    }
}

TEST(UpdateCheckerTest, PropertiesNotifyOnlyRealChanges)
{
    auto feed = std::make_shared<FakeFeed>();
    // Without an address check() settles at once, so this test can count signals without pumping
    // events.
    auto checker = makeChecker(std::nullopt, feed);
    EXPECT_TRUE(checker->status().is<Status::Idle>());
    EXPECT_FALSE(checker->isPresented());
    Emissions status(checker.get(), &UpdateChecker::statusChanged);
    Emissions presented(checker.get(), &UpdateChecker::isPresentedChanged);
    checker->setIsPresented(false);
    checker->setStatus(Status::idle());
    EXPECT_EQ(status.count() + presented.count(), 0);
    checker->check();
    checker->check(); // already presented and not configured
    // Two checks give one signal of each kind, because the second finds both values already in
    // place.
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(presented.count(), 1);
    checker->setIsPresented(false); // the sheet closes
    // One signal for the opening and one for the closing.
    EXPECT_EQ(presented.count(), 2);
    EXPECT_TRUE(checker->status().is<Status::NotConfigured>()); // kept until the next check
    // Statuses of the same kind also differ by the version they carry, so going from 1.2 to 1.3 is
    // a real change.
    EXPECT_NE(Status::upToDate("1.2"), Status::upToDate("1.3"));
}

TEST(UpdateCheckerTest, ACheckerDestroyedDuringTheFetchIsNeverTouched)
{
    auto feed = std::make_shared<FakeFeed>();
    feed->body = twoReleases;
    feed->delay = 20;
    auto checker = makeChecker(feedAddress, feed);
    checker->check();
    // Happens with the fetch still suspended in its 20 ms sleep, since no events have been handled
    // since check().
    checker.reset();
    // The fetch ends later; a write to the freed checker would be caught by the address sanitizer.
    QElapsedTimer clock;
    clock.start();
    // There is no result left to wait for, so the condition is time alone: 60 ms of pumping lets
    // the 20 ms sleep end and whatever follows it run.
    pumpUntil([&] { return clock.elapsed() > 60; });
    EXPECT_EQ(feed->calls, 1);
}

TEST(UpdateCheckerTest, ThisBuildHasNoUpdateFramework)
{
    EXPECT_FALSE(UpdaterBridge::isConfigured());
    UpdaterBridge bridge;
    EXPECT_FALSE(bridge.hasController());
    bridge.checkForUpdates(); // asks nobody
    // This literal has to change together with the application's version.
    EXPECT_EQ(UpdateChecker::currentAppVersion(), "0.1.0");
    EXPECT_EQ(UpdateChecker::currentSystemVersion(), QSysInfo::productVersion());
}

} // namespace
} // namespace Sorrelby
