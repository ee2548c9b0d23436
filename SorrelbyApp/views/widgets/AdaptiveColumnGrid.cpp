/*
 * Lays out child items in equal columns, row by row, with the column arithmetic borrowed from
 * MasonryLayout. The static functions are pure geometry; place feeds them the items' measured
 * heights, and the size queries and setGeometry both go through place, so the height announced is
 * the height used. Adding or taking an item invalidates the layout.
 */
#include "SorrelbyApp/views/widgets/AdaptiveColumnGrid.h"

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

MasonryLayout::Metrics columnMetrics(const AdaptiveColumnGrid::Metrics& metrics)
{
    return {metrics.minColumnWidth, metrics.maxColumnWidth, metrics.spacing};
}

} // namespace

int AdaptiveColumnGrid::columnCount(const Metrics& metrics, double width)
{
    return MasonryLayout::columnCount(columnMetrics(metrics), width);
}

double AdaptiveColumnGrid::columnWidth(const Metrics& metrics, double width)
{
    // A negative width from the column pass becomes 0, so cells don't get inverted rectangles.
    return std::max(MasonryLayout::columnWidth(columnMetrics(metrics), width), 0.0);
}

// Returns one rectangle per height, in the same order. Take three columns of 320 with both
// spacings at 16: they use 992, so in a centred width of 1000 the left edge is 4. Heights 100,
// 150, 80 and 60 put the fourth cell at top 166, below the tallest of the first row. The loop
// steps by the column count, which must therefore be at least 1.
std::vector<QRectF> AdaptiveColumnGrid::cellRects(const Metrics& metrics, double width,
                                                  const std::vector<double>& heights)
{
    const int columns = columnCount(metrics, width);
    const double column = columnWidth(metrics, width);
    const double used = columns * column + (columns - 1) * metrics.spacing;
    const double left = metrics.centred ? std::max((width - used) / 2, 0.0) : 0.0;
    std::vector<QRectF> rects;
    rects.reserve(heights.size());
    double top = 0;
    for (std::size_t start = 0; start < heights.size(); start += static_cast<std::size_t>(columns)) {
        const std::size_t end = std::min(heights.size(), start + static_cast<std::size_t>(columns));
        double rowHeight = 0;
        for (std::size_t i = start; i < end; ++i) {
            rowHeight = std::max(rowHeight, heights[i]);
            rects.emplace_back(left + static_cast<double>(i - start) * (column + metrics.spacing), top, column,
                               heights[i]);
        }
        top += rowHeight + metrics.rowSpacing;
    }
    return rects;
}

AdaptiveColumnGrid::AdaptiveColumnGrid(Metrics metrics, QWidget* parent) : QLayout(parent), metrics_(metrics)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and deletes them here. Widgets held by those items belong to their
// parent widget.
AdaptiveColumnGrid::~AdaptiveColumnGrid()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void AdaptiveColumnGrid::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

int AdaptiveColumnGrid::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* AdaptiveColumnGrid::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* AdaptiveColumnGrid::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

// Heights are measured at the floored column width because setGeometry gives items that same whole
// width; measuring text at a wider one could cut off its last line. Empty items, such as hidden
// widgets, take no cell.
std::vector<QRectF> AdaptiveColumnGrid::place(double width) const
{
    const int column = static_cast<int>(std::floor(columnWidth(metrics_, width)));
    std::vector<double> heights;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        heights.push_back(item->hasHeightForWidth() ? item->heightForWidth(column) : item->sizeHint().height());
    }
    return cellRects(metrics_, width, heights);
}

namespace {

// No cells give 0. The spacing added after the last row isn't part of any rectangle, so it doesn't
// count.
double bottom(const std::vector<QRectF>& rects)
{
    double lowest = 0;
    for (const QRectF& rect : rects)
        lowest = std::max(lowest, rect.bottom());
    return lowest;
}

} // namespace

// Prefers a width of one widest column, and the height that the items need at that width.
QSize AdaptiveColumnGrid::sizeHint() const
{
    const double width = metrics_.maxColumnWidth;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(bottom(place(width))))};
}

QSize AdaptiveColumnGrid::minimumSize() const
{
    // A zero minimum lets the parent shrink freely; the real height comes from heightForWidth.
    return {0, 0};
}

bool AdaptiveColumnGrid::hasHeightForWidth() const
{
    return true;
}

int AdaptiveColumnGrid::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(bottom(place(width))));
}

Qt::Orientations AdaptiveColumnGrid::expandingDirections() const
{
    return Qt::Horizontal;
}

void AdaptiveColumnGrid::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const std::vector<QRectF> rects = place(rect.width());
    std::size_t index = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        // The index moves on for non-empty items alone, matching the skip in place. If the two
        // tests differed, cells would shift or the index would run past the end.
        const QRectF& cell = rects[index++];
        item->setGeometry(QRect(rect.x() + static_cast<int>(std::round(cell.x())),
                                rect.y() + static_cast<int>(std::round(cell.y())),
                                static_cast<int>(std::floor(cell.width())), static_cast<int>(std::round(cell.height()))));
    }
}

} // namespace Sorrelby
