/*
 * Checks how UsageSummary::summarize folds app usage events into totals per app and the period
 * they cover. An optional start date first drops the events that ended by then, and if nothing is
 * left there is no summary at all. The tests then read the result through usage(), byScreenTime()
 * and observedDays(), including spans that are not whole days and counts at the integer limit.
 */
#include "SorrelbyApp/model/apps/UsageSummary.h"

#include <gtest/gtest.h>

#include <limits>

namespace Sorrelby {
namespace {

using DeviceCore::Date;

// The dates come before the counts here but after them in AppUsageEvent, so the braces reorder the
// arguments.
DeviceCore::AppUsageEvent event(const std::string& bundleID, double start, double end, std::int64_t launches,
                                std::int64_t seconds)
{
    return {bundleID, launches, seconds, Date{start}, Date{end}};
}

TEST(UsageSummaryTest, NoEventsLeftGiveNoSummary)
{
    EXPECT_FALSE(UsageSummary::summarize({}, std::nullopt));
    const std::vector<DeviceCore::AppUsageEvent> events{event("a", 0, 100, 1, 1), event("b", 50, 200, 1, 1)};
    EXPECT_FALSE(UsageSummary::summarize(events, Date{200})); // an end equal to `since` is dropped
    const auto later = UsageSummary::summarize(events, Date{150});
    ASSERT_TRUE(later);
    EXPECT_EQ(later->perApp.size(), 1u);
    // The remaining event is kept whole: its start of 50 is not moved up to the requested 150.
    EXPECT_EQ(later->observedFrom, Date{50});
}

TEST(UsageSummaryTest, FoldsEventsPerApp)
{
    // For "a" the launches add up to 2 + 1 + 0 = 3 and the seconds to 60. Its last use stays at
    // 400, because the event ending at 900 has neither launches nor seconds.
    const auto summary = UsageSummary::summarize({event("a", 100, 200, 2, 60), event("b", 0, 50, 0, 0),
                                                  event("a", 300, 400, 1, 0), event("a", 500, 900, 0, 0),
                                                  event("c", 10, 1000, 0, 600)},
                                                 std::nullopt);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->observedFrom, Date{0});    // the earliest start, though it ends before others start
    EXPECT_EQ(summary->observedTo, Date{1000});   // the latest end, not the last event's
    EXPECT_EQ(summary->usage("a"), (AppUsage{3, 60, Date{400}}));       // the zero event counts nothing
    EXPECT_EQ(summary->usage("b"), (AppUsage{0, 0, std::nullopt}));     // an entry all the same
    EXPECT_TRUE(summary->perApp.contains("b"));
    EXPECT_EQ(summary->usage("c"), (AppUsage{0, 600, Date{1000}}));
    // An unknown identifier gives zeros, the same as a default AppUsage, so perApp is needed to
    // tell it from an app like "b".
    EXPECT_EQ(summary->usage("none"), AppUsage{});
    // Longest foreground time first: 600 for "c", 60 for "a", 0 for "b".
    const auto order = summary->byScreenTime();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].bundleID, "c");
    EXPECT_EQ(order[1].bundleID, "a");
    EXPECT_EQ(order[2].bundleID, "b");
}

TEST(UsageSummaryTest, ObservedDaysRoundUpAndAreAtLeastOne)
{
    struct Case {
        double span;
        std::int64_t days;
    };
    // The span is divided by 86400 seconds and rounded up, so 86401 gives 2 and half a second over
    // ten days gives 11. A span of zero would round to 0 and is raised to 1.
    for (const Case c : {Case{0, 1}, Case{3600, 1}, Case{86400, 1}, Case{86401, 2}, Case{10 * 86400.0, 10},
                         Case{10 * 86400.0 + 0.5, 11}}) {
        const auto summary = UsageSummary::summarize({event("a", 1000, 1000 + c.span, 1, 1)}, std::nullopt);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->observedDays(), c.days) << c.span;
    }
}

TEST(UsageSummaryTest, HugeDeviceCountsSaturateInsteadOfOverflowing)
{
    // Both sums pass the limit, the launches by adding the maximum twice and the seconds by adding
    // 5 to it. Signed overflow is undefined in C++, so the addition has to stop at the maximum.
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    const auto summary =
        UsageSummary::summarize({event("a", 0, 1, maximum, maximum), event("a", 1, 2, maximum, 5)}, std::nullopt);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->usage("a").launches, maximum);
    EXPECT_EQ(summary->usage("a").foregroundSeconds, maximum);
}

} // namespace
} // namespace Sorrelby
