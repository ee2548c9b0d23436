/*
 * Checks how AppStability::byApp folds device stability events into figures per app, and how
 * text() puts such figures into words. The event helper makes the input, the first two tests pass
 * it through byApp and look the results up by bundle identifier, and the last test builds the
 * figures directly. The braces of an AppStability hold crashes, closures for memory, times as the
 * largest app in low memory, and the latest date, in that order.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/apps/AppStability.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using DeviceCore::Date;
using DeviceCore::StabilityEvent;
using Kind = StabilityEvent::Kind;

// A null text stands for an absent one.
StabilityEvent event(Kind kind, const char* bundleID, const char* process, double date)
{
    StabilityEvent made;
    made.kind = kind;
    if (bundleID)
        made.bundleID = bundleID;
    if (process)
        made.process = process;
    made.date = Date{date};
    return made;
}

TEST(AppStabilityTest, AttributesEventsByBundleThenProcess)
{
    const std::vector<DeviceCore::InstalledApp> apps{
        RowTest::app("first", [](auto& a) { a.executable = "Runner"; }),
        RowTest::app("second", [](auto& a) { a.executable = "Runner"; }),
        RowTest::app("third", [](auto& a) { a.executable = "Other"; }),
        RowTest::app("fourth"),
    };
    // The dates run out of order, so keeping the date of the last event read would fail: "first"
    // meets 50 and then 10, "third" meets 30 and then 20, and both must keep the larger.
    const std::vector<StabilityEvent> events{
        event(Kind::crash, "third", "Runner", 30),            // the bundle identifier decides
        event(Kind::crash, nullptr, "Runner", 50),       // the first app with that executable
        event(Kind::closedForMemory, nullptr, "Runner", 10),
        event(Kind::largestInLowMemory, "gone.app", nullptr, 5), // not installed: its own entry
        event(Kind::crash, nullptr, "runner", 60),       // case matters: passed over
        event(Kind::crash, nullptr, nullptr, 70),   // nothing to go by: passed over
        event(Kind::crash, "third", nullptr, 20),        // earlier than the one already counted
    };
    const auto figures = AppStability::byApp(apps, events);
    EXPECT_EQ(figures.size(), 3u);
    EXPECT_EQ(figures.at("first"), (AppStability{1, 1, 0, Date{50}}));
    EXPECT_EQ(figures.at("third"), (AppStability{2, 0, 0, Date{30}}));
    EXPECT_EQ(figures.at("gone.app"), (AppStability{0, 0, 1, Date{5}}));
    // "second" has the same executable as "first" but stands later in the list, so it gets no
    // entry at all rather than one of zeros.
    EXPECT_FALSE(figures.count("second"));
    EXPECT_FALSE(figures.count("fourth"));
    EXPECT_TRUE(AppStability::byApp(apps, {}).empty());
}

TEST(AppStabilityTest, EqualDatesStillSetTheLastOne)
{
    // The app list is empty, so "a" is keyed by the event's own bundle identifier; a repeated
    // event is counted again, not merged.
    const auto figures = AppStability::byApp({}, {event(Kind::crash, "a", nullptr, 7),
                                                  event(Kind::crash, "a", nullptr, 7)});
    EXPECT_EQ(figures.at("a").last, Date{7});
    EXPECT_EQ(figures.at("a").crashes, 2);
}

TEST(AppStabilityTest, Texts)
{
    // A zero count leaves its phrase out and the rest keep a fixed order. One takes "time", larger
    // counts "times", and 1234 gets no thousands separator. A date without counts gives no text.
    const struct {
        AppStability figures;
        std::optional<std::string> text;
    } cases[] = {
        {{1, 0, 0, std::nullopt}, "crashed 1 time"},
        {{3, 2, 0, std::nullopt}, "crashed 3 times, closed by iOS for memory 2 times"},
        {{2, 0, 1, std::nullopt}, "crashed 2 times, using the most memory when it ran low 1 time"},
        {{0, 1, 0, std::nullopt}, "closed by iOS for memory 1 time"},
        {{0, 0, 1234, std::nullopt}, "using the most memory when it ran low 1234 times"},
        {{0, 0, 0, Date{3}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.figures.text(), c.text);
}

} // namespace
} // namespace Sorrelby
