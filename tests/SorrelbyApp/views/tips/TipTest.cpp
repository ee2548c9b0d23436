/*
 * Checks the tour of tips without creating a widget: the text and page of each tip, the outline of
 * the speech bubble, and where the bubble, the mascot and the progress dots are placed. Each part
 * is a plain calculation, so the expected values are exact coordinates worked out from small
 * sizes. The bubble's tail is 14 points wide in the shape tests, and the same 14 returns in the
 * layout as part of the gap between bubble and mascot.
 */
#include "SorrelbyApp/views/tips/BubbleShape.h"
#include "SorrelbyApp/views/tips/Tip.h"
#include "SorrelbyApp/views/tips/TipsLayout.h"

#include <gtest/gtest.h>

#include <QPainterPath>

namespace Sorrelby {
namespace {

TEST(TipTest, SevenTipsInOrderWithTheirPages)
{
    const std::vector<Tip> tips = Tip::list("iPhone");
    ASSERT_EQ(tips.size(), 7u);
    // The last tip belongs to no page, and two tips in a row share the apps page.
    const std::optional<Page> pages[] = {Page::start,      Page::apps,     Page::apps, Page::freeUpSpace,
                                         Page::homeScreen, Page::insights, std::nullopt};
    for (std::size_t index = 0; index < tips.size(); ++index) {
        EXPECT_EQ(tips[index].id, static_cast<int>(index));
        EXPECT_EQ(tips[index].page, pages[index]) << index;
        EXPECT_FALSE(tips[index].title.isEmpty());
    }
    EXPECT_EQ(tips[0].text, "Plug it in, or keep it on the same Wi-Fi as this computer. Sorrelby reads every app on "
                            "it, and nothing changes on the iPhone unless you say so.");
    EXPECT_TRUE(tips[5].text.startsWith(QString::fromUtf8("Insights \u203A Privacy shows")));
    EXPECT_TRUE(tips[6].text.endsWith(QString::fromUtf8("any time in File \u203A Settings.")));
}

TEST(TipTest, TheDeviceWordIsSplicedIntoTheFirstAndTheHomeScreenTipOnly)
{
    const std::vector<Tip> tablet = Tip::list("iPad");
    const std::vector<Tip> phone = Tip::list("iPhone");
    EXPECT_EQ(tablet[0].title, "Hi! Let's tidy up your iPad.");
    EXPECT_TRUE(tablet[0].text.contains("nothing changes on the iPad unless"));
    EXPECT_TRUE(tablet[4].text.startsWith("Your Home Screen, drawn just like the iPad. "));
    for (std::size_t index = 0; index < tablet.size(); ++index) {
        const bool spliced = index == 0 || index == 4;
        EXPECT_EQ(tablet[index].text.contains("iPad"), spliced) << index;
        // Comparing with the phone's list catches any other difference: apart from tips 0 and 4
        // the texts must be identical for both devices.
        EXPECT_EQ(tablet[index].text == phone[index].text, !spliced) << index;
    }
}

TEST(TipTest, TheShownTipStaysWithinTheTour)
{
    // With seven tips the index is held to 0 through 6, so -2 becomes 0, and both 7 and 9 become
    // 6.
    const std::pair<int, int> cases[] = {{-2, 0}, {0, 0}, {2, 2}, {6, 6}, {7, 6}, {9, 6}};
    for (const auto& [index, shown] : cases)
        EXPECT_EQ(Tip::shownIndex(index, 7), shown) << index;
}

TEST(BubbleShapeTest, TheTailLeavesTheBodysRightEdgeAndPointsAtTheMascot)
{
    const BubbleShape shape{14};
    const QRectF rect(0, 0, 380, 200);
    // The body gives up the tail's 14 points on the right: 380 - 14 = 366.
    EXPECT_EQ(shape.body(rect), QRectF(0, 0, 366, 200));
    const BubbleShape::Tail tail = shape.tailPoints(rect);
    // The tail starts and ends at 365, one point inside the body's edge at 366, so the two overlap
    // and leave no seam. Heights count up from the bottom: 200 - 34 = 166, 200 - 16 = 184 and 200
    // - 10 = 190 for the tip. The control points lie 0.4 and 0.2 of the tail's width beyond the
    // edge, at 371.6 and 368.8.
    EXPECT_EQ(tail.start, QPointF(365, 166));
    EXPECT_EQ(tail.firstControl, QPointF(371.6, 182));
    EXPECT_EQ(tail.tip, QPointF(380, 190));
    EXPECT_EQ(tail.secondControl, QPointF(368.8, 190));
    EXPECT_EQ(tail.end, QPointF(365, 184));

    // Moved with its rectangle.
    const BubbleShape::Tail moved = shape.tailPoints(rect.translated(20, 10));
    EXPECT_EQ(moved.tip, QPointF(400, 200));
}

TEST(BubbleShapeTest, ThePathIsTheRoundedBodyWithTheTailAdded)
{
    const BubbleShape shape{14};
    const QPainterPath path = shape.path(QRectF(0, 0, 380, 200));
    // The tip touches the right edge at 380, so body and tail together fill the whole rectangle.
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 380, 200));
    // The points at x = 372 lie beyond the body's edge at 366, so only the tail can contain them.
    const std::pair<QPointF, bool> points[] = {
        {{183, 100}, true},  // the body
        {{372, 186}, true},  // the tail
        {{372, 100}, false}, // the strip above the tail
        {{372, 196}, false}, // the strip below it
        {{2, 2}, false},     // outside the rounded corner
    };
    for (const auto& [point, inside] : points)
        EXPECT_EQ(path.contains(point), inside) << point.x() << "," << point.y();
}

