/*
 * Drives the lookup service from end to end: a real HTTP client talks to a scripted server on the
 * loopback address, results go into a cache in a temporary folder, and a fake clock records waits
 * instead of sitting through them. A test scripts the replies in the order they will be used, runs
 * a lookup, then compares results, progress, sleeps, request counts and cache contents. Services
 * made by one fixture share its cache and time, so a second service can show what the first left
 * behind. The last two tests cover how the storefront country is chosen.
 */
#include "AppStoreMetadata/StoreLookupService.h"

#include "AppStoreMetadata/URLSessionHTTPClient.h"
#include "FakeTime.h"
#include "LoopbackHTTPServer.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace AppStoreMetadata;
using AppStoreMetadata::Testing::FakeTime;
using AppStoreMetadata::Testing::LoopbackHTTPServer;
using AppStoreMetadata::Testing::TemporaryFolder;
using Reply = LoopbackHTTPServer::Reply;
using Progress = std::vector<std::pair<int, int>>;
using namespace std::chrono_literals;

namespace {

// Builds a reply that lists the given identifiers in order, with track numbers from 1000 up. An
// identifier that was asked for but left out here is how a test produces a miss.
std::string answer(const std::vector<std::string>& ids)
{
    // Made as an array from the start, because a default json value is null and an empty answer
    // would then not hold a list.
    nlohmann::json results = nlohmann::json::array();
    for (std::size_t i = 0; i < ids.size(); ++i)
        results.push_back({{"kind", "software"}, {"bundleId", ids[i]}, {"trackId", 1000 + i}, {"trackName", "App " + ids[i]}});
    return nlohmann::json{{"resultCount", ids.size()}, {"results", results}}.dump();
}

std::vector<std::string> identifiers(int count, const std::string& prefix = "com.example.app")
{
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(prefix + std::to_string(i));
    return ids;
}

// Returns the identifiers as they stand in the request, with escapes left in place. The query must
// contain "bundleId=", whose 9 characters are skipped.
std::vector<std::string> bundleIdsOf(const LoopbackHTTPServer::Request& request)
{
    const std::string query = request.query();
    const std::size_t start = query.find("bundleId=") + 9;
    const std::string list = query.substr(start, query.find('&', start) - start);
    std::vector<std::string> ids;
    // The condition includes the end so that the last item, which has no comma after it, is still
    // taken. For "a,b" the position goes 0, 2, 4 and the loop stops after two items.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        ids.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return ids;
}

class StoreLookupServiceTest : public testing::Test {
protected:
    StoreLookupService::Configuration configuration(const std::string& storefront = "US") const
    {
        StoreLookupService::Configuration c(storefront);
        c.baseURL = server.url("/lookup");
        return c;
    }
    // Takes the cache and the time functions as they are at this moment. A test that replaces
    // either member has to do so before it asks for a service.
    std::unique_ptr<StoreLookupService> service(const StoreLookupService::Configuration& c)
    {
        return std::make_unique<StoreLookupService>(c, cache, client, time.clock(), time.sleep());
    }
    std::unique_ptr<StoreLookupService> service() { return service(configuration()); }

    // Gathers the progress reports as pairs of done and total, which lets a test compare the whole
    // sequence at once. The reports are dropped when no list is given.
    std::map<std::string, StoreLookupResult> lookup(StoreLookupService& s, const std::vector<std::string>& ids,
                                                    Progress* progress = nullptr, std::stop_token stop = {})
    {
        return s.lookup(ids, [progress](int done, int total) {
            if (progress)
                progress->emplace_back(done, total);
        }, stop);
    }

    LoopbackHTTPServer server;
    // Declared before the cache that lives in it, so it is also destroyed after the fixture's hold
    // on that cache is gone.
    TemporaryFolder folder;
    FakeTime time;
    std::shared_ptr<StoreCache> cache = std::make_shared<StoreCache>(folder.path() / "StoreLookup");
    std::shared_ptr<const StoreHTTPClient> client = std::make_shared<URLSessionHTTPClient>(5);
};

} // namespace

TEST_F(StoreLookupServiceTest, AnEmptyListReportsOnceAndSendsNothing)
{
    auto s = service();
    Progress progress;
    EXPECT_TRUE(lookup(*s, {}, &progress).empty());
    // Even with nothing to do there is one report, so a caller waiting for progress hears that the
    // work is over.
    EXPECT_EQ(progress, (Progress{{0, 0}}));
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(s->requestCount(), 0);
}

