/*
 * Works out the measurements of a drawn Home Screen. One builder per device family scales
 * constants given for a nominal screen by the ratio of the reported screen to it, and geometry()
 * picks the builder. The Dock's size is then derived from the finished fields, and coveredRects()
 * joins those fields with the grid packing to list the occupied areas as fractions of the screen.
 * The foldable builder starts from the phone's result and overwrites what differs, so a change to
 * the phone's fields can reach it.
 */
#include "SorrelbyApp/model/homescreen/ScreenGeometry.h"

#include "SorrelbyApp/model/homescreen/HomeScreenGrid.h"

#include <algorithm>

namespace Sorrelby {

namespace {

using Posture = DeviceCore::HomeScreenMetrics::FoldablePosture;

// The screen the metrics report, else the family's nominal one, and the stretch factors against it.
struct Screen {
    double width = 0;
    double height = 0;
    double sx = 1;
    double sy = 1;
    double k = 1;

    Screen(const DeviceCore::HomeScreenMetrics& metrics, double nominalWidth, double nominalHeight)
    {
        // A size of no points is no size: it would make every length infinite or not a number.
        width = metrics.widthPoints && *metrics.widthPoints >= 1 ? static_cast<double>(*metrics.widthPoints)
                                                                 : nominalWidth;
        // Checked apart from the width, so a reported side can be paired with a nominal one.
        height = metrics.heightPoints && *metrics.heightPoints >= 1 ? static_cast<double>(*metrics.heightPoints)
                                                                    : nominalHeight;
        sx = width / nominalWidth;
        sy = height / nominalHeight;
        // The smaller factor is for lengths that must fit both ways, such as icons and fonts. A
        // 390 x 844 screen against 440 x 956 has sx 0.886 and sy 0.883, so k is 0.883.
        k = std::min(sx, sy);
    }
};

// The nominal iPhone grid: 4 cells of 74.2 and 3 gaps of 26.6 on a pitch of 100.8.
constexpr double phoneGridWidth = 376.6;
constexpr double phonePitch = 100.8;
// The shares are 26.6 / 100.8 and 74.2 / 100.8. They add up to 1, so a pitch always splits into
// one cell and one gap.
constexpr double phoneGapShare = 0.26388888888888884;
constexpr double phoneCellShare = 0.7361111111111112;

QRectF grown(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by); }

} // namespace

ScreenGeometry ScreenGeometry::iPhone(const DeviceCore::HomeScreenMetrics& metrics)
{
    const Screen screen(metrics, 440, 956);
    const double sx = screen.sx, sy = screen.sy, k = screen.k;
    // At least 1, which keeps the divisor of the pitch positive.
    const double c = static_cast<double>(std::max<std::int64_t>(metrics.columns, 1));

    ScreenGeometry g;
    g.screenWidth = screen.width;
    g.screenHeight = screen.height;
    g.columns = metrics.columns;
    g.rows = metrics.rows;
    // A row of c cells has c - 1 gaps, which is c pitches less one gap share. For 4 columns at
    // nominal width that is 376.6 / 3.7361 = 100.8.
    const double pitch = phoneGridWidth * sx / (c - phoneGapShare);
    g.cellWidth = phoneCellShare * pitch;
    g.columnGap = phoneGapShare * pitch;
    // How far the pitch departs from the four-column one: 1 for 4 columns, about 0.789 for 5,
    // where the icon shrinks from 67.7 to about 53.4.
    const double t = pitch / (phonePitch * sx);
    const double columns = static_cast<double>(g.columns);
    // Half of the width left over, which centres the grid: (440 - 376.6) / 2 = 31.7 at nominal
    // size.
    g.gridLeft = (g.screenWidth - (g.cellWidth * columns + g.columnGap * (columns - 1))) / 2;
    g.gridTop = 94.3 * sy;
    g.cellHeight = 67.4 * k * t;
    g.iconSize = 67.7 * k * t;
    g.labelOffset = 47.7 * k * t;
    g.labelFont = 12.5 * k;
    g.widgetLabels = true;
    // A single row has no gap to share out, and dividing by rows - 1 would divide by zero.
    if (g.rows >= 2) {
        const double rows = static_cast<double>(g.rows);
        // The height the rows leave is spread over the gaps: six nominal rows give (610.9 - 404.4)
        // / 5 = 41.3. The lower bound keeps many rows from overlapping.
        g.rowGap = std::max((206.5 * sy + 404.4 * k - rows * g.cellHeight) / (rows - 1), 4 * sy);
    } else {
        g.rowGap = 41.3 * sy;
    }
    g.dotsY = 772.3 * sy;
    g.dotSize = 8 * k;
    g.dotPitch = 19 * k;
    g.dockIcon = 67.7 * k;
    g.dockPadding = 24.3 * k;
    g.dockGap = 28.7 * k;
    g.dockBottom = 17.3 * k;
    g.dockHeight = 117 * k;
    g.dockCorner = 40 * k;
    g.dockInset = 17.3 * sx;
    g.dockFitsContent = false;
    g.dockMaxWidth = g.screenWidth - 34.6 * sx;
    g.statusY = 32 * k;
    g.statusFont = 17 * k;
    g.screenCorner = 62 * k;
    return g;
}

