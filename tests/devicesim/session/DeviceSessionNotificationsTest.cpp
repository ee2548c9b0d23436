/*
 * Tests the stream of app install and uninstall notifications that a device session hands out, run
 * against a simulated phone. A test opens a stream with appChanges(), waits until the proxy
 * reports the observed names, makes the proxy relay something, and reads the result with next().
 * An empty result from next() can mean either a timeout or the end of the stream, so the tests
 * pair it with finished() where the difference matters. Socket clean-up is checked from both
 * sides: the proxy counts open connections and the watching transport reports which sockets are
 * closed.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "FactTestSupport.h"
#include "SessionRelease.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::SimulatedDevice;

namespace {

constexpr const char* installed = "com.apple.mobile.application_installed";
constexpr const char* uninstalled = "com.apple.mobile.application_uninstalled";
// Upper bound for waiting on the simulated device, not a fixed delay.
constexpr auto patience = std::chrono::seconds(5);

// The default read limit of 600 seconds is far longer than a test runs, so read timeouts play a
// part only where a test passes a small value such as 0.05.
DeviceSession::FactLimits notificationLimits(double read = 600)
{
    DeviceSession::FactLimits limits;
    limits.notificationLockdown = 2;
    limits.notificationRead = read;
    return limits;
}

// A connected session on a phone with notification_proxy, reached through a transport that keeps its sockets.
struct NotifyingPhone {
    // The order of these members matters: the transport is built from the device's own transport,
    // and the session from both. Destruction runs in reverse, so the device outlives what uses it.
    FactPhone device;
    std::shared_ptr<WatchingTransport> transport;
    std::shared_ptr<DeviceSession> session;

    explicit NotifyingPhone(double readLimit = 600)
        : transport(std::make_shared<WatchingTransport>(device.phone.transport)),
          session(DeviceSession::make(device.phone.usbDevice(), transport, shortTimeouts()))
    {
        session->setFactLimits(notificationLimits(readLimit));
        EXPECT_TRUE(await<ConnectionState>([&](auto done) { session->connect(done); })->isReady());
    }
    // The destructor body runs before the members are destroyed, so the session is released while
    // its transport and device still exist.
    ~NotifyingPhone() { releaseSession(session); }

    DeviceSim::SimulatedNotificationProxy& proxy() { return *device.services.notifications; }

    // A stream whose connection observes both names.
    std::unique_ptr<AppChangeStream> listening(std::size_t connections = 1)
    {
        auto stream = session->appChanges();
        // Without this wait a test could post a notification before the names are observed, and
        // the stream might then miss it.
        EXPECT_TRUE(proxy().waitForObservers(connections, 2, patience));
        return stream;
    }
};

} // namespace

TEST(DeviceSessionNotifications, ASessionThatIsNotConnectedGivesAStreamThatEndsAtOnce)
{
    FactPhone device;
    auto session = device.phone.session();
    ReleasedAtEnd sessionReleased{session};
    auto stream = session->appChanges();
    // No timeout is passed here: the stream has to report its end by itself.
    EXPECT_EQ(stream->next(), std::nullopt);
    EXPECT_TRUE(stream->finished());
    EXPECT_EQ(device.services.notifications->connectionsServed(), 0u);
}

TEST(DeviceSessionNotifications, RelayedNamesArriveAsTheyHappen)
{
    NotifyingPhone phone;
    auto stream = phone.listening();
    EXPECT_EQ(phone.proxy().observed(), (std::vector<std::string>{installed, uninstalled}));
    EXPECT_EQ(DeviceSession::appChangeNotifications(), (std::vector<std::string>{installed, uninstalled}));

    phone.proxy().post(installed);
    EXPECT_EQ(stream->next(5), installed);
    // Names are passed on as relayed, also one that was not asked for; others are ignored.
    phone.proxy().sendToAll(Plist(PlistDictionary{{"Command", "RelayNotification"}, {"Name", "com.example.other"}}));
    // Four malformed messages: no name, a name that is a number, a command that is a number, and
    // no command at all. The uninstall posted after them acts as a marker: reading it directly
    // after com.example.other shows that they were skipped and did not end the stream.
    phone.proxy().sendToAll(Plist(PlistDictionary{{"Command", "RelayNotification"}}));
    phone.proxy().sendToAll(Plist(PlistDictionary{{"Command", "RelayNotification"}, {"Name", 12}}));
    phone.proxy().sendToAll(Plist(PlistDictionary{{"Command", 3}}));
    phone.proxy().sendToAll(Plist(PlistDictionary{{"Something", "else"}}));
    phone.proxy().post(uninstalled);
    EXPECT_EQ(stream->next(5), "com.example.other");
    EXPECT_EQ(stream->next(5), uninstalled);
    EXPECT_FALSE(stream->finished());
}

TEST(DeviceSessionNotifications, AnUninstallOnTheSessionIsRelayed)
{
    NotifyingPhone phone;
    auto stream = phone.listening();
    ASSERT_TRUE(await<std::vector<InstalledApp>>([&](auto done) { phone.session->listApps({}, done); }).ok());
    // Nothing is posted by hand in this test; the notification has to result from the uninstall
    // itself. ASSERT stops the test on failure, since waiting for the relay would then be
    // pointless.
    ASSERT_TRUE(await<void>([&](auto done) {
                    phone.session->uninstall("com.example.app1", UninstallPolicy::anyUserApp(), {}, done);
                }).ok());
    EXPECT_EQ(stream->next(5), uninstalled);
}

TEST(DeviceSessionNotifications, TheStreamEndsWhenTheServiceGoesAway)
{
    struct Case {
        const char* name;
        std::function<void(DeviceSim::SimulatedNotificationProxy&)> end;
    };
    const std::vector<Case> cases{
        {"ProxyDeath",
         [](auto& proxy) { proxy.sendToAll(Plist(PlistDictionary{{"Command", "ProxyDeath"}})); }},
        {"a message that is no dictionary", [](auto& proxy) { proxy.sendToAll(Plist(PlistArray{Plist(1)})); }},
        {"the device closing the connection", [](auto& proxy) { proxy.closeAll(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends its connection for good, so each gets a new phone.
        NotifyingPhone phone;
        auto stream = phone.listening();
        const std::size_t before = 1; // the session's own lockdown connection stays
        // Posted before the ending event, so the stream must hand out this name first and only
        // then report its end.
        phone.proxy().post(installed);
        c.end(phone.proxy());
        EXPECT_EQ(stream->next(5), installed); // what came before is still delivered
        EXPECT_EQ(stream->next(5), std::nullopt);
        EXPECT_TRUE(stream->finished());
        EXPECT_TRUE(phone.proxy().waitForOpenConnections(0, patience));
        EXPECT_TRUE(eventually([&] { return phone.transport->allClosedFrom(before); }));
        EXPECT_TRUE(phone.session->state().isReady());
    }
}

TEST(DeviceSessionNotifications, AQuietDeviceKeepsTheStreamOpen)
{
    // With a read limit of 0.05 seconds, the half-second wait below spans about ten read timeouts.
    NotifyingPhone phone(0.05);
    auto stream = phone.listening();
    // Many read timeouts pass without a message.
    EXPECT_EQ(stream->next(0.5), std::nullopt);
    // This tells the empty result above apart from an end: only the caller's wait ran out.
    EXPECT_FALSE(stream->finished());
    EXPECT_EQ(phone.proxy().openConnections(), 1u);
    phone.proxy().post(installed);
    EXPECT_EQ(stream->next(5), installed);
}

TEST(DeviceSessionNotifications, StoppingTheConsumerClosesEverySocketOfTheCall)
{
    struct Case {
        const char* name;
        bool drop;
    };
    for (const Case c : {Case{"stopped", false}, Case{"dropped", true}}) {
        SCOPED_TRACE(c.name);
        NotifyingPhone phone;
        auto stream = phone.listening();
        const auto stoppedAt = std::chrono::steady_clock::now();
        if (c.drop) {
            // Destroying the stream must have the same effect on the sockets as stop(), but leaves
            // no object to query, so next() and finished() are checked only in the other branch.
            stream.reset();
        } else {
            stream->stop();
            EXPECT_EQ(stream->next(5), std::nullopt);
            EXPECT_TRUE(stream->finished());
        }
        EXPECT_TRUE(phone.proxy().waitForOpenConnections(0, patience));
        // The wait above would accept up to five seconds, so this sets the tighter bound. As the
        // read limit is 600 seconds here, the closing cannot come from a read that timed out.
        EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(1));
        // The lockdown and notification sockets of the call; the session's own connection (the first) stays.
        EXPECT_TRUE(eventually([&] { return phone.transport->allClosedFrom(1); }));
        EXPECT_TRUE(phone.session->state().isReady());
    }
}

TEST(DeviceSessionNotifications, TwoStreamsAreIndependentOfEachOtherAndOfTheSessionsCancel)
{
    NotifyingPhone phone;
    auto first = phone.session->appChanges();
    auto second = phone.session->appChanges();
    // Both connections must observe both names before the post, or one stream could miss it.
    ASSERT_TRUE(phone.proxy().waitForObservers(2, 2, patience));
    // Cancelling comes before the post, so the two deliveries below show that it left both streams
    // running.
    phone.session->cancel();
    phone.proxy().post(installed);
    EXPECT_EQ(first->next(5), installed);
    EXPECT_EQ(second->next(5), installed);

    first->stop();
    // Waits until the first stream's connection is gone, so the next post can reach only the
    // second.
    EXPECT_TRUE(phone.proxy().waitForOpenConnections(1, patience));
    phone.proxy().post(uninstalled);
    EXPECT_EQ(second->next(5), uninstalled);
    EXPECT_EQ(first->next(5), std::nullopt);
}

TEST(DeviceSessionNotifications, AMessageSplitByTheReadTimeoutIsStillReadInStep)
{
    // A device that sends half a relay, waits past the read timeout, then the rest and one more relay.
    std::atomic<bool> done{false};
    FactPhone device([&](SimulatedDevice& phone) {
        phone.services["com.apple.mobile.notification_proxy"] = [&](DeviceSim::ServiceConnection& connection) {
            PlistChannel channel(connection.stream, "notification_proxy");
            try {
                // Two messages are taken in before anything is relayed, matching the two names a
                // stream observes.
                channel.receiveDictionary();
                channel.receiveDictionary();
                const Bytes frame = PlistFraming::frame({{"Command", "RelayNotification"}, {"Name", installed}});
                // The frame goes out as bytes 0 to 1, then 2 to 21, then the rest. Each pause of
                // 150 ms is about three read limits of 50 ms, so the reader times out in the
                // middle of a frame, twice. Bytes it already has must be kept, or the next read
                // would start inside the frame and misread what follows.
                connection.stream->write(std::span(frame).first(2));
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                connection.stream->write(std::span(frame).subspan(2, 20));
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                connection.stream->write(std::span(frame).subspan(22));
                // A whole relay straight after the split one shows that the reader is still
                // aligned to frame boundaries.
                channel.send({{"Command", "RelayNotification"}, {"Name", uninstalled}});
                // Keeps the handler from returning while the test still checks that the stream is
                // open.
                while (!done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } catch (...) {
            }
        };
    });
    auto session = device.phone.connected();
    // Declared after the session and the device, so it is destroyed before them.
    ReleasedAtEnd sessionReleased{session};
    session->setFactLimits(notificationLimits(0.05));
    auto stream = session->appChanges();
    EXPECT_EQ(stream->next(5), installed);
    EXPECT_EQ(stream->next(5), uninstalled);
    EXPECT_FALSE(stream->finished());
    // Ends the handler's loop before the objects above are torn down. The checks use EXPECT, which
    // does not leave the test on failure, so a failed one cannot skip this line.
    done = true;
}
