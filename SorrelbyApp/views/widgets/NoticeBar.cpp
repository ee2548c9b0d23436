/*
 * Shows a symbol beside a wrapping sentence and paints the band behind them itself. The symbol is
 * sized from the text's font, so the constructor sets that font before it calls setSymbol().
 */
#include "SorrelbyApp/views/widgets/NoticeBar.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace Sorrelby {

QColor noticeTint()
{
    QColor tint = ViewStyle::color(ViewStyle::Tint::yellow);
    // The band is translucent, so the page's own background shows through it in light and dark.
    tint.setAlphaF(0.18f);
    return tint;
}

NoticeBar::NoticeBar(const QString& text, const std::string& symbol, QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    // Keeps the symbol beside the first line when the sentence wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    ViewStyle::makePlain(*m_text);
    m_text->setWordWrap(true);
    m_text->setFont(ViewStyle::calloutFont(font()));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The bar may shrink below its hint but never takes spare height from the page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setText(text);
    setSymbol(symbol);
}

void NoticeBar::setText(const QString& text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

QString NoticeBar::text() const
{
    return m_text->text();
}

void NoticeBar::setSymbol(const std::string& symbol)
{
    m_symbol = symbol;
    const int side = m_text->fontMetrics().height();
    m_icon->setPixmap(Symbols::icon(symbol).pixmap(QSize(side, side), devicePixelRatioF()));
    m_icon->setFixedSize(side, side);
}

void NoticeBar::setTinted(bool tinted)
{
    m_tinted = tinted;
    update();
}

void NoticeBar::paintEvent(QPaintEvent*)
{
    // Without the tint nothing is painted, and the parent's background shows.
    if (!m_tinted)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), noticeTint());
}

} // namespace Sorrelby
