/*
 * Draws a rounded fill behind a row and leaves the icon and texts to the child widgets in its
 * layout. Hover changes and setClickable() only store state and ask for a repaint, and
 * paintEvent() decides from that state.
 */
#include "SorrelbyApp/views/insights/InsightsRow.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QHBoxLayout>
#include <QPainter>

namespace Sorrelby {

InsightsRow::InsightsRow(QWidget* parent) : QAbstractButton(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(4, 3, 4, 3);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setClickable(true);
}

void InsightsRow::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void InsightsRow::paintEvent(QPaintEvent*)
{
    // Pressing and keyboard focus bring up the fill as well as hovering, so someone tabbing
    // through can see where they are. An unclickable row draws nothing.
    if (!m_clickable || (!m_hovered && !isDown() && !hasFocus()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ViewStyle::quaternaryFill(palette()));
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

void InsightsRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void InsightsRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace Sorrelby
