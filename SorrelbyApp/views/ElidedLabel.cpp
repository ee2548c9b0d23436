/*
 * Keeps the whole text in m_fullText and hands QLabel just the part that fits, with the full text
 * in the tooltip when it is cut. A new text, a resize or a font change runs elide again.
 */
#include "SorrelbyApp/views/ElidedLabel.h"

#include "SorrelbyApp/views/ViewStyle.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QtMath>

namespace Sorrelby {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The Ignored policy and the zero minimum width let a layout make the label narrower than its
    // text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height());
}

QSize ElidedLabel::sizeHint() const
{
    // Rounded up: a width rounded down is a fraction short, and the whole text would end in "…".
    return QSize(qCeil(QFontMetricsF(font()).horizontalAdvance(m_fullText)), fontMetrics().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(0, width()));
    // QLabel::setText asks for a new layout, so an unchanged text is left alone during a resize.
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : ViewStyle::plainToolTip(m_fullText));
}

} // namespace Sorrelby
