/*
 * These tests check the geometry, text and colours of the bin icon without looking at pixels. The
 * path functions are given rectangles, and their output is compared with points worked out here by
 * onCircle, vertices and distanceTo. TrashBinIcon::layout is called with a count, the targeted
 * flag, the dark flag and a size, and the plain values it returns are compared with numbers. Just
 * the last test builds a widget, to check its size, its attributes and that it can be painted. The
 * tests share no state, so they can run in any order.
 */
#include "SorrelbyApp/views/uninstall/TrashBinIcon.h"

#include <gtest/gtest.h>

#include <QPolygonF>

#include <cmath>
#include <numbers>
#include <vector>

namespace Sorrelby {
namespace {

// Tolerance for lengths and factors that come out of floating-point multiplication. Colour
// channels get a wider 0.003 below, because rounding to 8 bits alone can shift a channel by about
// 0.002.
constexpr double near = 1e-6;

// Angles are in degrees from the positive x axis. Qt's y axis points down, so a growing angle runs
// clockwise on screen: 90 degrees is the bottom of the circle and -80 lies just right of the top.
QPointF onCircle(QPointF centre, double radius, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    return {centre.x() + radius * std::cos(radians), centre.y() + radius * std::sin(radians)};
}

// The tolerance applies to x and y separately, not to the distance between the points. A failure
// is reported and the test goes on, so one run shows all the points that are off.
void expectPoint(QPointF actual, QPointF expected, const char* what, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

// The points a path passes through as drawn: move, line and curve end points, in order.
std::vector<QPointF> vertices(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo() || element.isLineTo())
            points.emplace_back(element.x, element.y);
        else if (element.isCurveTo()) {
            // Qt stores a cubic curve as three elements: the first control point, typed CurveTo,
            // then the second control point and the end point as data elements. The end is
            // therefore at i + 2, and skipping two more elements keeps the control points out of
            // the result.
            points.emplace_back(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
            i += 2;
        }
    }
    return points;
}

// Shortest distance from a point to the outline, with curves flattened to polylines by Qt. Each
// subpath is measured on its own, so a jump between subpaths doesn't count as a line. A path
// without segments gives the starting value 1e9, which fails any closeness check.
double distanceTo(const QPainterPath& path, QPointF point)
{
    double best = 1e9;
    for (const QPolygonF& polygon : path.toSubpathPolygons())
        for (int i = 0; i + 1 < polygon.size(); ++i) {
            const QPointF a = polygon[i];
            const QPointF b = polygon[i + 1];
            const QPointF ab = b - a;
            // This is the squared length of the segment, which is what the projection divides by.
            // A segment whose ends coincide has 0 here and is treated as the single point a.
            const double length = QPointF::dotProduct(ab, ab);
            // Clamping keeps the nearest point on the segment. Without it, a point beyond an end
            // would be measured to the endless line, and the gap checks could find the path closer
            // than it is.
            const double t = length > 0 ? std::clamp(QPointF::dotProduct(point - a, ab) / length, 0.0, 1.0) : 0.0;
            const QPointF closest = a + t * ab;
            best = std::min(best, std::hypot(point.x() - closest.x(), point.y() - closest.y()));
        }
    return best;
}

TEST(TrashBinIconTest, TheArrowsRunClockwiseOnScreenAndEndOpenAtTwoHundredThirtyEightDegrees)
{
    // Off the origin and not square: the circle is the largest one about the middle.
    const QRectF rect(10, 20, 120, 100);
    const QPointF centre = rect.center();
    const double radius = 50;
    const QPainterPath arrows = RecycleArrows::path(rect);

    // Qt draws arcs as Bézier curves, exact to within a few thousandths of the radius.
    const double close = 0.002 * radius;
    // An arc added to an empty path would be joined by a line from (0, 0), and element 0 would
    // then be the origin. The rectangle lies off the origin so that this shows up.
    expectPoint(arrows.elementAt(0), onCircle(centre, radius, -80), "the start, with no line from the origin", close);
    expectPoint(arrows.currentPosition(), onCircle(centre, radius, 238), "the end", close);
    EXPECT_EQ(arrows.toSubpathPolygons().size(), 1u) << "one subpath, never moved between the arcs";
    // The start at -80 is the same as 280 degrees, 42 degrees past the end at 238. A closed path
    // would end where it began and give a length of 0.
    EXPECT_GT(QLineF(arrows.elementAt(0), arrows.currentPosition()).length(), 1) << "left open";
    // Each arc's ends, joined by straight lines from one arc's end to the next one's start.
    for (double degrees : {-2.0, 40.0, 118.0, 160.0})
        EXPECT_LT(distanceTo(arrows, onCircle(centre, radius, degrees)), close) << degrees;
    // The arcs take the short way in the direction of increasing angle...
    for (double degrees : {-41.0, 79.0, 199.0})
        EXPECT_LT(distanceTo(arrows, onCircle(centre, radius, degrees)), 2 * close) << degrees;
    // ...and the gaps between them are chords inside the circle, not arcs.
    for (double degrees : {19.0, 139.0, 259.0, 270.0})
        EXPECT_GT(distanceTo(arrows, onCircle(centre, radius, degrees)), 2.0) << degrees;
}

TEST(TrashBinIconTest, EachArrowheadPointsOnFromTheEndOfItsArc)
{
    const QRectF rect(0, 0, 40, 40);
    const QPointF centre(20, 20);
    const double radius = 20;
    // The closing line adds the first corner again, so a closed triangle has four points. Index 3
    // repeats the tip at index 0.
    const QList<QPolygonF> heads = RecycleArrowHeads::path(rect).toSubpathPolygons();
    ASSERT_EQ(heads.size(), 3);
    const double ends[] = {-2, 118, 238};
    // Each tip lies on the circle 24 degrees after its arc's end, for example 118 + 24 = 142, so
    // the head points clockwise.
    const double tips[] = {22, 142, 262};
    for (int i = 0; i < 3; ++i) {
        const QPolygonF& head = heads[i];
        ASSERT_EQ(head.size(), 4) << "three corners, closed";
        expectPoint(head[0], onCircle(centre, radius, tips[i]), "tip", 1e-4);
        expectPoint(head[1], onCircle(centre, 1.42 * radius, ends[i]), "outer base", 1e-4);
        expectPoint(head[2], onCircle(centre, 0.58 * radius, ends[i]), "inner base", 1e-4);
        expectPoint(head[3], head[0], "closed");
        // The base runs along the radius from 0.58 to 1.42 of it, so it is 0.84 * 20 = 16.8 long
        // and centred on the arc's end.
        EXPECT_NEAR(QLineF(head[1], head[2]).length(), 0.84 * radius, 1e-4);
    }
}

TEST(TrashBinIconTest, TheBodyNarrowsToRoundedBottomCornersUnderSharpRimCorners)
{
    // An offset rectangle with unequal sides shows up a swapped axis or a forgotten origin. The
    // rim's left corner is 10 + 0.11 * 100 = 21, and the top is 20 + 0.26 * 200 = 72.
    const QRectF rect(10, 20, 100, 200);
    // top 72, bottom 212, radius 8, feet at 30 and 90.
    const std::vector<QPointF> expected{{21, 72}, {99, 72}, {91.2, 204}, {82, 212}, {38, 212}, {28.8, 204}, {21, 72}};
    const QPainterPath body = BinBody::path(rect);
    // The two rounded corners each contribute just their curve's end point, so the outline has six
    // corners plus the return to the start. The curves start 8 above the bottom or 8 in from a
    // foot.
    const std::vector<QPointF> points = vertices(body);
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        expectPoint(points[i], expected[i], "corner", 1e-9);
    // The bottom corners are rounded off towards the feet; the rim's are sharp.
    EXPECT_FALSE(body.contains(QPointF(89.5, 211.5)));
    EXPECT_FALSE(body.contains(QPointF(30.5, 211.5)));
    EXPECT_TRUE(body.contains(QPointF(98.5, 72.5)));
    EXPECT_TRUE(body.contains(QPointF(60, 150)));
}

TEST(TrashBinIconTest, TheBadgeCountsToNinetyNine)
{
    // 99 and 100 are the two sides of the limit: 99 is still written out, 100 is the first to
    // become "99+".
    const std::pair<std::int64_t, const char*> cases[] = {{1, "1"}, {9, "9"}, {99, "99"}, {100, "99+"}, {123456, "99+"}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(TrashBinIcon::badgeText(count), text) << count;
        const TrashBinIcon::Layout layout = TrashBinIcon::layout(count, false, false, {40, 46});
        EXPECT_TRUE(layout.hasBadge);
        EXPECT_EQ(layout.badge.text, text);
    }
    EXPECT_FALSE(TrashBinIcon::layout(0, false, false, {40, 46}).hasBadge);
}

TEST(TrashBinIconTest, FontAndStrokeScaleWithTheIconDownToTheirSmallest)
{
    struct Case {
        QSizeF size;
        double font;
        double stroke;
    };
    // The font is 0.19 of the height but at least 8, and the stroke 0.042 of the width but at
    // least 1.1. At 25 by 42 they would be 7.98 and 1.05, so both limits apply; at 30 by 50
    // neither does.
    const Case cases[] = {
        {{40, 46}, 8.74, 1.68}, // the panel's
        {{20, 30}, 8, 1.1},     // small
        {{25, 42}, 8, 1.1},     // just below both limits
        {{30, 50}, 9.5, 1.26},
        {{100, 100}, 19, 4.2},
    };
    for (const Case& c : cases) {
        const TrashBinIcon::Layout layout = TrashBinIcon::layout(3, false, false, c.size);
        EXPECT_NEAR(layout.badge.fontSize, c.font, near) << c.size.width() << "x" << c.size.height();
        EXPECT_NEAR(layout.markStroke, c.stroke, near) << c.size.width() << "x" << c.size.height();
    }
    const TrashBinIcon::Layout panel = TrashBinIcon::layout(1, false, false, {40, 46});
    EXPECT_NEAR(panel.badge.horizontalPadding, 2.76, near);
    EXPECT_NEAR(panel.badge.verticalPadding, 0.46, near);
    // The centre is at 0.86 of the width and 0.12 of the height: 0.86 * 40 = 34.4 and 0.12 * 46 =
    // 5.52.
    expectPoint(panel.badge.centre, {34.4, 5.52}, "badge centre");
    EXPECT_EQ(panel.badge.fill, recycleBinPurple());
    EXPECT_EQ(panel.badge.textColor, QColor(Qt::white));
}

TEST(TrashBinIconTest, UpToThreeTilesInTableOrder)
{
    const QSizeF size(40, 46);
    // The number of tiles follows the count up to 3 and then stays there, so 250 items still draw
    // three.
    const std::pair<std::int64_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {250, 3}};
    for (const auto& [count, tiles] : cases)
        EXPECT_EQ(TrashBinIcon::layout(count, false, false, size).tiles.size(), tiles) << count;

