/*
 * Draws a widget's tile in two stages. layout() works out every rectangle, text and font size from
 * the block and the style without needing a painter, and paint() draws that result without
 * measuring the tile again. Parts the tile lacks stay unset or empty in the layout, and paint()
 * skips them. Nearly all sizes are fractions of the style's icon side, so the tile scales with the
 * icons around it.
 */
#include "SorrelbyApp/views/homescreen/WidgetTile.h"

#include "SorrelbyApp/views/homescreen/DrawnText.h"
#include "SorrelbyApp/views/homescreen/Material.h"
#include "SorrelbyApp/views/homescreen/PaintKit.h"
#include "SorrelbyApp/views/homescreen/WidgetNames.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace Sorrelby {

WidgetTile::Layout WidgetTile::layout(const QRectF& block, const TileStyle& style, const std::string& size,
                                      const std::vector<std::string>& containers, const std::vector<std::string>& names,
                                      bool selected)
{
    Layout layout;
    // With an icon side of 60 the margin is 13.2, the corner 19.8, the small app icon 25.2 and the
    // title font 12.
    const double e = style.icon;
    layout.plate = block;
    layout.corner = 0.33 * e;
    layout.selected = selected;
    // A selected border grows with the tile but never gets thinner than 2, the floor for icon
    // sides under 50; an unselected one is 0.75 at any size.
    layout.border = selected ? std::max(0.04 * e, 2.0) : 0.75;
    const double margin = 0.22 * e;
    const double spacing = 0.08 * e;
    // A block narrower than its two margins gives width 0 instead of a negative one.
    const double width = std::max(0.0, block.width() - 2 * margin);
    double y = block.top() + margin;
    // `y` runs down the tile as parts are added. Without a container there is no icon, and the
    // title moves up into its place.
    if (!containers.empty()) {
        layout.icon = QRectF(block.left() + margin, y, 0.42 * e, 0.42 * e);
        layout.iconBundleID = containers.front();
        y += 0.42 * e + spacing;
    }
    const double titleFont = std::max(0.2 * e, 5.0);
    layout.title = {QRectF(block.left() + margin, y, width, titleFont * 1.3),
                    QString::fromStdString(WidgetNames::title(names)), titleFont};
    y += titleFont * 1.3 + spacing;
    // Containers decide whether this is a stack, while the line is made from the names. With fewer
    // than two names the line is none and its text stays empty.
    if (containers.size() >= 2) {
        const double lineFont = std::max(0.15 * e, 4.0);
        const std::optional<std::string> line = WidgetNames::stackLine(names);
        layout.stackLine = Text{QRectF(block.left() + margin, y, width, lineFont * 1.3 * 2),
                                QString::fromStdString(line.value_or("")), lineFont};
        const std::size_t count = WidgetNames::stackDots(containers.size());
        const double d = 0.07 * e;
        // Dots are d wide with gaps of d, so n of them take (2n - 1)d. With an icon side of 100, d
        // is 7 and three dots take 35, starting 0, 14 and 28 below the top of the group. The count
        // is at least 2 here, so count - 1 can't wrap.
        const double height = static_cast<double>(count) * d + static_cast<double>(count - 1) * d;
        // The dots stand outside the block: their right edge is 0.14 of the icon side past it.
        const double x = block.right() + 0.14 * e - d;
        for (std::size_t i = 0; i < count; ++i)
            layout.dots.push_back(QRectF(x, block.center().y() - height / 2 + static_cast<double>(i) * 2 * d, d, d));
    }
    if (style.widgetLabels) {
        const double font = std::max(style.labelFont, TileStyle::minimumLabelFont);
        const double height = font * 1.3;
        // labelOffset is measured from an icon's centre, so taking off half the side leaves the
        // part below the icon's edge. With 40 and a side of 60, the caption's box ends 10 below
        // the block.
        const double bottom = block.bottom() + (style.labelOffset - e / 2);
        layout.caption = Text{QRectF(block.left(), bottom - height, block.width(), height),
                              names.empty() ? QString() : QString::fromStdString(names.front()), font};
    }
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i)
        joined += (i ? ", " : "") + names[i];
    // All names are listed, including those the stack line leaves out: "medium widget: Weather,
    // Stocks".
    layout.accessibleLabel = QString::fromStdString(size + " widget: " + joined);
    return layout;
}

