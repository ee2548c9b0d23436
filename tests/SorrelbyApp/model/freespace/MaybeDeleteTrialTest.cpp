/*
 * Tests a trial that starts at a date, covers a set of apps and ends two weeks later. Usage events
 * are weighed against the start: one question is which trial apps were opened, the other whether
 * anything was reported at all. The trial is also stored as JSON and read back, with malformed
 * text refused.
 */
#include "SorrelbyApp/model/freespace/MaybeDeleteTrial.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using DeviceCore::AppUsageEvent;
using DeviceCore::Date;

AppUsageEvent event(const std::string& bundleID, std::int64_t launches, std::int64_t seconds, double end)
{
    return {bundleID, launches, seconds, Date{end - 100}, Date{end}};
}

TEST(MaybeDeleteTrialTest, ItIsOverAtTwoWeeksExactly)
{
    // Two weeks are 14 * 86,400 = 1,209,600 seconds, and the end itself already counts as over.
    const MaybeDeleteTrial trial{Date{1000}, {"a"}};
    EXPECT_FALSE(trial.isOver(Date{1000 + 1'209'599}));
    EXPECT_TRUE(trial.isOver(Date{1000 + 1'209'600}));
    EXPECT_EQ(trial.ends(), Date{1000 + 1'209'600});
}

TEST(MaybeDeleteTrialTest, WhatCountsAsOpenedAndAsAReport)
{
    // An event counts when it ends after the start, even if it began earlier: an end of 1000 is
    // ignored, 1001 is not. Launches or seconds above 0 make a trial app opened, while an idle
    // event or one of another app still counts as a report.
    const MaybeDeleteTrial trial{Date{1000}, {"a", "b"}};
    const struct {
        const char* what;
        std::vector<AppUsageEvent> events;
        std::set<std::string> opened;
        bool reports;
    } cases[] = {
        {"nothing", {}, {}, false},
        {"an event ending at the start", {event("a", 3, 60, 1000)}, {}, false},
        {"a trial app idle after the start", {event("a", 0, 0, 1001)}, {}, true},
        {"an app outside the trial", {event("x", 4, 60, 2000)}, {}, true},
        {"launched only", {event("a", 1, 0, 2000)}, {"a"}, true},
        {"on screen only, begun before the start", {AppUsageEvent{"b", 0, 5, Date{10}, Date{2000}}}, {"b"}, true},
        {"several events of one app", {event("a", 1, 0, 2000), event("a", 2, 9, 3000)}, {"a"}, true},
        {"after the trial ended", {event("b", 1, 1, 1000 + 2'000'000)}, {"b"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trial.opened(c.events), c.opened) << c.what;
        EXPECT_EQ(trial.hasReports(c.events), c.reports) << c.what;
    }
    EXPECT_TRUE(MaybeDeleteTrial{}.opened({event("a", 1, 1, 5)}).empty());
}

TEST(MaybeDeleteTrialTest, TheStoredForm)
{
    const auto trial = MaybeDeleteTrial::decode(R"({"started":700000000.5,"apps":["a","b"]})");
    ASSERT_TRUE(trial);
    EXPECT_EQ(*trial, (MaybeDeleteTrial{Date{700000000.5}, {"a", "b"}}));
    EXPECT_EQ(MaybeDeleteTrial::decode(trial->encoded()), trial);
    EXPECT_EQ(nlohmann::json::parse(trial->encoded()),
              nlohmann::json::parse(R"({"started":700000000.5,"apps":["a","b"]})"));

    // Both keys are required with the right types; the line after the loop shows that an empty app
    // list and an unknown key are accepted.
    for (const char* text : {R"({"started":700000000.5})", R"({"apps":["a"]})", R"({"started":"2024","apps":[]})",
                             R"({"started":1,"apps":[1]})", R"([1,2])", "not json"})
        EXPECT_FALSE(MaybeDeleteTrial::decode(text)) << text;
    EXPECT_TRUE(MaybeDeleteTrial::decode(R"({"started":1,"apps":[],"extra":true})"));
}

} // namespace
} // namespace Sorrelby
