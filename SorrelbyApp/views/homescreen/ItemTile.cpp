#include "SorrelbyApp/views/homescreen/ItemTile.h"

#include "SorrelbyApp/views/homescreen/DrawnText.h"

#include <QPainter>

namespace Sorrelby {

QRectF ItemTile::Layout::iconRect() const
{
    if (app)
        return app->frame.icon;
    if (folder)
        return folder->frame.icon;
    if (widget)
        return widget->plate;
    if (other)
        return other->icon;
    return cell;
}

ItemTile::Layout ItemTile::other(const QRectF& cell, const TileStyle& style, const TileContext& context, const QString& label)
{
    Layout layout;
    layout.kind = Kind::other;
    layout.cell = cell;
    layout.context = context;
    layout.other = TileFrame::layout(cell, style, label);
    layout.accessibleLabel = label;
    return layout;
}

void ItemTile::paintDropRing(QPainter& painter, const Layout& layout)
{
    const QRectF icon = layout.iconRect();
    const double side = icon.width();
    painter.save();
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f), std::max(0.05 * side, 2.0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(icon, 0.225 * side, 0.225 * side);
    painter.restore();
}

void ItemTile::paint(QPainter& painter, const Layout& layout, const PaintKit& kit, std::optional<double> scale)
{
    if (layout.app) {
        AppTile::Layout shown = *layout.app;
        if (scale)
            shown.scale = *scale;
        AppTile::paint(painter, shown, kit);
    } else if (layout.folder) {
        FolderTile::Layout shown = *layout.folder;
        if (scale)
            shown.scale = *scale;
        FolderTile::paint(painter, shown, kit);
    } else if (layout.widget) {
        WidgetTile::paint(painter, *layout.widget, kit);
    } else if (layout.other) {
        if (layout.other->label)
            TileFrame::paintLabel(painter, *layout.other->label);
        const QRectF& icon = layout.other->icon;
        const double side = 0.6 * icon.width();
        DrawnText::symbol(painter, otherSymbol, QRectF(icon.center().x() - side / 2, icon.center().y() - side / 2, side, side),
                          QColor::fromRgbF(1, 1, 1, 0.7f));
    }
}

} // namespace Sorrelby
