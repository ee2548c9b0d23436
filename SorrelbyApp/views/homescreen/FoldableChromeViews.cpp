/*
 * Computes and paints the status column, the round search button and the text panel of a drawn
 * Home Screen. Each part works in two steps: a layout function multiplies unscaled measures by the
 * scale `s` and returns plain rectangles, and a paint function draws them without needing the
 * scale again. The two steps share nothing but that layout value. Each paint function saves the
 * painter and restores it at the end.
 */
#include "SorrelbyApp/views/homescreen/FoldableChromeViews.h"

#include "SorrelbyApp/views/homescreen/DrawnText.h"
#include "SorrelbyApp/views/homescreen/Material.h"
#include "SorrelbyApp/views/homescreen/PaintKit.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Sorrelby {

SideStatusColumn::Layout SideStatusColumn::layout(const SideChrome& side, double s, bool dark, const QString& time)
{
    Layout layout;
    layout.time = time;
    layout.font = 17 * s;
    layout.dark = dark;
    const double centreX = side.statusCenterX * s;
    const double lineHeight = layout.font * 1.3;
    // As wide as the column's glass could be; the clock is centred in it.
    const double width = std::max(side.ringDiameter * s * 2, layout.font * 4);
    layout.timeRect = QRectF(centreX - width / 2, side.timeY * s - lineHeight / 2, width, lineHeight);
    const double ring = side.ringDiameter * s;
    layout.ring = QRectF(centreX - ring / 2, side.ringY * s - ring / 2, ring, ring);
    layout.ringWidth = 3.6 * s;
    const double wifi = 17 * s;
    layout.wifi = QRectF(centreX - wifi / 2, side.ringY * s - wifi / 2 - 2 * s, wifi, wifi);
    const double dot = 3.2 * s;
    const double spacing = 4.5 * s;
    // The row's centre lies 3 scaled units below the ring's lower edge, which is half a ring under
    // `ringY`.
    const double rowY = side.ringY * s + 3 * s + ring / 2;
    // Centres are 3.2 + 4.5 = 7.7 scaled units apart, so the three dots sit at -7.7, 0 and 7.7
    // around the column's centre.
    for (int i = -1; i <= 1; ++i)
        layout.dots.push_back(QRectF(centreX + i * (dot + spacing) - dot / 2, rowY - dot / 2, dot, dot));
    return layout;
}

void SideStatusColumn::paint(QPainter& painter, const Layout& layout)
{
    // `dark` chooses the ink, not the background: true draws in black.
    const QColor colour = layout.dark ? Qt::black : Qt::white;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    DrawnText::draw(painter, layout.timeRect, layout.time, DrawnText::font(painter, layout.font, QFont::DemiBold), colour,
                    std::nullopt);
    // Qt counts angles anticlockwise from the right in sixteenths of a degree.
    const double inset = layout.ringWidth / 2;
    // The arc is drawn on a rectangle inset by half the stroke, so the line stays inside the
    // ring's square.
    painter.setPen(QPen(colour, layout.ringWidth, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Negating both constants makes positive values run clockwise: a start of 90 would become
    // -1440, the bottom of the ring.
    painter.drawArc(layout.ring.adjusted(inset, inset, -inset, -inset), static_cast<int>(-ringStartDegrees * 16),
                    static_cast<int>(-ringSpanDegrees * 16));
    DrawnText::symbol(painter, "wifi", layout.wifi, colour);
    QColor dots = colour;
    dots.setAlphaF(0.45f);
    // Without a pen the dots keep their exact diameter; an outline would widen them.
    painter.setPen(Qt::NoPen);
    painter.setBrush(dots);
    for (const QRectF& dot : layout.dots)
        painter.drawEllipse(dot);
    painter.restore();
}

SideSearchButton::Layout SideSearchButton::layout(const SideChrome& side, double s)
{
    Layout layout;
    const double diameter = side.searchDiameter * s;
    layout.circle = QRectF(side.searchCenter.x() * s - diameter / 2, side.searchCenter.y() * s - diameter / 2, diameter, diameter);
    // The border grows with the scale but never gets thinner than one unit: 0.5 gives 1, and 2
    // gives 2.
    layout.border = std::max(s, 1.0);
    const double glyph = 21 * s;
    layout.glyph = QRectF(layout.circle.center().x() - glyph / 2, layout.circle.center().y() - glyph / 2, glyph, glyph);
    return layout;
}

void SideSearchButton::paint(QPainter& painter, const Layout& layout, const PaintKit& kit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(layout.circle);
    if (kit.material)
        kit.material->fill(painter, circle, 0.55);
    // The wash is painted with or without a material, so the button keeps a faint fill either way.
    painter.fillPath(circle, QColor::fromRgbF(1, 1, 1, 0.1f));
    const double inset = layout.border / 2;
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.55f), layout.border));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(layout.circle.adjusted(inset, inset, -inset, -inset));
    DrawnText::symbol(painter, "magnifyingglass", layout.glyph, Qt::white);
    painter.restore();
}

