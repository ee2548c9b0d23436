/*
 * Checks the sizing and wording rules of the Home Screen pages as plain functions, without
 * building a widget. The helpers pack the area, the metrics in use, a device word, the device's
 * own metrics if they were read, and a zoom into one Inputs value, which the layout functions take
 * as their whole input. Tables hold the expected results, and a failing case prints its name.
 */
#include "SorrelbyApp/views/homescreen/HomeScreenPageLayout.h"

#include "PhoneScreenTestSupport.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using namespace PhoneScreenTest;
using HomeScreenPageLayout::Inputs;
using HomeScreenPageLayout::SwitchPlace;

Inputs inputs(double width, double height, const HomeScreenMetrics& active, const std::string& word,
              std::optional<HomeScreenMetrics> device, double zoom = 1)
{
    return Inputs{width, height, active, word, std::move(device), zoom};
}

// With both points cleared there is no screen proportion to derive a height from, so pageWidth has
// to do without one.
HomeScreenMetrics withoutSize()
{
    HomeScreenMetrics metrics = HomeScreenMetrics::iPhone();
    metrics.widthPoints.reset();
    metrics.heightPoints.reset();
    return metrics;
}

TEST(HomeScreenPageLayoutTest, OneWidthFitsEveryPageIntoTheArea)
{
    const struct {
        const char* what;
        Inputs in;
        double width;
    } cases[] = {
        // (800 − 94) / (1194/834 + 0.064) is less than (1000 − 32) / 1.064.
        {"an iPad", inputs(1000, 800, padMetrics, "iPad", padMetrics), 472.03},
        // A foldable leaves 136 for its chrome.
        {"a closed foldable", inputs(1000, 800, closedMetrics, "iPhone", openMetrics), 432.59},
        {"a phone", inputs(1000, 800, closedMetrics, "iPhone", std::nullopt), 459.95},
        {"no screen size", inputs(1000, 800, withoutSize(), "iPhone", std::nullopt), 313.40},
        {"a narrow area", inputs(300, 2000, withoutSize(), "iPhone", std::nullopt), 248.15},
        {"too small at zoom 1", inputs(100, 100, withoutSize(), "iPhone", std::nullopt), 180},
        {"too small at zoom 2", inputs(100, 100, withoutSize(), "iPhone", std::nullopt, 2), 360},
        {"a fit at zoom 0.5", inputs(1000, 800, closedMetrics, "iPhone", std::nullopt, 0.5), 229.97},
    };
    // The least width of 180 applies before the zoom. An area 100 wide leaves 100 − 32 = 68, far
    // below 180, so the width is raised to 180 and zoom 2 makes it 360. Likewise 459.95 at zoom
    // 0.5 gives 229.97.
    for (const auto& each : cases)
        EXPECT_NEAR(HomeScreenPageLayout::pageWidth(each.in), each.width, 0.01) << each.what;
}

TEST(HomeScreenPageLayoutTest, OnlyAnOpenFoldableShowsSpreadsAndOnlyAFoldableHasTheSwitch)
{
    // Spreads need open metrics in use, but the device's own metrics must be known too: without
    // them there are neither spreads nor a switch. The word iPad rules out both, even with
    // foldable metrics. Zoom 1 still keeps the switch inline; 1.01 floats it.
    const struct {
        const char* what;
        Inputs in;
        bool spreads;
        SwitchPlace place;
    } cases[] = {
        {"open", inputs(1000, 800, openMetrics, "iPhone", closedMetrics), true, SwitchPlace::inline_},
        {"closed", inputs(1000, 800, closedMetrics, "iPhone", openMetrics), false, SwitchPlace::inline_},
        {"zoom exactly 1", inputs(1000, 800, openMetrics, "iPhone", openMetrics, 1), true, SwitchPlace::inline_},
        {"zoomed in", inputs(1000, 800, openMetrics, "iPhone", openMetrics, 1.01), true, SwitchPlace::floating},
        {"an iPad with a wide screen", inputs(1000, 800, openMetrics, "iPad", openMetrics), false, SwitchPlace::none},
        {"a phone", inputs(1000, 800, HomeScreenMetrics::iPhone(), "iPhone", HomeScreenMetrics::iPhone()), false,
         SwitchPlace::none},
        {"metrics not read", inputs(1000, 800, openMetrics, "iPhone", std::nullopt), false, SwitchPlace::none},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(HomeScreenPageLayout::showsOpenSpreads(each.in), each.spreads) << each.what;
        EXPECT_EQ(HomeScreenPageLayout::switchPlace(each.in), each.place) << each.what;
    }
}

TEST(HomeScreenPageLayoutTest, ColumnsAndCaptionSayWhatTheyShow)
{
    // The column index counts from 0. In spreads, column n holds pages n and n + 1, so index 2
    // reads "Pages 2 and 3", while column 0 pairs the widgets with Page 1.
    EXPECT_EQ(HomeScreenPageLayout::columnLabel(0, false), "Page 1");
    EXPECT_EQ(HomeScreenPageLayout::columnLabel(11, false), "Page 12");
    EXPECT_EQ(HomeScreenPageLayout::columnLabel(0, true), "Widgets · Page 1");
    EXPECT_EQ(HomeScreenPageLayout::columnLabel(1, true), "Pages 1 and 2");
    EXPECT_EQ(HomeScreenPageLayout::columnLabel(2, true), "Pages 2 and 3");
    EXPECT_EQ(HomeScreenPageLayout::caption(42, 3, true), "42 apps · 3 folders");
    EXPECT_EQ(HomeScreenPageLayout::caption(1, 0, false), "1 apps · 0 folders · last scan");
}

} // namespace
} // namespace Sorrelby
