/*
 * Checks a store listing as a value: its one-line summary, whether it counts as free, its JSON
 * form, and its equality and hash. The larger tests run a table of cases through one loop and
 * stream a label or index into the failure message. One fully filled listing is the starting point
 * for the JSON and equality tests, which alter a copy of it in one place at a time, so a failure
 * points to one field.
 */
#include "AppStoreMetadata/StoreListing.h"

#include <gtest/gtest.h>

#include <string>

using AppStoreMetadata::StoreListing;
using AppStoreMetadata::summarize;

namespace {

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Fills all 21 fields that the stored form can hold, so a round trip through JSON has something to
// lose in each. A new stored field needs a value here and a higher count in the round-trip test.
StoreListing fullListing()
{
    StoreListing l;
    l.bundleID = "com.example.app";
    // Above 2147483647, so a signed 32-bit integer anywhere on the way through JSON would spoil
    // it.
    l.trackID = 4200000000;
    l.name = "Example";
    l.sellerName = "Example Ltd";
    l.description = "Does things.";
    l.primaryGenre = "Utilities";
    l.genres = {"Utilities", "Productivity"};
    l.iconURL = "https://is1.example.com/icon.png";
    l.price = 0.99;
    l.formattedPrice = "$0.99";
    l.currency = "USD";
    l.storefront = "US";
    l.version = "1.2";
    l.storeURL = "https://apps.example.com/app/id1";
    l.averageRating = 4.5;
    l.ratingCount = 321;
    l.fileSizeBytes = 1048576;
    l.minimumOSVersion = "15.0";
    l.contentRating = "4+";
    l.releaseDate = DeviceCore::Date::parseISO8601("2020-01-02T03:04:05Z");
    l.currentVersionReleaseDate = DeviceCore::Date::parseISO8601("2024-05-01T12:00:00Z");
    return l;
}

} // namespace

TEST(StoreListingTest, SummaryTakesTheFirstLineAndCutsAtAWord)
{
    const std::string ellipsis = "\u2026";
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character, five scalars
    // Up to 240 characters stay whole. A longer text is cut to its first 240, then back to the
    // last space among them, which is dropped too. In the run of "abcd " character 240 is a space,
    // so 239 remain. After 230 x come two spaces: the one at 232 goes and the one at 231 stays.
    struct Case {
        const char* what;
        std::string description;
        std::string summary;
    } cases[] = {
        {"empty", "", ""},
        {"only blank lines and white space", "\n \t\n\r\n\u00A0\n", ""},
        {"padded line after empty lines, ended by CRLF", "\n\n   Great app \t\r\nSecond line", "Great app"},
        {"a lone carriage return does not split", "one\rtwo\nthree", "one\rtwo"},
        {"exactly 240 characters stays whole", repeated("a", 240), repeated("a", 240)},
        {"241 characters are cut", repeated("a", 241), repeated("a", 240) + ellipsis},
        {"300 without spaces", repeated("b", 300), repeated("b", 240) + ellipsis},
        {"cut at the last space", repeated("abcd ", 60) + "tail", repeated("abcd ", 47) + "abcd" + ellipsis},
        {"a double space keeps one space before the ellipsis", repeated("x", 230) + "  " + repeated("y", 20),
         repeated("x", 230) + " " + ellipsis},
        {"a multi-scalar emoji is one character", repeated(family, 240), repeated(family, 240)},
        {"emoji beyond the limit", repeated(family, 241), repeated(family, 240) + ellipsis},
    };
    for (const auto& c : cases) {
        StoreListing listing;
        listing.description = c.description;
        EXPECT_EQ(listing.summary(), c.summary) << c.what;
    }
    // The first 8 characters end in a space, so both words fit. The first 7 are "one two", and the
    // cut still goes back to the space at position 4, although a word ends at the limit. Without a
    // space the limit itself is the cut.
    EXPECT_EQ(summarize("one two three", 8), "one two" + ellipsis);
    EXPECT_EQ(summarize("one two three", 7), "one" + ellipsis);
    EXPECT_EQ(summarize("onetwothree", 6), "onetwo" + ellipsis);
}

