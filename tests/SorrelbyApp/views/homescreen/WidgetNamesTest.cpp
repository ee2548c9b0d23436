/*
 * Checks the plain functions that turn widget data into words and orders: app names, kind names,
 * size names, stack lines, zoom labels, and the new order after moving a stack element. They need
 * no window and no model, so the tests pass in values and compare results, mostly from tables of
 * cases. App names are the one part with several sources, tried in turn: the installed apps, the
 * names on the home screen, a built-in table, and last the bundle id itself.
 */
#include "SorrelbyApp/views/homescreen/WidgetNames.h"

#include <gtest/gtest.h>

#include <set>

namespace Sorrelby {
namespace {

using DeviceCore::HomeScreenLayout;

// Builds a row from the id and the two names; the other details of the row are left empty.
AppRow row(const std::string& id, std::optional<std::string> displayName, std::optional<std::string> bundleName)
{
    DeviceCore::InstalledApp app;
    app.bundleID = id;
    app.displayName = std::move(displayName);
    app.bundleName = std::move(bundleName);
    return AppRow(app, std::nullopt, std::nullopt, std::nullopt);
}

TEST(WidgetNamesTest, TheFirstRuleThatGivesANameWins)
{
    // Three rows lose one name after another: both names, then just the bundle name, then neither.
    std::unordered_map<std::string, AppRow> rows;
    rows.emplace("com.example.listed", row("com.example.listed", "Listed", "ListedBundle"));
    rows.emplace("com.example.bundle", row("com.example.bundle", std::nullopt, "BundleOnly"));
    rows.emplace("com.example.bare", row("com.example.bare", std::nullopt, std::nullopt));
    // A built-in app that the listing has keeps the listing's name.
    rows.emplace("com.apple.weather", row("com.apple.weather", "Wetter", std::nullopt));
    HomeScreenLayout layout;
    layout.dock = {HomeScreenLayout::Item::app("com.example.onscreen", "On Screen")};
    // One page with one folder, which itself has one page with one app. The name in it differs
    // from the table's "Notes", so the result tells which source answered.
    layout.pages = {{HomeScreenLayout::Item::folder(
        {"Work", {{HomeScreenLayout::Item::app("com.apple.mobilenotes", "My Notes")}}})}};

    // An app with a row never reaches the later rules: "com.example.bare" has no names and yields
    // its full id, not "bare". Without a row or an on-screen name the table is asked, and after
    // that the last part of the id that isn't empty. An id made of dots alone has no such part and
    // is returned whole.
    const struct {
        const char* id;
        const char* name;
    } cases[] = {
        {"com.example.listed", "Listed"},
        {"com.example.bundle", "BundleOnly"},
        {"com.example.bare", "com.example.bare"},
        {"com.apple.weather", "Wetter"},
        {"com.example.onscreen", "On Screen"},
        {"com.apple.mobilenotes", "My Notes"}, // inside a folder, before the table
        {"com.apple.stocks", "Stocks"},
        {"com.apple.ScreenTimeWidgetApplication", "Screen Time"},
        {"com.example.unknown.TodayWidget", "TodayWidget"},
        {"nodots", "nodots"},
        // Empty parts don't count: a trailing or doubled "." never leaves a blank name.
        {"com.example.trailing.", "trailing"},
        {"com..doubled", "doubled"},
        {".", "."},
        {"..", ".."},
    };
    for (const auto& each : cases)
        EXPECT_EQ(WidgetNames::displayName(each.id, rows, layout), each.name) << each.id;
    // Without a layout the table answers.
    EXPECT_EQ(WidgetNames::displayName("com.apple.mobilenotes", rows, std::nullopt), "Notes");
}

TEST(WidgetNamesTest, TheBuiltInTableMatchesExactly)
{
    EXPECT_EQ(WidgetNames::builtInWidgetApps().size(), 23u);
    // A set drops repeats, so the same count again proves that no id is listed twice.
    std::set<std::string> keys;
    for (const auto& [id, name] : WidgetNames::builtInWidgetApps())
        keys.insert(id);
    EXPECT_EQ(keys.size(), 23u);
    EXPECT_EQ(WidgetNames::builtInWidgetAppName("com.apple.MobileSMS"), "Messages");
    EXPECT_EQ(WidgetNames::builtInWidgetAppName("com.apple.findmy"), "Find My");
    // Lookup takes the id letter for letter, and an id that isn't found gives no value instead of
    // a guess.
    EXPECT_EQ(WidgetNames::builtInWidgetAppName("com.apple.music"), std::nullopt);
    EXPECT_EQ(WidgetNames::builtInWidgetAppName(""), std::nullopt);
}

TEST(WidgetNamesTest, StackLinesAndDots)
{
    // The cases take their names from the front, so "A" is the widget that gives the title and the
    // line starts with "B".
    const std::vector<std::string> letters{"A", "B", "C", "D", "E", "F", "G", "H"};
    // The line lists up to three names after the first and ends in "…" if there are more: with 5
    // widgets E is left out. Fewer than two widgets make no line and no dots. The dots follow the
    // count but stop at 6, so 8 widgets still get 6.
    const struct {
        std::size_t count;
        std::optional<std::string> line;
        std::size_t dots;
    } cases[] = {
        {0, std::nullopt, 0},
        {1, std::nullopt, 0},
        {2, "Stack of 2: B", 2},
        {4, "Stack of 4: B, C, D", 4},
        {5, "Stack of 5: B, C, D…", 5},
        {8, "Stack of 8: B, C, D…", 6},
    };
    for (const auto& each : cases) {
        const std::vector<std::string> names(letters.begin(), letters.begin() + static_cast<long>(each.count));
        EXPECT_EQ(WidgetNames::stackLine(names), each.line) << each.count;
        EXPECT_EQ(WidgetNames::stackDots(each.count), each.dots) << each.count;
        // With no names there is nothing to take a title from, and the plain word "Widget" stands
        // in.
        EXPECT_EQ(WidgetNames::title(names), each.count ? "A" : "Widget");
    }
}

TEST(WidgetNamesTest, ZoomLabels)
{
    // The factor is rounded to two decimals before it is judged: 1.004 and 0.996 both become 1 and
    // read "Fit", while 1.006 becomes 1.01 and keeps its number. Zeros at the end are dropped, so
    // 1.5 isn't shown as 1.50.
    const struct {
        double zoom;
        const char* label;
    } cases[] = {
        {1, "Fit"}, {1.004, "Fit"}, {0.996, "Fit"}, {1.006, "1.01× Fit"}, {0.8, "0.8× Fit"},
        {1.25, "1.25× Fit"}, {1.5, "1.5× Fit"}, {2, "2× Fit"}, {3, "3× Fit"}, {4, "4× Fit"}, {0.5, "0.5× Fit"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(WidgetNames::zoomLabel(each.zoom), each.label) << each.zoom;
}

TEST(WidgetNamesTest, KindNames)
{
    // The name comes from the part after the last dot: "BatteryStatusWidget" loses "Widget", is
    // split before its capitals and becomes "Battery Status". If nothing is left, as with "Widget"
    // or a trailing dot, there is no name; unlike app names, it doesn't fall back to an earlier
    // part. Splitting goes capital by capital, so "ABC" becomes "A B C", and the first letter is
    // raised outside ASCII too.
    const struct {
        std::optional<std::string> kind;
        std::optional<std::string> name;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"com.apple.Batteries.BatteryStatusWidget", "Battery Status"},
        {"forecast", "Forecast"},
        {"com.apple.mobilecal.CalendarWidget", "Calendar"},
        {"com.example.Widget", std::nullopt},
        {"Widget", std::nullopt},
        {"com", std::nullopt},
        {"com.example.", std::nullopt},
        // A reversed domain is no name, wherever "com" stands in the last part.
        {"example.Welcomes", std::nullopt},
        {"example.Comics", "Comics"},
        {"example.upNext", "Up Next"},
        {"example.ABCWidget", "A B C"},
        {"example.\u00e9t\u00e9Widget", "\u00c9t\u00e9"},
        {"com.apple.weather.forecast", "Forecast"},
        {"com.example.com", std::nullopt},
        {"com.example.Comet", "Comet"}, // "com" counts only in lower case
        {"", std::nullopt},
    };
    // A missing kind is printed as "none" on failure, to tell it from the empty string, which is a
    // case of its own.
    for (const auto& each : cases)
        EXPECT_EQ(WidgetNames::widgetKindName(each.kind), each.name) << each.kind.value_or("none");
}

TEST(WidgetNamesTest, SizeNames)
{
    // Words get one capital and the rest in lower case, so "TALL" becomes "Tall". "extraLarge"
    // needs its own entry, as that rule wouldn't separate the two words. An empty size stays
    // empty.
    const struct {
        const char* size;
        const char* name;
    } cases[] = {
        {"small", "Small"}, {"medium", "Medium"}, {"large", "Large"}, {"extraLarge", "Extra large"},
        {"accessory circular", "Accessory Circular"}, {"TALL", "Tall"}, {"", ""},
    };
    for (const auto& each : cases)
        EXPECT_EQ(WidgetNames::sizeName(each.size), each.name) << each.size;
}

TEST(WidgetNamesTest, MovingAStackElementSwapsItWithItsNeighbour)
{
    using Order = std::optional<std::vector<std::int64_t>>;
    // The result is the complete new order written as old indexes: with 5 elements, moving index 2
    // by -1 swaps places 1 and 2 and gives 0 2 1 3 4. There is no order when the step leads off
    // either end or when the index isn't in the stack, as with index 5 of 3; callers can thus tell
    // "nothing to do" from an order.
    const struct {
        std::size_t count;
        std::int64_t index;
        int step;
        Order order;
    } cases[] = {
        {2, 0, +1, std::vector<std::int64_t>{1, 0}},
        {2, 1, -1, std::vector<std::int64_t>{1, 0}},
        {2, 0, -1, std::nullopt},
        {2, 1, +1, std::nullopt},
        {5, 2, -1, std::vector<std::int64_t>{0, 2, 1, 3, 4}},
        {5, 2, +1, std::vector<std::int64_t>{0, 1, 3, 2, 4}},
        {1, 0, +1, std::nullopt},
        {0, 0, +1, std::nullopt},
        {3, 5, -1, std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(WidgetNames::movedOrder(each.count, each.index, each.step), each.order)
            << each.count << " " << each.index << " " << each.step;
}

} // namespace
} // namespace Sorrelby