namespace {

// The stack line: at most two lines, the second cut at its end.
void drawTwoLines(QPainter& painter, const WidgetTile::Text& text, const QFont& font, const QColor& colour,
                  const DrawnText::Shadow& shadow)
{
    // Metrics and text layout both use the painter's device, so the cut is measured at the same
    // resolution as the line break.
    const QFontMetricsF metrics(font, painter.device());
    QTextLayout lines(text.text, font, painter.device());
    lines.beginLayout();
    std::vector<QString> shown;
    int start = 0;
    for (int n = 0; n < 2; ++n) {
        QTextLine line = lines.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line is asked for its start or length, since setting it
        // is what breaks the text.
        line.setLineWidth(text.rect.width());
        start = line.textStart();
        if (n == 1) {
            // Takes all the remaining text, not just what fits this line, so that elidedText()
            // sees the excess and ends it with an ellipsis.
            shown.push_back(metrics.elidedText(text.text.mid(start), Qt::ElideRight, text.rect.width()));
            break;
        }
        shown.push_back(text.text.mid(start, line.textLength()).trimmed());
    }
    lines.endLayout();
    // Each line gets half the box, so a single line sits in the upper half.
    const double height = text.rect.height() / 2;
    for (std::size_t i = 0; i < shown.size(); ++i)
        DrawnText::draw(painter, QRectF(text.rect.left(), text.rect.top() + static_cast<double>(i) * height, text.rect.width(), height),
                        shown[i], font, colour, shadow, Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

// Paints from back to front: material, light tint, border, then icon, texts and dots over them.
void WidgetTile::paint(QPainter& painter, const Layout& layout, const PaintKit& kit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(layout.plate, layout.corner, layout.corner);
    if (kit.material)
        kit.material->fill(painter, plate, 0.7);
    painter.fillPath(plate, QColor::fromRgbF(1, 1, 1, 0.08f));
    // A pen is centred on its path, so moving the path in by half the border keeps the whole
    // stroke inside the plate. The radius shrinks by the same amount to follow the plate's curve:
    // a border of 2.4 turns a corner of 19.8 into 18.6.
    const double inset = layout.border / 2;
    painter.setPen(QPen(layout.selected ? kit.accent() : QColor::fromRgbF(1, 1, 1, 0.3f), layout.border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(layout.plate.adjusted(inset, inset, -inset, -inset), std::max(0.0, layout.corner - inset),
                            std::max(0.0, layout.corner - inset));
    // Both are needed; without a loader the icon's place stays empty and the texts don't move.
    if (layout.icon && kit.loader)
        AppIconView::paint(painter, *layout.icon, kit.icons, *kit.loader, AppIconView::Icon{layout.iconBundleID, {}},
                           kit.palette);
    const DrawnText::Shadow shadow{QColor::fromRgbF(0, 0, 0, 0.35f), QPointF(0, 0.5)};
    DrawnText::draw(painter, layout.title.rect, layout.title.text, DrawnText::font(painter, layout.title.font, QFont::DemiBold),
                    Qt::white, shadow, Qt::AlignLeft | Qt::AlignVCenter);
    if (layout.stackLine)
        drawTwoLines(painter, *layout.stackLine, DrawnText::font(painter, layout.stackLine->font, QFont::Normal),
                     QColor::fromRgbF(1, 1, 1, 0.85f), shadow);
    // Removes the border's pen, which would otherwise outline the dots. The first dot is drawn
    // nearly opaque and the rest at half strength.
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < layout.dots.size(); ++i) {
        painter.setBrush(QColor::fromRgbF(1, 1, 1, i == 0 ? 0.95f : 0.5f));
        painter.drawEllipse(layout.dots[i]);
    }
    if (layout.caption)
        DrawnText::draw(painter, layout.caption->rect, layout.caption->text,
                        DrawnText::font(painter, layout.caption->font, QFont::Medium), Qt::white,
                        DrawnText::Shadow{QColor::fromRgbF(0, 0, 0, 0.45f), QPointF(0, 0.5)}, Qt::AlignHCenter | Qt::AlignBottom,
                        false);
    // Undoes the pen, brush and render hint set above, so the caller's painter comes back as it
    // was.
    painter.restore();
}

} // namespace Sorrelby
