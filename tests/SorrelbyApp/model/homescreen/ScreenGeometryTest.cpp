/*
 * Checks the measurements a Home Screen drawing is built from: cells, gaps, icons, Docks and the
 * parts of the screen they cover. Separate builders for iPhones, iPads and foldables turn device
 * metrics into a ScreenGeometry, and geometry() chooses among them by device name and screen
 * shape. dockLayout(), the side column and coveredRects() then work from the finished geometry.
 * Many expected values are written as the sums that give them.
 */
#include "SorrelbyApp/model/homescreen/ScreenGeometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Sorrelby {
namespace {

using DeviceCore::HomeScreenLayout;
using DeviceCore::HomeScreenMetrics;
using Posture = HomeScreenMetrics::FoldablePosture;
using Item = HomeScreenLayout::Item;

constexpr double tolerance = 1e-9;

HomeScreenMetrics grid(std::int64_t columns, std::int64_t rows, std::optional<std::int64_t> width = std::nullopt,
                       std::optional<std::int64_t> height = std::nullopt)
{
    HomeScreenMetrics m;
    m.columns = columns;
    m.rows = rows;
    m.dockCapacity = 4;
    m.folderColumns = 3;
    m.folderRows = 3;
    m.widthPoints = width;
    m.heightPoints = height;
    return m;
}

void expectRect(const QRectF& actual, double x, double y, double width, double height, const std::string& label)
{
    EXPECT_NEAR(actual.x(), x, 1e-9) << label;
    EXPECT_NEAR(actual.y(), y, 1e-9) << label;
    EXPECT_NEAR(actual.width(), width, 1e-9) << label;
    EXPECT_NEAR(actual.height(), height, 1e-9) << label;
}

TEST(ScreenGeometryTest, AnIPhoneWithoutAScreenSizeIsTheNominalOne)
{
    const ScreenGeometry g = ScreenGeometry::iPhone(grid(4, 6));
    EXPECT_EQ(g.screenWidth, 440);
    EXPECT_EQ(g.screenHeight, 956);
    // The widths add up: 4 * 74.2 + 3 * 26.6 = 376.6 for the grid, which leaves (440 - 376.6) / 2
    // = 31.7 on the left.
    EXPECT_NEAR(g.cellWidth, 74.2, tolerance);
    EXPECT_NEAR(g.columnGap, 26.6, tolerance);
    EXPECT_NEAR(g.gridLeft, 31.7, tolerance);
    EXPECT_NEAR(g.cellHeight, 67.4, tolerance);
    EXPECT_NEAR(g.rowGap, 41.3, tolerance);
    EXPECT_NEAR(g.iconSize, 67.7, tolerance);
    EXPECT_NEAR(g.gridTop, 94.3, tolerance);
    EXPECT_NEAR(g.dockIcon, 67.7, tolerance);
    EXPECT_TRUE(g.widgetLabels);
    EXPECT_FALSE(g.dockFitsContent);
    EXPECT_FALSE(g.sideChrome || g.todayPanel || g.leftPageOffset || g.spreadDotsX);
}

TEST(ScreenGeometryTest, MoreIPhoneColumnsShrinkTheCellsButNotTheDock)
{
    const ScreenGeometry g = ScreenGeometry::iPhone(grid(5, 6, 440, 956));
    // The grid stays 376.6 wide and holds five pitches less one gap. The gap is 26.6 / 100.8 =
    // 0.2639 of a pitch, as with four columns.
    const double pitch = 376.6 / (5 - 0.26388888888888884);
    // 100.8 is the four-column pitch, 74.2 + 26.6, so t is the factor by which cells, icons and
    // label offset shrink.
    const double t = pitch / 100.8;
    EXPECT_NEAR(pitch, 79.52, 1e-2);
    EXPECT_NEAR(t, 0.789, 1e-3);
    EXPECT_NEAR(g.cellWidth + g.columnGap, pitch, tolerance);
    EXPECT_NEAR(g.cellHeight, 67.4 * t, tolerance);
    EXPECT_NEAR(g.iconSize, 67.7 * t, tolerance);
    EXPECT_NEAR(g.labelOffset, 47.7 * t, tolerance);
    EXPECT_NEAR(g.dockIcon, 67.7, tolerance);
    EXPECT_NEAR(2 * g.gridLeft + g.cellWidth * 5 + g.columnGap * 4, 440, tolerance); // centred
}

TEST(ScreenGeometryTest, IPhoneRowGapsFillTheNominalGridHeightWithAFloor)
{
    // Six rows fill 6 * 67.4 + 5 * 41.3 = 610.9, and more rows must share that height: seven leave
    // 139.1 for six gaps, about 23.2 each. Twenty would need 1348 for the cells alone, so the
    // floor of 4 applies, scaled to 8 on a screen twice as high.
    const struct {
        std::int64_t rows;
        std::optional<std::int64_t> width, height;
        double gap;
    } cases[] = {
        {1, 440, 956, 41.3},                // one row keeps the nominal gap
        {1, 440, 478, 41.3 * 0.5},          // scaled by the height only
        {6, 440, 956, 41.3},
        {7, 440, 956, (610.9 - 7 * 67.4) / 6},
        {20, 440, 956, 4},                  // rows that would overlap get the floor
        {20, 440, 1912, 8},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ScreenGeometry::iPhone(grid(4, c.rows, c.width, c.height)).rowGap, c.gap, 1e-9) << c.rows;
}

TEST(ScreenGeometryTest, IPadColumnsFollowTheLargerIconsSetting)
{
    // Larger icons give 4 columns for a reported 6 and 3 alike; without them a reported 4 is
    // raised to 5 while 6 stands. The grid stays 627 wide, so the gaps absorb the difference.
    const struct {
        std::int64_t reported;
        bool large;
        std::int64_t columns;
    } cases[] = {{6, true, 4}, {3, true, 4}, {4, false, 5}, {6, false, 6}};
    for (const auto& c : cases) {
        const ScreenGeometry g = ScreenGeometry::iPad(grid(c.reported, 5), c.large);
        EXPECT_EQ(g.columns, c.columns) << c.reported << " " << c.large;
        EXPECT_NEAR(g.gridLeft, (834 - 627) / 2.0, tolerance);
        EXPECT_NEAR(g.cellWidth * c.columns + g.columnGap * (c.columns - 1), 627, tolerance);
        EXPECT_NEAR(g.iconSize, c.large ? 68 : 60, tolerance);
        EXPECT_FALSE(g.widgetLabels);
        EXPECT_TRUE(g.dockFitsContent);
    }
}

TEST(ScreenGeometryTest, FoldablesLayOutTheirGridAndSideColumnByPosture)
{
    // With one column the pitch formula used below would divide by zero, so the cell is simply as
    // wide as the icon.
    const ScreenGeometry one = ScreenGeometry::foldable(grid(1, 1, 466, 678), Posture::closed);
    EXPECT_NEAR(one.cellWidth, one.iconSize, tolerance); // no column pitch
    EXPECT_NEAR(one.columnGap, 2, tolerance);
    EXPECT_NEAR(one.rowGap, 4, tolerance);
    EXPECT_NEAR(one.iconSize, 59, tolerance); // 323.3 wide, at most 59

    const ScreenGeometry closed = ScreenGeometry::foldable(grid(4, 6, 466, 678), Posture::closed);
    const double icon = 59; // 323.3 / 4.6 would be larger
    EXPECT_NEAR(closed.iconSize, icon, tolerance);
    const double pitch = (323.3 - icon) / 3;
    // The pitch is 88.1, and 0.8 of it, 70.48, exceeds 1.19 * 59 = 70.21, so the upper limit
    // decides here.
    const double cell = std::min(std::max(0.8 * pitch, icon), 1.19 * icon);
    EXPECT_NEAR(closed.cellWidth, cell, tolerance);
    // It is the first icon that starts at 26.7; its wider cell begins about 5.6 further left.
    EXPECT_NEAR(closed.gridLeft, 26.7 - (cell - icon) / 2, tolerance);
    ASSERT_TRUE(closed.sideChrome);
    EXPECT_NEAR(closed.sideChrome->dockCenter.x(), 417.5, tolerance);
    EXPECT_FALSE(closed.todayPanel || closed.leftPageOffset || closed.spreadDotsX);

    const ScreenGeometry open = ScreenGeometry::foldable(grid(4, 5, 1902, 1338), Posture::open); // twice the size
    ASSERT_TRUE(open.sideChrome && open.todayPanel && open.leftPageOffset && open.spreadDotsX);
    EXPECT_NEAR(open.sideChrome->statusCenterX, 903 * 2, tolerance);
    EXPECT_NEAR(open.todayPanel->width(), 333.4 * 2, tolerance);
    EXPECT_NEAR(*open.leftPageOffset, -398.4 * 2, tolerance);
    EXPECT_NEAR(open.screenCorner, 55 * 2, tolerance);
}

TEST(ScreenGeometryTest, ThePhoneDrawingChoosesItsBuilder)
{
    const HomeScreenMetrics closedShape = grid(4, 6, 466, 678);
    EXPECT_TRUE(ScreenGeometry::geometry("iPhone", closedShape, true).sideChrome);
    EXPECT_FALSE(ScreenGeometry::geometry("iPad", closedShape, true).sideChrome); // an iPad whatever the shape
    // The last argument is the larger icons setting, which gives the 4 columns here. The iPhone
    // builder doesn't take it.
    EXPECT_EQ(ScreenGeometry::geometry("iPad", closedShape, true).columns, 4);
    EXPECT_EQ(ScreenGeometry::geometry("iPhone", grid(4, 6, 440, 956), true), ScreenGeometry::iPhone(grid(4, 6, 440, 956)));
}

TEST(ScreenGeometryTest, DocksAreSizedForTheirIcons)
{
    const ScreenGeometry phone = ScreenGeometry::iPhone(grid(4, 6));
    // The screen less the Dock's side margins and inner padding: 440 - 34.6 - 48.6 = 356.8.
    const double inner = 440 - 2 * 17.3 - 2 * 24.3;
    // Two or three icons keep the usual gap. Four are spread with (356.8 - 270.8) / 3, about
    // 28.67, between them. Six at full size would need 406.2, so the gap drops to 8 and the icons
    // to 52.8.
    const struct {
        int count;
        double icon, gap;
    } phoneCases[] = {
        {0, 67.7, 0}, {1, 67.7, 0}, {2, 67.7, 28.7}, {3, 67.7, 28.7},
        {4, 67.7, (inner - 4 * 67.7) / 3}, {6, (inner - 40) / 6, 8},
    };
    for (const auto& c : phoneCases) {
        const auto dock = phone.dockLayout(c.count);
        EXPECT_NEAR(dock.width, 405.4, tolerance) << c.count;
        EXPECT_NEAR(dock.icon, c.icon, tolerance) << c.count;
        EXPECT_NEAR(dock.gap, c.gap, tolerance) << c.count;
        if (c.count >= 4) { // spread from the inner left edge to the inner right one
            EXPECT_NEAR(c.count * dock.icon + (c.count - 1) * dock.gap, inner, tolerance) << c.count;
        }
    }

    const ScreenGeometry pad = ScreenGeometry::iPad(grid(5, 5), false);
    const auto five = pad.dockLayout(5);
    EXPECT_NEAR(five.width, 40 + 5 * 68 + 4 * 19.5, tolerance);
    // Twelve at full size would need 40 + 816 + 214.5 = 1070.5, more than the 816 there is. The
    // gap is cut to 11.7 and the icons shrink to about 53.9.
    const auto twelve = pad.dockLayout(12);
    EXPECT_NEAR(twelve.width, 834 - 18, tolerance);
    EXPECT_NEAR(twelve.gap, 0.6 * 19.5, tolerance);
    EXPECT_NEAR(twelve.icon, (816 - 40 - 0.6 * 19.5 * 11) / 12, tolerance);
}

TEST(ScreenGeometryTest, SideDocksStackTheirIconsAroundTheDockCentre)
{
    // Copied out, because the geometry it belongs to is a temporary that is gone after this
    // statement.
    const SideChrome side = *ScreenGeometry::foldable(grid(4, 6, 466, 678), Posture::closed).sideChrome;
    // An empty side Dock is laid out as if it held one icon.
    const auto none = side.dockIconCenters(0);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NEAR(none[0].y(), side.dockCenter.y(), tolerance);
    EXPECT_EQ(side.dockRect(0), side.dockRect(1));
    EXPECT_NEAR(side.dockRect(1).height(), side.dockIcon + 2 * side.dockPadding, tolerance);

    const auto three = side.dockIconCenters(3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NEAR(three[1].y(), side.dockCenter.y(), tolerance);
    EXPECT_NEAR(three[2].y() - three[1].y(), side.dockIcon + side.dockGap, tolerance);
    EXPECT_NEAR(three[0].x(), side.dockCenter.x(), tolerance);
    EXPECT_NEAR(side.dockRect(3).center().y(), side.dockCenter.y(), tolerance);
}

TEST(ScreenGeometryTest, CoveredRectsOfAPhone)
{
    const ScreenGeometry g = ScreenGeometry::iPhone(grid(4, 6));
    // The rects are fractions of the screen's width and height, hence the divisions below.
    const auto bands = g.coveredRects({}, 4, grid(4, 6));
    ASSERT_EQ(bands.size(), 3u); // status band, dots band, Dock
    expectRect(bands[0], 0, 0, 1, 64 / 956.0, "status band");
    expectRect(bands[1], 0.25, (772.3 - 12) / 956, 0.5, 24 / 956.0, "dots");
    // The Dock gets a margin of 4 at each side: 17.3 - 4 = 13.3 and 405.4 + 8 = 413.4.
    expectRect(bands[2], 13.3 / 440, 817.7 / 956, 413.4 / 440, 125 / 956.0, "Dock");

    // Items come after the status band, so the app is at 1 and the widget at 2. The widget needs
    // four free columns and so goes to row 1.
    const auto rects = g.coveredRects({Item::app("a"), Item::widgetStack("medium", {"w"})}, 4, grid(4, 6));
    ASSERT_EQ(rects.size(), 5u);
    // How far a label hangs below its row: 47.7 + 12.5 from the cell's centre, less half a cell
    // and half a gap, is 5.85.
    const double overhang = 47.7 + 12.5 - 33.7 - 20.65;
    // An item covers its cell and half the gap around it, so x is 31.7 - 13.3 = 18.4 and y is 94.3
    // - 20.65 = 73.65.
    expectRect(rects[1], 18.4 / 440, 73.65 / 956, 100.8 / 440, (108.7 + overhang) / 956, "app");
    expectRect(rects[2], 18.4 / 440, (73.65 + 108.7) / 956, 403.2 / 440, (2 * 108.7 + overhang) / 956, "widget");

    ScreenGeometry unlabelled = g;
    unlabelled.widgetLabels = false;
    const auto plain = unlabelled.coveredRects({Item::app("a"), Item::widgetStack("medium", {"w"})}, 4, grid(4, 6));
    EXPECT_NEAR(plain[1].height(), rects[1].height(), tolerance);                   // one row: always the label
    EXPECT_NEAR(plain[2].height() * 956, 2 * 108.7, 1e-9);                          // two rows: only with labels
}

TEST(ScreenGeometryTest, CoveredRectsOfAFoldableAreItsItemsAndSideColumn)
{
    const ScreenGeometry closed = ScreenGeometry::foldable(grid(4, 6, 466, 678), Posture::closed);
    const auto rects = closed.coveredRects({Item::app("a"), Item::app("b")}, 3, grid(4, 6, 466, 678));
    // No status band comes before the items here, so they start at 0 and the side column's rects
    // follow from 2.
    ASSERT_EQ(rects.size(), 6u); // two items, then status column, Dock, search button, dots
    const SideChrome& side = *closed.sideChrome;
    const QRectF dock = side.dockRect(3).adjusted(-4, -4, 4, 4);
    expectRect(rects[3], dock.x() / 466, dock.y() / 678, dock.width() / 466, dock.height() / 678, "Dock");
    const double dotsWidth = 3 * closed.dotPitch + 12;
    expectRect(rects[5], (side.dotsCenterX - dotsWidth / 2) / 466, (closed.dotsY - 1.5 * closed.dotSize) / 678,
               dotsWidth / 466, 3 * closed.dotSize / 678, "dots");
    expectRect(rects[2], (side.statusCenterX - 36) / 466, (side.timeY - 16) / 678, 72 / 466.0,
               (side.ringY + side.ringDiameter / 2 + 18 - (side.timeY - 16)) / 678, "status column");

    const ScreenGeometry open = ScreenGeometry::foldable(grid(4, 5, 951, 669), Posture::open);
    const auto openRects = open.coveredRects({}, 2, grid(4, 5, 951, 669));
    // The open posture puts the Today panel first, which makes five rects even without items.
    ASSERT_EQ(openRects.size(), 5u);
    const QRectF today = open.todayPanel->adjusted(-4, -4, 4, 4);
    expectRect(openRects[0], today.x() / 951, today.y() / 669, today.width() / 951, today.height() / 669, "Today");
}

} // namespace
} // namespace Sorrelby