    const RecycleBinColors& colors = RecycleBinColors::of(false);
    const std::vector<TrashBinIcon::Tile> tiles = TrashBinIcon::layout(3, false, false, size).tiles;
    const QPointF centres[] = {{16.8, 9.2}, {24, 7.82}, {12, 10.58}};
    const double rotations[] = {-14, 12, -28};
    const QColor tops[] = {colors.blue, colors.midBlue, colors.purple};
    // The gradients chain: each tile's bottom colour is the next tile's top colour. Changing one
    // colour in the table therefore touches two tiles.
    const QColor bottoms[] = {colors.midBlue, colors.purple, colors.deepViolet};
    for (std::size_t i = 0; i < 3; ++i) {
        // Centres scale with both sides of the icon. The first is 0.42 * 40 = 16.8 across and 0.2
        // * 46 = 9.2 down.
        expectPoint(tiles[i].centre, centres[i], "tile centre", 1e-9);
        EXPECT_EQ(tiles[i].rotation, rotations[i]);
        EXPECT_EQ(tiles[i].top, tops[i]);
        EXPECT_EQ(tiles[i].bottom, bottoms[i]);
        EXPECT_NEAR(tiles[i].side, 8.8, near);
        EXPECT_NEAR(tiles[i].cornerRadius, 2.4, near);
        EXPECT_NEAR(tiles[i].opacity, 0.92, near);
        EXPECT_NEAR(tiles[i].outlineWidth, 0.5, near);
        EXPECT_NEAR(tiles[i].outline.alphaF(), 0.15, 0.003);
    }
    EXPECT_EQ(colors.midBlue, QColor::fromRgbF(0.29f, 0.53f, 0.93f));
    EXPECT_EQ(colors.deepViolet, QColor::fromRgbF(0.29f, 0.19f, 0.66f));
}

TEST(TrashBinIconTest, TheMarkStaysSquareWhileTheBodyStretches)
{
    const TrashBinIcon::Layout wide = TrashBinIcon::layout(0, false, false, {200, 46});
    // The mark's side comes from the width alone, 0.27 * 200 = 54, even though that is more than
    // the body's height of 46.
    EXPECT_NEAR(wide.mark.width(), 54, near);
    EXPECT_NEAR(wide.mark.height(), 54, near);
    expectPoint(wide.mark.center(), {100, 28.52}, "mark centre");
    EXPECT_EQ(wide.body, QRectF(0, 0, 200, 46));
    EXPECT_NEAR(wide.lid.width(), 172, near);
    EXPECT_NEAR(wide.lid.height(), 3.45, near);
    expectPoint(wide.lid.center(), {100, 11.73}, "lid centre");
    expectPoint(wide.groundShadow.center(), {100, 44.85}, "shadow centre");
    EXPECT_NEAR(wide.groundShadow.width(), 132, near);
    EXPECT_NEAR(wide.groundShadow.height(), 2.76, near);
    // The arrows in that square keep their circle.
    const QRectF arrows = RecycleArrows::path(wide.mark).boundingRect();
    // The box around the arrows isn't exactly square, since the arcs leave out the very top of the
    // circle. The allowance of 0.12 of the mark covers that, but not a circle stretched into an
    // ellipse.
    EXPECT_LT(std::abs(arrows.width() - arrows.height()), 0.12 * wide.mark.width());
    EXPECT_EQ(wide.markStart, recycleBinBlue());
    EXPECT_EQ(wide.markEnd, recycleBinPurple());
    EXPECT_NEAR(wide.markOpacity, 0.9, near);
}

TEST(TrashBinIconTest, TheDarkAppearanceDarkensOnlyTheBinItself)
{
    const TrashBinIcon::Layout light = TrashBinIcon::layout(3, false, false, {40, 46});
    const TrashBinIcon::Layout dark = TrashBinIcon::layout(3, false, true, {40, 46});
    // The red channel stands for the whole colour, which is enough for greys; green and blue are
    // not checked here.
    auto grey = [](const QColor& color) { return color.redF(); };
    EXPECT_NEAR(grey(light.bodyTop), 0.97, 0.003);
    EXPECT_NEAR(grey(light.bodyBottom), 0.80, 0.003);
    EXPECT_NEAR(grey(light.lidFill), 0.90, 0.003);
    EXPECT_NEAR(light.bodyOutline.alphaF(), 0.22, 0.003);
    EXPECT_NEAR(light.groundShadowColor.alphaF(), 0.14, 0.003);
    EXPECT_NEAR(grey(dark.bodyTop), 0.56, 0.003);
    EXPECT_NEAR(grey(dark.bodyBottom), 0.36, 0.003);
    EXPECT_NEAR(grey(dark.lidFill), 0.64, 0.003);
    EXPECT_NEAR(dark.bodyOutline.alphaF(), 0.45, 0.003);
    EXPECT_NEAR(dark.lidOutline.alphaF(), 0.45, 0.003);
    EXPECT_NEAR(dark.groundShadowColor.alphaF(), 0.35, 0.003);
    // QColor::rgb() reports an opaque alpha in its top byte, so the mask leaves red, green and
    // blue to compare with black.
    for (const QColor& color : {dark.bodyOutline, dark.groundShadowColor, light.bodyOutline})
        EXPECT_EQ(color.rgb() & 0xffffff, 0u) << "black";
    // The same badge, tiles and mark in both.
    EXPECT_EQ(dark.badge.fill, light.badge.fill);
    EXPECT_EQ(dark.markStart, light.markStart);
    EXPECT_EQ(dark.markEnd, light.markEnd);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dark.tiles[i].top, light.tiles[i].top);
        EXPECT_EQ(dark.tiles[i].bottom, light.tiles[i].bottom);
    }
    EXPECT_EQ(recycleBinPurple(), QColor::fromRgbF(0.46f, 0.31f, 0.89f));
    EXPECT_EQ(recycleBinBlue(), QColor::fromRgbF(0.25f, 0.71f, 0.96f));
    EXPECT_EQ(RecycleBinColors::of(true).purple, recycleBinPurple());
}

