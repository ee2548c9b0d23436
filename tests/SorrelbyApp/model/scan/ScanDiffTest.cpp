/*
 * Checks how an earlier inventory is compared with the apps listed now, giving lists of added,
 * removed, updated, grown and shrunk apps and a byte total for each side. The tests build short
 * app lists with just the fields they need and pass them through diff(), which wraps the older
 * list in an inventory with a fixed scan date. Results are then compared as identifiers, counts or
 * sizes, so the order within a list is checked too.
 */
#include "SorrelbyApp/model/scan/ScanDiff.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

namespace Sorrelby {
namespace {

using DeviceCore::InstalledApp;

// Arguments left out stay unset rather than zero, and the tests depend on that difference: an app
// without sizes is unmeasured, not empty.
InstalledApp app(const std::string& id, std::optional<std::int64_t> appSize = std::nullopt,
                 std::optional<std::int64_t> dataSize = std::nullopt, std::optional<std::string> version = std::nullopt,
                 std::optional<std::string> displayName = std::nullopt)
{
    InstalledApp made;
    made.bundleID = id;
    made.appSize = appSize;
    made.dataSize = dataSize;
    made.shortVersion = std::move(version);
    made.displayName = std::move(displayName);
    return made;
}

// The totals test expects this same date back as previousDate.
DeviceCore::AppInventory earlier(std::vector<InstalledApp> apps)
{
    DeviceCore::AppInventory inventory;
    inventory.scannedAt = DeviceCore::Date{700'000'000};
    inventory.apps = std::move(apps);
    return inventory;
}

// The locale is fixed because the lists are sorted by name, and the order must not follow the
// machine's settings.
ScanDiff diff(std::vector<InstalledApp> before, std::vector<InstalledApp> now,
              std::int64_t threshold = ScanDiff::defaultSizeThreshold)
{
    return ScanDiff::compute(earlier(std::move(before)), now, threshold, "en_US");
}

std::vector<std::string> ids(const std::vector<InstalledApp>& apps)
{
    std::vector<std::string> result;
    for (const auto& each : apps)
        result.push_back(each.bundleID);
    return result;
}
// For a list of InstalledApp the plain function above is chosen, since a non-template wins over a
// template that fits equally well. This one serves the change entries, which are read through
// id().
template <typename Change> std::vector<std::string> ids(const std::vector<Change>& changes)
{
    std::vector<std::string> result;
    for (const auto& each : changes)
        result.push_back(each.id());
    return result;
}

// An app's total is its app size plus its data size, and one of the two is enough to have a total.
// From 100 to 50,000,100 bytes is a change of exactly 50,000,000 and counts; one byte less
// doesn't. With a threshold of 0 even an unchanged app is reported, and it lands among the shrunk
// ones because its delta isn't above zero.
TEST(ScanDiffTest, SizeChangesCountFromTheThresholdOnAndOnlyWithATotalOnBothSides)
{
    const struct {
        const char* label;
        InstalledApp before, after;
        std::int64_t threshold;
        int grown, shrunk;
    } cases[] = {
        {"exactly the threshold", app("a", 100), app("a", 50'000'100), ScanDiff::defaultSizeThreshold, 1, 0},
        {"one byte less", app("a", 100), app("a", 50'000'099), ScanDiff::defaultSizeThreshold, 0, 0},
        {"a fall", app("a", 60'000'000, 10), app("a", 10), ScanDiff::defaultSizeThreshold, 0, 1},
        {"measured only now", app("a"), app("a", 900'000'000), 0, 0, 0},
        {"measured only then", app("a", 900'000'000), app("a"), 0, 0, 0},
        {"threshold 0, unchanged", app("a", 5), app("a", 5), 0, 0, 1},
        {"data alone counts", app("a", std::nullopt, 1), app("a", std::nullopt, 70'000'001), ScanDiff::defaultSizeThreshold, 1, 0},
        {"extreme sizes", app("a", INT64_MIN), app("a", INT64_MAX), ScanDiff::defaultSizeThreshold, 1, 0},
    };
    for (const auto& c : cases) {
        const ScanDiff result = diff({c.before}, {c.after}, c.threshold);
        EXPECT_EQ(static_cast<int>(result.grown.size()), c.grown) << c.label;
        EXPECT_EQ(static_cast<int>(result.shrunk.size()), c.shrunk) << c.label;
    }
    // Subtracting these two directly would overflow a signed 64-bit integer, which is undefined
    // behaviour.
    const ScanDiff extreme = diff({app("a", INT64_MIN)}, {app("a", INT64_MAX)});
    EXPECT_EQ(extreme.grown.at(0).delta(), INT64_MAX); // held at the limit
}

TEST(ScanDiffTest, VersionsCountOnlyWhenBothArePresentAndDifferAsText)
{
    // Only "a" qualifies: 1.0 and 1.0.0 differ as text even though they are numerically equal. "b"
    // is unchanged, "c" had no version before and "d" has none now.
    const ScanDiff result = diff({app("a", {}, {}, "1.0"), app("b", {}, {}, "2.0"), app("c"), app("d", {}, {}, "3")},
                                 {app("a", {}, {}, "1.0.0"), app("b", {}, {}, "2.0"), app("c", {}, {}, "1"), app("d")});
    ASSERT_EQ(result.updated.size(), 1u);
    EXPECT_EQ(result.updated[0].app.bundleID, "a");
    EXPECT_EQ(result.updated[0].from, "1.0");
    EXPECT_EQ(result.updated[0].to, "1.0.0");

    // One app can be updated and grown at once; the entries carry the app as listed now.
    const ScanDiff both = diff({app("x", 10, {}, "1")}, {app("x", 90'000'000, {}, "2", std::string("Now"))});
    EXPECT_EQ(both.updated.at(0).app.displayName, "Now");
    EXPECT_EQ(both.grown.at(0).app.displayName, "Now");
    // The count is of entries, not apps, so the single app x is counted twice.
    EXPECT_EQ(both.changeCount(), 2u);
}

TEST(ScanDiffTest, ListsAreOrderedByNameOrByChange)
{
    // Nothing was there before, so all four are added. Plain byte order would put the capitals
    // first, giving Apple, Beta, alpha, apple.
    const ScanDiff added = diff({}, {app("z", {}, {}, {}, std::string("Beta")), app("y", {}, {}, {}, std::string("alpha")),
                                     app("x", {}, {}, {}, std::string("apple")), app("w", {}, {}, {}, std::string("Apple"))});
    EXPECT_EQ(ids(added.added), (std::vector<std::string>{"y", "x", "w", "z"})); // alpha, apple = Apple kept, Beta

    // Without a display name the bundle name stands in, then the identifier.
    InstalledApp bundleNamed = app("com.z");
    // By identifier com.a would come first. The expected order is the reverse, because "Apple"
    // from the bundle name sorts before the display name "zebra".
    bundleNamed.bundleName = "Apple";
    const ScanDiff updated = diff({app("com.a", {}, {}, "1"), app("com.z", {}, {}, "1")},
                                  {app("com.a", {}, {}, "2", std::string("zebra")), [&] {
                                       InstalledApp changed = bundleNamed;
                                       changed.shortVersion = "2";
                                       return changed;
                                   }()});
    EXPECT_EQ(ids(updated.updated), (std::vector<std::string>{"com.z", "com.a"}));

    // The largest change comes first in both lists: +50, +20, +5 million for the grown and -50,
    // -20, -5 million for the shrunk. A threshold of 1 lets all six in.
    const std::int64_t mb = 1'000'000;
    const ScanDiff sizes = diff({app("a", 100 * mb), app("b", 100 * mb), app("c", 100 * mb), app("d", 100 * mb),
                                 app("e", 100 * mb), app("f", 100 * mb)},
                                {app("a", 105 * mb), app("b", 150 * mb), app("c", 120 * mb), app("d", 95 * mb),
                                 app("e", 50 * mb), app("f", 80 * mb)},
                                1);
    EXPECT_EQ(ids(sizes.grown), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(ids(sizes.shrunk), (std::vector<std::string>{"e", "f", "d"}));
}

TEST(ScanDiffTest, TheFirstEntryOfARepeatedIdentifierIsTheOneLookedUp)
{
    // Every entry of the list walked counts; the lookup finds the first of the other list.
    const ScanDiff result = diff({app("a", {}, {}, "1"), app("a", {}, {}, "9")}, {app("n"), app("n"), app("a", {}, {}, "2")});
    EXPECT_EQ(ids(result.added), (std::vector<std::string>{"n", "n"}));
    ASSERT_EQ(result.updated.size(), 1u);
    // The second earlier entry, with version 9, is never consulted.
    EXPECT_EQ(result.updated[0].from, "1");
}

TEST(ScanDiffTest, TotalsAreMissingRatherThanZeroAndTheDateIsTheEarlierScans)
{
    // No earlier app has a size, so the earlier total is missing. Now "a" brings 5 and "c" brings
    // 7, which makes 12.
    const ScanDiff unmeasured = diff({app("a"), app("b")}, {app("a", 5), app("c", std::nullopt, 7)});
    EXPECT_EQ(unmeasured.previousBytes, std::nullopt);
    EXPECT_EQ(unmeasured.currentBytes, 12);
    EXPECT_EQ(unmeasured.previousDate, DeviceCore::Date{700'000'000});
    EXPECT_EQ(ids(unmeasured.removed), (std::vector<std::string>{"b"}));

    const ScanDiff same = diff({app("a", 5, 5, "1"), app("b", 1)}, {app("a", 5, 5, "1"), app("b", 1)});
    EXPECT_TRUE(same.isEmpty());
    EXPECT_EQ(same.changeCount(), 0u);
    EXPECT_EQ(same.previousBytes, same.currentBytes);

    // Only the sums differ: still empty.
    EXPECT_TRUE(diff({app("a", 5)}, {app("a", 6)}).isEmpty());

    // The sizes come from the device: a negative one counts as 0, and the sums saturate.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Earlier, "a" counts as 0 + 3 and "b" as 4 + 0, together 7. Now "a" alone already passes the
    // largest value, so the sum stays there instead of wrapping round.
    const ScanDiff absurd = diff({app("a", -5'000'000'000, 3), app("b", 4, std::numeric_limits<std::int64_t>::min())},
                                 {app("a", most, 1), app("b", most - 1, most - 1)});
    EXPECT_EQ(absurd.previousBytes, 7);
    EXPECT_EQ(absurd.currentBytes, most);
}

} // namespace
} // namespace Sorrelby
