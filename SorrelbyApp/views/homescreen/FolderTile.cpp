/*
 * Works out where the parts of a closed folder's tile go, then draws them. The layout step does
 * all the arithmetic and returns plain values, and the paint step reads only those values and the
 * paint kit, so a layout can be compared or reused without painting. Geometry is in the
 * coordinates of the cell passed in, and sizes inside the tile are fractions of the style's icon
 * size.
 */
#include "SorrelbyApp/views/homescreen/FolderTile.h"

#include "SorrelbyApp/views/homescreen/AppTile.h"
#include "SorrelbyApp/views/homescreen/Material.h"
#include "SorrelbyApp/views/homescreen/PaintKit.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"

#include <QPainter>
#include <QPainterPath>

namespace Sorrelby {

// The accessible label takes its number from itemCount, not from contents, because contents may be
// a different length and only its first nine entries get a miniature.
FolderTile::Layout FolderTile::layout(const QRectF& cell, const TileStyle& style, const QString& name,
                                      const std::vector<std::optional<std::string>>& contents, std::size_t itemCount,
                                      bool highlighted)
{
    Layout layout;
    layout.frame = TileFrame::layout(cell, style, name);
    const double e = style.icon;
    layout.corner = 0.225 * e;
    const double pad = 0.1 * e;
    const double spacing = 0.055 * e;
    // Two pads and two gaps come off the edge and three equal squares share the rest. For an icon
    // of 60 the pad is 6, the spacing 3.3 and the side (60 - 12 - 6.6) / 3 = 13.8.
    const double side = (e - 2 * pad - 2 * spacing) / 3;
    const QRectF& icon = layout.frame.icon;
    for (std::size_t i = 0; i < contents.size() && i < maximumMiniatures; ++i) {
        // Miniatures fill row by row: index 5 lands in column 2, row 1.
        const auto column = static_cast<double>(i % 3);
        const auto row = static_cast<double>(i / 3);
        layout.miniatures.push_back({QRectF(icon.left() + pad + column * (side + spacing),
                                            icon.top() + pad + row * (side + spacing), side, side),
                                     contents[i]});
    }
    layout.highlighted = highlighted;
    layout.scale = highlighted ? AppTile::pulseScale : 1.0;
    layout.accessibleLabel = QStringLiteral("Folder ") + name + QStringLiteral(", ") + QString::number(itemCount) +
                             QStringLiteral(" items");
    return layout;
}

void FolderTile::paint(QPainter& painter, const Layout& layout, const PaintKit& kit)
{
    // The label is painted before the transform below, so the pulse enlarges the square and not
    // the name.
    if (layout.frame.label)
        TileFrame::paintLabel(painter, *layout.frame.label);
    const QRectF& icon = layout.frame.icon;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (layout.scale != 1.0) {
        // Moving the centre to the origin and back makes the tile grow evenly around its own
        // centre instead of drifting away from the top-left corner.
        painter.translate(icon.center());
        painter.scale(layout.scale, layout.scale);
        painter.translate(-icon.center());
    }
    QPainterPath shape;
    shape.addRoundedRect(icon, layout.corner, layout.corner);
    if (kit.material)
        kit.material->fill(painter, shape, 0.55);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.14f));
    for (const Miniature& miniature : layout.miniatures) {
        if (miniature.bundleID && kit.loader) {
            AppIconView::paint(painter, miniature.rect, kit.icons, *kit.loader, AppIconView::Icon{*miniature.bundleID, {}},
                               kit.palette);
        } else {
            // Reached for an item without a bundle ID, and for apps too when the kit has no
            // loader.
            const double corner = 0.22 * miniature.rect.width();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.3f));
            painter.drawRoundedRect(miniature.rect, corner, corner);
        }
    }
    // The edge inside the shape.
    const double edge = 0.75;
    // The brush must be cleared here: a placeholder leaves its translucent white set, and the
    // outlines below would then fill the whole folder over its miniatures.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), edge));
    // A pen is centred on its path, so insetting by half its width keeps the line within the
    // shape; the radius shrinks by the same amount to stay concentric.
    painter.drawRoundedRect(icon.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), layout.corner - edge / 2,
                            layout.corner - edge / 2);
    if (layout.highlighted) {
        // Strokes 12, 9 and 6 wide are laid over each other, so the faint yellow adds up towards
        // the edge and reads as a glow around the solid ring.
        for (int step = 3; step >= 1; --step) {
            painter.setPen(QPen(QColor::fromRgbF(1, 0.84f, 0, 0.16f), 3 + 3.0 * step));
            painter.drawPath(shape);
        }
        painter.setPen(QPen(QColor::fromRgbF(1, 0.84f, 0), 3));
        painter.drawPath(shape);
    }
    painter.restore();
}

} // namespace Sorrelby