ScreenGeometry ScreenGeometry::iPad(const DeviceCore::HomeScreenMetrics& metrics, bool largeIcons)
{
    const Screen screen(metrics, 834, 1194);
    const double sx = screen.sx, sy = screen.sy, k = screen.k;

    ScreenGeometry g;
    g.screenWidth = screen.width;
    g.screenHeight = screen.height;
    // Larger icons force 4 columns whatever the metrics say, so readers must use this field and
    // not metrics.columns.
    g.columns = largeIcons ? 4 : std::max<std::int64_t>(metrics.columns, 5);
    g.rows = metrics.rows;
    g.columnGap = sx * (largeIcons ? 29 : 22);
    g.gridLeft = (g.screenWidth - 627 * sx) / 2;
    const double columns = static_cast<double>(g.columns);
    // The grid is 627 * sx wide for any column count and the cells take what the gaps leave: 135
    // for 4 columns, 107.8 for 5, at nominal size.
    g.cellWidth = (627 * sx - g.columnGap * (columns - 1)) / columns;
    g.gridTop = 65 * sy;
    g.cellHeight = 136 * sy;
    g.rowGap = 27 * sy;
    g.iconSize = (largeIcons ? 68 : 60) * k;
    g.labelOffset = 46 * k;
    g.labelFont = 13 * k;
    g.widgetLabels = false;
    g.dotsY = 1045.5 * sy;
    g.dotSize = 9 * k;
    g.dotPitch = 20 * k;
    g.dockIcon = 68 * k;
    g.dockPadding = 20 * k;
    g.dockGap = 19.5 * k;
    g.dockBottom = 20 * k;
    g.dockHeight = 106.5 * k;
    g.dockCorner = 31 * k;
    g.dockInset = 0;
    g.dockFitsContent = true;
    g.dockMaxWidth = g.screenWidth - 18 * sx;
    g.statusY = 16 * k;
    g.statusFont = 15 * k;
    g.screenCorner = 18 * k;
    return g;
}

