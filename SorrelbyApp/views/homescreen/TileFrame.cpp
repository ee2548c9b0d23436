/*
 * Places a tile's icon and optional label inside a cell, and draws the label. The layout step only
 * computes rectangles, sizes and text, so it needs no painter. Painting a label looks for a
 * finished picture in the application-wide pixmap cache and, on a miss, renders one at the
 * painter's pixel density and stores it. The rendering puts an optional symbol and the text in one
 * centred row, white over a faint shadow.
 */
#include "SorrelbyApp/views/homescreen/TileFrame.h"

#include "SorrelbyApp/views/homescreen/DrawnText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

TileFrame::Layout TileFrame::layout(const QRectF& cell, const TileStyle& style, const std::optional<QString>& label,
                                    const std::optional<std::string>& prefixSymbol)
{
    Layout layout;
    // Without a set centre the icon sits in the middle of the cell's height.
    const double centreY = cell.top() + style.iconCenterY.value_or(cell.height() / 2);
    const double centreX = cell.center().x();
    layout.icon = QRectF(centreX - style.icon / 2, centreY - style.icon / 2, style.icon, style.icon);
    if (style.showLabel && label) {
        Label row;
        row.font = std::max(style.labelFont, TileStyle::minimumLabelFont);
        const double height = row.font * 1.3;
        // The offset counts from the icon's centre, not the cell's top: with that centre at 130,
        // an offset of 45 and a font of 10, the row is 13 high and starts at 168.5.
        row.rect = QRectF(centreX - style.labelWidth / 2, centreY + style.labelOffset - height / 2, style.labelWidth, height);
        row.text = *label;
        row.prefixSymbol = prefixSymbol;
        row.prefixSize = prefixSymbol ? 0.95 * style.labelFont : 0;
        row.spacing = prefixSymbol ? 0.2 * style.labelFont : 0;
        layout.label = row;
    }
    return layout;
}

namespace {

void drawLabel(QPainter& painter, const TileFrame::Label& label);

} // namespace

void TileFrame::paintLabel(QPainter& painter, const Label& label)
{
    // A label looks the same wherever it stands: drawn once into a picture that the pixmap cache keeps.
    const qreal ratio = (painter.device() ? painter.device()->devicePixelRatioF() : 1.0) * painter.transform().m11();
    const QRectF area = label.rect.adjusted(-2, -2, 2, 2);
    // Labels at x 10.25 and 50.25 agree in the position part of the key, because only the fraction
    // counts. Anything new that changes the drawn pixels must join the key, or an old picture
    // would be shown.
    const QString key = QStringLiteral("tile-label|") + label.text + QLatin1Char('|') + QString::number(label.font, 'g', 6) +
                        QLatin1Char('|') + QString::number(area.width(), 'g', 6) + QLatin1Char('|') +
                        QString::number(area.height(), 'g', 6) + QLatin1Char('|') + QString::number(ratio, 'g', 6) +
                        QLatin1Char('|') + QString::fromStdString(label.prefixSymbol.value_or("")) + QLatin1Char('|') +
                        QString::number(label.rect.left() - std::floor(label.rect.left()), 'g', 3) + QLatin1Char('|') +
                        QString::number(label.rect.top() - std::floor(label.rect.top()), 'g', 3);
    QPixmap drawn;
    if (!QPixmapCache::find(key, &drawn)) {
        // toSize rounds to the nearest pixel and may round down: 40.2 points at ratio 2 give 80.4,
        // so 80, and the extra pixel keeps the edge.
        drawn = QPixmap((area.size() * ratio).toSize() + QSize(1, 1));
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        QPainter into(&drawn);
        into.setRenderHint(QPainter::Antialiasing);
        into.setRenderHint(QPainter::TextAntialiasing);
        Label local = label;
        // The picture starts at the widened area's corner, so the label lands at (2, 2) with its
        // margin around it.
        local.rect.moveTopLeft(label.rect.topLeft() - area.topLeft());
        drawLabel(into, local);
        into.end();
        QPixmapCache::insert(key, drawn);
    }
    painter.drawPixmap(DrawnText::snapped(painter, area.topLeft()), drawn);
}

namespace {

void drawLabel(QPainter& painter, const TileFrame::Label& label)
{
    const QFont font = DrawnText::font(painter, label.font, QFont::Medium);
    const DrawnText::Shadow shadow{QColor::fromRgbF(0, 0, 0, 0.45f), QPointF(0, 0.5)};
    if (!label.prefixSymbol) {
        DrawnText::draw(painter, label.rect, label.text, font, Qt::white, shadow);
        return;
    }
    // The symbol and the text as one centred row; the text gives way when the row is too wide.
    const QFontMetricsF metrics(font, painter.device());
    // Never negative, even when the symbol and its gap are wider than the label.
    const double room = std::max(0.0, label.rect.width() - label.prefixSize - label.spacing);
    const QString shown = metrics.elidedText(label.text, Qt::ElideRight, room);
    // Capped at the room, so the row stays centred on the label: 9.5 of symbol, a gap of 2 and 40
    // of text make 51.5, starting 25.75 left of the centre.
    const double textWidth = std::min(room, metrics.horizontalAdvance(shown));
    const double rowWidth = label.prefixSize + label.spacing + textWidth;
    const double left = label.rect.center().x() - rowWidth / 2;
    const QRectF symbol(left, label.rect.center().y() - label.prefixSize / 2, label.prefixSize, label.prefixSize);
    // The shadow goes first, so that the white symbol covers it.
    DrawnText::symbol(painter, *label.prefixSymbol, symbol.translated(shadow.offset), shadow.color);
    DrawnText::symbol(painter, *label.prefixSymbol, symbol, Qt::white);
    const QRectF text(left + label.prefixSize + label.spacing, label.rect.top(), textWidth + 1, label.rect.height());
    DrawnText::draw(painter, text, shown, font, Qt::white, shadow, Qt::AlignLeft | Qt::AlignVCenter, false);
}

} // namespace
} // namespace Sorrelby
