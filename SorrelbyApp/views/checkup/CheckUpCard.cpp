/*
 * Gives the check-up cards their shared look: the constructor installs the column that subclasses
 * fill through stack(), and paintEvent draws the rounded panel behind whatever they add.
 */
#include "SorrelbyApp/views/checkup/CheckUpCard.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Sorrelby {

CheckUpCard::CheckUpCard(int spacing, QWidget* parent) : QFrame(parent), m_stack(new QVBoxLayout(this))
{
    m_stack->setContentsMargins(margin, margin, margin, margin);
    m_stack->setSpacing(spacing);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QLabel* CheckUpCard::titleLabel(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    ViewStyle::makePlain(*title);
    QFont font = ViewStyle::title3Font(title->font());
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setWordWrap(true);
    return title;
}

void CheckUpCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Base));
    // Insetting by half a pixel puts the 1-wide pen on pixel centres: on a 100-wide card the
    // outline runs from 0.5 to 99.5 and isn't clipped at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace Sorrelby