ScreenGeometry ScreenGeometry::foldable(const DeviceCore::HomeScreenMetrics& metrics, Posture posture)
{
    const bool open = posture == Posture::open;
    auto pick = [open](double openValue, double closedValue) { return open ? openValue : closedValue; };
    const Screen screen(metrics, pick(951, 466), pick(669, 678));
    const double sx = screen.sx, sy = screen.sy, k = screen.k;

    // The Dock and status-bar fields are not drawn for a foldable (its side column has its own); they keep
    // the phone's values for the same screen.
    ScreenGeometry g = iPhone(metrics);
    // Set again because iPhone() falls back to its own nominal size when the metrics report none.
    g.screenWidth = screen.width;
    g.screenHeight = screen.height;
    g.columns = std::max<std::int64_t>(metrics.columns, 1);
    g.rows = std::max<std::int64_t>(metrics.rows, 1);
    const double c = static_cast<double>(g.columns);
    const double r = static_cast<double>(g.rows);

    const double left = pick(469.7, 26.7) * sx;
    const double width = 323.3 * sx;
    // The largest icon that leaves gaps of a fifth of its side, up to 59 * k. At nominal size 4
    // columns would allow 70.3 and get 59, while 6 columns get 323.3 / 7 = 46.2.
    const double icon = std::min(width / (c + 0.2 * (c - 1)), 59 * k);
    g.iconSize = icon;
    g.cellHeight = icon;
    // Spaces the icons so that the first and last touch the ends of the width: (323.3 - 59) / 3 =
    // 88.1 for 4 columns. One column has no pitch.
    const double pitch = metrics.columns >= 2 ? (width - icon) / (c - 1) : 0;
    // The cell stays between 1 and 1.19 times the icon: here 0.8 * 88.1 = 70.5 is cut to 70.2.
    const double cell = std::min(std::max(0.8 * pitch, icon), 1.19 * icon);
    g.cellWidth = cell;
    g.columnGap = std::max(pitch - cell, 2.0);
    // A cell is wider than its icon, so the grid starts half the difference earlier and the first
    // icon's edge stays at left.
    g.gridLeft = left - (cell - icon) / 2;
    g.gridTop = 53.3 * sy;
    // Adding 59 * k - icon keeps the distance from the top of the first icon to the bottom of the
    // last the same when icons shrink. Six rows of full-size icons on a nominal open screen have a
    // pitch of 490 / 5 = 98.
    const double rowPitch = metrics.rows >= 2 ? (pick(490, 495) * sy + 59 * k - icon) / (r - 1) : 0;
    g.rowGap = std::max(rowPitch - icon, 4.0);
    g.labelOffset = 43.2 * k;
    g.labelFont = 13 * k;
    g.widgetLabels = true;
    g.dotsY = pick(641.5, 654.7) * sy;
    g.dotSize = 8.1 * k;
    g.dotPitch = 17.5 * k;
    g.screenCorner = pick(55, 40) * k;

    SideChrome side;
    side.dockCenter = QPointF(pick(903, 417.5) * sx, pick(379.7, 383.7) * sy);
    side.dockIcon = 47.3 * k;
    side.dockGap = 16.7 * k;
    side.dockPadding = 12 * k;
    side.dockCorner = 31 * k;
    side.statusCenterX = pick(903, 417.9) * sx;
    side.timeY = pick(40, 92.5) * sy;
    side.ringY = pick(76.1, 129.8) * sy;
    side.ringDiameter = 41.5 * k;
    side.searchCenter = QPointF(pick(903, 417.9) * sx, pick(621, 629.7) * sy);
    side.searchDiameter = 48.2 * k;
    side.dotsCenterX = pick(632.2, 190.8) * sx;
    g.sideChrome = side;

    // These optional fields stay empty when closed, and coveredRects() adds the panel only if it
    // is set.
    if (open) {
        g.todayPanel = QRectF(71.3 * sx, 54.7 * sy, 333.4 * sx, 549.3 * sy);
        g.leftPageOffset = -398.4 * sx;
        g.spreadDotsX = 437 * sx;
    }
    return g;
}

ScreenGeometry ScreenGeometry::geometry(const std::string& deviceWord, const DeviceCore::HomeScreenMetrics& activeMetrics,
                                        bool largeIcons)
{
    // The device word is tested first, so a posture in the metrics has no effect on an iPad.
    if (deviceWord == "iPad")
        return iPad(activeMetrics, largeIcons);
    if (const auto posture = activeMetrics.foldablePosture())
        return foldable(activeMetrics, *posture);
    return iPhone(activeMetrics);
}

ScreenGeometry::DockLayout ScreenGeometry::dockLayout(int count) const
{
    const int n = std::max(count, 1);
    const double pad = 2 * dockPadding;
    if (dockFitsContent) {
        const double natural = pad + n * dockIcon + (n - 1) * dockGap;
        if (natural <= dockMaxWidth)
            return {natural, dockIcon, dockGap};
        // Too many icons for the widest Dock: gaps drop to 60 percent and the icons share the
        // rest. On a nominal iPad 9 icons need 808 of 816 points and fit; 10 would need 895.5, so
        // they get gaps of 11.7 and icons of about 67.1.
        const double gap = 0.6 * dockGap;
        return {dockMaxWidth, (dockMaxWidth - pad - gap * (n - 1)) / n, gap};
    }
    const double width = screenWidth - 2 * dockInset;
    const double inner = width - pad;
    // Keeps 8 points for each gap before sizing the icons. On a nominal phone the inner width is
    // 356.8: 4 icons keep 67.7 with gaps near 28.7, 5 shrink to 64.96 with gaps of 8.
    const double icon = std::min((inner - 8 * (n - 1)) / n, dockIcon);
    double gap = count >= 2 ? (inner - icon * n) / (n - 1) : 0;
    if (count <= 3)
        gap = std::min(gap, dockGap); // a short Dock keeps its icons together in the middle
    return {width, icon, gap};
}

