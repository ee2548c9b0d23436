/*
 * Checks the figures that DashboardData::compute makes from a list of app rows: category slices,
 * byte totals, price and listing counts, flagged apps and the largest apps. The tests build
 * installed apps with chosen sizes and genres, pair them with a store answer or none, turn each
 * pair into a row and compare the result with values worked out by hand. The second argument of
 * compute caps the named category slices and the third caps the list of largest apps; the tests
 * pass 7 and 10 unless they need a smaller limit.
 */
#include "SorrelbyApp/model/dashboard/DashboardData.h"

#include "SorrelbyApp/model/RowTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace Sorrelby {
namespace {

using namespace RowTest;

// Store metadata is set here only when a genre is passed, so a row can have sizes and no genre
// from the device. An absent size stays absent rather than becoming 0, which lets the tests tell
// an unmeasured app from an empty one.
InstalledApp sized(const std::string& id, std::optional<std::int64_t> appSize, std::optional<std::int64_t> dataSize = {},
                   std::optional<std::string> deviceGenre = {})
{
    return app(id, [&](InstalledApp& a) {
        a.appSize = appSize;
        a.dataSize = dataSize;
        if (deviceGenre) {
            a.store = DeviceCore::StoreMetadata{};
            a.store->genre = deviceGenre;
        }
    });
}

// The default price of 0 counts as free, while std::nullopt gives a listing that names no price.
StoreLookupResult inGenre(const std::string& genre, std::optional<double> price = 0)
{
    return listed("x", [&](StoreListing& l) {
        l.primaryGenre = genre;
        l.price = price;
    });
}

std::vector<std::string> sliceNames(const DashboardData& data)
{
    std::vector<std::string> names;
    for (const auto& slice : data.categories)
        names.push_back(slice.name);
    return names;
}

TEST(DashboardDataTest, NoRowsGiveNothing)
{
    const DashboardData data = DashboardData::compute({}, 7, 10);
    EXPECT_EQ(data, DashboardData{});
}

TEST(DashboardDataTest, CategoriesLargestFirstWithTheRestAsOther)
{
    // Category i holds 10 - i bytes. With nine categories G1 has 9 and G7 has 3, and the two
    // beyond the limit, G8 with 2 and G9 with 1, make an Other of 3. Seven categories fit the
    // limit exactly. In the last case only G8 is left over, with 0 bytes, and an Other of 0 bytes
    // is not shown.
    const struct {
        const char* name;
        int categories;
        std::vector<std::string> names;
        std::int64_t other; // 0: no "Other"
    } cases[] = {
        {"nine categories", 9, {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "Other"}, 2 + 1},
        {"seven categories", 7, {"G1", "G2", "G3", "G4", "G5", "G6", "G7"}, 0},
        {"the rest empty", 8, {"G1", "G2", "G3", "G4", "G5", "G6", "G7"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AppRow> rows;
        for (int i = 1; i <= c.categories; ++i) {
            // G1 is the largest; G9 the smallest.
            std::int64_t bytes = 10 - i;
            // This string must match the name of the case above. If only one of the two changes,
            // G8 gets 2 bytes again and an Other appears that the case does not expect.
            if (std::string(c.name) == "the rest empty" && i == 8)
                bytes = 0;
            rows.push_back(row(sized("com.example." + std::to_string(i), bytes), inGenre("G" + std::to_string(i))));
        }
        const DashboardData data = DashboardData::compute(rows, 7, 10);
        EXPECT_EQ(sliceNames(data), c.names);
        // A case without an Other needs no check of its size, since the names compared above
        // already show that it is absent.
        if (c.other) {
            EXPECT_EQ(data.categories.back().value, c.other);
        }
    }
}

TEST(DashboardDataTest, WhereAnAppsCategoryComesFrom)
{
    const std::vector<AppRow> rows{
        row(sized("a", 100, 50), inGenre("Games")),
        row(sized("b", 10, std::nullopt, "Music"), listed("b")), // listing without a genre: the device's
        row(sized("c", 5)),                                      // neither
        row(sized("d", std::nullopt, std::nullopt, "Travel")),   // no sizes: a category of 0 bytes, last
    };
    const DashboardData data = DashboardData::compute(rows, 7, 10);
    EXPECT_EQ(data.categories, (std::vector<DashboardData::Slice>{
                                   {"Games", 150}, {"Music", 10}, {"Uncategorised", 5}, {"Travel", 0}}));
    // App d has neither size, so it is not measured, yet it still gets its Travel slice. The app
    // bytes are 100 + 10 + 5 = 115, and the 50 of app a is the only data size. A slice counts
    // both, which is why Games has 150.
    EXPECT_EQ(data.measuredCount, 3);
    EXPECT_EQ(data.appBytes, 115);
    EXPECT_EQ(data.dataBytes, 50);
}

TEST(DashboardDataTest, AbsurdSizesFromTheDeviceSaturate)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::vector<AppRow> rows{
        row(sized("a", most, most), inGenre("Games")),
        row(sized("b", most, most), inGenre("Games")),
        row(sized("c", most), inGenre("Music")),
        row(sized("d", most), inGenre("Travel")),
    };
    // With one named slice allowed, Music and Travel go into Other, where adding two maximum
    // values must stop at the maximum instead of overflowing. The same goes for the four sizes in
    // Games and for both totals. All three genres end up equal at that ceiling, and Games, the
    // first in the rows, keeps its slice.
    const DashboardData data = DashboardData::compute(rows, 1, 10);
    EXPECT_EQ(data.appBytes, most);
    EXPECT_EQ(data.dataBytes, most);
    EXPECT_EQ(data.categories, (std::vector<DashboardData::Slice>{{"Games", most}, {"Other", most}}));
}

TEST(DashboardDataTest, ANegativeSizeCountsAsZero)
{
    constexpr std::int64_t GB = 1'000'000'000;
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    // A negative size must not eat into the real ones. In the second case app a brings 0 + 2 GB
    // and app b 3 + 1 GB, so Games has 6 GB, where a plain sum would give 1 GB. The least 64-bit
    // value is tried as well because it has no positive counterpart to be negated into.
    const struct {
        const char* name;
        std::vector<InstalledApp> apps;
        std::int64_t appBytes;
        std::int64_t dataBytes;
        std::vector<DashboardData::Slice> categories;
    } cases[] = {
        {"one app of -5 GB", {sized("a", -5 * GB, std::nullopt, "Games")}, 0, 0, {{"Games", 0}}},
        {"a negative app beside a real one",
         {sized("a", -5 * GB, 2 * GB, "Games"), sized("b", 3 * GB, 1 * GB, "Games")},
         3 * GB, 3 * GB, {{"Games", 6 * GB}}},
        {"a negative data size", {sized("a", 4 * GB, -1, "Music")}, 4 * GB, 0, {{"Music", 4 * GB}}},
        {"the least sizes", {sized("a", least, least, "Music"), sized("b", 1, 1, "Travel")}, 1, 1,
         {{"Travel", 2}, {"Music", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AppRow> rows;
        // These rows carry no store answer, so the category comes from the genre kept on the
        // device.
        for (const InstalledApp& app : c.apps)
            rows.push_back(row(app));
        const DashboardData data = DashboardData::compute(rows, 7, 10);
        EXPECT_EQ(data.appBytes, c.appBytes);
        EXPECT_EQ(data.dataBytes, c.dataBytes);
        EXPECT_EQ(data.categories, c.categories);
    }
}

TEST(DashboardDataTest, PricesAndListingPerResult)
{
    const struct {
        const char* name;
        std::optional<StoreLookupResult> result;
        // The first three counts split the apps by price and the last three by listing, so a case
        // has exactly one 1 in each group of three.
        int free, paid, unknownPrice, listed, notListed, unavailable;
    } cases[] = {
        {"free", inGenre("G", 0), 1, 0, 0, 1, 0, 0},
        {"paid", inGenre("G", 0.99), 0, 1, 0, 1, 0, 0},
        {"listed without a price", inGenre("G", std::nullopt), 0, 0, 1, 1, 0, 0},
        {"not listed", StoreLookupResult::notListed(), 0, 0, 1, 0, 1, 0},
        {"lookup failed", unavailable(), 0, 0, 1, 0, 0, 1},
        {"no answer yet", std::nullopt, 0, 0, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DashboardData data = DashboardData::compute({row(sized("x", 1), c.result)}, 7, 10);
        EXPECT_EQ(data.freeCount, c.free);
        EXPECT_EQ(data.paidCount, c.paid);
        EXPECT_EQ(data.unknownPriceCount, c.unknownPrice);
        EXPECT_EQ(data.listedCount, c.listed);
        EXPECT_EQ(data.notListedCount, c.notListed);
        EXPECT_EQ(data.unavailableCount, c.unavailable);
        // Only a definite "not listed" puts an app here. A failed lookup or a missing answer does
        // not prove that the app has left the store.
        EXPECT_EQ(data.cannotReinstall.size(), static_cast<std::size_t>(c.notListed));
        // Both splits must cover all apps without overlap, so each adds up to the app count.
        EXPECT_EQ(data.freeCount + data.paidCount + data.unknownPriceCount, data.appCount);
        EXPECT_EQ(data.listedCount + data.notListedCount + data.unavailableCount, data.appCount);
    }
}

TEST(DashboardDataTest, FlaggedBySeverityThenNameDescending)
{
    const auto named = [](const std::string& id, const std::string& name, std::optional<std::string> genre = {}) {
        return row(app(id, [&](InstalledApp& a) {
            a.displayName = name;
            if (genre) {
                a.store = DeviceCore::StoreMetadata{};
                a.store->genre = genre;
            }
        }));
    };
    // The expected order is password manager, authenticator, finance. Zeta would come first by
    // name, but nothing marks it as sensitive, so it is left out.
    const DashboardData data = DashboardData::compute(
        {named("com.example.money", "Alpha", "Finance"), named("com.google.Authenticator", "Beta"),
         named("com.example.plain", "Zeta"), named("com.1password.1password", "Gamma")},
        7, 10);
    EXPECT_EQ(data.flagged,
              (std::vector<DashboardData::Flagged>{{"com.1password.1password", "Gamma", SensitiveKind::passwordManager},
                                                   {"com.google.Authenticator", "Beta", SensitiveKind::authenticator},
                                                   {"com.example.money", "Alpha", SensitiveKind::finance}}));

    // Names run downwards here: "b" has a higher character code than "B", so "beta" goes before
    // "Beta", and Alpha, first in the input, comes last.
    const DashboardData two = DashboardData::compute(
        {named("com.google.Authenticator", "Alpha"), named("com.authy", "Beta"), named("com.okta.mobile", "beta")}, 7, 10);
    std::vector<std::string> names;
    for (const auto& each : two.flagged)
        names.push_back(each.name);
    EXPECT_EQ(names, (std::vector<std::string>{"beta", "Beta", "Alpha"}));
}

TEST(DashboardDataTest, LargestIsStableWithTheSizelessLast)
{
    // The first equal app reaches 100 bytes as 50 + 50 and the second as 100 alone, so they tie
    // and must keep their row order. The app without sizes goes after the one with a single byte,
    // though it is first in the input.
    const std::vector<AppRow> rows{row(sized("none", std::nullopt)), row(sized("small", 1)),
                                   row(sized("first equal", 50, 50)), row(sized("second equal", 100))};
    EXPECT_EQ(ids(DashboardData::compute(rows, 7, 10).largest),
              (std::vector<std::string>{"first equal", "second equal", "small", "none"}));
    EXPECT_EQ(ids(DashboardData::compute(rows, 7, 2).largest), (std::vector<std::string>{"first equal", "second equal"}));
    EXPECT_TRUE(DashboardData::compute(rows, 0, 0).largest.empty());
    // No named slice is allowed, so the 201 bytes of all rows fall to Other, which is shown even
    // at a limit of 0.
    EXPECT_EQ(sliceNames(DashboardData::compute(rows, 0, 0)), (std::vector<std::string>{"Other"}));
}

} // namespace
} // namespace Sorrelby
