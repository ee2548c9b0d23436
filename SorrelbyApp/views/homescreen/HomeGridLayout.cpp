/*
 * Turns tile spans into rectangles on a grid of equal cells. HomeScreenGrid decides the column and
 * row of each span, and the code here converts those to sizes and positions. Both the size and the
 * rectangles start from the same placements, so they agree as long as the spans and fields are
 * unchanged between the calls.
 */
#include "SorrelbyApp/views/homescreen/HomeGridLayout.h"

#include <algorithm>

namespace Sorrelby {

std::vector<PlacedItem> HomeGridLayout::placements(const std::vector<HomeScreenGrid::Span>& spans) const
{
    // A column count of zero or less is treated as 1, here and in the width below.
    return HomeScreenGrid::place(spans, std::max<std::int64_t>(columns, 1));
}

QSizeF HomeGridLayout::sizeThatFits(const std::vector<HomeScreenGrid::Span>& spans) const
{
    const auto rows = static_cast<double>(HomeScreenGrid::rows(placements(spans)));
    const auto across = static_cast<double>(std::max<std::int64_t>(columns, 1));
    // There is one gap fewer than there are cells: 4 columns of 60 with gaps of 20 are 300 wide.
    // Without the max, an empty grid would come out one gap below zero in height.
    return {across * cell.width() + (across - 1) * gap.width(), rows * cell.height() + std::max(rows - 1, 0.0) * gap.height()};
}

std::vector<QRectF> HomeGridLayout::placeSubviews(const QRectF& bounds, const std::vector<HomeScreenGrid::Span>& spans) const
{
    std::vector<QRectF> rects(spans.size());
    for (const PlacedItem& placed : placements(spans)) {
        const auto width = static_cast<double>(placed.width);
        const auto height = static_cast<double>(placed.height);
        const QPointF corner(bounds.left() + static_cast<double>(placed.column) * (cell.width() + gap.width()),
                             bounds.top() + static_cast<double>(placed.row) * (cell.height() + gap.height()));
        // Written by the placement's own index, so the result follows span order whatever order
        // the placements arrive in. A span of 2 columns of 60 with a gap of 20 is 140 wide, as it
        // covers the gap between them.
        rects[static_cast<std::size_t>(placed.index)] =
            QRectF(corner, QSizeF(width * cell.width() + (width - 1) * gap.width(),
                                  height * cell.height() + (height - 1) * gap.height()));
    }
    return rects;
}

} // namespace Sorrelby
