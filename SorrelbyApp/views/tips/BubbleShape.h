#pragma once
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace Sorrelby {

// The outline of the tips' speech bubble: a rounded body with a tail in a strip `tail` wide at its right,
// pointing at the mascot.
struct BubbleShape {
    static constexpr double cornerRadius = 18;

    double tail = 14;

    // The tail's closed curve: from `start` to `tip` around `firstControl`, back to `end` around
    // `secondControl`.
    struct Tail {
        QPointF start;
        QPointF firstControl;
        QPointF tip;
        QPointF secondControl;
        QPointF end;
    };

    // The body: `rect` less the tail's strip.
    QRectF body(const QRectF& rect) const;
    Tail tailPoints(const QRectF& rect) const;
    // The body's rounded rectangle with the tail added to it.
    QPainterPath path(const QRectF& rect) const;
};

} // namespace Sorrelby
