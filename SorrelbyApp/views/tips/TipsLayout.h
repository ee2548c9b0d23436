#pragma once
#include <QRect>
#include <QRectF>
#include <QSize>

#include <vector>

namespace Sorrelby {

// Where the tips' bubble, its mascot and its dots go. Pure.
namespace TipsLayout {

inline constexpr int bubbleWidth = 380;
inline constexpr int tailWidth = 14;
// The empty room between the tail and the mascot.
inline constexpr int tailMargin = 14;
inline constexpr int mascotSide = 48;
inline constexpr int spacing = 6;
inline constexpr int edgeMargin = 24;
// Room around the row for the drawn shadows.
inline constexpr int shadowMargin = 20;

struct Placement {
    QRect row;    // the bubble, its margin and the mascot, in the host
    QRect bubble; // in the host
    QRect mascot; // in the host
};

// In a host of `hostSize`, for a bubble `bubbleHeight` high: a row aligned at the bottom, 24 points from
// the host's trailing and bottom edges.
Placement place(QSize hostSize, int bubbleHeight);

// The capsules of `count` dots from `origin`, centred on one line 6 high: the shown one 16 wide, the
// others 6, 5 apart.
std::vector<QRectF> dots(int count, int shown, QPointF origin = {});

} // namespace TipsLayout
} // namespace Sorrelby
