/*
 * Lays out the upright Dock of a side column, as icon centres and as the rectangle around them,
 * both centred on dockCenter. The two methods compute the same total length separately, so they
 * must change together or the icons leave the rectangle.
 */
#include "SorrelbyApp/model/homescreen/SideChrome.h"

#include <algorithm>

namespace Sorrelby {

std::vector<QPointF> SideChrome::dockIconCenters(int count) const
{
    const int n = std::max(count, 1);
    const double total = n * dockIcon + (n - 1) * dockGap + 2 * dockPadding;
    // From the top edge, past the padding, to the middle of the first icon. Two icons of 47.3 with
    // gap 16.7 and padding 12 total 135.3, which puts the centres 32 above and 32 below the
    // middle.
    const double y0 = dockCenter.y() - total / 2 + dockPadding + dockIcon / 2;
    std::vector<QPointF> centers;
    centers.reserve(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        centers.emplace_back(dockCenter.x(), y0 + j * (dockIcon + dockGap));
    return centers;
}

QRectF SideChrome::dockRect(int count) const
{
    const int n = std::max(count, 1);
    const double width = dockIcon + 2 * dockPadding;
    const double height = 2 * dockPadding + n * dockIcon + (n - 1) * dockGap;
    return {dockCenter.x() - width / 2, dockCenter.y() - height / 2, width, height};
}

} // namespace Sorrelby
