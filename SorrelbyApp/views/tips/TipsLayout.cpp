/*
 * Computes positions from sizes alone, for the bubble row and for the progress dots.
 */
#include "SorrelbyApp/views/tips/TipsLayout.h"

#include <algorithm>

namespace Sorrelby::TipsLayout {

Placement place(QSize hostSize, int bubbleHeight)
{
    const int height = std::max(bubbleHeight, mascotSide);
    const int width = bubbleWidth + tailMargin + spacing + mascotSide;
    const int right = hostSize.width() - edgeMargin;
    const int bottom = hostSize.height() - edgeMargin;
    Placement placement;
    // In a host of 1000 by 700 with a bubble 200 high, the row is 448 wide and starts at (528,
    // 476), and the mascot at (928, 628).
    placement.row = QRect(right - width, bottom - height, width, height);
    placement.bubble = QRect(placement.row.left(), bottom - bubbleHeight, bubbleWidth, bubbleHeight);
    placement.mascot = QRect(right - mascotSide, bottom - mascotSide, mascotSide, mascotSide);
    return placement;
}

std::vector<QRectF> dots(int count, int shown, QPointF origin)
{
    std::vector<QRectF> capsules;
    double x = origin.x();
    for (int index = 0; index < count; ++index) {
        // Three dots with the second shown start at 0, 11 and 32.
        const double width = index == shown ? 16 : 6;
        capsules.emplace_back(x, origin.y(), width, 6);
        x += width + 5;
    }
    return capsules;
}

} // namespace Sorrelby::TipsLayout
