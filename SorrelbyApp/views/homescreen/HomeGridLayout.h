#pragma once
#include "SorrelbyApp/model/homescreen/HomeScreenGrid.h"

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

namespace Sorrelby {

// The grid of a drawn page or folder page: the tiles' spans packed on `columns` columns of `cell` with
// `gap` between them. Nothing is kept between calls.
struct HomeGridLayout {
    std::int64_t columns = 1;
    QSizeF cell;
    QSizeF gap; // across, down

    // One placement per span, in order.
    std::vector<PlacedItem> placements(const std::vector<HomeScreenGrid::Span>& spans) const;
    // All columns wide however few tiles there are; as high as the rows used (0 for none).
    QSizeF sizeThatFits(const std::vector<HomeScreenGrid::Span>& spans) const;
    // The block each span covers, gaps inside it included, in span order, from the top-left corner of
    // `bounds` (its size is not used).
    std::vector<QRectF> placeSubviews(const QRectF& bounds, const std::vector<HomeScreenGrid::Span>& spans) const;
};

} // namespace Sorrelby