std::vector<QRectF> ScreenGeometry::coveredRects(const std::vector<DeviceCore::HomeScreenLayout::Item>& firstPage,
                                                 int dockCount, const DeviceCore::HomeScreenMetrics& metrics) const
{
    const double W = screenWidth, H = screenHeight;
    std::vector<QRectF> rects;
    if (!sideChrome)
        rects.emplace_back(0, 0, W, 2 * statusY);

    DeviceCore::HomeScreenMetrics grid = metrics;
    // The packing must use the columns of this geometry, which can differ from the metrics' own;
    // the rest of the metrics still decides the widget spans.
    grid.columns = columns;
    // How far a label reaches below the half row gap already included in each area: 47.7 + 12.5 -
    // 33.7 - 20.65 = 5.85 on a nominal phone with six rows. A negative result means that the label
    // fits and counts as 0.
    const double labelOverhang = std::max(labelOffset + labelFont - cellHeight / 2 - rowGap / 2, 0.0);
    for (const PlacedItem& item : HomeScreenGrid::place(firstPage, grid)) {
        // Each area starts half a gap before its cell and ends half a gap after it, so
        // neighbouring items meet without a strip between them.
        const double x = gridLeft + (cellWidth + columnGap) * static_cast<double>(item.column) - columnGap / 2;
        const double y = gridTop + (cellHeight + rowGap) * static_cast<double>(item.row) - rowGap / 2;
        double height = (cellHeight + rowGap) * static_cast<double>(item.height);
        // Items one row high count as labelled on every device, taller ones only where widgets
        // have labels.
        if (widgetLabels || item.height == 1)
            height += labelOverhang;
        rects.emplace_back(x, y, (cellWidth + columnGap) * static_cast<double>(item.width), height);
    }
    if (todayPanel)
        rects.push_back(grown(*todayPanel, 4));

    if (!sideChrome) {
        rects.emplace_back(W / 4, dotsY - 1.5 * dotSize, W / 2, 3 * dotSize);
        const DockLayout dock = dockLayout(dockCount);
        // Only the icon part of the Dock's height shrinks: 5 icons on a nominal phone give 117 -
        // 67.7 + 64.96 = 114.26.
        const double height = dockHeight - dockIcon + dock.icon;
        rects.emplace_back((W - dock.width) / 2 - 4, H - dockBottom - height - 4, dock.width + 8, height + 8);
    } else {
        const SideChrome& side = *sideChrome;
        // One area covers time and ring together, from 16 points above timeY to 18 below the
        // ring's lower edge.
        const double top = side.timeY - 16;
        rects.emplace_back(side.statusCenterX - 36, top, 72, side.ringY + side.ringDiameter / 2 + 18 - top);
        rects.push_back(grown(side.dockRect(dockCount), 4));
        const double d = side.searchDiameter;
        rects.push_back(grown(QRectF(side.searchCenter.x() - d / 2, side.searchCenter.y() - d / 2, d, d), 4));
        const double dotsWidth = 3 * dotPitch + 12;
        rects.emplace_back(side.dotsCenterX - dotsWidth / 2, dotsY - 1.5 * dotSize, dotsWidth, 3 * dotSize);
    }

    std::vector<QRectF> fractions;
    fractions.reserve(rects.size());
    for (const QRectF& rect : rects) {
        const QRectF r = rect.normalized();
        // Dividing by the screen's sides makes the result independent of the drawn size. A builder
        // sets both to 1 point or more, whereas a default-made geometry has 0 here.
        fractions.emplace_back(r.x() / W, r.y() / H, r.width() / W, r.height() / H);
    }
    return fractions;
}

} // namespace Sorrelby
