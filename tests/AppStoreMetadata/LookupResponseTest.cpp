/*
 * Checks how a store answer becomes a map of listings keyed by bundle identifier. Fixture bytes or
 * inline JSON go through LookupResponse::parse together with a storefront. Accepted answers are
 * inspected in the returned map, while rejected ones go through malformed(), which turns the
 * expected exception into a value whose kind and text can be compared. The last test exercises
 * parseDecimal by itself.
 */
#include "AppStoreMetadata/LookupResponse.h"

#include "AppStoreMetadata/StoreLookupError.h"
#include "AppStoreMetadata/StoreLookupResult.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

using AppStoreMetadata::LookupResponse;
using AppStoreMetadata::StoreLookupError;
using AppStoreMetadata::StoreLookupResult;

namespace {

// The stream is not checked, so a file that cannot be opened gives an empty string. parse rejects
// that, and a missing fixture shows up as a StoreLookupError.
std::string fixture(const std::string& name)
{
    std::ifstream file(std::string(SORRELBY_FIXTURES) + "/store/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Only StoreLookupError is caught; another exception type would escape and fail the test.
// ADD_FAILURE does not stop the test, so an accepted body still needs a return value for the
// caller to go on with.
StoreLookupError malformed(const std::string& body)
{
    try {
        LookupResponse::parse(body, "US");
    } catch (const StoreLookupError& error) {
        return error;
    }
    ADD_FAILURE() << "accepted: " << body;
    return StoreLookupError::cancelled();
}

} // namespace

TEST(LookupResponseTest, ChoosesUsableSoftwareResultsAndFillsListings)
{
    const auto listings = LookupResponse::parse(fixture("lookup-mixed.json"), "GB");
    // These are ASSERTs because the at() calls below need the keys to be present.
    ASSERT_EQ(listings.size(), 3u);
    ASSERT_TRUE(listings.contains("com.example.first"));
    ASSERT_TRUE(listings.contains("com.example.nokind"));
    ASSERT_TRUE(listings.contains("Com.Example.Case")); // spelled as the service spells it

    const auto& first = listings.at("com.example.first");
    EXPECT_EQ(first.trackID, 101); // the later duplicate is ignored
    EXPECT_EQ(first.name, "First");
    EXPECT_EQ(first.sellerName, "Example Ltd");
    EXPECT_EQ(first.description, "Line one\r\nLine two");
    EXPECT_EQ(first.primaryGenre, "Utilities");
    EXPECT_EQ(first.genres, (std::vector<std::string>{"Utilities", "Productivity"}));
    EXPECT_EQ(first.iconURL, "https://is1.example.com/512.png");
    EXPECT_EQ(first.price, 0.0);
    EXPECT_EQ(first.isFree(), true);
    EXPECT_EQ(first.formattedPrice, "Free");
    EXPECT_EQ(first.currency, "USD");
    // The storefront equals the argument given to parse, although the currency is USD.
    EXPECT_EQ(first.storefront, "GB");
    EXPECT_EQ(first.version, "2.1");
    EXPECT_EQ(first.storeURL, "https://apps.example.com/app/id101");
    EXPECT_EQ(first.averageRating, 4.5);
    EXPECT_EQ(first.ratingCount, 1234);
    EXPECT_EQ(first.fileSizeBytes, 52428800);
    EXPECT_EQ(first.minimumOSVersion, "15.0");
    EXPECT_EQ(first.contentRating, "4+");
    EXPECT_EQ(first.releaseDate, DeviceCore::Date::parseISO8601("2020-01-02T03:04:05Z"));
    EXPECT_EQ(first.currentVersionReleaseDate, DeviceCore::Date::parseISO8601("2024-05-01T12:00:00Z"));

    const auto& noKind = listings.at("com.example.nokind");
    EXPECT_EQ(noKind.iconURL, std::nullopt);  // an empty 512 blocks the good 100
    EXPECT_EQ(noKind.storeURL, std::nullopt); // not http or https
    EXPECT_EQ(noKind.releaseDate, std::nullopt); // fractional seconds
    EXPECT_EQ(noKind.fileSizeBytes, std::nullopt);
    EXPECT_EQ(noKind.description, "");
    EXPECT_TRUE(noKind.genres.empty());
    EXPECT_EQ(noKind.storefront, "GB");

    EXPECT_EQ(listings.at("Com.Example.Case").iconURL, "http://is1.example.com/60.png");
}

// An empty map comes from two sources: no results at all, or a result that is complete but of kind
// ebook, which is skipped and not rejected.
TEST(LookupResponseTest, EmptyAnswersAreNoError)
{
    EXPECT_TRUE(LookupResponse::parse(R"({"resultCount":0,"results":[]})", "US").empty());
    EXPECT_TRUE(LookupResponse::parse(R"({"resultCount":1,"results":[{"kind":"ebook","bundleId":"a","trackId":1,"trackName":"A"}]})", "US").empty());
}

TEST(LookupResponseTest, AnyWrongTypeRejectsTheWholeAnswer)
{
    // Each bad field is appended to an otherwise complete result, so that field alone can cause
    // the rejection. Where it repeats trackId, the later value is the one that must count. The
    // last case is one above the largest signed 64-bit integer. The well-formed "ok" result in
    // front shows that nothing is salvaged from a partly bad answer.
    const std::string good = R"("bundleId":"a","trackId":1,"trackName":"A")";
    const char* bad[] = {
        R"("fileSizeBytes":123)", R"("trackId":"1")",  R"("trackId":1.5)",       R"("genres":[1])",
        R"("genres":"Games")",    R"("price":"0.99")", R"("userRatingCount":4.5)", R"("kind":7)",
        R"("trackId":9223372036854775808)",
    };
    for (const char* field : bad) {
        const std::string body =
            R"({"resultCount":2,"results":[{"bundleId":"ok","trackId":2,"trackName":"OK"},{)" + good + "," + field + "}]}";
        const StoreLookupError error = malformed(body);
        EXPECT_EQ(error.kind(), StoreLookupError::Kind::malformedResponse) << field;
        EXPECT_FALSE(error.text().empty()) << field;
        // The label is the same sentence whichever field was wrong; the detail stays in text().
        EXPECT_EQ(StoreLookupResult::unavailable(error).displayLabel(), "Apple's store service sent an unexpected reply.");
    }
    // The envelope is as strict as the results: both keys must be there, the count must be a
    // number, and each result an object.
    for (const char* body : {R"({"results":[]})", R"({"resultCount":0})", "not json", "", "[]",
                             R"({"resultCount":1,"results":[null]})", R"({"resultCount":"1","results":[]})"})
        EXPECT_EQ(malformed(body).kind(), StoreLookupError::Kind::malformedResponse) << body;
}

TEST(LookupResponseTest, ADeeplyNestedAnswerIsMalformed)
{
    // The brackets sit inside three open levels (outer object, results array, app object), so
    // answer(200) nests 203 deep and answer(maximumNesting) goes three past that limit. The key
    // "x" is otherwise ignored.
    const auto answer = [](int depth) {
        return R"({"resultCount":1,"results":[{"bundleId":"a","trackId":1,"trackName":"A","x":)" +
               std::string(depth, '[') + std::string(depth, ']') + "}]}";
    };
    EXPECT_EQ(LookupResponse::parse(answer(200), "US").size(), 1u);
    for (const int depth : {LookupResponse::maximumNesting, 100000})
        EXPECT_EQ(malformed(answer(depth)).kind(), StoreLookupError::Kind::malformedResponse) << depth;
    // Brackets inside texts are not nesting.
    EXPECT_EQ(LookupResponse::parse(R"({"resultCount":1,"results":[{"bundleId":"a","trackId":1,"trackName":")" +
                                        std::string(1000, '[') + R"("}]})",
                                    "US")
                  .size(),
              1u);
}

TEST(LookupResponseTest, TheDescriptionOfAFailureIsCutTo200Characters)
{
    // The decoder quotes what it read last; a long garbage body makes a long description.
    const std::string body = "{\"resultCount\":" + std::string(500, '9') + "x";
    std::string full;
    try {
        // Parsing the same body directly yields the full message, so the expectation does not
        // depend on the library's wording.
        [[maybe_unused]] const auto parsed = nlohmann::json::parse(body);
    } catch (const std::exception& e) {
        full = e.what();
    }
    // Without a message longer than 200 characters the comparison below would not prove any cut.
    ASSERT_GT(full.size(), 200u);
    EXPECT_EQ(malformed(body).text(), full.substr(0, 200));
}

TEST(LookupResponseTest, FileSizeIsAPlainDecimalInteger)
{
    // One leading sign is allowed and the whole text must be used up, so "12MB" gives nothing
    // rather than 12. A value one past the 64-bit range also gives nothing instead of being
    // clamped.
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"52428800", 52428800},
        {"+7", 7},
        {"-7", -7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"12MB", std::nullopt},
        {"1.5", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupResponse::parseDecimal(c.text), c.value) << c.text;
}