TEST(TrashBinIconTest, ATargetedBinLiftsGlowsAndOutlinesItsLidInTheAccentColour)
{
    const TrashBinIcon::Layout resting = TrashBinIcon::layout(1, false, false, {40, 46});
    const TrashBinIcon::Layout targeted = TrashBinIcon::layout(1, true, false, {40, 46});
    EXPECT_EQ(resting.lift, 0);
    EXPECT_EQ(resting.glowOpacity, 0);
    EXPECT_FALSE(resting.lidAccent);
    EXPECT_NEAR(resting.lidOutlineWidth, 0.8, near);
    // The lift is 0.04 of the height: 0.04 * 46 = 1.84.
    EXPECT_NEAR(targeted.lift, 1.84, near);
    EXPECT_NEAR(targeted.glowOpacity, 0.45, near);
    EXPECT_EQ(targeted.glowRadius, 6);
    EXPECT_TRUE(targeted.lidAccent);
    EXPECT_NEAR(targeted.lidOutlineWidth, 1.6, near);
    EXPECT_NEAR(targeted.bodyOutlineWidth, 0.8, near) << "only the lid's outline changes";
}

TEST(TrashBinIconTest, TheWidgetIsHiddenFromAccessibilityAndDrawsEveryCount)
{
    TrashBinIcon icon;
    EXPECT_TRUE(icon.accessibleName().isEmpty());
    EXPECT_TRUE(icon.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(icon.frameRect().size(), QSizeF(40, 46));
    // The widget is larger than the bin by the margin on each side, while frameRect() stays at the
    // bin's own 40 by 46.
    EXPECT_EQ(icon.size(), QSize(40 + 2 * TrashBinIcon::margin, 46 + 2 * TrashBinIcon::margin));
    // These counts cover no badge, one to three tiles and the "99+" text. Odd counts are also
    // targeted and 2 is enlarged, so grab() paints those states too.
    for (std::int64_t count : {0, 1, 2, 3, 100}) {
        icon.setCount(count, false);
        icon.setTargeted(count % 2 == 1);
        icon.setScale(count == 2 ? 1.12 : 1);
        EXPECT_EQ(icon.count(), count);
        EXPECT_FALSE(icon.grab().isNull());
    }
    icon.setCount(-3, false);
    EXPECT_EQ(icon.count(), 0) << "never negative";
}

} // namespace
} // namespace Sorrelby
