/*
 * Runs each kind of app list filter over small hand-made rows and compares the bundle IDs that
 * come out, in order, since several filters sort as well as select. The rows differ in just the
 * facts a filter looks at: sizes, store results, usage, crashes, declared permissions or account
 * keys. The names and raw values of the filters and of the list layouts are pinned too, including
 * how raw text is turned back into a value.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/model/apps/AppsLayout.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using namespace RowTest;

// Sets only the app size, leaving the other sizes at their defaults; without a value the row's
// size is unknown.
InstalledApp sized(const std::string& bundleID, std::optional<std::int64_t> total)
{
    return app(bundleID, [total](InstalledApp& a) { a.appSize = total; });
}

std::vector<std::string> filtered(AppFilter filter, const std::vector<AppRow>& rows)
{
    return ids(AppFilters::apply(filter, rows));
}

TEST(AppFilterTest, NamesTitlesAndRawValues)
{
    // Listed in the order of the enumeration. The loop also checks that each value's number equals
    // its place, so inserting a filter in the middle shifts the titles here.
    const std::vector<std::string> titles{
        "All Apps", "Largest 25", "Free", "Paid", "No Store Listing", "Shares Files", "Think Twice",
        "Not Opened Lately", "Location in Background", "Asks to Track", "Offloaded", "Offers In-App Purchases",
        "Rated 17+ or Higher", "Social & Chat", "Crashed While Watched", "From Another Apple Account"};
    ASSERT_EQ(AppFilters::allCases().size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const AppFilter filter = AppFilters::allCases()[i];
        EXPECT_EQ(static_cast<std::size_t>(filter), i);
        EXPECT_EQ(AppFilters::title(filter), titles[i]);
        // Raw values must survive the round trip through text.
        EXPECT_EQ(AppFilters::fromRawValue(AppFilters::rawValue(filter)), filter);
        EXPECT_EQ(AppFilters::id(filter), AppFilters::rawValue(filter));
    }
    EXPECT_EQ(AppFilters::rawValue(AppFilter::noStoreListing), "noStoreListing");
    EXPECT_EQ(AppFilters::fromRawValue("largest"), AppFilter::largest);
    // The lookup is case-sensitive and has no fallback: unknown or empty text gives no filter.
    EXPECT_EQ(AppFilters::fromRawValue("Largest"), std::nullopt);
    EXPECT_EQ(AppFilters::fromRawValue(""), std::nullopt);
    EXPECT_EQ(AppFilters::largestCount, 25);
}

TEST(AppFilterTest, LargestKeepsTwentyFiveLargestFirst)
{
    std::vector<AppRow> rows;
    // Every third app, from app0 to app27, has no size. That leaves twenty sizes from 1 to 29,
    // fewer than the 25 the filter keeps.
    for (int i = 0; i < 30; ++i)
        rows.push_back(row(sized("app" + std::to_string(i), i % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(i))));
    const auto largest = AppFilters::apply(AppFilter::largest, rows);
    ASSERT_EQ(largest.size(), 25u);
    EXPECT_EQ(largest.front().bundleID(), "app29");
    for (std::size_t i = 1; i < largest.size(); ++i)
        EXPECT_GE(largest[i - 1].totalSizeSort(), largest[i].totalSizeSort());
    // Twenty apps have a size; the rest of the 25 are unknown sizes (-1), in their order.
    EXPECT_EQ(largest[20].bundleID(), "app0");
    // Five places remain after the twenty sized apps, and app0, app3, app6, app9 and app12 fill
    // them.
    EXPECT_EQ(largest[24].bundleID(), "app12");

    // With fewer rows than the limit nothing is dropped, but sorting still applies: sizes 8, 7, 5,
    // 4, 2 and 1 first, then the four unknown ones in their original order.
    const std::vector<AppRow> ten(rows.begin(), rows.begin() + 10);
    const auto all = AppFilters::apply(AppFilter::largest, ten);
    EXPECT_EQ(ids(all), (std::vector<std::string>{"app8", "app7", "app5", "app4", "app2", "app1", "app0", "app3",
                                                  "app6", "app9"}));
}

TEST(AppFilterTest, StoreFilters)
{
    // The rows keep apart states that are easily confused: no answer yet, a failed lookup, an app
    // that is not listed, and a listing without a price.
    const std::vector<AppRow> rows{
        row(app("pending")),
        row(app("unavailable"), unavailable()),
        row(app("gone"), StoreLookupResult::notListed()),
        row(app("noprice"), listed("A")),
        row(app("free"), listed("A", [](StoreListing& l) { l.price = 0; })),
        row(app("paid"), listed("A", [](StoreListing& l) { l.price = 1.99; })),
    };
    // A price of 0 means free, while a missing price counts as neither free nor paid.
    EXPECT_EQ(filtered(AppFilter::free, rows), (std::vector<std::string>{"free"}));
    EXPECT_EQ(filtered(AppFilter::paid, rows), (std::vector<std::string>{"paid"}));
    // Only a definite "not listed" answer qualifies. A pending or failed lookup says nothing about
    // the listing.
    EXPECT_EQ(filtered(AppFilter::noStoreListing, rows), (std::vector<std::string>{"gone"}));
    EXPECT_EQ(filtered(AppFilter::all, rows).size(), rows.size());
}

TEST(AppFilterTest, FlaggedByWeight)
{
    // The input is deliberately out of order, so the expected list can come about only by sorting.
    // The app named plain has nothing to flag and drops out; plain.gone gets in through its
    // missing listing alone and comes last.
    const std::vector<AppRow> rows{
        row(app("plain.gone"), StoreLookupResult::notListed()),
        row(app("bank", [](InstalledApp& a) { a.displayName = "Bank"; }),
            listed("Bank", [](StoreListing& l) { l.primaryGenre = "Finance"; })),
        row(app("com.viber")),
        row(app("plain")),
        row(app("org.toshi")),
        row(app("com.google.Authenticator"), StoreLookupResult::notListed()),
        row(app("com.authy")),
    };
    EXPECT_EQ(filtered(AppFilter::flagged, rows),
              (std::vector<std::string>{"com.google.Authenticator", "org.toshi", "com.authy", "com.viber", "bank",
                                        "plain.gone"}));
}

TEST(AppFilterTest, FilesUsageAndCrashes)
{
    // Makes an app that shares files, with its documents and data sizes set separately so that
    // ties can be built.
    auto sharing = [](const std::string& id, std::int64_t documents, std::int64_t data) {
        return app(id, [=](InstalledApp& a) {
            a.supportsFileSharing = true;
            a.documentsSize = documents;
            a.dataSize = data;
        });
    };
    const std::vector<AppRow> files{row(sharing("small", 10, 1)), row(app("none")), row(sharing("tie-small", 50, 5)),
                                    row(sharing("tie-big", 50, 9))};
    // Larger documents come first. At 50 each, the data sizes decide, so 9 goes ahead of 5
    // although that row stands later in the input.
    EXPECT_EQ(filtered(AppFilter::sharesFiles, files), (std::vector<std::string>{"tie-big", "tie-small", "small"}));

    // Without a usage summary nothing counts as not opened; an app the summary leaves out does.
    const std::vector<InstalledApp> apps{sized("used", 5), sized("big", 900), sized("small", 1)};
    EXPECT_TRUE(filtered(AppFilter::notOpened, AppRow::rows(apps, {}, std::nullopt, {})).empty());
    UsageSummary summary;
    // This entry has nonzero figures, so the app counts as opened; the zeros given to small do not
    // save it from the filter.
    summary.perApp["used"] = AppUsage{1, 10, std::nullopt};
    summary.perApp["small"] = AppUsage{0, 0, std::nullopt};
    EXPECT_EQ(filtered(AppFilter::notOpened, AppRow::rows(apps, {}, summary, {})),
              (std::vector<std::string>{"big", "small"}));

    const std::vector<AppRow> crashes{
        row(app("memory"), std::nullopt, std::nullopt, AppStability{0, 4, 2, std::nullopt}),
        row(app("once"), std::nullopt, std::nullopt, AppStability{1, 0, 0, std::nullopt}),
        row(app("calm")),
        row(app("often"), std::nullopt, std::nullopt, AppStability{5, 0, 0, std::nullopt}),
    };
    // Only the first figure counts as a crash. The memory row has 0 there and is left out despite
    // its other numbers, and 5 goes ahead of 1.
    EXPECT_EQ(filtered(AppFilter::crashed, crashes), (std::vector<std::string>{"often", "once"}));
}

TEST(AppFilterTest, FlagFilters)
{
    auto declaring = [](const std::string& id, std::map<std::string, std::string> purposes,
                        std::vector<std::string> modes = {}) {
        // Capturing by reference is fine here because app runs the change before it returns.
        return app(id, [&](InstalledApp& a) {
            a.permissionPurposes = purposes;
            a.backgroundModeValues = modes;
        });
    };
    // The usage descriptions are empty on purpose: a declared key counts whatever its text.
    const std::vector<AppRow> rows{
        row(declaring("always", {{"NSLocationAlwaysAndWhenInUseUsageDescription", ""}})),
        row(declaring("mode", {}, {"location"})),
        row(declaring("whenInUse", {{"NSLocationWhenInUseUsageDescription", ""}})),
        row(declaring("tracker", {{"NSUserTrackingUsageDescription", ""}})),
        row(app("offloaded", [](InstalledApp& a) { a.isOffloaded = true; })),
        row(app("iap", [](InstalledApp& a) {
                // The store metadata is optional and has to be created before its flag can be set.
                a.store = DeviceCore::StoreMetadata{};
                a.store->hasInAppPurchases = true;
            }),
            listed("X")),
        // The listing is not consulted for in-app purchases.
        row(app("noIap", [](InstalledApp& a) { a.store = DeviceCore::StoreMetadata{}; })),
    };
    // Either the always-location key or the location background mode is enough; permission for use
    // while the app is open is not.
    EXPECT_EQ(filtered(AppFilter::backgroundLocation, rows), (std::vector<std::string>{"always", "mode"}));
    EXPECT_EQ(filtered(AppFilter::tracking, rows), (std::vector<std::string>{"tracker"}));
    EXPECT_EQ(filtered(AppFilter::offloaded, rows), (std::vector<std::string>{"offloaded"}));
    EXPECT_EQ(filtered(AppFilter::inAppPurchases, rows), (std::vector<std::string>{"iap"}));

    auto rated = [](const std::string& id, const char* rating) {
        return row(app(id), listed(id, [rating](StoreListing& l) { l.contentRating = rating; }));
    };
    const std::vector<AppRow> ratings{rated("seventeen", "17+"), rated("twelve", "12+"), rated("none", "Unrated"),
                                      row(app("gone"), StoreLookupResult::notListed())};
    // Of these ratings only 17+ passes. An unrated app and one without a listing are left out
    // rather than assumed mature.
    EXPECT_EQ(filtered(AppFilter::mature, ratings), (std::vector<std::string>{"seventeen"}));

    const std::vector<AppRow> social{
        row(app("social"), listed("S", [](StoreListing& l) { l.primaryGenre = "Social Networking"; })),
        row(app("lower"), listed("S", [](StoreListing& l) { l.primaryGenre = "social networking"; })),
        row(app("org.whispersystems.signal"), listed("S", [](StoreListing& l) { l.primaryGenre = "Utilities"; })),
    };
    // The genre is compared with its exact case, so "social networking" does not match. The last
    // app gets in by its bundle ID, although its genre is Utilities.
    EXPECT_EQ(filtered(AppFilter::social, social), (std::vector<std::string>{"social", "org.whispersystems.signal"}));
}

TEST(AppFilterTest, OtherAccount)
{
    auto account = [](const std::string& id, std::optional<std::string> key) {
        return row(app(id, [&key](InstalledApp& a) { a.accountKey = key; }));
    };
    const std::vector<AppRow> mixed{account("a1", "A"), account("b1", "B"), account("none", std::nullopt),
                                    account("a2", "A"), account("c1", "C")};
    // Key A has two apps against one each for B and C, which makes it the main account. The app
    // without a key belongs to no account, so it is not reported as another one's.
    EXPECT_EQ(filtered(AppFilter::otherAccount, mixed), (std::vector<std::string>{"b1", "c1"}));
    const std::vector<AppRow> oneAccount{account("a1", "A"), account("none", std::nullopt), account("a2", "A")};
    EXPECT_TRUE(filtered(AppFilter::otherAccount, oneAccount).empty());
    // With no key at all there is no main account, and the result is empty.
    EXPECT_TRUE(filtered(AppFilter::otherAccount, {account("none", std::nullopt)}).empty());
    // On a tie the key met first is the main account.
    const std::vector<AppRow> tie{account("b1", "B"), account("a1", "A")};
    // One app each for B and A: B was met first and becomes the main account, leaving a1 as the
    // other.
    EXPECT_EQ(filtered(AppFilter::otherAccount, tie), (std::vector<std::string>{"a1"}));
}

TEST(AppsLayoutTest, TitlesSymbolsAndRawValues)
{
    EXPECT_EQ(AppsLayouts::allCases(), (std::vector<AppsLayout>{AppsLayout::list, AppsLayout::grid}));
    EXPECT_EQ(AppsLayouts::title(AppsLayout::list), "List");
    EXPECT_EQ(AppsLayouts::title(AppsLayout::grid), "Grid");
    EXPECT_EQ(AppsLayouts::symbol(AppsLayout::list), "list.bullet");
    EXPECT_EQ(AppsLayouts::symbol(AppsLayout::grid), "square.grid.2x2");
    // The identifier is the same text as the raw value.
    EXPECT_EQ(AppsLayouts::id(AppsLayout::grid), "grid");
    EXPECT_EQ(AppsLayouts::fromRawValue("list"), AppsLayout::list);
    // Layout names are case-sensitive like the filters' raw values, so a title such as "Grid" is
    // not accepted in place of "grid".
    EXPECT_EQ(AppsLayouts::fromRawValue("Grid"), std::nullopt);
}

} // namespace
} // namespace Sorrelby
