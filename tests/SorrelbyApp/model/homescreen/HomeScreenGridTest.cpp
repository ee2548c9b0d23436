/*
 * Checks how items of different sizes are laid out in the cells of a Home Screen page. Items are
 * placed in order, each at the first free spot from the top left, so a later small item can fill a
 * hole before a larger one. place() takes either items with device metrics, which decide their
 * spans, or bare spans with a column count, and rows() tells how many rows the result uses.
 */
#include "SorrelbyApp/model/homescreen/HomeScreenGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Sorrelby {
namespace {

using DeviceCore::HomeScreenLayout;
using DeviceCore::HomeScreenMetrics;
using Item = HomeScreenLayout::Item;
using Span = HomeScreenGrid::Span;

Item app(const std::string& id) { return Item::app(id); }
Item widget(const std::string& size) { return Item::widgetStack(size, {"com.example.widgets"}); }

HomeScreenMetrics metrics(std::int64_t columns, bool compact = false)
{
    HomeScreenMetrics m = HomeScreenMetrics::iPhone();
    m.columns = columns;
    m.compactWidgets = compact;
    return m;
}

// (column, row) of each placed item, and the rows used.
struct Expected {
    std::vector<std::pair<std::int64_t, std::int64_t>> positions;
    std::int64_t rows;
};

// The sizes must match before the loop, which indexes the expected positions with i. A failed
// assertion leaves only this helper, so the next example still runs.
void expectPlacement(const std::vector<PlacedItem>& placed, const Expected& expected, const std::string& label)
{
    ASSERT_EQ(placed.size(), expected.positions.size()) << label;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].index, static_cast<std::int64_t>(i)) << label;
        EXPECT_EQ(std::make_pair(placed[i].column, placed[i].row), expected.positions[i]) << label << " item " << i;
    }
    EXPECT_EQ(HomeScreenGrid::rows(placed), expected.rows) << label;
}

TEST(HomeScreenGridTest, WorkedExamplesFillHolesFromTheTopLeft)
{
    // In the second example a, b and c take columns 0 to 2 of row 0. The small widget needs 2 by 2
    // cells and goes to (0, 1), then d goes back to the hole at (3, 0). The widget covers rows 1
    // and 2, which makes three rows.
    const struct {
        const char* label;
        std::vector<Item> items;
        HomeScreenMetrics metrics;
        Expected expected;
    } cases[] = {
        {"medium widget then five apps",
         {widget("medium"), app("a"), app("b"), app("c"), app("d"), app("e")},
         metrics(4),
         {{{0, 0}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {0, 3}}, 4}},
        {"three apps, a small widget, an app",
         {app("a"), app("b"), app("c"), widget("small"), app("d")},
         metrics(4),
         {{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {3, 0}}, 3}},
        {"an app, a small widget, three apps",
         {app("a"), widget("small"), app("b"), app("c"), app("d")},
         metrics(4),
         {{{0, 0}, {1, 0}, {3, 0}, {0, 1}, {3, 1}}, 2}},
        {"two apps, a large widget, an app",
         {app("a"), app("b"), widget("large"), app("c")},
         metrics(4),
         {{{0, 0}, {1, 0}, {0, 1}, {2, 0}}, 5}},
        {"compact spans",
         {widget("medium"), app("a"), widget("small"), app("b")},
         metrics(4, true),
         {{{0, 0}, {2, 0}, {3, 0}, {0, 1}}, 2}},
    };
    for (const auto& c : cases)
        expectPlacement(HomeScreenGrid::place(c.items, c.metrics), c.expected, c.label);
}

TEST(HomeScreenGridTest, SpansWiderThanTheGridAreCutToItsWidth)
{
    // Left uncut, a span of 4 would fit in no row of 3 columns.
    const auto placed = HomeScreenGrid::place(std::vector<Span>{{4, 2}, {1, 1}}, 3);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0], (PlacedItem{0, 0, 0, 3, 2}));
    EXPECT_EQ(placed[1], (PlacedItem{1, 0, 2, 1, 1}));
    EXPECT_EQ(HomeScreenGrid::rows(placed), 3);
}

TEST(HomeScreenGridTest, EmptySpansCoverNothingAndItemsBeyondTheDeviceRowsStay)
{
    EXPECT_TRUE(HomeScreenGrid::place(std::vector<Span>{}, 4).empty());
    EXPECT_EQ(HomeScreenGrid::rows({}), 0);

    // A span without width or height gets a position but takes no cell, so the next item can land
    // on the same spot.
    const auto empty = HomeScreenGrid::place(std::vector<Span>{{0, 2}, {1, 1}, {2, 0}}, 4);
    EXPECT_EQ(empty[0], (PlacedItem{0, 0, 0, 0, 2}));
    EXPECT_EQ(empty[1], (PlacedItem{1, 0, 0, 1, 1})); // (0, 0) is still free
    EXPECT_EQ(empty[2], (PlacedItem{2, 0, 0, 2, 0}));
    EXPECT_EQ(HomeScreenGrid::rows(empty), 2); // 0 + the empty span's height

    std::vector<Item> thirty;
    for (int i = 0; i < 30; ++i)
        thirty.push_back(app("app" + std::to_string(i)));
    const auto placed = HomeScreenGrid::place(thirty, metrics(4));
    // 29 = 7 * 4 + 1, hence column 1 of row 7.
    EXPECT_EQ(placed.back(), (PlacedItem{29, 1, 7, 1, 1}));
    EXPECT_EQ(HomeScreenGrid::rows(placed), 8);
}

TEST(HomeScreenGridTest, FoldersAndUnknownItemsTakeOneCellOnThePageColumns)
{
    HomeScreenMetrics m = metrics(5);
    // This applies inside a folder only. The page keeps its 5 columns, so c still fits as the
    // fifth item of row 0 and d starts row 1.
    m.folderColumns = 3;
    const Item folder = Item::folder(HomeScreenLayout::Folder("Work", {{app("x"), app("y"), app("z"), app("w")}}));
    const std::vector<Item> items{folder, Item::other("webClip"), app("a"), app("b"), app("c"), app("d")};
    EXPECT_EQ(HomeScreenGrid::span(folder, m), (Span{1, 1}));
    const auto placed = HomeScreenGrid::place(items, m);
    EXPECT_EQ(placed[4], (PlacedItem{4, 4, 0, 1, 1}));
    EXPECT_EQ(placed[5], (PlacedItem{5, 0, 1, 1, 1}));
}

} // namespace
} // namespace Sorrelby
