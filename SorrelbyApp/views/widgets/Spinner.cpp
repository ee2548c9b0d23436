/*
 * Draws a ring of spokes that fade with age and moves the darkest one on with a timer. The widget
 * and the static frame() share drawSpokes(), so an icon made from frames looks the same as the
 * widget. The timer runs only between the show and hide events, so a hidden spinner causes no
 * repaints.
 */
#include "SorrelbyApp/views/widgets/Spinner.h"

#include <algorithm>

#include <QPainter>

namespace Sorrelby {

namespace {

constexpr int spokes = 12;

} // namespace

Spinner::Spinner(Size size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps after 12 steps of 80 ms, so a turn takes 960 ms.
        m_step = (m_step + 1) % spokes;
        update();
    });
}

int Spinner::diameter(Size size)
{
    switch (size) {
    case Size::mini:
        return 12;
    case Size::small:
        return 16;
    case Size::large:
        return 32;
    }
    return 16;
}

QSize Spinner::sizeHint() const
{
    return QSize(diameter(m_size), diameter(m_size));
}

namespace {

void drawSpokes(QPainter& painter, double side, QPointF centre, int step, QColor color)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    QPen pen(color, std::max(1.5, side / 10.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // The newest spoke is darkest; the older ones fade behind it.
        const int age = (step - i + spokes) % spokes;
        // Opacity falls evenly from 1.0 at age 0 to 0.2 at age 11, so the oldest spoke stays
        // faintly visible.
        color.setAlphaF(static_cast<float>(1.0 - 0.8 * age / (spokes - 1)));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        // Each spoke is the same upright line turned by 30 degrees more; save and restore keep the
        // turns from adding up.
        painter.rotate(360.0 * i / spokes);
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}

} // namespace

QPixmap Spinner::frame(int side, int step, const QColor& color, qreal ratio)
{
    QPixmap pixmap(QSize(side, side) * ratio);
    // Must precede the painter, which then works in logical units: a side of 16 at a ratio of 2
    // has 32 pixels but is drawn as 16.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSpokes(painter, side, QPointF(side / 2.0, side / 2.0), step, color);
    return pixmap;
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawSpokes(painter, std::min(width(), height()), QPointF(width() / 2.0, height() / 2.0), m_step,
               palette().color(QPalette::WindowText));
}

void Spinner::showEvent(QShowEvent* event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

} // namespace Sorrelby
