/*
 * Draws single lines of text and tinted symbols at fractional sizes, and rounds positions to whole
 * device pixels. The functions keep no state: whatever depends on the screen, its dpi or pixel
 * ratio, is read from the painter's device on each call. A caller makes a font first and hands it
 * to the drawing call, which restores the painter afterwards.
 */
#include "SorrelbyApp/views/homescreen/DrawnText.h"

#include "SorrelbyApp/views/widgets/Symbols.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace Sorrelby::DrawnText {

QFont font(const QPainter& painter, double pixels, QFont::Weight weight)
{
    QFont drawn = QApplication::font();
    const QPaintDevice* device = painter.device();
    const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96.0;
    // Points are 1/72 inch, so 16 pixels at 96 dpi become 12 points. The floor of half a pixel
    // keeps the size above zero, which Qt requires.
    drawn.setPointSizeF(std::max(pixels, 0.5) * 72.0 / dpi);
    drawn.setWeight(weight);
    return drawn;
}

void draw(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
          const std::optional<Shadow>& shadow, int alignment, bool elide)
{
    if (text.isEmpty())
        return;
    painter.save();
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    const QString shown = elide ? metrics.elidedText(text, Qt::ElideRight, rect.width()) : text;
    // A text that may run past its rectangle (a caption at its natural size) keeps its centre.
    QRectF box = rect;
    if (!elide) {
        // The 2 is slack around the measured text. With a rectangle from 0 to 40 and an advance of
        // 58, the box becomes 60 wide and starts at -10, still centred on 20.
        const double width = std::max(rect.width(), metrics.horizontalAdvance(shown) + 2);
        box = QRectF(rect.center().x() - width / 2, rect.top(), width, rect.height());
    }
    const int flags = alignment | Qt::TextSingleLine;
    if (shadow) {
        // A soft shadow of radius 1: a ring of copies all round the offset one, dense enough next to the
        // strokes that white text stays legible over any wallpaper, a pale one too.
        QColor ring = shadow->color;
        ring.setAlphaF(shadow->color.alphaF() * 0.75f);
        painter.setPen(ring);
        const double d = 0.8;
        // The diagonal copies are scaled by about 1/√2 so they lie as far out as the straight
        // ones, 0.8.
        const double e = d * 0.7071;
        for (const QPointF step : {QPointF(d, 0), QPointF(-d, 0), QPointF(0, d), QPointF(0, -d), QPointF(e, e),
                                   QPointF(-e, e), QPointF(e, -e), QPointF(-e, -e)})
            painter.drawText(box.translated(shadow->offset + step), flags, shown);
        painter.setPen(shadow->color);
        painter.drawText(box.translated(shadow->offset), flags, shown);
    }
    painter.setPen(color);
    painter.drawText(box, flags, shown);
    painter.restore();
}

QPointF snapped(const QPainter& painter, const QPointF& point)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform& transform = painter.transform();
    // Only a pure translation is handled; under scaling or rotation the point comes back
    // unchanged.
    if (!transform.isAffine() || transform.m11() != 1 || transform.m22() != 1 || transform.m12() != 0 || transform.m21() != 0)
        return point;
    // Rounding happens in device pixels, then the translation is taken off again. At ratio 2 with
    // a translation of 5, 10.3 maps to 30.6, rounds to 31, and returns as 15.5 - 5 = 10.5.
    const QPointF device = transform.map(point) * ratio;
    const QPointF grid(std::round(device.x()) / ratio, std::round(device.y()) / ratio);
    return grid - QPointF(transform.dx(), transform.dy());
}

QRectF snappedSquare(const QPainter& painter, const QPointF& topLeft, double side)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A side of 17.3 at ratio 1.5 is 25.95 pixels, rounded to 26; a tiny side still gets one
    // pixel.
    const double pixels = std::max(1.0, std::round(side * ratio)) / ratio;
    return QRectF(snapped(painter, topLeft), QSizeF(pixels, pixels));
}

void symbol(QPainter& painter, std::string_view name, const QRectF& square, const QColor& color)
{
    if (square.width() <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The pixmap is requested at a whole side, rounded up, and at the painter's own scale, then
    // fitted into the fractional square.
    const int side = std::max(1, static_cast<int>(std::ceil(square.width())));
    const QPixmap drawn = Symbols::pixmap(name, color, side, ratio * painter.transform().m11());
    painter.drawPixmap(square, drawn, QRectF(QPointF(0, 0), QSizeF(drawn.size())));
}

} // namespace Sorrelby::DrawnText