TodayViewPanel::Layout TodayViewPanel::layout(const QRectF& rect, double s)
{
    Layout layout;
    layout.rect = QRectF(rect.left() * s, rect.top() * s, rect.width() * s, rect.height() * s);
    layout.corner = 38 * s;
    // Below a scale of 0.9375 the floor of 0.75 takes over, so the edge does not fade out in small
    // drawings.
    layout.border = std::max(0.8 * s, 0.75);
    layout.title = QString::fromUtf8(title);
    layout.body = QString::fromUtf8(body);
    layout.accessibleLabel = QString::fromUtf8(accessibleText);
    layout.titleFont = 20 * s;
    layout.bodyFont = 12 * s;
    const double symbol = 34 * s;
    const double spacing = 6 * s;
    const double titleHeight = layout.titleFont * 1.3;
    // Room for two lines of body text; paint divides this height by the number of lines it finds.
    const double bodyHeight = layout.bodyFont * 1.3 * 2;
    const double total = symbol + spacing + titleHeight + spacing + bodyHeight;
    const QPointF centre = layout.rect.center();
    double y = centre.y() - total / 2;
    layout.symbol = QRectF(centre.x() - symbol / 2, y, symbol, symbol);
    y += symbol + spacing;
    layout.titleRect = QRectF(layout.rect.left(), y, layout.rect.width(), titleHeight);
    y += titleHeight + spacing;
    layout.bodyRect = QRectF(layout.rect.left(), y, layout.rect.width(), bodyHeight);
    return layout;
}

void TodayViewPanel::paint(QPainter& painter, const Layout& layout, const PaintKit& kit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(layout.rect, layout.corner, layout.corner);
    if (kit.material)
        kit.material->fill(painter, shape, 0.7);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.08f));
    const double inset = layout.border / 2;
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), layout.border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(layout.rect.adjusted(inset, inset, -inset, -inset), layout.corner - inset, layout.corner - inset);
    const DrawnText::Shadow shadow{QColor::fromRgbF(0, 0, 0, 0.35f), QPointF(0, 0.5)};
    // symbol() takes no shadow, so the shadow is a dark copy drawn first at the same offset the
    // text uses.
    DrawnText::symbol(painter, "rectangle.stack", layout.symbol.translated(shadow.offset), shadow.color);
    DrawnText::symbol(painter, "rectangle.stack", layout.symbol, Qt::white);
    DrawnText::draw(painter, layout.titleRect, layout.title, DrawnText::font(painter, layout.titleFont, QFont::DemiBold),
                    Qt::white, shadow);
    const QStringList lines = layout.body.split(QLatin1Char('\n'));
    // Two lines share 31.2 as 15.6 each at a scale of 1. More lines would be squeezed into the
    // same height, so the reserved height in layout must follow the text.
    const double lineHeight = layout.bodyRect.height() / std::max<qsizetype>(lines.size(), 1);
    const QFont bodyFont = DrawnText::font(painter, layout.bodyFont, QFont::Normal);
    // DrawnText::draw sets a single line, so each line gets its own call. Each is also cut
    // separately when it is wider than the panel less 4 units on either side.
    for (qsizetype i = 0; i < lines.size(); ++i)
        DrawnText::draw(painter,
                        QRectF(layout.bodyRect.left() + 4, layout.bodyRect.top() + static_cast<double>(i) * lineHeight,
                               layout.bodyRect.width() - 8, lineHeight),
                        lines[i], bodyFont, QColor::fromRgbF(1, 1, 1, 0.85f), shadow);
    painter.restore();
}

} // namespace Sorrelby
