/*
 * Paints a rounded bar whose length is worked out anew from the widget's current width on each
 * paint.
 */
#include "SorrelbyApp/views/widgets/ProportionalBar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

double ProportionalBar::barWidth(double width, double value, double scale)
{
    // A value of 30 on a scale of 60 fills 60 of 120 pixels.
    const double length = width * value / scale;
    if (!std::isfinite(length))
        return 2;
    // The upper bound is raised to 2 as well, because std::clamp needs its bounds in order even
    // for a widget narrower than that.
    return std::clamp(length, 2.0, std::max(width, 2.0));
}

ProportionalBar::ProportionalBar(double value, double scale, QColor color, QWidget* parent)
    : QWidget(parent), value_(value), scale_(scale), color_(color)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(6);
}

QSize ProportionalBar::sizeHint() const
{
    return {120, 6};
}

void ProportionalBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(0, 0, barWidth(width(), value_, scale_), height()), radius, radius);
}

} // namespace Sorrelby
