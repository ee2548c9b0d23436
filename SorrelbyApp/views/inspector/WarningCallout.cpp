/*
 * Builds the tinted box from one sensitive kind, the reason the app matched and a callback. look()
 * alone decides between the information and warning styles, color() turns that choice into a
 * colour, and the constructor uses both for the heading and fill. The layout runs from heading to
 * warning, reminder and a last row holding the button and the matched reason. Everything is set up
 * in the constructor; afterwards the text getters just read the labels back.
 */
#include "SorrelbyApp/views/inspector/WarningCallout.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

WarningCallout::Look WarningCallout::look(SensitiveKind kind)
{
    // Finance is the one exception, so a kind added later gets the warning look unless it is
    // tested here too.
    if (kind == SensitiveKind::finance)
        return {"info.circle", true};
    return {"exclamationmark.triangle.fill", false};
}

QColor WarningCallout::color(SensitiveKind kind, const QPalette& palette)
{
    // The palette matters only for the secondary look; orange is the same for every palette passed
    // in.
    return look(kind).secondary ? ViewStyle::secondaryText(palette) : ViewStyle::color(ViewStyle::Tint::orange);
}

WarningCallout::WarningCallout(SensitiveKind kind, const std::string& reason, std::function<void()> askAI,
                               QWidget* parent)
    : QWidget(parent), m_kind(kind)
{
    const QColor tint = color(kind, palette());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new DetailParts::TintedBox(DetailParts::tinted(tint, 0.1), this);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    // The kind's title with its symbol, both in the kind's colour.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    // The symbol is as tall as a line of the heading, so it grows with the font.
    const int side = QFontMetrics(headline).height();
    auto* symbol = new QLabel(box);
    const QString symbolName = QString::fromStdString(look(kind).symbol);
    // The pixmap doesn't carry its symbol's name, so the name is kept as a property.
    symbol->setProperty("symbol", symbolName);
    // Only the secondary look passes the tint; the warning symbol is requested without a colour.
    const QIcon icon = look(kind).secondary ? Symbols::icon(look(kind).symbol, tint) : Symbols::icon(look(kind).symbol);
    symbol->setPixmap(icon.pixmap(QSize(side, side), devicePixelRatioF()));
    heading->addWidget(symbol, 0, Qt::AlignVCenter);
    m_title = new QLabel(ViewStyle::fromUtf8(kind.title()), box);
    ViewStyle::makePlain(*m_title);
    m_title->setFont(headline);
    ViewStyle::setTextColor(*m_title, tint);
    heading->addWidget(m_title, 1, Qt::AlignVCenter);
    column->addLayout(heading);

    const QFont callout = ViewStyle::calloutFont(font());
    column->addWidget(DetailParts::wrappingText(ViewStyle::fromUtf8(kind.warning()), callout, std::nullopt, box));
    column->addWidget(DetailParts::wrappingText(ViewStyle::fromUtf8(kind.reminder()), callout,
                                                ViewStyle::secondaryText(palette()), box));

    auto* row = new QHBoxLayout;
    m_ask = DetailParts::plainButton("Get AI help\u2026", {}, box);
    m_ask->setFont(callout);
    m_ask->setToolTip("Ask a free AI how to move or back this up before deleting");
    // The button's connection owns the callback and ends with this widget. An empty callback makes
    // the click do nothing, where calling it would throw.
    connect(m_ask, &QPushButton::clicked, this, [askAI = std::move(askAI)] {
        if (askAI)
            askAI();
    });
    row->addWidget(m_ask);
    row->addStretch(1);
    m_matched = new QLabel("Matched: " + ViewStyle::fromUtf8(reason), box);
    ViewStyle::makePlain(*m_matched);
    m_matched->setFont(ViewStyle::caption2Font(font()));
    // A long reason wraps rather than widening the column.
    m_matched->setWordWrap(true);
    // The spacer and this label both stretch by 1, so the right alignment is what holds a short
    // reason to the box's edge.
    m_matched->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ViewStyle::setTextColor(*m_matched, ViewStyle::tertiaryText(palette()));
    row->addWidget(m_matched, 1, Qt::AlignVCenter);
    column->addLayout(row);

    setAccessibleName(ViewStyle::fromUtf8(kind.title()) + " warning");
}

// Both getters return the text as shown, so matchedText() includes the "Matched: " prefix.
QString WarningCallout::titleText() const { return m_title->text(); }
QString WarningCallout::matchedText() const { return m_matched->text(); }

} // namespace Sorrelby
