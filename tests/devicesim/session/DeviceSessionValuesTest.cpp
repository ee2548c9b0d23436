/*
 * Checks what a DeviceSession returns when it reads values from a simulated phone, and which state
 * the session is left in. The device tests share one shape: a callback seeds the SimulatedPhone, a
 * session is taken from it, await turns a callback-style read into a Result, and the test looks at
 * that result and often at the session state too. The dividing rule is that a refused or absent
 * domain leaves the session ready, while a timeout, a lost connection or an oversized frame ends
 * it, so that later reads give notConnected. The last test needs no device and checks how flatten
 * turns single values into text.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "FactTestSupport.h"
#include "SessionRelease.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::LockdownFault;
using DeviceSim::SimulatedDevice;

namespace {

constexpr const char* diskUsage = "com.apple.disk_usage";
constexpr const char* battery = "com.apple.mobile.battery";
constexpr const char* backup = "com.apple.mobile.backup";
constexpr const char* itunes = "com.apple.mobile.iTunes";

// Assigns four whole domains, replacing what was stored under those names, and leaves the global
// domain as the simulator made it. Its signature lets it be passed straight to SimulatedPhone or
// called from a larger setup that then breaks some of the domains.
void withOverviewDomains(SimulatedDevice& device)
{
    device.domains[diskUsage] = {{"TotalDiskCapacity", 256000000000LL}, {"AmountDataAvailable", 92300000000LL}};
    device.domains[battery] = {{"BatteryCurrentCapacity", 83}, {"BatteryIsCharging", true}};
    device.domains[backup] = {{"CloudBackupEnabled", true}};
    device.domains[itunes] = {{"ScreenWidth", 1179}, {"ScreenHeight", 2556}};
}

Result<DeviceOverview> overview(DeviceSession& session)
{
    return await<DeviceOverview>([&](auto done) { session.overview(done); });
}

// Builds the expectation from the simulator's own stored domains through
// DeviceOverview::fromDomains, so the comparison is about which domains were read and where each
// one went. The caller passes the time in because a test cannot predict it.
DeviceOverview expectedOverview(const SimulatedDevice& device, Date fetchedAt)
{
    // The device is const, so this uses find: operator[] would insert a missing entry. An absent
    // domain becomes an empty dictionary.
    const auto domain = [&](const std::string& name) {
        auto found = device.domains.find(name);
        return found == device.domains.end() ? PlistDictionary{} : found->second;
    };
    // The empty name is the key of the global domain. The order of the five dictionaries matters,
    // since they all have the same type and a swap would still compile.
    return DeviceOverview::fromDomains(domain(""), domain(diskUsage), domain(battery), domain(backup), domain(itunes),
                                       fetchedAt);
}

} // namespace

TEST(DeviceSessionValues, OverviewReadsTheGlobalDomainAndFourOthers)
{
    SimulatedPhone phone(withOverviewDomains);
    auto session = phone.connected();
    // Declared after the phone and the session, so it is destroyed before either of them. Keep
    // that order.
    ReleasedAtEnd sessionReleased{session};
    // Taken before the read so that fetchedAt can be bounded from both sides. The comparison below
    // feeds the result's own fetchedAt into the expectation, which makes that field equal by
    // construction; only these bounds check it.
    const Date before = Date::now();
    auto result = overview(*session);
    ASSERT_TRUE(result.ok()) << result.error().what();
    EXPECT_GE(result->fetchedAt, before);
    EXPECT_LE(result->fetchedAt, Date::now());
    EXPECT_EQ(*result, expectedOverview(phone.simulator.snapshot(phone.muxID), result->fetchedAt));
    EXPECT_EQ(result->storage.totalDiskCapacity, 256000000000LL);
    EXPECT_EQ(result->battery.percent, 83);
}

TEST(DeviceSessionValues, OverviewWithoutTheFactsTheDeviceRefusesOrLacks)
{
    // Three different ways for a domain to give nothing: the device refuses it, does not have it,
    // or answers with something other than a dictionary. The seeding has to come first, because it
    // would put the erased domain back.
    SimulatedPhone phone([](SimulatedDevice& device) {
        withOverviewDomains(device);
        device.lockdown.refusedDomains[backup] = "MissingValue";
        device.domains.erase(itunes);
        device.lockdown.domainValues[battery] = Plist("not a dictionary");
    });
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    auto result = overview(*session);
    ASSERT_TRUE(result.ok()) << result.error().what();
    // Each group whose domain gave nothing equals a default-constructed one, while storage, whose
    // domain was left alone, still carries its number.
    EXPECT_EQ(result->backups, DeviceOverview::Backups{});
    EXPECT_EQ(result->battery, DeviceOverview::Battery{});
    EXPECT_EQ(result->screen, DeviceOverview::Screen{});
    EXPECT_EQ(result->storage.totalDiskCapacity, 256000000000LL);
    // None of the three counts as a connection failure: the session stays ready and a second
    // overview succeeds on it.
    EXPECT_TRUE(session->state().isReady());
    EXPECT_TRUE(overview(*session).ok());
}

TEST(DeviceSessionValues, AnOverviewReadThatTimesOutDropsTheConnection)
{
    // A late reply would answer the next request on the lockdown channel: whether the global domain or
    // one of the four others waits too long, the overview fails and the connection goes.
    struct Case {
        // Also picks the expected error below, so renaming "a dropped connection" here means
        // changing the comparison there.
        const char* name;
        std::function<void(SimulatedDevice&)> stall;
    };
    const std::vector<Case> cases{
        {"global domain", [](SimulatedDevice& device) { device.lockdown.slowDomains[""] = 0.6; }},
        {"a later domain", [](SimulatedDevice& device) { device.lockdown.slowDomains[battery] = 0.6; }},
        {"a silent device",
         [](SimulatedDevice& device) { device.lockdown.faults["GetValue"] = LockdownFault{LockdownFault::Kind::silence}; }},
        {"a dropped connection",
         [](SimulatedDevice& device) { device.lockdown.faults["GetValue"] = LockdownFault{LockdownFault::Kind::drop}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPhone phone(withOverviewDomains);
        // The delays of 0.6 in the cases outlast this limit of 0.2 by a wide margin, so a slow
        // machine does not change the outcome.
        auto session = phone.connected(shortTimeouts(0.2));
        ReleasedAtEnd sessionReleased{session};
        // Applied only once the session is connected, so the stall hits the overview and not the
        // connecting.
        phone.simulator.update(phone.muxID, c.stall);
        auto failed = overview(*session);
        ASSERT_FALSE(failed.ok());
        const bool dropped = std::string(c.name) == "a dropped connection";
        EXPECT_EQ(failed.error(), dropped ? DeviceError::disconnected() : DeviceError::timedOut());
        // A connection that the device drops ends as disconnected, with no failure recorded; a
        // wait that runs out ends as failed and keeps the timeout as its reason.
        EXPECT_EQ(session->state(), dropped ? ConnectionState::disconnected()
                                            : ConnectionState::failed(DeviceError::timedOut()));
        EXPECT_EQ(overview(*session).error(), DeviceError::notConnected());
    }
}

TEST(DeviceSessionValues, AReplyLongerThanAFrameMayBeDropsTheConnection)
{
    // The device announces a 4 GiB reply and sends the real one as its first bytes: read on, that would
    // answer the next request. Whichever request meets it, the connection goes at once.
    using Run = std::function<Result<void>(DeviceSession&)>;
    // Discards the value and keeps only success or the error, so that requests with different
    // result types fit the one Run signature.
    const auto failureOf = [](auto result) { return result.ok() ? Result<void>() : Result<void>(result.error()); };
    struct Case {
        const char* name;
        const char* request;
        Run run;
        // False where the caller gets a successful result even though the session fails. Only the
        // Wi-Fi flag read does this; the session state is checked in either case.
        bool fails;
    };
    const std::vector<Case> cases{
        {"a raw value", "GetValue",
         [&](DeviceSession& session) {
             return failureOf(await<std::optional<Plist>>(
                 [&](auto done) { session.rawLockdownValue(std::nullopt, "DeviceName", done); }));
         },
         true},
        {"the overview", "GetValue",
         [&](DeviceSession& session) { return failureOf(overview(session)); }, true},
        {"a slow read", "GetValue",
         [&](DeviceSession& session) {
             return failureOf(await<PlistDictionary>(
                 [&](auto done) { session.slowLockdownValues(diskUsage, 1, done); }));
         },
         true},
        {"the Wi-Fi flag", "GetValue",
         [&](DeviceSession& session) {
             return failureOf(await<std::optional<bool>>([&](auto done) { session.wifiConnectionsEnabled(done); }));
         },
         false},
        {"starting a service", "StartService",
         [&](DeviceSession& session) {
             return failureOf(await<std::vector<InstalledApp>>([&](auto done) { session.listApps({}, done); }));
         },
         true},
        {"a service probe", "StartService",
         [&](DeviceSession& session) {
             return failureOf(await<std::uint16_t>([&](auto done) {
                 session.probeService("com.apple.mobile.installation_proxy", done);
             }));
         },
         true},
    };
    // 4294967295 is 2^32 - 1, the largest length a 32-bit field can hold. The same error is
    // expected from the request and as the reason in the session state.
    const DeviceError refused = DeviceError::protocolFailure("refusing a 4294967295-byte frame");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPhone phone(withOverviewDomains);
        // The limit of 2 is longer than the one second allowed at the end of the loop, so a
        // session that merely waited for the rest of the frame would miss that bound.
        auto session = phone.connected(shortTimeouts(2));
        ReleasedAtEnd sessionReleased{session};
        phone.simulator.update(phone.muxID, [&](SimulatedDevice& device) {
            device.lockdown.faults[c.request] = LockdownFault{LockdownFault::Kind::hugeFrame};
        });
        // Started after connecting, so the bound covers just the failing request and the one that
        // follows it.
        const auto started = std::chrono::steady_clock::now();
        const Result<void> result = c.run(*session);
        if (c.fails)
            EXPECT_EQ(result.error(), refused);
        else
            EXPECT_TRUE(result.ok());
        EXPECT_EQ(session->state(), ConnectionState::failed(refused));
        // The next request is not sent on that connection, where the rest of the long reply would answer it.
        auto next = await<std::optional<Plist>>(
            [&](auto done) { session->rawLockdownValue(std::nullopt, "ProductType", done); });
        // An answer here means the left-over bytes were taken as a reply, so the message prints
        // the value that came back.
        if (next.ok())
            ADD_FAILURE() << "the next request was answered: " << (*next ? DeviceSession::flatten(**next) : "nothing");
        else
            EXPECT_EQ(next.error(), DeviceError::notConnected());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }
}

TEST(DeviceSessionValues, LockdownValuesAreRenderedAsText)
{
    SimulatedPhone phone([](SimulatedDevice& device) {
        device.domains["com.example.values"] = {{"flag", true},
                                               {"count", 3},
                                               {"blob", Bytes{1, 2, 3, 4}},
                                               {"list", PlistArray{Plist(1), Plist(2)}},
                                               {"nested", PlistDictionary{{"x", PlistDictionary{{"deep", 1}}}}},
                                               {"when", Date{736250400}},
                                               {"name", "Anna"}};
        // A domain whose whole answer is a number, for the check below that this reads as an empty
        // map and not as an error.
        device.lockdown.domainValues["com.example.scalar"] = Plist(7);
    });
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    auto values = await<std::map<std::string, std::string>>(
        [&](auto done) { session->lockdownValues(std::string("com.example.values"), done); });
    ASSERT_TRUE(values.ok()) << values.error().what();
    // Containers are summarised, not expanded: the nested dictionary shows its key x but not the
    // value beneath. The date counts seconds from the start of 2001 in UTC: 736250400 is 8521 days
    // and 36000 seconds, which gives 10:00 on 1 May 2024.
    const std::map<std::string, std::string> expected{{"flag", "true"},
                                                      {"count", "3"},
                                                      {"blob", "<data 4 bytes>"},
                                                      {"list", "<array 2>"},
                                                      {"nested", "<dict 1: x>"},
                                                      {"when", "2024-05-01T10:00:00Z"},
                                                      {"name", "Anna"}};
    EXPECT_EQ(*values, expected);

    // The global domain without a name; a domain the device lacks or answers with no dictionary is empty.
    auto global = await<std::map<std::string, std::string>>([&](auto done) { session->lockdownValues({}, done); });
    ASSERT_TRUE(global.ok());
    EXPECT_EQ(global->at("ProductType"), "iPhone15,2");
    for (const char* domain : {"com.example.absent", "com.example.scalar"}) {
        auto empty = await<std::map<std::string, std::string>>(
            [&](auto done) { session->lockdownValues(std::string(domain), done); });
        ASSERT_TRUE(empty.ok()) << domain;
        EXPECT_TRUE(empty->empty()) << domain;
    }
}

TEST(DeviceSessionValues, ARefusedDomainIsTheDevicesCodeAndKeepsTheSession)
{
    SimulatedPhone phone([](SimulatedDevice& device) { device.lockdown.refusedDomains["com.example.secret"] = "NotAllowed"; });
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    // The overview passes over a refused domain, but a read that names the domain reports the
    // device's code to its caller, both as text and raw.
    auto refused = await<std::map<std::string, std::string>>(
        [&](auto done) { session->lockdownValues(std::string("com.example.secret"), done); });
    EXPECT_EQ(refused.error(), DeviceError::lockdown("NotAllowed"));
    auto raw = await<std::optional<Plist>>([&](auto done) { session->rawLockdownDomain("com.example.secret", done); });
    EXPECT_EQ(raw.error(), DeviceError::lockdown("NotAllowed"));
    EXPECT_TRUE(session->state().isReady());
    EXPECT_TRUE(overview(*session).ok());
}

TEST(DeviceSessionValues, RawReadsReturnTheValueUntouched)
{
    SimulatedPhone phone([](SimulatedDevice& device) {
        device.domains["com.example.raw"] = {{"text", "hello"}, {"number", 42}};
        device.lockdown.domainValues["com.example.scalar"] = Plist(PlistArray{Plist("a")});
    });
    auto session = phone.connected();
    ReleasedAtEnd sessionReleased{session};
    const auto value = [&](std::optional<std::string> domain, std::string key) {
        return await<std::optional<Plist>>([&](auto done) { session->rawLockdownValue(domain, key, done); }).value();
    };
    EXPECT_EQ(value(std::string("com.example.raw"), "text"), Plist("hello"));
    EXPECT_EQ(value(std::string("com.example.raw"), "number"), Plist(42));
    EXPECT_EQ(value(std::nullopt, "DeviceName"), Plist("Sim Phone"));
    // A missing key is a successful read holding no value, not an error.
    EXPECT_EQ(value(std::string("com.example.raw"), "missing"), std::nullopt);

    // Unlike lockdownValues, this hands back whatever the domain answers, so an array arrives as
    // an array, and an absent domain is nullopt and not an empty dictionary.
    const auto domain = [&](std::string name) {
        return await<std::optional<Plist>>([&](auto done) { session->rawLockdownDomain(name, done); }).value();
    };
    EXPECT_EQ(domain("com.example.scalar"), Plist(PlistArray{Plist("a")}));
    EXPECT_EQ(domain("com.example.raw"), Plist(PlistDictionary{{"text", "hello"}, {"number", 42}}));
    EXPECT_EQ(domain("com.example.absent"), std::nullopt);
}

TEST(DeviceSessionValues, ASlowReadWaitsLongerAndTheLockdownLimitAppliesAgainAfterwards)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedDevice&)> setUp;
        std::optional<DeviceError> expected;
    };
    // Both outcomes are run because the ordinary limit has to come back after a refusal as well as
    // after an answer.
    const std::vector<Case> cases{
        {"answered", [](SimulatedDevice&) {}, std::nullopt},
        {"refused",
         [](SimulatedDevice& device) { device.lockdown.refusedDomains["com.example.slow"] = "NotAllowed"; },
         DeviceError::lockdown("NotAllowed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPhone phone([&](SimulatedDevice& device) {
            device.domains["com.example.slow"] = {{"size", 12}};
            device.domains["com.example.late"] = {{"size", 13}};
            // 0.4 lies between the ordinary limit of 0.15 and the 3 given to the slow read, so the
            // same delay is fine for one and too long for the other.
            device.lockdown.slowDomains["com.example.slow"] = 0.4;
            device.lockdown.slowDomains["com.example.late"] = 0.4;
            c.setUp(device);
        });
        auto session = phone.connected(shortTimeouts(0.15));
        ReleasedAtEnd sessionReleased{session};
        auto slow = await<PlistDictionary>([&](auto done) { session->slowLockdownValues("com.example.slow", 3, done); });
        if (c.expected) {
            EXPECT_EQ(slow.error(), *c.expected);
        } else {
            ASSERT_TRUE(slow.ok()) << slow.error().what();
            // The extra parentheses keep the preprocessor from splitting the macro's arguments at
            // the comma inside the braces.
            EXPECT_EQ(*slow, (PlistDictionary{{"size", 12}}));
        }
        EXPECT_TRUE(session->state().isReady());
        // The same wait on an ordinary read is now too long again.
        auto late = await<std::optional<Plist>>([&](auto done) { session->rawLockdownDomain("com.example.late", done); });
        // Had the limit of 3 stayed in force, this read would have been answered after 0.4.
        EXPECT_EQ(late.error(), DeviceError::timedOut());
    }
}

TEST(DeviceSessionValues, ASlowReadThatStillTimesOutDropsTheConnection)
{
    // The delay of 0.6 exceeds both the ordinary limit of 0.1 and the slow read's own 0.2, so the
    // longer wait runs out too and ends the session like any other timeout.
    SimulatedPhone phone([](SimulatedDevice& device) { device.lockdown.slowDomains["com.example.slow"] = 0.6; });
    auto session = phone.connected(shortTimeouts(0.1));
    ReleasedAtEnd sessionReleased{session};
    auto slow = await<PlistDictionary>([&](auto done) { session->slowLockdownValues("com.example.slow", 0.2, done); });
    EXPECT_EQ(slow.error(), DeviceError::timedOut());
    EXPECT_EQ(session->state(), ConnectionState::failed(DeviceError::timedOut()));
}

TEST(DeviceSessionValues, EveryReadBeforeConnectIsNotConnected)
{
    SimulatedPhone phone;
    // Takes the session without connecting it, where the other device tests call connected().
    auto session = phone.session();
    ReleasedAtEnd sessionReleased{session};
    EXPECT_EQ(overview(*session).error(), DeviceError::notConnected());
    using Texts = std::map<std::string, std::string>;
    EXPECT_EQ(await<Texts>([&](auto done) { session->lockdownValues({}, done); }).error(), DeviceError::notConnected());
    EXPECT_EQ(await<PlistDictionary>([&](auto done) { session->slowLockdownValues("x", 1, done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<std::optional<Plist>>([&](auto done) { session->rawLockdownDomain("x", done); }).error(),
              DeviceError::notConnected());
    EXPECT_EQ(await<std::optional<Plist>>([&](auto done) { session->rawLockdownValue({}, "x", done); }).error(),
              DeviceError::notConnected());
    // The reads fail without trying to connect on their own: the simulator has seen no Connect
    // request.
    EXPECT_EQ(phone.simulator.requestCount("Connect"), 0u);
}

TEST(DeviceSessionFlatten, RendersEachKindOfValueOnOneLine)
{
    PlistDictionary twelve;
    // Numbering from 10 gives every key two digits, so text order matches number order; with k2
    // and k10, k10 would sort first. Twelve keys are the most that are listed in full.
    for (int index = 0; index < 12; ++index)
        twelve.set("k" + std::to_string(index + 10), Plist(index));
    PlistDictionary thirteen;
    // Code-point order: upper case before lower case, then letters beyond ASCII.
    for (const char* key : {"zeta", "\xc3\xa9t\xc3\xa9", "Beta", "alpha", "b", "c", "d", "e", "f", "g", "h", "i", "Zulu"})
        thirteen.set(key, Plist(PlistDictionary{{"deep", PlistArray{}}}));
    struct Case {
        Plist value;
        std::string text;
    };
    // The edges are chosen on purpose. 18446744073709551615 is 2^64 - 1, too big for a signed
    // 64-bit integer. The date ending in .75 shows that fractions of a second are cut off, as
    // rounding would give 10:00:01. With thirteen keys the count still says 13, but only the first
    // twelve in order are listed and an ellipsis stands for the accented one, which sorts last.
    const std::vector<Case> cases{
        {Plist("as it is"), "as it is"},
        {Plist(""), ""},
        {Plist(true), "true"},
        {Plist(false), "false"},
        {Plist(42), "42"},
        {Plist(-7), "-7"},
        {Plist(18446744073709551615ULL), "18446744073709551615"},
        {Plist(3.5), "3.5"},
        {Plist(0.1), "0.1"},
        {Plist(Date{0}), "2001-01-01T00:00:00Z"},
        {Plist(Date{736250400.75}), "2024-05-01T10:00:00Z"},
        {Plist(Bytes{}), "<data 0 bytes>"},
        {Plist(Bytes(4)), "<data 4 bytes>"},
        {Plist(PlistArray{}), "<array 0>"},
        {Plist(PlistArray{Plist(PlistArray{Plist(1)}), Plist(2)}), "<array 2>"},
        {Plist(PlistDictionary{}), "<dict 0: >"},
        {Plist(PlistDictionary{{"x", PlistDictionary{{"y", 1}}}}), "<dict 1: x>"},
        {Plist(twelve), "<dict 12: k10,k11,k12,k13,k14,k15,k16,k17,k18,k19,k20,k21>"},
        {Plist(thirteen), "<dict 13: Beta,Zulu,alpha,b,c,d,e,f,g,h,i,zeta,\xe2\x80\xa6>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceSession::flatten(c.value), c.text) << c.text;
}
