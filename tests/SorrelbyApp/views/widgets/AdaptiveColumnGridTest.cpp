/*
 * Tests the arithmetic of a grid that fits as many columns as its minimum width allows, first
 * through static functions that take metrics and a width, then as a real layout that places
 * widgets. The expected numbers all come from the same rule: count the columns, share out the
 * width left after the gaps, and cap a column at the maximum.
 */
#include "SorrelbyApp/views/widgets/AdaptiveColumnGrid.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QWidget>

namespace Sorrelby {
namespace {

// Columns from 320 to 560 wide, gaps of 16 in both directions, and rows that start at the left
// edge.
const AdaptiveColumnGrid::Metrics insightsGrid{320, 560, 16, 16, false};

TEST(AdaptiveColumnGridTest, ColumnsFollowTheWidthAndNeverExceedTheMaximum)
{
    struct Case {
        double width;
        int columns;
        double columnWidth;
    };
    // The count is (width + 16) / (320 + 16) rounded down, but at least 1. For 700 that is 716 /
    // 336, so 2 columns of (700 - 16) / 2 = 342. At 2000 the division is exactly 6, which leaves
    // each column at the minimum of 320.
    const Case cases[] = {{0, 1, 0}, {600, 1, 560}, {700, 2, 342}, {1100, 3, 356}, {2000, 6, 320}, {4000, 11, 349.0909}};
    for (const Case& c : cases) {
        EXPECT_EQ(AdaptiveColumnGrid::columnCount(insightsGrid, c.width), c.columns) << c.width;
        EXPECT_NEAR(AdaptiveColumnGrid::columnWidth(insightsGrid, c.width), c.columnWidth, 0.001) << c.width;
        EXPECT_LE(AdaptiveColumnGrid::columnWidth(insightsGrid, c.width), 560);
    }
}

TEST(AdaptiveColumnGridTest, CellsFillRowsLeftToRightEachRowAsHighAsItsTallestCell)
{
    const std::vector<double> heights{100, 250, 80, 40, 60};
    const std::vector<QRectF> two = AdaptiveColumnGrid::cellRects(insightsGrid, 700, heights);
    ASSERT_EQ(two.size(), 5u);
    EXPECT_EQ(two[0], QRectF(0, 0, 342, 100));
    EXPECT_EQ(two[1], QRectF(358, 0, 342, 250));
    EXPECT_EQ(two[2], QRectF(0, 266, 342, 80)); // below the taller cell of the first row, top-aligned
    EXPECT_EQ(two[3], QRectF(358, 266, 342, 40));
    // The second row starts at 250 + 16 = 266 and its tallest cell is 80, so the third starts at
    // 266 + 80 + 16 = 362.
    EXPECT_EQ(two[4], QRectF(0, 362, 342, 60));

    const std::vector<QRectF> one = AdaptiveColumnGrid::cellRects(insightsGrid, 600, heights);
    EXPECT_EQ(one[1], QRectF(0, 116, 560, 250));
    // Each term is the height of one earlier cell plus the gap of 16.
    EXPECT_EQ(one[4], QRectF(0, 116 + 266 + 96 + 56, 560, 60));

    const std::vector<QRectF> three = AdaptiveColumnGrid::cellRects(insightsGrid, 1100, heights);
    EXPECT_EQ(three[2], QRectF(744, 0, 356, 80));
    EXPECT_EQ(three[3], QRectF(0, 266, 356, 40));
    EXPECT_TRUE(AdaptiveColumnGrid::cellRects(insightsGrid, 700, {}).empty());
}

TEST(AdaptiveColumnGridTest, ACentredGridStandsInTheMiddleOfAWideWidth)
{
    const AdaptiveColumnGrid::Metrics start{240, 360, 16, 16, true};
    // One column at its widest leaves 40 of 400 points, half on each side; four columns fill 1200.
    const std::vector<QRectF> narrow = AdaptiveColumnGrid::cellRects(start, 400, {50});
    EXPECT_EQ(narrow[0], QRectF(20, 0, 360, 50));
    const std::vector<QRectF> wide = AdaptiveColumnGrid::cellRects(start, 1200, {50, 50, 50, 50, 50});
    EXPECT_EQ(wide[0], QRectF(0, 0, 288, 50));
    // Four columns share 1200 - 3 * 16 = 1152, so each is 288 wide and the fourth starts at 3 *
    // (288 + 16) = 912.
    EXPECT_EQ(wide[3], QRectF(912, 0, 288, 50));
    EXPECT_EQ(wide[4], QRectF(0, 66, 288, 50));
    EXPECT_EQ(AdaptiveColumnGrid::cellRects(insightsGrid, 600, {50})[0].x(), 0); // left-aligned grid
}

TEST(AdaptiveColumnGridTest, TheLayoutPlacesWidgetsAtTheirCellsAndReportsItsHeight)
{
    QWidget host;
    auto* grid = new AdaptiveColumnGrid(insightsGrid, &host);
    std::vector<QWidget*> cells;
    for (int height : {120, 60, 90}) {
        auto* cell = new QWidget(&host);
        cell->setFixedHeight(height);
        grid->addWidget(cell);
        cells.push_back(cell);
    }
    EXPECT_EQ(grid->heightForWidth(700), 120 + 16 + 90);
    // The layout's origin is added to every cell: the second column starts at 10 + 342 + 16 = 368,
    // the second row at 20 + 120 + 16 = 156.
    grid->setGeometry(QRect(10, 20, 700, grid->heightForWidth(700)));
    EXPECT_EQ(cells[0]->geometry(), QRect(10, 20, 342, 120));
    EXPECT_EQ(cells[1]->geometry(), QRect(368, 20, 342, 60));
    EXPECT_EQ(cells[2]->geometry(), QRect(10, 156, 342, 90));
    // The host is never shown, yet all three cells were placed above. Only an explicit hide()
    // takes a cell out, and the third then moves up into the second place.
    cells[1]->hide();
    grid->setGeometry(QRect(0, 0, 700, 400));
    EXPECT_EQ(cells[2]->geometry(), QRect(358, 0, 342, 90)); // a hidden cell takes no place
}

} // namespace
} // namespace Sorrelby
