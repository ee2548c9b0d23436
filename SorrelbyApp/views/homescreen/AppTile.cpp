/*
 * Splits the work in two: layout() turns the facts about one app into rectangles, radii and a
 * scale, and paint() draws from that result with what the kit supplies. Since the layout is a
 * plain value with equality, two states of a tile can be compared without painting. Sizes follow
 * the style's icon size, with lower limits for the badge and its outline.
 */
#include "SorrelbyApp/views/homescreen/AppTile.h"

#include "SorrelbyApp/views/homescreen/DrawnText.h"
#include "SorrelbyApp/views/homescreen/PaintKit.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Sorrelby {

double AppTile::badgeDiameter(double icon) { return std::max(0.3 * icon, 10.0); }

AppTile::Layout AppTile::layout(const QRectF& cell, const TileStyle& style, const Facts& facts)
{
    Layout layout;
    // An app without a name shows its bundle ID, and the accessible label is built from the same
    // text.
    const QString label = QString::fromStdString(facts.name.value_or(facts.bundleID));
    layout.frame = TileFrame::layout(cell, style, label,
                                     facts.notDownloaded ? std::optional<std::string>(cloudSymbol) : std::nullopt);
    layout.bundleID = facts.bundleID;
    layout.fallback = facts.fallback;
    layout.corner = 0.225 * style.icon;
    const QRectF& icon = layout.frame.icon;
    if (facts.selected) {
        // For an icon of 60 points the backdrop reaches 6 points past each side, and its corner is
        // 1.3 × 13.5 = 17.55, so the larger shape stays rounded in proportion.
        const double reach = 0.1 * style.icon;
        layout.backdrop = icon.adjusted(-reach, -reach, reach, reach);
        layout.backdropCorner = 1.3 * layout.corner;
    }
    layout.ring = facts.highlighted;
    if (facts.badged) {
        // An icon of 60 gives a badge of 18, hanging 4.5 points over the top left corner, with an
        // outline of 1.8 and a check of 10.8. An icon of 30 would give 9, so the badge is held at
        // 10.
        const double d = badgeDiameter(style.icon);
        Badge badge;
        badge.circle = QRectF(icon.left() - 0.25 * d, icon.top() - 0.25 * d, d, d);
        badge.filled = facts.picked;
        badge.ring = std::max(0.1 * d, 1.0);
        badge.check = 0.6 * d;
        layout.badge = badge;
    }
    layout.scale = facts.highlighted ? pulseScale : 1.0;
    layout.accessibleLabel = facts.notDownloaded ? label + QStringLiteral(", not downloaded") : label;
    return layout;
}

void AppTile::paint(QPainter& painter, const Layout& layout, const PaintKit& kit)
{
    const QRectF& icon = layout.frame.icon;
    // Drawn before the scale is applied, so the name keeps its size and place while a highlighted
    // icon grows.
    if (layout.frame.label)
        TileFrame::paintLabel(painter, *layout.frame.label);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (layout.scale != 1.0) {
        // Moving the origin to the icon's centre and back keeps that centre fixed; everything
        // drawn until restore() grows with the icon, the badge included.
        painter.translate(icon.center());
        painter.scale(layout.scale, layout.scale);
        painter.translate(-icon.center());
    }
    if (layout.backdrop) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.35f));
        painter.drawRoundedRect(*layout.backdrop, layout.backdropCorner, layout.backdropCorner);
    }
    // Without a loader only the picture is left out; backdrop, ring and badge are still drawn.
    if (kit.loader) {
        // At rest the icon's picture is copied pixel for pixel.
        const QRectF square = layout.scale == 1.0 ? DrawnText::snappedSquare(painter, icon.topLeft(), icon.width()) : icon;
        AppIconView::paint(painter, square, kit.icons, *kit.loader, AppIconView::Icon{layout.bundleID, layout.fallback},
                           kit.palette);
    }
    if (layout.ring) {
        QPainterPath ring;
        ring.addRoundedRect(icon, layout.corner, layout.corner);
        // The glow first, then the ring.
        for (int step = 3; step >= 1; --step) {
            // Pens of 12, 9 and 6 points overlap, so the faint yellow builds up towards the icon's
            // edge, where the solid 3-point ring follows.
            painter.setPen(QPen(QColor::fromRgbF(1, 0.84f, 0, 0.16f), 3 + 3.0 * step));
            painter.drawPath(ring);
        }
        painter.setPen(QPen(QColor::fromRgbF(1, 0.84f, 0), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ring);
    }
    if (layout.badge) {
        const Badge& badge = *layout.badge;
        painter.setPen(Qt::NoPen);
        painter.setBrush(badge.filled ? kit.accent() : QColor::fromRgbF(0, 0, 0, 0.3f));
        painter.drawEllipse(badge.circle);
        // A pen straddles its path, so moving in by half its width keeps the outline inside the
        // badge's circle.
        const double inset = badge.ring / 2;
        painter.setPen(QPen(Qt::white, badge.ring));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(badge.circle.adjusted(inset, inset, -inset, -inset));
        if (badge.filled) {
            const QPointF centre = badge.circle.center();
            const QRectF check(centre.x() - badge.check / 2, centre.y() - badge.check / 2, badge.check, badge.check);
            DrawnText::symbol(painter, "checkmark", check, Qt::white);
        }
    }
    painter.restore();
}

} // namespace Sorrelby