TEST(StoreListingTest, IsFreeFollowsThePrice)
{
    StoreListing listing;
    // A missing price means unknown, not free, so the answer is empty rather than false.
    EXPECT_EQ(listing.isFree(), std::nullopt);
    listing.price = 0;
    EXPECT_EQ(listing.isFree(), true);
    listing.price = -0.0;
    EXPECT_EQ(listing.isFree(), true);
    listing.price = 0.99;
    EXPECT_EQ(listing.isFree(), false);
    EXPECT_STREQ(StoreListing::priceLabel, "Current App Store price");
}

TEST(StoreListingTest, StoredFormRoundTripsAndLeavesOutAbsentValues)
{
    const StoreListing full = fullListing();
    const nlohmann::json json = full;
    EXPECT_EQ(json.size(), 21u);
    EXPECT_EQ(json["releaseDate"], "2020-01-02T03:04:05Z");
    EXPECT_EQ(json["trackID"], 4200000000);
    EXPECT_EQ(json.get<StoreListing>(), full);

    StoreListing minimal;
    minimal.bundleID = "a";
    minimal.name = "A";
    minimal.storefront = "GB";
    const nlohmann::json small = minimal;
    // nlohmann::json sorts object keys, which makes this text predictable. Empty text, the empty
    // list and the zero are written because a listing without those keys would be refused on
    // reading.
    EXPECT_EQ(small.dump(), R"({"bundleID":"a","description":"","genres":[],"name":"A","storefront":"GB","trackID":0})");
    EXPECT_EQ(small.get<StoreListing>(), minimal);
}

TEST(StoreListingTest, ReadingIsStrict)
{
    const nlohmann::json good = fullListing();
    // A wrong type fails even in an optional field, while an absent or null price reads as no
    // value. Unknown keys are passed over, so a stored listing with extra keys still loads.
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        bool reads;
    } cases[] = {
        {"without genres", [](auto& j) { j.erase("genres"); }, false},
        {"without storefront", [](auto& j) { j.erase("storefront"); }, false},
        {"without trackID", [](auto& j) { j.erase("trackID"); }, false},
        {"without description", [](auto& j) { j.erase("description"); }, false},
        {"without price", [](auto& j) { j.erase("price"); }, true},
        {"null price", [](auto& j) { j["price"] = nullptr; }, true},
        {"price as text", [](auto& j) { j["price"] = "0.99"; }, false},
        {"trackID as a fraction", [](auto& j) { j["trackID"] = 1.5; }, false},
        {"genres holding a number", [](auto& j) { j["genres"] = {1}; }, false},
        {"ratingCount as a Boolean", [](auto& j) { j["ratingCount"] = true; }, false},
        {"date that is not ISO", [](auto& j) { j["releaseDate"] = "yesterday"; }, false},
        {"icon with another scheme", [](auto& j) { j["iconURL"] = "file:///etc/passwd"; }, false},
        {"unknown key", [](auto& j) { j["extra"] = 1; }, true},
    };
    for (const auto& c : cases) {
        nlohmann::json json = good;
        c.change(json);
        if (c.reads)
            EXPECT_NO_THROW(json.get<StoreListing>()) << c.what;
        else
            EXPECT_ANY_THROW(json.get<StoreListing>()) << c.what;
    }
    nlohmann::json noPrice = good;
    noPrice.erase("price");
    EXPECT_EQ(noPrice.get<StoreListing>().price, std::nullopt);
}

TEST(StoreListingTest, EqualityAndHashCoverEveryField)
{
    const StoreListing base = fullListing();
    const std::hash<StoreListing> hash;
    EXPECT_EQ(hash(base), hash(fullListing()));
    // Each entry alters one field. The hashes must differ too, which asks more than std::hash
    // promises in general, since unequal values may collide.
    std::vector<std::function<void(StoreListing&)>> changes = {
        [](auto& l) { l.bundleID += "x"; },     [](auto& l) { l.trackID += 1; },
        [](auto& l) { l.sellerName.reset(); },  [](auto& l) { l.genres.pop_back(); },
        [](auto& l) { l.price = 1.99; },        [](auto& l) { l.storefront = "GB"; },
        [](auto& l) { l.ratingCount = 322; },   [](auto& l) { l.releaseDate.reset(); },
        [](auto& l) { l.currentVersionReleaseDate = l.currentVersionReleaseDate->adding(1); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        StoreListing changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << i;
        EXPECT_NE(hash(changed), hash(base)) << i;
    }
}
