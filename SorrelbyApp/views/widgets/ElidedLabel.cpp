/*
 * Keeps the whole text apart from the shown one and cuts the latter to the label's width. A new
 * text, a resize and a font change all end in elide(), while the size hint measures the whole
 * text, so shortening never shrinks what the label asks for.
 */
#include "SorrelbyApp/views/widgets/ElidedLabel.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>

namespace Sorrelby {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Ignored lets a layout give any width, whatever the hint says.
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
    // Rounded up: a text a fraction of a pixel wider than its whole-pixel width would be shortened.
    const double advance = QFontMetricsF(font(), this).horizontalAdvance(m_fullText);
    return QSize(static_cast<int>(std::ceil(advance)), fontMetrics().height());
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
    // Setting the text only when it differs spares needless relayouts during a resize.
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : ViewStyle::plainToolTip(m_fullText));
}

} // namespace Sorrelby
