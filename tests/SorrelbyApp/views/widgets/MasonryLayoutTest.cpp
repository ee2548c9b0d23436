#include "SorrelbyApp/views/widgets/MasonryLayout.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace Sorrelby {
namespace {

const MasonryLayout::Metrics dashboardGrid{300, 520, 16};

TEST(MasonryLayoutTest, ColumnsFollowTheWidthOffered)
{
    struct Case {
        double width;
        int columns;
        double columnWidth;
        double measuredWidth;
    };
    const Case cases[] = {
        {0, 1, 0, 0},       {250, 1, 250, 250},           {615, 1, 520, 520},     {521, 1, 520, 520},
        {616, 2, 300, 616}, {1000, 3, 322.6667, 1000},    {1264, 4, 304, 1264},   {2000, 6, 320, 2000},
    };
    for (const Case& c : cases) {
        const MasonryLayout::Pass pass = MasonryLayout::columnPass(dashboardGrid, c.width, {});
        EXPECT_EQ(pass.columns, c.columns) << c.width;
        EXPECT_NEAR(pass.columnWidth, c.columnWidth, 0.001) << c.width;
        EXPECT_NEAR(pass.measuredWidth, c.measuredWidth, 0.001) << c.width;
        EXPECT_EQ(pass.height, 0) << c.width;
        EXPECT_EQ(MasonryLayout::columnCount(dashboardGrid, c.width), c.columns);
    }
}

TEST(MasonryLayoutTest, ItemsGoToTheShortestColumnOrTheirPin)
{
    using Item = MasonryLayout::Item;
    const MasonryLayout::Metrics two{100, 200, 16};
    const double width = 216; // two columns of 100

    // Three items of 50, 80 and 40: the third goes under the first; no trailing spacing is counted.
    MasonryLayout::Pass pass = MasonryLayout::columnPass(two, width, {{50, {}}, {80, {}}, {40, {}}});
    ASSERT_EQ(pass.offsets.size(), 3u);
    EXPECT_EQ(pass.offsets[0], QPointF(0, 0));
    EXPECT_EQ(pass.offsets[1], QPointF(116, 0));
    EXPECT_EQ(pass.offsets[2], QPointF(0, 66));
    EXPECT_EQ(pass.height, 106);

    // A later column wins only when more than half a point shorter (spacing 0 keeps the heights exact).
    struct Tie {
        std::vector<double> heights;
        int nextColumn;
    };
    const MasonryLayout::Metrics tight{10, 1000, 0};
    const Tie ties[] = {{{100, 99.6}, 0}, {{100, 99.4}, 1}, {{10, 9.6, 9.2}, 2}};
    for (const Tie& tie : ties) {
        std::vector<Item> items;
        for (double height : tie.heights)
            items.push_back({height, {}});
        items.push_back({1, {}});
        pass = MasonryLayout::columnPass(tight, 10.0 * tie.heights.size(), items);
        EXPECT_EQ(pass.itemColumns.back(), tie.nextColumn) << tie.heights.size() << " " << tie.heights.back();
    }

    // A pin ties the item to its column and still counts there; a pin past the last column is ignored.
    pass = MasonryLayout::columnPass(two, width, {{50, 1}, {30, {}}, {10, 5}, {10, {}}});
    EXPECT_EQ(pass.itemColumns, (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ(pass.offsets[3], QPointF(116, 66));
}

TEST(MasonryLayoutTest, PinsReadFromTheWidgetPropertyAndWrappedTextKeepsItsHeight)
{
    QWidget grid;
    auto* layout = new MasonryLayout(dashboardGrid, &grid);
    auto* pinned = new QWidget(&grid);
    pinned->setMinimumHeight(40);
    MasonryLayout::setColumnPin(*pinned, 1);
    auto* card = new QWidget(&grid);
    auto* cardLayout = new QVBoxLayout(card);
    const QString sentence = QString("A sentence long enough to wrap over several lines in a narrow column. ").repeated(6);
    cardLayout->addWidget(DetailParts::wrappingText(sentence, grid.font(), std::nullopt, card));
    auto* negative = new QWidget(&grid);
    negative->setMinimumHeight(20);
    negative->setProperty(MasonryLayout::pinProperty, -1);
    layout->addWidget(pinned);
    layout->addWidget(card);
    layout->addWidget(negative);

    EXPECT_EQ(MasonryLayout::columnPin(*pinned), 1);
    EXPECT_EQ(MasonryLayout::columnPin(*negative), std::nullopt);
    EXPECT_EQ(MasonryLayout::columnPin(*card), std::nullopt);

    grid.resize(616, 800);
    layout->setGeometry(QRect(0, 0, 616, 800));
    ASSERT_EQ(layout->placedFrames().size(), 3u);
    EXPECT_EQ(layout->placedFrames()[0], QRect(316, 0, 300, 40));
    EXPECT_EQ(layout->placedFrames()[1].topLeft(), QPoint(0, 0));
    // The card is as tall as its wrapped lines at the column width, far taller than one line.
    const int oneLine = QFontMetrics(grid.font()).height();
    EXPECT_GE(layout->placedFrames()[1].height(), cardLayout->totalHeightForWidth(300));
    EXPECT_GT(layout->placedFrames()[1].height(), 4 * oneLine);
    // The negative pin reads as none, so the shorter column takes it.
    EXPECT_EQ(layout->placedFrames()[2].topLeft(), QPoint(316, 56));
    EXPECT_EQ(layout->heightForWidth(616), std::max(layout->placedFrames()[1].height(), 76));
}

} // namespace
} // namespace Sorrelby
