#pragma once
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <string_view>

class QPainter;

namespace Sorrelby {

// Text and symbols of a drawn Home Screen: sizes in device-independent pixels with their fractions, one
// line cut at its end, with the drop shadows the drawings use.
namespace DrawnText {

struct Shadow {
    QColor color;
    QPointF offset;
    bool operator==(const Shadow&) const = default;
};

// The application's font at `pixels` high in the painter's device, in `weight`.
QFont font(const QPainter& painter, double pixels, QFont::Weight weight);
// One line of `text` in `rect`, cut with "…" at its end when `elide` and too long, its shadow first.
void draw(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
          const std::optional<Shadow>& shadow, int alignment = Qt::AlignCenter, bool elide = true);
// The point moved onto the device's pixel grid, so that a picture drawn there at its own size is a plain copy.
QPointF snapped(const QPainter& painter, const QPointF& point);
// A square of `side` at `topLeft`, on the pixel grid and a whole number of pixels wide.
QRectF snappedSquare(const QPainter& painter, const QPointF& topLeft, double side);
// The symbol drawn in `color` to fill `square`.
void symbol(QPainter& painter, std::string_view name, const QRectF& square, const QColor& color);

} // namespace DrawnText
} // namespace Sorrelby
