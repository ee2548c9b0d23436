#include "SorrelbyApp/views/widgets/ElidedButton.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionButton>

namespace Sorrelby {

ElidedButton::ElidedButton(QWidget* parent, Qt::TextElideMode mode) : QPushButton(parent), m_mode(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedButton::setFullText(const QString& text)
{
    m_fullText = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

int ElidedButton::chrome() const
{
    // What the style puts around the title: the bezel, its padding and the icon.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    QSize contents(0, fontMetrics().height());
    if (!icon().isNull())
        contents.rwidth() += iconSize().width() + 4;
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this).width();
}

QSize ElidedButton::sizeHint() const
{
    const QSize hint = QPushButton::sizeHint();
    // Rounded up: a title a fraction of a pixel wider than its whole-pixel width would be shortened.
    const int whole = chrome() + static_cast<int>(std::ceil(QFontMetricsF(font(), this).horizontalAdvance(m_fullText)));
    return QSize(std::max(whole, hint.width()), hint.height());
}

QSize ElidedButton::minimumSizeHint() const
{
    return QSize(chrome() + fontMetrics().horizontalAdvance(QChar(0x2026)), QPushButton::minimumSizeHint().height());
}

void ElidedButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    elide();
}

void ElidedButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

bool ElidedButton::event(QEvent* event)
{
    // A tooltip given from outside is kept; the whole title shows only where there is none.
    if (event->type() == QEvent::ToolTipChange && !m_settingToolTip)
        m_ownToolTip = toolTip();
    return QPushButton::event(event);
}

void ElidedButton::elide()
{
    // Before the first layout the button has no width of its own yet: the whole title shows.
    const int room = testAttribute(Qt::WA_Resized) || isVisible() ? std::max(0, width() - chrome()) : -1;
    const QString shown = room < 0 ? m_fullText : fontMetrics().elidedText(m_fullText, m_mode, room);
    m_shortened = shown != m_fullText;
    const QString escaped = ViewStyle::escapedForButton(shown);
    if (escaped != text())
        setText(escaped);
    if (m_ownToolTip.isEmpty()) {
        m_settingToolTip = true;
        setToolTip(m_shortened ? ViewStyle::plainToolTip(m_fullText) : QString());
        m_settingToolTip = false;
    }
}

} // namespace Sorrelby
