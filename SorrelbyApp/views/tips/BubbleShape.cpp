/*
 * Builds the speech bubble's outline from a rectangle: the body takes all but the tail's strip,
 * and the tail hangs at fixed distances from the bottom right.
 */
#include "SorrelbyApp/views/tips/BubbleShape.h"

namespace Sorrelby {

QRectF BubbleShape::body(const QRectF& rect) const
{
    return QRectF(rect.topLeft(), QSizeF(rect.width() - tail, rect.height()));
}

BubbleShape::Tail BubbleShape::tailPoints(const QRectF& rect) const
{
    const QRectF shape = body(rect);
    const double right = shape.right();
    const double bottom = shape.bottom();
    // For a rectangle 394 by 100 at the origin with a tail of 14, the body ends at 380 and the
    // tail runs from (379, 66) to (394, 90) and back to (379, 84). Both ends lie 1 inside the
    // body, so no gap shows.
    return {QPointF(right - 1, bottom - 34), QPointF(right + 0.4 * tail, bottom - 18), QPointF(rect.right(), bottom - 10),
            QPointF(right + 0.2 * tail, bottom - 10), QPointF(right - 1, bottom - 16)};
}

QPainterPath BubbleShape::path(const QRectF& rect) const
{
    QPainterPath outline;
    outline.addRoundedRect(body(rect), cornerRadius, cornerRadius);
    const Tail points = tailPoints(rect);
    QPainterPath tailPath;
    tailPath.moveTo(points.start);
    tailPath.quadTo(points.firstControl, points.tip);
    tailPath.quadTo(points.secondControl, points.end);
    tailPath.closeSubpath();
    outline.addPath(tailPath);
    // The tail overlaps the body's edge; both are filled as one.
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

} // namespace Sorrelby
