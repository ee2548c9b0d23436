/*
 * Shows a text shortened to the label's current width while m_fullText keeps the whole of it. A
 * new text, a resize and a font change all lead to elide(), which starts from the full text and
 * not from what is shown, so words come back when the label grows. The size hints are capped in
 * average character widths, so a long word or line can't push the layout wider.
 */
#include "SorrelbyApp/views/widgets/FittingLabel.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>

namespace Sorrelby {

FittingLabel::FittingLabel(QWidget* parent, bool wraps) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(wraps);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
}

void FittingLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

// Copies whitespace through unchanged, so the result equals the input when every word fits;
// elide() compares the two to decide on the tooltip.
QString FittingLabel::shortenedWords(const QString& text, const QFontMetrics& metrics, int width)
{
    QString shown;
    shown.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QString word = text.mid(start, end - start);
        shown += metrics.horizontalAdvance(word) > width ? metrics.elidedText(word, Qt::ElideRight, width) : word;
        while (end < text.size() && text.at(end).isSpace())
            shown += text.at(end++);
        start = end;
    }
    return shown;
}

int FittingLabel::widestWord() const
{
    return fontMetrics().averageCharWidth() * 24;
}

QSize FittingLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    return QSize(std::min(hint.width(), widestWord()), hint.height());
}

QSize FittingLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    const int widest = fontMetrics().averageCharWidth() * 80;
    if (hint.width() <= widest)
        return hint;
    // The base hint's height belongs to a wider layout, so a wrapping label asks for the height at
    // the capped width.
    return QSize(widest, wordWrap() ? heightForWidth(widest) : hint.height());
}

void FittingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void FittingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void FittingLabel::elide()
{
    // Before its first layout the label has no width of its own yet: the whole text shows.
    const int room = testAttribute(Qt::WA_Resized) || isVisible() ? std::max(1, contentsRect().width()) : -1;
    const QString shown = room < 0      ? m_fullText
                          : wordWrap() ? shortenedWords(m_fullText, fontMetrics(), room)
                                       : fontMetrics().elidedText(m_fullText, Qt::ElideRight, room);
    // setText asks for a new layout, so an unchanged text is not set again on each resize.
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : ViewStyle::plainToolTip(m_fullText));
}

} // namespace Sorrelby
