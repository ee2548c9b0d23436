/*
 * Checks the values an AppRow derives from an installed app and, where there are any, its store
 * result, usage and stability. Rows are made singly with row() or as a list with AppRow::rows,
 * which matches the other sources to the apps by bundle identifier. Many values come in two forms:
 * one to show, which may be missing, and one to sort by, which always has a value, so that
 * unknowns get a fixed place in the order.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/apps/AppRow.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::AppPermission;
using DeviceCore::BackgroundMode;
using Status = AppRow::ListingStatus;

// The name is the display name, else the bundle name, else the bundle identifier. A display name
// that is present but empty still wins, so the fallback depends on presence and not on content.
TEST(AppRowTest, NamesAndGenreKeys)
{
    const AppRow emptyName = row(app("a.b", [](InstalledApp& a) {
        a.displayName = "";
        a.bundleName = "Bundle";
    }));
    EXPECT_EQ(emptyName.name(), "");
    EXPECT_EQ(emptyName.nameKey(), "");

    // The key is in lower case but keeps its accents, unlike the folded text used for searching.
    const AppRow accented = row(app("a.b", [](InstalledApp& a) { a.displayName = "\u00C9COLE Caf\u00C9"; }));
    EXPECT_EQ(accented.nameKey(), "\u00E9cole caf\u00E9");
    EXPECT_EQ(row(app("a.b", [](InstalledApp& a) { a.bundleName = "Bundle"; })).name(), "Bundle");
    EXPECT_EQ(row(app("a.b")).name(), "a.b");

    // Without a genre the key is U+10FFFF, after every genre.
    const AppRow none = row(app("a.b"));
    EXPECT_EQ(none.genre(), std::nullopt);
    EXPECT_EQ(none.genreKey(), "\U0010FFFF");
    EXPECT_GT(none.genreKey(), std::string("\u30B2\u30FC\u30E0"));

    // The listing's genre first, then the device's.
    const InstalledApp withDeviceGenre = app("a.b", [](InstalledApp& a) {
        a.store = DeviceCore::StoreMetadata{};
        a.store->genre = "Games";
        a.store->artistName = "Artist";
    });
    EXPECT_EQ(row(withDeviceGenre).genre(), "Games");
    EXPECT_EQ(row(withDeviceGenre).genreKey(), "games");
    // Each field falls back by itself. A listing without a genre or seller leaves the device's
    // genre and artist in force, so one row can mix both sources. Without a listing the store name
    // becomes a.b, the same as the row's name here.
    const AppRow listedRow = row(withDeviceGenre, listed("Store Name", [](StoreListing& l) {
                                     l.primaryGenre = "Social Networking";
                                     l.sellerName = "Seller";
                                 }));
    EXPECT_EQ(listedRow.genre(), "Social Networking");
    EXPECT_EQ(listedRow.vendor(), "Seller");
    EXPECT_EQ(listedRow.storeName(), "Store Name");
    EXPECT_TRUE(listedRow.isSocial());
    EXPECT_EQ(row(withDeviceGenre, listed("S")).genre(), "Games") << "a listing without a genre";
    EXPECT_EQ(row(withDeviceGenre, listed("S")).vendor(), "Artist");
    EXPECT_EQ(row(withDeviceGenre, StoreLookupResult::notListed()).storeName(), "a.b");
}

// Prices that are not known sort by negative numbers, beneath a free app's 0: -1 for a listing
// without a price, -2 for no listing, -3 for no answer. Pending and unavailable share -3 and
// differ only in text and status. A failed or pending lookup must not count as proof that the app
// cannot be reinstalled; only notListed does.
TEST(AppRowTest, StoreStateAndPrice)
{
    const InstalledApp plain = app("a.b");
    const struct {
        std::optional<StoreLookupResult> store;
        double priceSort;
        const char* priceText;
        Status status;
        std::optional<bool> isFree;
    } cases[] = {
        {std::nullopt, -3.0, "\u2026", Status::pending, std::nullopt},
        {unavailable(), -3.0, "\u2014", Status::unavailable, std::nullopt},
        {StoreLookupResult::notListed(), -2.0, "No store listing", Status::notListed, std::nullopt},
        {listed("X"), -1.0, "\u2014", Status::listed, std::nullopt},
        {listed("X", [](StoreListing& l) { l.price = 0; l.formattedPrice = "Free"; }), 0.0, "Free", Status::listed, true},
        {listed("X", [](StoreListing& l) { l.price = 4.99; l.formattedPrice = "$4.99"; }), 4.99, "$4.99", Status::listed,
         false},
    };
    for (const auto& c : cases) {
        const AppRow r = row(plain, c.store);
        EXPECT_EQ(r.priceSort(), c.priceSort);
        EXPECT_EQ(r.priceText(), c.priceText);
        EXPECT_EQ(r.listingStatus(), c.status);
        EXPECT_EQ(r.isFree(), c.isFree);
        EXPECT_EQ(r.cannotReinstall(), c.status == Status::notListed);
        EXPECT_EQ(r.listing() != nullptr, c.status == Status::listed);
    }
}

// The total is app plus data, a missing one counting as nothing, and is unknown only if both are.
// For an app that shares files, app and data is the total less the documents: 6,000 - 2,000 =
// 4,000. It stops at 0 when the documents are larger, as with 7,000, and is unknown when the
// documents size is.
TEST(AppRowTest, Sizes)
{
    const struct {
        std::optional<std::int64_t> appSize, dataSize, documentsSize;
        bool shares;
        std::optional<std::int64_t> total, appAndData, documents;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, 500, std::nullopt, false, 500, 500, std::nullopt},
        {1'000, std::nullopt, std::nullopt, false, 1'000, 1'000, std::nullopt},
        // A documents size counts only for an app that shares files.
        {1'000, 5'000, 7'000, false, 6'000, 6'000, std::nullopt},
        {1'000, 5'000, 7'000, true, 6'000, 0, 7'000},
        {1'000, 5'000, 2'000, true, 6'000, 4'000, 2'000},
        {1'000, 5'000, std::nullopt, true, 6'000, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, 10, true, std::nullopt, std::nullopt, 10},
        // Sizes the device got wrong saturate instead of overflowing.
        {INT64_MAX, INT64_MAX, std::nullopt, false, INT64_MAX, INT64_MAX, std::nullopt},
        {INT64_MAX, 1, INT64_MIN, true, INT64_MAX, INT64_MAX, INT64_MIN},
    };
    for (const auto& c : cases) {
        const AppRow r = row(app("a.b", [&c](InstalledApp& a) {
            a.appSize = c.appSize;
            a.dataSize = c.dataSize;
            a.documentsSize = c.documentsSize;
            // Left unset otherwise, so the rows without sharing also show that an app which says
            // nothing about it counts as not sharing.
            if (c.shares)
                a.supportsFileSharing = true;
        }));
        EXPECT_EQ(r.totalSize(), c.total);
        EXPECT_EQ(r.appAndDataSize(), c.appAndData);
        EXPECT_EQ(r.documentsSize(), c.documents);
        // Unknown sorts as -1, which keeps it apart from a known size of 0.
        EXPECT_EQ(r.totalSizeSort(), c.total.value_or(-1));
        EXPECT_EQ(r.appAndDataSort(), c.appAndData.value_or(-1));
        EXPECT_EQ(r.documentsSort(), c.documents.value_or(-1));
        EXPECT_EQ(r.appSizeSort(), c.appSize.value_or(-1));
        EXPECT_EQ(r.dataSizeSort(), c.dataSize.value_or(-1));
    }
}

// Usage sorts by seconds: 3,900 is 1h 5m, and 30 is shown as <1m. With a summary, an app it leaves
// out has a known usage of zero and sorts at 0; without one, usage is unknown, has no text and
// sorts at -1.
TEST(AppRowTest, UsageWithAndWithoutASummary)
{
    const std::vector<InstalledApp> apps{app("seen"), app("once"), app("unseen")};
    UsageSummary summary;
    summary.perApp["seen"] = AppUsage{12, 3'900, DeviceCore::Date{100}};
    summary.perApp["once"] = AppUsage{1, 30, std::nullopt};
    const auto rows = AppRow::rows(apps, {}, summary, {});
    EXPECT_EQ(rows[0].usageText(), "1h 5m \u00B7 12 opens");
    EXPECT_EQ(rows[0].usageSort(), 3'900);
    EXPECT_EQ(rows[1].usageText(), "<1m \u00B7 1 open");
    // A summary that does not name the app means the app was not opened.
    EXPECT_EQ(rows[2].usage(), AppUsage{});
    EXPECT_EQ(rows[2].usageText(), "Not opened");
    EXPECT_EQ(rows[2].usageSort(), 0);

    const auto withoutSummary = AppRow::rows(apps, {}, std::nullopt, {});
    for (const AppRow& r : withoutSummary) {
        EXPECT_EQ(r.usage(), std::nullopt);
        EXPECT_EQ(r.usageText(), std::nullopt);
        EXPECT_EQ(r.usageSort(), -1);
    }
    // Zero seconds with opens recorded reads 0m, neither <1m nor "Not opened".
    EXPECT_EQ(row(app("a"), std::nullopt, AppUsage{2, 0, std::nullopt}).usageText(), "0m \u00B7 2 opens");
}

// The age is read from the digits and other characters are passed over, so "1 7+" gives 17. No
// digits give no age, and neither does a number too large for an int, such as 99999999999.
TEST(AppRowTest, AgeRatings)
{
    const struct {
        std::optional<std::string> rating;
        std::optional<int> age;
    } cases[] = {
        {"17+", 17}, {"12+", 12}, {"4+", 4}, {"Unrated", std::nullopt}, {std::nullopt, std::nullopt},
        {"1 7+", 17}, {"99999999999+", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(row(app("a"), listed("A", [&c](StoreListing& l) { l.contentRating = c.rating; })).ageRating(), c.age);
    EXPECT_EQ(row(app("a"), StoreLookupResult::notListed()).ageRating(), std::nullopt);
}

// Weights add up: com.google.Authenticator has 30, and a missing listing adds 5, making 35. The
// sort value is the weight negated, so the heaviest warning is the smallest number. A result still
// pending adds nothing, as plain.app shows with 0.
TEST(AppRowTest, WarningsWeighKindAndListing)
{
    const struct {
        const char* bundleID;
        std::optional<StoreLookupResult> store;
        int warningSort;
    } cases[] = {
        {"com.google.Authenticator", StoreLookupResult::notListed(), -35},
        {"com.google.Authenticator", listed("A"), -30},
        {"com.viber", std::nullopt, -20},
        {"bank.app", listed("A", [](StoreListing& l) { l.primaryGenre = "Finance"; }), -10},
        {"plain.app", StoreLookupResult::notListed(), -5},
        {"plain.app", listed("A"), 0},
        {"plain.app", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const AppRow r = row(app(c.bundleID), c.store);
        EXPECT_EQ(r.warningSort(), c.warningSort) << c.bundleID;
        EXPECT_EQ(r.warningWeight(), -c.warningSort);
    }
    // The verdict uses the row's name and the listing's genre.
    EXPECT_EQ(row(app("x", [](InstalledApp& a) { a.displayName = "My Wallet"; })).sensitive()->kind,
              SensitiveKind::wallet);
    EXPECT_TRUE(row(app("x"), listed("X", [](StoreListing& l) { l.primaryGenre = "Games"; })).sensitive() == std::nullopt);
    EXPECT_TRUE(row(app("com.viber")).isSocial()) << "a messaging app of any genre";
}

// A declared key counts even if its purpose text is empty, as for tracking. Keys and background
// modes that are not recognised are dropped without disturbing the rest.
TEST(AppRowTest, PermissionsModesAndFlags)
{
    const AppRow r = row(app("a", [](InstalledApp& a) {
        a.permissionPurposes = std::map<std::string, std::string>{{"NSCameraUsageDescription", "photos"},
                                                                  {"NSUserTrackingUsageDescription", ""},
                                                                  {"NSUnknownUsageDescription", "?"}};
        a.backgroundModeValues = std::vector<std::string>{"audio", "nonsense", "location"};
        a.isOffloaded = true;
        a.store = DeviceCore::StoreMetadata{};
        a.store->hasInAppPurchases = true;
    }));
    EXPECT_TRUE(r.permissionsKnown());
    EXPECT_EQ(r.permissions(), (std::vector<AppPermission>{AppPermission::camera, AppPermission::tracking}));
    EXPECT_TRUE(r.hasPermission(AppPermission::tracking));
    EXPECT_FALSE(r.hasPermission(AppPermission::microphone));
    EXPECT_EQ(r.backgroundModes(), (std::vector<BackgroundMode>{BackgroundMode::audio, BackgroundMode::location}));
    // No location permission is declared here; the location background mode is enough by itself.
    // The last check of this test covers the other way, an always-on location key without any
    // mode.
    EXPECT_TRUE(r.canUseLocationInBackground());
    EXPECT_TRUE(r.isOffloaded());
    EXPECT_EQ(r.hasInAppPurchases(), true);

    // The row's list is the app's own, permission by permission in case order.
    const AppRow many = row(app("m", [](InstalledApp& a) {
        a.permissionPurposes = std::map<std::string, std::string>{
            {"NSLocationAlwaysUsageDescription", ""}, {"NSLocationAlwaysAndWhenInUseUsageDescription", ""},
            {"NSCalendarsFullAccessUsageDescription", ""}, {"NFCReaderUsageDescription", ""},
            {"NSNearbyInteractionAllowOnceUsageDescription", ""}, {"NSMicrophoneUsageDescription", ""}};
    }));
    // Compared with the app's own list rather than a fixed one, so the two cannot drift apart. Six
    // keys give five permissions, so the number of keys must not be taken for the number of
    // permissions.
    std::vector<AppPermission> own;
    for (const auto& declared : many.app().permissions())
        own.push_back(declared.permission);
    EXPECT_EQ(many.permissions(), own);
    EXPECT_EQ(own.size(), 5u);

    // Nothing declared and nothing known look alike in the empty list, so permissionsKnown has to
    // be asked to tell them apart. In-app purchases stay nullopt rather than false for the same
    // reason.
    const AppRow bare = row(app("b"));
    EXPECT_FALSE(bare.permissionsKnown());
    EXPECT_TRUE(bare.permissions().empty());
    EXPECT_FALSE(bare.canUseLocationInBackground());
    EXPECT_FALSE(bare.isOffloaded());
    EXPECT_FALSE(bare.supportsFileSharing());
    EXPECT_EQ(bare.hasInAppPurchases(), std::nullopt);
    EXPECT_TRUE(row(app("c", [](InstalledApp& a) {
                    a.permissionPurposes = std::map<std::string, std::string>{{"NSLocationAlwaysUsageDescription", ""}};
                })).canUseLocationInBackground());
}

// One row per app in the order given, with no merging: both rows for b get the same listing and
// are equal. An app missing from a map gets a null store or no stability, not an empty value.
TEST(AppRowTest, RowsKeepOrderAndRepeats)
{
    const std::vector<InstalledApp> apps{app("b"), app("a"), app("b")};
    AppRow::StoreResults store{{"b", listed("Bee")}};
    AppStability::ByApp stability{{"a", AppStability{2, 0, 0, DeviceCore::Date{5}}}};
    const auto rows = AppRow::rows(apps, store, std::nullopt, stability);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_EQ(rows[0].storeName(), "Bee");
    EXPECT_EQ(rows[1].store(), nullptr);
    EXPECT_EQ(rows[1].stability()->crashes, 2);
    EXPECT_EQ(rows[0].stability(), std::nullopt);
    EXPECT_EQ(rows[0], rows[2]);
}

// Each source takes part in equality. A usage or stability that is present but all zero differs
// from a missing one, because known to be nothing and unknown are shown differently.
TEST(AppRowTest, EqualityAndHashingFollowTheValues)
{
    const InstalledApp a = app("a", [](InstalledApp& x) { x.appSize = 10; });
    const AppRow one = row(a, listed("A"));
    const AppRow same = row(a, listed("A"));
    const AppRow copy = one;
    EXPECT_EQ(one, same) << "made apart, equal by value";
    EXPECT_EQ(one, copy);
    // Equal rows must hash alike, or an unordered_set could hold both.
    EXPECT_EQ(std::hash<AppRow>{}(one), std::hash<AppRow>{}(same));
    EXPECT_NE(one, row(a, listed("B")));
    EXPECT_NE(one, row(a));
    EXPECT_NE(one, row(app("a", [](InstalledApp& x) { x.appSize = 11; }), listed("A")));
    EXPECT_NE(one, row(a, listed("A"), AppUsage{}));
    EXPECT_NE(one, row(a, listed("A"), std::nullopt, AppStability{}));
    // The first three are equal and collapse into one; the row without a listing is the second.
    const std::unordered_set<AppRow> set{one, same, copy, row(a)};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
} // namespace Sorrelby