TEST_F(StoreLookupServiceTest, TheRequestIsExactlyTheOneTheServiceExpects)
{
    server.script(Reply::json(answer({"a.b"})));
    auto s = service();
    Progress progress;
    const auto results = lookup(*s, {"a.b", "c.d", "a.b"}, &progress);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    // The repeated "a.b" is sent once, and the total below counts 2, not 3. The country is in
    // lower case here, while the listing keeps the storefront as "US".
    EXPECT_EQ(request.target, "/lookup?bundleId=a.b,c.d&country=us&limit=200");
    ASSERT_EQ(request.headers.size(), 2u); // Host, which HTTP needs, and the one header of the client
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(progress, (Progress{{0, 2}, {2, 2}}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.at("a.b").listing()->name, "App a.b");
    EXPECT_EQ(results.at("a.b").listing()->storefront, "US");
    // Asked for but absent from a good answer means not listed, which is a result and not an
    // error.
    EXPECT_EQ(results.at("c.d"), StoreLookupResult::notListed());
    EXPECT_EQ(s->requestCount(), 1);
}

TEST_F(StoreLookupServiceTest, RequestAddressesReplaceTheQueryAndEscapeItems)
{
    auto c = configuration("GB");
    c.baseURL = "https://store.example.com/lookup?old=1#part";
    StoreLookupService s(c, cache, client, time.clock(), time.sleep());
    // The old query is replaced and the fragment kept. The commas between items stay bare, so
    // anything inside an item that could be taken for a separator has to be escaped, as the next
    // case shows; the accented letter becomes its two UTF-8 bytes.
    EXPECT_EQ(s.requestURL({"a.b", "c-d_e~f"}), "https://store.example.com/lookup?bundleId=a.b,c-d_e~f&country=gb&limit=200#part");
    EXPECT_EQ(s.requestURL({"a b&c=d+e/\u00e9"}),
              "https://store.example.com/lookup?bundleId=a%20b%26c%3Dd%2Be%2F%C3%A9&country=gb&limit=200#part");
    EXPECT_EQ(StoreLookupService::Configuration("US").baseURL.find("/lookup") != std::string::npos, true);
}

TEST_F(StoreLookupServiceTest, BatchesOfFiftyThenEverythingFromTheCache)
{
    const auto ids = identifiers(120);
    // One reply per expected batch, cut at the same places: 0 to 49, 50 to 99 and 100 to 119. Each
    // batch must get the answer for its own identifiers, or its listings would come back as
    // misses.
    for (int start : {0, 50, 100})
        server.script(Reply::json(answer(std::vector<std::string>(ids.begin() + start, ids.begin() + std::min(start + 50, 120)))));
    auto s = service();
    Progress progress;
    const auto results = lookup(*s, ids, &progress);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(bundleIdsOf(requests[0]).size(), 50u);
    EXPECT_EQ(bundleIdsOf(requests[1]).size(), 50u);
    EXPECT_EQ(bundleIdsOf(requests[2]), std::vector<std::string>(ids.begin() + 100, ids.end()));
    EXPECT_EQ(progress, (Progress{{0, 120}, {50, 120}, {100, 120}, {120, 120}}));
    EXPECT_EQ(results.size(), 120u);
    EXPECT_EQ(cache->count(), 120);
    EXPECT_EQ(time.sleeps(), std::vector<double>{}); // three of the fifteen tokens

    // A new service over the same cache. Its own request count stays 0, and its only report starts
    // at 120 of 120, since cached results count as done before anything is sent.
    auto again = service();
    Progress second;
    EXPECT_EQ(lookup(*again, ids, &second), results);
    EXPECT_EQ(second, (Progress{{120, 120}}));
    EXPECT_EQ(again->requestCount(), 0);
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(StoreLookupServiceTest, MissesAreCachedForADayAndListingsForAWeek)
{
    server.script(Reply::json(answer({"listed"})));
    auto s = service();
    lookup(*s, {"listed", "missing"});
    const DeviceCore::Date fetched = time.now();
    // A miss is stored as an entry without a listing, which keeps it apart from an identifier that
    // was never looked up.
    ASSERT_EQ(cache->entry("missing", "US")->listing, std::nullopt);

    // An entry is fresh while its age is at least 0 and below its limit: 86400 seconds for a miss,
    // 604800 for a listing. At exactly the limit it has expired, and an age of -1, from a clock
    // set back, is not trusted either.
    const struct {
        const char* id;
        double age;
        bool fresh;
    } cases[] = {
        {"missing", 86399, true}, {"missing", 86400, false}, {"listed", 604799, true},
        {"listed", 604800, false}, {"listed", -1, false},    {"missing", 0, true},
    };
    for (const auto& c : cases) {
        // Set from the fetch time rather than moved on, so the cases do not depend on their order.
        time.set(fetched.secondsSince2001 + c.age);
        EXPECT_EQ(s->cachedResult(c.id).has_value(), c.fresh) << c.id << " at " << c.age;
    }

    time.set(fetched.secondsSince2001 + 86399);
    auto early = service();
    EXPECT_EQ(lookup(*early, {"missing"}).at("missing"), StoreLookupResult::notListed());
    EXPECT_EQ(server.requestCount(), 1u);
    time.set(fetched.secondsSince2001 + 86400);
    auto late = service();
    // Only the fact that a request goes out matters here, so no reply is scripted for it.
    lookup(*late, {"missing"});
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(bundleIdsOf(server.requests()[1]), std::vector<std::string>{"missing"});
}

TEST_F(StoreLookupServiceTest, RetriesAfterPushbackAndServerErrors)
{
    const auto ok = Reply::json(answer({"a"}));
    const auto listed = [](const StoreLookupResult& r) { return r.kind() == StoreLookupResult::Kind::listed; };
    // With 2 retries there are at most 3 sends, and the waits before them are 10 and 30 seconds;
    // further retries repeat the last wait. Pushback (403, 429) and server errors (5xx) draw on
    // the same counter, and the last reply decides the error: 502, 429, 429 ends as rate limited.
    // Other statuses, even 201, and a malformed 200 end the attempt at once.
    const struct {
        const char* what;
        std::vector<Reply> replies;
        int maxRetries;
        std::vector<double> sleeps;
        std::function<bool(const StoreLookupResult&)> result;
    } cases[] = {
        {"503 then 200", {Reply::withStatus(503), ok}, 2, {10}, listed},
        {"503 three times", {Reply::withStatus(503), Reply::withStatus(503), Reply::withStatus(503)}, 2, {10, 30},
         [](auto& r) { return r == StoreLookupResult::unavailable(StoreLookupError::httpStatus(503)); }},
        // The bucket is emptied, and ten seconds bring back 2.5 tokens: no wait for a token.
        {"429 then 200", {Reply::withStatus(429), ok}, 2, {10}, listed},
        {"403 three times", {Reply::withStatus(403), Reply::withStatus(403), Reply::withStatus(403)}, 2, {10, 30},
         [](auto& r) { return r == StoreLookupResult::unavailable(StoreLookupError::rateLimited()); }},
        {"one counter for both", {Reply::withStatus(429), Reply::withStatus(500), ok}, 2, {10, 30}, listed},
        {"pushback on the last send", {Reply::withStatus(502), Reply::withStatus(429), Reply::withStatus(429)}, 2, {10, 30},
         [](auto& r) { return r == StoreLookupResult::unavailable(StoreLookupError::rateLimited()); }},
        {"404 at once", {Reply::withStatus(404)}, 2, {},
         [](auto& r) { return r == StoreLookupResult::unavailable(StoreLookupError::httpStatus(404)); }},
        {"201 at once", {Reply::withStatus(201, answer({"a"}))}, 2, {},
         [](auto& r) { return r == StoreLookupResult::unavailable(StoreLookupError::httpStatus(201)); }},
        {"304 at once", {Reply::withStatus(304)}, 2, {},
         [](auto& r) { return r == StoreLookupResult::unavailable(StoreLookupError::httpStatus(304)); }},
        {"malformed 200", {Reply::json(R"({"results":[]})")}, 2, {},
         [](auto& r) { return r.error() && r.error()->kind() == StoreLookupError::Kind::malformedResponse; }},
        {"five retries", std::vector<Reply>(6, Reply::withStatus(500)), 5, {10, 30, 30, 30, 30},
         [](auto& r) { return r == StoreLookupResult::unavailable(StoreLookupError::httpStatus(500)); }},
    };
    // The server lives through all cases, so its count keeps growing, while each service counts
    // from 0.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        // Each case gets an empty cache, or the "a" stored by a successful case would answer the
        // next one without a request.
        TemporaryFolder own;
        cache = std::make_shared<StoreCache>(own.path());
        FakeTime fresh;
        // Starts the case with no recorded sleeps. It has to come before the service is made,
        // which takes its clock and sleep functions from this member.
        time = fresh;
        for (const auto& reply : c.replies)
            server.script(reply);
        auto config = configuration();
        config.maxRetries = c.maxRetries;
        auto s = service(config);
        const auto results = lookup(*s, {"a"});
        EXPECT_TRUE(c.result(results.at("a"))) << c.what << ": " << results.at("a").displayLabel();
        EXPECT_EQ(time.sleeps(), c.sleeps) << c.what;
        EXPECT_EQ(s->requestCount(), static_cast<int>(c.replies.size())) << c.what;
        sent += c.replies.size();
        EXPECT_EQ(server.requestCount(), sent) << c.what;
        EXPECT_EQ(cache->count(), listed(results.at("a")) ? 1 : 0) << c.what; // failures are never cached
    }
}

TEST_F(StoreLookupServiceTest, PushbackEmptiesTheBucketEvenWithoutARetry)
{
    for (const int status : {429, 403}) {
        TemporaryFolder own;
        cache = std::make_shared<StoreCache>(own.path());
        FakeTime fresh;
        time = fresh;
        server.script(Reply::withStatus(status));
        auto config = configuration();
        config.maxRetries = 0;
        auto s = service(config);
        EXPECT_EQ(lookup(*s, {"a"}).at("a"), StoreLookupResult::unavailable(StoreLookupError::rateLimited())) << status;
        EXPECT_TRUE(time.sleeps().empty()) << status;
        lookup(*s, {"b"}); // the next request waits for a whole token
        // At 15 requests a minute a token takes 60 / 15 = 4 seconds. Had the pushback not emptied
        // the bucket, tokens would be left and there would be no wait.
        EXPECT_EQ(time.sleeps(), std::vector<double>{4}) << status;
    }
}

TEST_F(StoreLookupServiceTest, EveryRetryTakesANewToken)
{
    server.script(Reply::withStatus(503));
    server.script(Reply::json(answer({"a"})));
    auto config = configuration();
    // One token a minute: the first send uses it up, so the retry has to earn another.
    config.requestsPerMinute = 1;
    auto s = service(config);
    EXPECT_EQ(lookup(*s, {"a"}).at("a").kind(), StoreLookupResult::Kind::listed);
    // The retry wait of 10 seconds, then the rest of the one token a minute brings.
    const auto sleeps = time.sleeps();
    ASSERT_EQ(sleeps.size(), 2u);
    EXPECT_EQ(sleeps[0], 10);
    // The 10 seconds bring one sixth of a token and the other five sixths take 50 seconds. The
    // fraction is not exact in binary, hence the tolerance.
    EXPECT_NEAR(sleeps[1], 50, 1e-9);
    EXPECT_EQ(s->requestCount(), 2);
}

TEST_F(StoreLookupServiceTest, OneBatchFailingDoesNotStopTheNext)
{
    server.script(Reply::closing());
    server.script(Reply::json(answer({"b"})));
    auto config = configuration();
    // One identifier per batch, so "a" and "b" travel in separate requests and can end
    // differently.
    config.batchSize = 1;
    auto s = service(config);
    Progress progress;
    const auto results = lookup(*s, {"a", "b"}, &progress);
    ASSERT_TRUE(results.at("a").error());
    EXPECT_EQ(results.at("a").error()->kind(), StoreLookupError::Kind::offline);
    EXPECT_EQ(results.at("a").displayLabel(), "Store details are unavailable because the computer is offline.");
    EXPECT_EQ(results.at("b").listing()->bundleID, "b");
    // A failed batch still counts as done, otherwise the progress would never reach the total.
    EXPECT_EQ(progress, (Progress{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(time.sleeps(), std::vector<double>{}); // transport failures are not retried
    EXPECT_EQ(s->requestCount(), 2);
    EXPECT_EQ(cache->entry("a", "US"), std::nullopt);
}

TEST_F(StoreLookupServiceTest, OnlyTheBatchesOwnIdentifiersCountAndSpellingIsExact)
{
    // The first identifier differs from the one asked for only in its capitals, and the second was
    // not asked for at all.
    server.script(Reply::json(answer({"Com.Example.A", "com.example.other"})));
    auto s = service();
    const auto results = lookup(*s, {"com.example.a"});
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(results.at("com.example.a"), StoreLookupResult::notListed());
    // The one entry is the miss itself; listings that nobody asked for are not stored.
    EXPECT_EQ(cache->count(), 1);
}

TEST_F(StoreLookupServiceTest, StoppingDuringTheFirstOfThreeBatches)
{
    server.script(Reply::stalling());
    auto config = configuration();
    config.batchSize = 1;
    auto s = service(config);
    std::stop_source stop;
    // Stops only after the server has seen the first request, so the lookup is surely caught in
    // the middle of a batch and not before it.
    std::thread stopper([&] {
        server.waitForRequests(1, 5s);
        stop.request_stop();
    });
    Progress progress;
    const auto results = lookup(*s, {"a", "b", "c"}, &progress, stop.get_token());
    stopper.join();
    for (const char* id : {"a", "b", "c"})
        EXPECT_EQ(results.at(id), StoreLookupResult::unavailable(StoreLookupError::cancelled())) << id;
    // The interrupted batch is reported, the two that never started are not, yet all three
    // identifiers get a cancelled result above.
    EXPECT_EQ(progress, (Progress{{0, 3}, {1, 3}}));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(cache->count(), 0);
}

TEST_F(StoreLookupServiceTest, StoppingDuringARetryWait)
{
    server.script(Reply::withStatus(503));
    std::stop_source stop;
    const Sleep inner = time.sleep();
    auto config = configuration();
    config.batchSize = 1;
    // Stands in for the sleep function, which makes the stop arrive exactly when the retry wait
    // begins. It captures by reference, so the stop source and the inner function are declared
    // before the service and outlive it.
    StoreLookupService s(config, cache, client, time.clock(), [&](double seconds, std::stop_token token) {
        stop.request_stop(); // the user cancels while the service waits
        inner(seconds, token);
    });
    Progress progress;
    const auto results = lookup(s, {"a", "b"}, &progress, stop.get_token());
    EXPECT_EQ(results.at("a"), StoreLookupResult::unavailable(StoreLookupError::cancelled()));
    EXPECT_EQ(results.at("b"), StoreLookupResult::unavailable(StoreLookupError::cancelled()));
    EXPECT_EQ(progress, (Progress{{0, 2}, {1, 2}}));
    // The retry of "a" is not sent after the interrupted wait, and the batch with "b" never
    // starts.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(StoreLookupServiceTest, OtherFailuresBecomeOffline)
{
    struct Failing final : StoreHTTPClient {
        // Throws a plain standard exception, not a lookup error. The service has to turn it into a
        // result that carries the message, rather than let it escape to the caller.
        HTTPResponse get(const std::string&, std::stop_token) const override { throw std::runtime_error("out of sockets"); }
    };
    StoreLookupService s(configuration(), cache, std::make_shared<Failing>(), time.clock(), time.sleep());
    EXPECT_EQ(s.lookup({"a"}).at("a"), StoreLookupResult::unavailable(StoreLookupError::offline("out of sockets")));
}

TEST_F(StoreLookupServiceTest, ClearCacheEmptiesTheFolder)
{
    server.script(Reply::json(answer({"a"})));
    auto s = service();
    // Leaves two entries, a listing and a miss, so clearing is tested on both kinds.
    lookup(*s, {"a", "b"});
    ASSERT_TRUE(s->cachedResult("a"));
    s->clearCache();
    EXPECT_EQ(cache->count(), 0);
    EXPECT_EQ(s->cachedResult("a"), std::nullopt);
}

TEST_F(StoreLookupServiceTest, ConfigurationsOutsideTheirLimitsAreRefused)
{
    const std::vector<std::function<void(StoreLookupService::Configuration&)>> bad = {
        [](auto& c) { c.batchSize = 0; },
        [](auto& c) { c.retryWaits.clear(); },
        [](auto& c) { c.baseURL = "ftp://example.com/lookup"; },
        [](auto& c) { c.baseURL = "/lookup"; },
    };
    for (const auto& change : bad) {
        auto c = configuration();
        change(c);
        EXPECT_THROW(service(c), std::invalid_argument);
    }
    // An empty list of waits is refused above only because retries are allowed there; with none
    // allowed, no wait is ever looked up.
    auto noRetries = configuration();
    noRetries.maxRetries = 0;
    noRetries.retryWaits.clear();
    EXPECT_NO_THROW(service(noRetries));
}

TEST_F(StoreLookupServiceTest, OneServiceSharesItsBudgetBetweenThreads)
{
    // The two threads may reach the server in either order, so every request gets the same reply
    // instead of a scripted sequence.
    server.setFallback(Reply::json(answer({})));
    auto config = configuration();
    config.requestsPerMinute = 2;
    auto s = service(config);
    std::thread a([&] { s->lookup({"a"}); });
    std::thread b([&] { s->lookup({"b"}); });
    a.join();
    b.join();
    // Both threads have finished by now and used the two tokens. The next one takes 60 / 2 = 30
    // seconds; with a separate budget for each thread there would be no wait.
    s->lookup({"c"});
    EXPECT_EQ(s->requestCount(), 3);
    EXPECT_EQ(time.sleeps(), std::vector<double>{30}); // the third request waits for its token
}

TEST(StoreLookupServiceStorefrontTest, PhoneCodesBecomeTwoLetters)
{
    const std::optional<std::string> none;
    // A phone code is stripped of spaces and tabs, but not of a newline, and may be in either
    // case. Two letters are taken as they are, three go through the table, so "UKR" gives "UA".
    // Anything else, such as digits, accented letters or the unknown "XYZ", falls back to the
    // region, and a region that is not two letters, like "419", falls back to "US".
    const struct {
        std::optional<std::string> phone;
        std::optional<std::string> region;
        const char* storefront;
    } cases[] = {
        {"usa", "DE", "US"},   {" gb ", "DE", "GB"}, {"\tjp\t", none, "JP"}, {"UKR", "DE", "UA"},
        {"RUS", none, "RU"},   {none, "DE", "DE"},   {"12", "DE", "DE"},     {"U1", "DE", "DE"},
        {none, none, "US"},    {"12", none, "US"},   {"U1", none, "US"},     {"XYZ", "fr", "FR"},
        {"\u00c9\u00c9", none, "US"}, {"gb\n", "DE", "DE"}, {"", "DE", "DE"}, {"DE", "419", "DE"},
        {none, "419", "US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreLookupService::storefront(c.phone, c.region), c.storefront) << c.phone.value_or("(none)");
    EXPECT_EQ(StoreLookupService::alpha2ByAlpha3().size(), 56u);
    EXPECT_EQ(StoreLookupService::alpha2ByAlpha3().at("GBR"), "GB");
    EXPECT_EQ(StoreLookupService::alpha2ByAlpha3().at("VNM"), "VN");
}

TEST(StoreLookupServiceStorefrontTest, TheComputerRegionComesFromTheLocaleVariables)
{
    const char* names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    // The environment belongs to the whole process, so the old values are put back at the end. An
    // empty optional marks a variable that was not set, which differs from one set to empty text.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // Copied into a string at once, since the pointer from getenv may not survive the unsetenv
        // that follows.
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    // LC_ALL comes before LC_NUMERIC and that before LANG, with an empty value passed over. The
    // first filled one decides alone: "C" gives no region even though LANG names one. The encoding
    // and the "@euro" part are ignored, "ch" is raised to "CH", and "419" is no two-letter region.
    const struct {
        const char* all;
        const char* numeric;
        const char* lang;
        std::optional<std::string> region;
    } cases[] = {
        {"", "", "en_GB.UTF-8", "GB"}, {"de_AT@euro", "", "en_GB.UTF-8", "AT"}, {"", "fr_ch", "en_US", "CH"},
        {"C", "", "en_GB", std::nullopt}, {"", "", "es_419.UTF-8", std::nullopt}, {"", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        setenv("LC_ALL", c.all, 1);
        setenv("LC_NUMERIC", c.numeric, 1);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(StoreLookupService::computerRegion(), c.region) << c.all << c.numeric << c.lang;
    }
    // Reached even when a case fails, because the expectations above do not end the test.
    for (std::size_t i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}