TEST(TipsLayoutTest, TheRowStandsAtTheBottomTrailingCorner)
{
    const TipsLayout::Placement placement = TipsLayout::place(QSize(1280, 760), 150);
    EXPECT_EQ(placement.row.right() + 1, 1280 - 24);
    EXPECT_EQ(placement.row.bottom() + 1, 760 - 24);
    // The row ends at 1280 - 24 = 1256 and 760 - 24 = 736. Its width of 448 is the bubble's 380,
    // the tail's 14, a spacing of 6 and the mascot's 48.
    EXPECT_EQ(placement.bubble, QRect(1256 - 448, 736 - 150, 380, 150));
    EXPECT_EQ(placement.mascot, QRect(1256 - 48, 736 - 48, 48, 48));
    // The tail's margin and the row's spacing between the bubble and the mascot.
    EXPECT_EQ(placement.mascot.left() - (placement.bubble.right() + 1), 14 + 6);

    // A bubble lower than the mascot: both on the bottom line.
    const TipsLayout::Placement low = TipsLayout::place(QSize(800, 600), 30);
    // The row is as high as the taller of the two, here the mascot's 48 against the bubble's 30,
    // and the bubble drops to the bottom line.
    EXPECT_EQ(low.bubble.bottom(), low.mascot.bottom());
    EXPECT_EQ(low.row.height(), 48);
}

TEST(TipsLayoutTest, TheShownDotIsLongAndTheOthersRound)
{
    const std::vector<QRectF> dots = TipsLayout::dots(7, 2, QPointF(10, 4));
    ASSERT_EQ(dots.size(), 7u);
    // Dots are 5 points apart: 10 + 6 + 5 = 21, then 32. The shown one is 16 wide, so the next
    // starts at 32 + 16 + 5 = 53, and from there the step is 11 again.
    const double lefts[] = {10, 21, 32, 53, 64, 75, 86};
    for (std::size_t index = 0; index < dots.size(); ++index) {
        EXPECT_EQ(dots[index].left(), lefts[index]) << index;
        EXPECT_EQ(dots[index].width(), index == 2 ? 16 : 6) << index;
        EXPECT_EQ(dots[index].top(), 4);
        EXPECT_EQ(dots[index].height(), 6);
    }
    // With no tips there is nothing to draw, even though the shown index is 0.
    EXPECT_TRUE(TipsLayout::dots(0, 0).empty());
}

} // namespace
} // namespace Sorrelby
