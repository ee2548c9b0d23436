/*
 * Tests how a plan for freeing space is made from a target, the device's storage figures, the app
 * rows and the bundle IDs in the bin. A row lands either among the suggestions, with a reason, or
 * in a skipped group. The shortfall is the target less the free space, and picking walks the
 * suggestions from the front until their bytes cover it. Sizes and storage figures come from the
 * device, so sums and differences must hold at both ends of the 64-bit range.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/freespace/FreeUpSpacePlan.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Reason = FreeUpSpacePlan::Reason;
using Skip = FreeUpSpacePlan::Skip;

// A decimal gigabyte, so GB / 2 and GB / 10 below are exact and the expected sums carry no
// rounding.
constexpr std::int64_t GB = 1'000'000'000;

// Both sizes have to be null for an app to count as unmeasured. The "gone" row below has an app
// size but no data size and is still judged by the later rules.
InstalledApp sized(const std::string& id, std::optional<std::int64_t> appSize, std::optional<std::int64_t> dataSize = 0)
{
    return app(id, [&](InstalledApp& a) {
        a.appSize = appSize;
        a.dataSize = dataSize;
    });
}

AppUsage used(std::int64_t launches, std::int64_t seconds) { return AppUsage{launches, seconds, std::nullopt}; }

using Storage = DeviceCore::DeviceOverview::Storage;

Storage storage(std::optional<std::int64_t> total, std::optional<std::int64_t> amount)
{
    Storage s;
    s.totalDataAvailable = total;
    s.amountDataAvailable = amount;
    return s;
}

// Where one row lands: its skip, or its reason.
std::variant<Skip, Reason> placeOf(const FreeUpSpacePlan& plan, const std::string& id)
{
    for (const auto& s : plan.suggestions)
        if (s.id() == id)
            return s.reason;
    for (const auto& group : plan.skipped)
        for (const auto& r : group.rows)
            if (r.bundleID() == id)
                return group.skip;
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // here and the return value is just a filler.
    ADD_FAILURE() << id << " is nowhere";
    return Skip::inBin;
}

// Several rows match more than one rule, which fixes the order: the bin wins over sensitive and
// unmeasured, and sensitive wins over a store result of not listed. Usage decides among listed
// apps that are still installed. 299 seconds is rarely opened and 300 is used often, two launches
// with no seconds is rarely opened, and no launches with no seconds is not opened.
TEST(FreeUpSpacePlanTest, TheFirstRuleThatAppliesDecides)
{
    const auto authenticator = [](InstalledApp a) {
        a.displayName = "My Authenticator";
        return a;
    };
    const struct {
        const char* what;
        AppRow row;
        std::variant<Skip, Reason> place;
    } cases[] = {
        {"in the bin, sensitive too", row(authenticator(sized("binned", std::nullopt, std::nullopt))), Skip::inBin},
        {"unmeasured", row(sized("unmeasured", std::nullopt, std::nullopt), listed("U")), Skip::unmeasured},
        {"sensitive and not listed", row(authenticator(sized("y", 5)), StoreLookupResult::notListed()), Skip::flagged},
        {"no lookup yet", row(sized("pending", 5)), Skip::storeUnknown},
        {"offloaded, not listed", row(sized("gone", 5, std::nullopt), StoreLookupResult::notListed()),
         Skip::cannotReinstall},
        {"offloaded, lookup failed", row(sized("failed", 5), unavailable()), Skip::storeUnknown},
        {"offloaded and listed", row(app("off", [](InstalledApp& a) {
                                         a.dataSize = 1;
                                         a.isOffloaded = true;
                                     }),
                                     listed("Off")),
         Skip::offloaded},
        {"listed, no usage", row(sized("nousage", 5), listed("N")), Reason::noUsageYet},
        {"299 seconds", row(sized("brief", 5), listed("B"), used(1, 299)), Reason::rarelyOpened},
        {"300 seconds", row(sized("often", 5), listed("O"), used(1, 300)), Skip::usedOften},
        {"launched only", row(sized("launched", 5), listed("L"), used(2, 0)), Reason::rarelyOpened},
        {"never opened", row(sized("never", 5), listed("Z"), used(0, 0)), Reason::notOpened},
    };
    std::vector<AppRow> rows;
    for (const auto& c : cases)
        rows.push_back(c.row);
    const auto plan = FreeUpSpacePlan::make(GB, std::nullopt, rows, {"binned"});
    for (const auto& c : cases)
        EXPECT_EQ(placeOf(plan, c.row.bundleID()), c.place) << c.what;
    // Four of the rows carry usage and the others none; that is enough for usage to count as
    // known.
    EXPECT_TRUE(plan.usageKnown);

    // Groups follow a fixed order of skips, not the order of the rows: the binned row goes in
    // first and its group comes out last. The eight skipped rows make seven groups, as the two
    // with an unknown store result share one.
    std::vector<Skip> order;
    for (const auto& group : plan.skipped)
        order.push_back(group.skip);
    EXPECT_EQ(order, (std::vector<Skip>{Skip::flagged, Skip::cannotReinstall, Skip::storeUnknown, Skip::usedOften,
                                         Skip::offloaded, Skip::unmeasured, Skip::inBin}));
}

// Free space is the available amount, or the total when that is absent, or 0. Purgeable is total
// less available, needs both figures and never goes below 0: 9 and 4 give 5, while 3 and 4 give 0.
TEST(FreeUpSpacePlanTest, SpaceFigures)
{
    const struct {
        std::optional<Storage> storage;
        std::int64_t freeNow, purgeable;
    } cases[] = {
        {std::nullopt, 0, 0},
        {storage(std::nullopt, std::nullopt), 0, 0},
        {storage(7, std::nullopt), 7, 0},
        {storage(std::nullopt, 4), 4, 0},
        {storage(9, 4), 4, 5},
        {storage(4, 4), 4, 0},
        {storage(3, 4), 4, 0},
    };
    for (const auto& c : cases) {
        const auto plan = FreeUpSpacePlan::make(10, c.storage, {}, {});
        EXPECT_EQ(plan.freeNow, c.freeNow);
        EXPECT_EQ(plan.purgeable, c.purgeable);
        EXPECT_EQ(plan.shortfall(), 10 - c.freeNow);
    }
    const auto empty = FreeUpSpacePlan::make(10, std::nullopt, {}, {});
    EXPECT_TRUE(empty.suggestions.empty());
    EXPECT_TRUE(empty.skipped.empty());
    EXPECT_FALSE(empty.usageKnown);
}

TEST(FreeUpSpacePlanTest, PickingReachesTheTargetInPlanOrder)
{
    // This local hides the helper function storage() for the rest of the test.
    DeviceCore::DeviceOverview::Storage storage;
    storage.amountDataAvailable = 4 * GB;
    storage.totalDataAvailable = 5 * GB;
    const std::vector<AppRow> rows{
        row(sized("brief", 2 * GB), listed("B"), used(1, 10)),
        row(sized("small", GB / 2), listed("S"), used(0, 0)),
        row(sized("large", GB / 2, GB / 10), listed("L"), used(0, 0)),
    };
    // The shortfall is 5 - 4 = 1 GB. Unopened apps come before rarely opened ones and larger
    // before smaller, so "large" (0.6 GB) and "small" (0.5 GB) are picked and reach 1.1 GB.
    // "brief" would cover the gap alone with its 2 GB but ranks last. The purgeable 1 GB is
    // reported and not taken off the shortfall.
    const auto plan = FreeUpSpacePlan::make(5 * GB, storage, rows, {});
    EXPECT_EQ(ids([&] {
                  std::vector<AppRow> r;
                  for (const auto& s : plan.suggestions)
                      r.push_back(s.row);
                  return r;
              }()),
              (std::vector<std::string>{"large", "small", "brief"}));
    const auto picked = plan.picked();
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(plan.pickedBytes(), 11 * GB / 10);
    EXPECT_FALSE(plan.cannotReachWithApps());
    EXPECT_EQ(plan.purgeable, GB);

    // With 4 GB free and a target of 3 nothing is picked, but the suggestions are still listed.
    const auto met = FreeUpSpacePlan::make(3 * GB, storage, rows, {});
    EXPECT_EQ(met.shortfall(), 0);
    EXPECT_TRUE(met.picked().empty());
    EXPECT_FALSE(met.cannotReachWithApps());
    EXPECT_EQ(met.suggestions.size(), 3u);

    // The shortfall is 96 GB and the three apps hold 3.1 GB, so all are picked and the plan still
    // falls short.
    const auto far = FreeUpSpacePlan::make(100 * GB, storage, rows, {});
    EXPECT_EQ(far.picked().size(), 3u);
    EXPECT_TRUE(far.cannotReachWithApps());
}

TEST(FreeUpSpacePlanTest, FiguresStayCountableWhateverTheDeviceReports)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
    using Sizes = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // A negative available amount counts as absent and the total stands in, whereas an available 0
    // is a real reading and makes the whole total purgeable. With the largest target and 1 byte
    // free, the shortfall is largest - 1, which the first app covers exactly, so one pick is
    // enough. In the last case negative parts count as 0: the apps hold 2, 0 and 3 GB, 5 together
    // against a shortfall of 6.
    const struct {
        const char* what;
        std::int64_t target;
        std::optional<Storage> storage;
        Sizes sizes; // app and data size of each suggested app
        std::int64_t freeNow, purgeable, shortfall, suggested;
        std::size_t picked;
        std::int64_t pickedBytes;
        bool cannotReach;
    } cases[] = {
        {"smallest available, largest total", 10, storage(largest, smallest), {}, largest, 0, 0, 0, 0, 0, false},
        {"largest available, smallest total", 10, storage(smallest, largest), {}, largest, 0, 0, 0, 0, 0, false},
        {"smallest available alone", 10, storage(std::nullopt, smallest), {}, 0, 0, 10, 0, 0, 0, true},
        {"smallest of both", 10, storage(smallest, smallest), {}, 0, 0, 10, 0, 0, 0, true},
        {"largest total, nothing available", 10, storage(largest, 0), {}, 0, largest, 10, 0, 0, 0, true},
        {"smallest target, largest free", smallest, storage(std::nullopt, largest), {}, largest, 0, 0, 0, 0, 0,
         false},
        {"largest target, largest sizes", largest, storage(std::nullopt, 0), Sizes{{largest, largest}, {largest, 1}},
         0, 0, largest, largest, 1, largest, false},
        {"largest target, sizes just short", largest, storage(std::nullopt, 1), Sizes{{largest - 1, 0}, {1, 0}}, 1, 0,
         largest - 1, largest, 1, largest - 1, false},
        {"negative sizes add nothing", 10 * GB, storage(std::nullopt, 4 * GB),
         Sizes{{-5 * GB, 2 * GB}, {smallest, smallest}, {smallest, 3 * GB}}, 4 * GB, 0, 6 * GB, 5 * GB, 3, 5 * GB,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AppRow> rows;
        // The index in the ID keeps the rows distinct, as the other inputs may repeat.
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            rows.push_back(
                row(sized("app" + std::to_string(i), c.sizes[i].first, c.sizes[i].second), listed("A"), used(0, 0)));
        const auto plan = FreeUpSpacePlan::make(c.target, c.storage, rows, {});
        ASSERT_EQ(plan.suggestions.size(), c.sizes.size());
        for (const auto& suggestion : plan.suggestions)
            EXPECT_GE(suggestion.bytes(), 0);
        EXPECT_EQ(plan.freeNow, c.freeNow);
        EXPECT_EQ(plan.purgeable, c.purgeable);
        EXPECT_EQ(plan.shortfall(), c.shortfall);
        EXPECT_EQ(plan.suggestedBytes(), c.suggested);
        EXPECT_EQ(plan.picked().size(), c.picked);
        EXPECT_EQ(plan.pickedBytes(), c.pickedBytes);
        EXPECT_EQ(plan.cannotReachWithApps(), c.cannotReach);
    }
}

// Rows of equal size keep their input order, so "first" stays ahead of "second" at 5 bytes each.
// Skipped groups are sorted by size too, which puts "p2" with 8 before "p1" with 1, and the rows
// without sizes stay as they came.
TEST(FreeUpSpacePlanTest, SortsAreStable)
{
    const std::vector<AppRow> rows{
        row(sized("first", 5), listed("F")), row(sized("second", 5), listed("S")),
        row(sized("big", 9), listed("B")),   row(sized("u1", std::nullopt, std::nullopt)),
        row(sized("p1", 1)),                 row(sized("u2", std::nullopt, std::nullopt)),
        row(sized("p2", 8)),
    };
    const auto plan = FreeUpSpacePlan::make(GB, std::nullopt, rows, {});
    ASSERT_EQ(plan.suggestions.size(), 3u);
    EXPECT_EQ(plan.suggestions[0].id(), "big");
    EXPECT_EQ(plan.suggestions[1].id(), "first");
    EXPECT_EQ(plan.suggestions[2].id(), "second");
    EXPECT_FALSE(plan.usageKnown);
    ASSERT_EQ(plan.skipped.size(), 2u);
    EXPECT_EQ(ids(plan.skipped[0].rows), (std::vector<std::string>{"p2", "p1"}));
    EXPECT_EQ(ids(plan.skipped[1].rows), (std::vector<std::string>{"u1", "u2"}));
}

TEST(FreeUpSpacePlanTest, RawValuesAndTitles)
{
    // The round trip also proves that no two reasons share a raw value, since one of them would
    // then come back as the other.
    for (const Reason reason : FreeUpSpacePlan::allReasons())
        EXPECT_EQ(FreeUpSpacePlan::reason(FreeUpSpacePlan::rawValue(reason)), reason);
    for (const Skip skip : FreeUpSpacePlan::allSkips())
        EXPECT_EQ(FreeUpSpacePlan::skip(FreeUpSpacePlan::rawValue(skip)), skip);
    // The match is exact: a text that is no raw value gives an empty result and not a default.
    EXPECT_FALSE(FreeUpSpacePlan::skip("InBin"));
    EXPECT_EQ(FreeUpSpacePlan::title(Skip::inBin), "Already in the Recycle Bin");
    EXPECT_EQ(FreeUpSpacePlan::title(Reason::rarelyOpened), "Opened briefly while watched");
}

} // namespace
} // namespace Sorrelby
