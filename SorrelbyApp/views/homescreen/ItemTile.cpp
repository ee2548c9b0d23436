/*
 * Measures and paints one Home Screen item by passing it on to the tile of its kind. A layout
 * carries at most one filled part, and the functions test those optional parts in turn instead of
 * reading `kind`. The same layout serves both sides: `reach` tells how far the painting may
 * spread, and `paint` draws it, so a change to what is drawn may need a wider reach.
 */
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

QRectF ItemTile::reach(const Layout& layout, double scale)
{
    // The icon with the located ring's glow, the picked badge and the inspector's backdrop around it.
    const QRectF icon = layout.iconRect();
    // The margin grows with the icon: one 60 wide gets 0.1 * 60 + 8 = 14 on each side, making 88.
    const double margin = 0.1 * icon.width() + 8;
    QRectF drawn = icon.adjusted(-margin, -margin, margin, margin);
    if (scale != 1.0) {
        // Scaled about the icon's centre, as a pulse leaves the middle in place: 88 wide at 1.5
        // becomes 132, with 22 more on each side.
        const QPointF centre = icon.center();
        drawn = QRectF(centre + (drawn.topLeft() - centre) * scale, drawn.size() * scale);
    }
    drawn |= layout.cell;
    // A label with its shadow, drawn on the pixel grid.
    const auto label = [&drawn](const std::optional<TileFrame::Label>& row) {
        if (row)
            drawn |= row->rect.adjusted(-4, -4, 4, 4);
    };
    if (layout.app)
        label(layout.app->frame.label);
    if (layout.folder)
        label(layout.folder->frame.label);
    if (layout.other)
        label(layout.other->label);
    if (layout.widget) {
        const WidgetTile::Layout& widget = *layout.widget;
        drawn |= widget.plate.adjusted(-4, -4, 4, 4);
        for (const auto& text : {std::optional<WidgetTile::Text>(widget.title), widget.stackLine, widget.caption})
            if (text)
                drawn |= text->rect.adjusted(-4, -4, 4, 4);
        // A caption may run past the plate by an unknown width, so the area is opened sideways
        // without limit while its height stays exact.
        if (widget.caption) {
            drawn.setLeft(-1e6);
            drawn.setRight(1e6);
        }
    }
    return drawn;
}

void ItemTile::paintDropRing(QPainter& painter, const Layout& layout)
{
    const QRectF icon = layout.iconRect();
    const double side = icon.width();
    painter.save();
    // The ring is a twentieth of the icon but at least 2 wide: 3 at a side of 60, 2 at a side of
    // 30.
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f), std::max(0.05 * side, 2.0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(icon, 0.225 * side, 0.225 * side);
    painter.restore();
}

void ItemTile::paint(QPainter& painter, const Layout& layout, const PaintKit& kit, std::optional<double> scale)
{
    // The layout is const, so a running pulse's scale goes into a copy. Widgets and unknown items
    // ignore `scale`.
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
