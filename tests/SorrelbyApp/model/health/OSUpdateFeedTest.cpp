/*
 * Checks how an update catalogue in JSON becomes a list of releases and how that list answers
 * whether a device has a newer version. Small builders produce catalogues in memory, one test
 * reads a fixture file, and a client with a fixed body stands in for the network. The tests go
 * from the parts to the whole: version comparison and date parsing first, then which catalogues
 * are refused, then the size limit, the choice of the newest release and the status of a device.
 * Most are tables whose rows run under a SCOPED_TRACE, so a failure names its row.
 */
#include "SorrelbyApp/model/health/OSUpdateFeed.h"

#include "AppStoreMetadata/URLSessionHTTPClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

namespace Sorrelby {
namespace {

using DeviceCore::Date;
using json = nlohmann::json;

// A fixed moment handed to the parser, so that a feed can be checked for carrying exactly the time
// it was given.
const Date fetched{800000000};

// The macOS list holds bare numbers on purpose. A non-object in the iOS list makes the whole
// catalogue refused, so these tests would fail if the other list were read by the same rules.
std::string catalogue(json releases)
{
    return json{{"PublicAssetSets", {{"iOS", std::move(releases)}, {"macOS", json::array({1, 2})}}}}.dump();
}

// posted is a json value and not a string, so a test can pass a wrongly typed date such as the
// number 20240610. Null leaves the key out altogether.
json release(const std::string& version, json devices, json posted = nullptr)
{
    json element{{"ProductVersion", version}, {"SupportedDevices", std::move(devices)}};
    if (!posted.is_null())
        element["PostingDate"] = std::move(posted);
    return element;
}

// Parts compare as numbers, so 17.9 is below 17.10 because 9 < 10, and missing parts count 0.
// Empty parts are dropped and not counted as 0: "17..1" equals "17.1", whereas 17.0.1 would be
// lower. A part that is not wholly a number counts 0, so "17a" equals "0", and so does one too
// large for 64 bits.
TEST(OSUpdateFeedTest, ComparesVersionsPartByPart)
{
    const struct {
        const char* first;
        const char* second;
        int result;
    } cases[] = {
        {"17.0", "17", 0},
        {"17.9", "17.10", -1},
        {"18", "17.9.9", 1},
        {"17.0.1", "17", 1},
        {"17..1", "17.1", 0},
        {"", "0.0", 0},
        {"", "1", -1},
        {"18.0 beta", "18.0", 0},
        {"18.1 beta", "18.0", 0}, // the unreadable part counts 0
        {"17a", "0", 0},
        {"17a", "1", -1},
        {"+2", "2", 0},
        {"-1", "0", -1},
        {"99999999999999999999", "0", 0}, // beyond 64 bits
        {"9223372036854775807", "9223372036854775806", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        EXPECT_EQ(OSUpdateFeed::compare(c.first, c.second), c.result);
        // Swapping the arguments must flip the sign, which an ordering needs and which spares the
        // table its mirrored rows.
        EXPECT_EQ(OSUpdateFeed::compare(c.second, c.first), -c.result);
    }
}

// The zone is far east of UTC, so a parser that used local time would be caught: midnight of 10
// June in Auckland is noon of 9 June in UTC. Among the refused texts, "+024-06-10" has the right
// length and dashes but a sign where a digit belongs, and "2023-02-29" is well formed but no day
// of that year.
TEST(OSUpdateFeedTest, PostingDatesAreStrictUTCDays)
{
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = zone ? zone : "";
    setenv("TZ", "Pacific/Auckland", 1);
    tzset();
    const struct {
        const char* text;
        std::optional<Date> day;
    } cases[] = {
        {"2024-06-10", Date::parseISO8601("2024-06-10T00:00:00Z")},
        {"2024-02-29", Date::parseISO8601("2024-02-29T00:00:00Z")},
        {"2024-6-10", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"24-06-10", std::nullopt},
        {"2024-06-10T00:00:00Z", std::nullopt},
        {"2024/06/10", std::nullopt},
        {"+024-06-10", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OSUpdateFeed::parsePostingDate(c.text), c.day);
    }
    // The same strictness seen through the parser, with a number in place of a string as the
    // fourth date. It runs before the zone is put back, so it is covered by the Auckland setting
    // too.
    const auto feed = OSUpdateFeed::fromJSON(
        catalogue(json::array({release("17.5", {"iPhone15,2"}, "2024-06-10"), release("17.6", {"iPhone15,2"}, "2024-6-10"),
                               release("17.7", {"iPhone15,2"}, "2024-02-30"), release("17.8", {"iPhone15,2"}, 20240610)})),
        fetched);
    // Restored before the first ASSERT, which would leave the function on failure and let the
    // changed zone leak into later tests. A zone that was not set is removed and not set to an
    // empty text.
    if (zone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->releases.size(), 4u); // a bad date still counts the release
    EXPECT_EQ(feed->releases[0].posted, Date::parseISO8601("2024-06-10T00:00:00Z"));
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_FALSE(feed->releases[i].posted) << i;
}

// Two kinds of damage are told apart. An object without a usable version or device list is
// skipped, so one good release among three still gives a feed; a non-object in the list, or no
// usable release at all, refuses everything. The last row inserts its 300 nested lists just after
// the opening brace, under a key nobody reads, and still the whole document is refused.
TEST(OSUpdateFeedTest, ReadsOnlyWellFormedCatalogues)
{
    const struct {
        const char* name;
        std::string body;
        std::optional<std::size_t> releases;
    } cases[] = {
        {"no JSON", "<html>", std::nullopt},
        {"a list at the top", "[]", std::nullopt},
        {"no asset sets", json{{"AssetSets", json::object()}}.dump(), std::nullopt},
        {"asset sets not an object", json{{"PublicAssetSets", json::array()}}.dump(), std::nullopt},
        {"no iOS list", json{{"PublicAssetSets", {{"macOS", json::array()}}}}.dump(), std::nullopt},
        {"iOS not a list", json{{"PublicAssetSets", {{"iOS", json::object()}}}}.dump(), std::nullopt},
        {"empty list", catalogue(json::array()), std::nullopt},
        {"a non-object element", catalogue(json::array({release("17.5", {"iPhone15,2"}), 3})), std::nullopt},
        {"no element with devices", catalogue(json::array({{{"ProductVersion", "17.5"}}})), std::nullopt},
        {"devices not strings", catalogue(json::array({release("17.5", {1, 2})})), std::nullopt},
        {"version not a string", catalogue(json::array({{{"ProductVersion", 17.5}, {"SupportedDevices", {"x"}}}})),
         std::nullopt},
        {"one usable of three",
         catalogue(json::array({{{"ProductVersion", "17.4"}}, release("17.5", {"iPhone15,2"}),
                                {{"ProductVersion", "17.6"}, {"SupportedDevices", "iPhone15,2"}}})),
         1},
        {"nested far too deep", std::string(100000, '[') + std::string(100000, ']'), std::nullopt},
        {"nested deep in an ignored key",
         json{{"PublicAssetSets", {{"iOS", json::array({release("17.5", {"a"})})}}}}.dump().insert(1,
             "\"x\":" + std::string(300, '[') + std::string(300, ']') + ","),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto feed = OSUpdateFeed::fromJSON(c.body, fetched);
        // Must be an ASSERT: it guarantees that the expected count has a value wherever a feed
        // exists, and the count is dereferenced below.
        ASSERT_EQ(feed.has_value(), c.releases.has_value());
        if (feed) {
            EXPECT_EQ(feed->releases.size(), *c.releases);
            EXPECT_EQ(feed->fetched, fetched);
        }
    }
}

TEST(OSUpdateFeedTest, ReleasesKeepWhatTheCatalogueSays)
{
    std::ifstream file(std::string(SORRELBY_FIXTURES) + "/osfeed/pmv.json", std::ios::binary);
    const auto feed = OSUpdateFeed::fromJSON(std::string(std::istreambuf_iterator<char>(file), {}), fetched);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->releases.size(), 3u);
    EXPECT_EQ(feed->releases[1], (OSUpdateFeed::Release{"18.0", "22A3354", Date::parseISO8601("2024-09-16T00:00:00Z"),
                                                         {"iPad13,1", "iPad13,8", "iPhone15,2", "iPhone15,3"}}));

    // A release without build and date keeps an empty build and no date, and a device listed twice
    // appears once.
    const auto bare = OSUpdateFeed::fromJSON(catalogue(json::array({release("17.5", {"iPhone15,2", "iPhone15,2"})})), fetched);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->releases[0], (OSUpdateFeed::Release{"17.5", "", std::nullopt, {"iPhone15,2"}}));
}

// Answers every address with one body.
class FixedBodyClient final : public AppStoreMetadata::StoreHTTPClient {
public:
    explicit FixedBodyClient(std::string body) : m_body(std::move(body)) {}
    // The status is 200 for each request, so in the test below only the body decides whether a
    // feed comes back.
    AppStoreMetadata::HTTPResponse get(const std::string&, std::stop_token) const override { return {m_body, 200}; }

private:
    std::string m_body;
};

TEST(OSUpdateFeedTest, ABodyOverTheFeedsOwnLimitIsRefused)
{
    // A real catalogue is far smaller than the store lookup's limit; the feed keeps its own.
    EXPECT_LT(OSUpdateFeed::maximumBytes, AppStoreMetadata::URLSessionHTTPClient::maximumBody);
    std::string body = catalogue(json::array({release("17.5", {"iPhone15,2"})}));
    const struct {
        const char* name;
        std::size_t size;
        bool read;
    } cases[] = {
        {"at the limit", OSUpdateFeed::maximumBytes, true},
        {"one byte over", OSUpdateFeed::maximumBytes + 1, false},
        {"the store lookup's limit", AppStoreMetadata::URLSessionHTTPClient::maximumBody, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // JSON allows trailing blanks, so the padded body stays a valid catalogue and its length
        // alone can cause the refusal.
        body.resize(c.size, ' ');
        const FixedBodyClient client(body);
        EXPECT_EQ(OSUpdateFeed::fetch(client, OSUpdateFeed::url(), {}, fetched).has_value(), c.read);
    }
}

// For iPhone15,2 the candidates are 17.5, 17.5.0 and 17.4. The first two compare equal, so the
// earlier entry wins, and its date of 13 May shows which one it was. 17.10 belongs to another
// type, and 17.9 is listed under "iphone15,2", which does not match because case counts.
TEST(OSUpdateFeedTest, LatestKeepsTheFirstOfEqualVersions)
{
    const auto feed = OSUpdateFeed::fromJSON(
        catalogue(json::array({release("17.5", {"iPhone15,2"}, "2024-05-13"), release("17.10", {"iPhone14,7"}),
                               release("17.5.0", {"iPhone15,2"}, "2024-05-20"), release("17.4", {"iPhone15,2"}),
                               release("17.9", {"iphone15,2"})})),
        fetched);
    ASSERT_TRUE(feed);
    const auto newest = feed->latest("iPhone15,2");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, "17.5");
    EXPECT_EQ(newest->posted, Date::parseISO8601("2024-05-13T00:00:00Z"));
    EXPECT_FALSE(feed->latest("iPhone99,1"));
}

// The newest release is sought for the device's own type: 19.0 is listed for iPhone17,1 only, so
// an iPhone15,2 on 17.5 is offered 18.0. Up to date means equal or newer, and the status repeats
// the device's own text, "18.0.0" and not the feed's "18.0". If type, version, feed or a matching
// release is lacking, the answer is unknown.
TEST(OSUpdateFeedTest, StatusOfADevice)
{
    const auto feed = OSUpdateFeed::fromJSON(
        catalogue(json::array({release("17.5.1", {"iPhone15,2"}, "2024-05-20"), release("18.0", {"iPhone15,2"}, "2024-09-16"),
                               release("19.0", {"iPhone17,1"})})),
        fetched);
    ASSERT_TRUE(feed);
    const std::optional<OSUpdateFeed> none;
    const struct {
        const char* name;
        std::optional<std::string> productType;
        std::optional<std::string> version;
        const std::optional<OSUpdateFeed>& feed;
        OSUpdateStatus status;
    } cases[] = {
        {"older", "iPhone15,2", "17.5", feed,
         OSUpdateStatus::available("17.5", "18.0", Date::parseISO8601("2024-09-16T00:00:00Z"))},
        {"newer than listed", "iPhone15,2", "18.1", feed, OSUpdateStatus::upToDate("18.1")},
        {"the newest", "iPhone15,2", "18.0.0", feed, OSUpdateStatus::upToDate("18.0.0")},
        {"unlisted type", "iPhone12,1", "17.5", feed, OSUpdateStatus::unknown()},
        {"no feed", "iPhone15,2", "17.5", none, OSUpdateStatus::unknown()},
        {"no type", std::nullopt, "17.5", feed, OSUpdateStatus::unknown()},
        {"no version", "iPhone15,2", std::nullopt, feed, OSUpdateStatus::unknown()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OSUpdateStatus::of(c.productType, c.version, c.feed), c.status);
    }
}

} // namespace
} // namespace Sorrelby
