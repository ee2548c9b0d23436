/*
 * Paints one antialiased filled circle in a widget whose size is fixed at construction.
 */
#include "SorrelbyApp/views/widgets/ColorDot.h"

#include <QPainter>

#include <algorithm>

namespace Sorrelby {

ColorDot::ColorDot(QColor color, int diameter, QWidget* parent, int height)
    : QWidget(parent), m_color(std::move(color)), m_diameter(diameter)
{
    setFixedSize(diameter, std::max(height, diameter));
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // A double keeps the halving exact: height 17 and diameter 8 give a top of 4.5.
    const double side = m_diameter;
    painter.drawEllipse(QRectF(0, (height() - side) / 2, side, side));
}

} // namespace Sorrelby
