/*
 * Paints a rounded slab of glass in layers, each over the last: the kit's material when it has
 * one, a thin white wash, then a one-unit edge that is brightest at the top and faintest halfway
 * down.
 */
#include "SorrelbyApp/views/homescreen/DockGlass.h"

#include "SorrelbyApp/views/homescreen/Material.h"
#include "SorrelbyApp/views/homescreen/PaintKit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Sorrelby {

void DockGlass::paint(QPainter& painter, const Layout& layout, const PaintKit& kit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(layout.rect, layout.corner, layout.corner);
    if (kit.material)
        kit.material->fill(painter, shape, 0.5);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.1f));
    QLinearGradient edge(layout.rect.topLeft(), layout.rect.bottomLeft());
    edge.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.75f));
    edge.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.22f));
    edge.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.5f));
    painter.setPen(QPen(QBrush(edge), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pen width of inset keeps the stroke inside the slab. The radius shrinks equally, and
    // stops at zero for square corners.
    painter.drawRoundedRect(layout.rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, layout.corner - 0.5),
                            std::max(0.0, layout.corner - 0.5));
    painter.restore();
}

} // namespace Sorrelby
