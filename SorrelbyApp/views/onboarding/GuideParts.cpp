/*
 * Supplies the building blocks of guide pages: numbered steps, symbol points, setting cards, a
 * status row and clickable cards. The GuideParts functions assemble plain widgets under the
 * caller's parent, taking icons from symbolLabel and wrapping sentences from text. TintedBox
 * paints the rounded fill that StatusRow picks by its mark, while CardButton paints the surface
 * that ChoiceCard fills with an icon and two texts. The accent is the palette's highlight: discs
 * and focus outlines read it at each paint, but icons are coloured once, when they are made.
 */
#include "SorrelbyApp/views/onboarding/GuideParts.h"

#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/Spinner.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

QColor accent(const QWidget& widget)
{
    return widget.palette().color(QPalette::Highlight);
}

// Makes a square icon label drawn at the parent's pixel ratio, so a side of 18 at ratio 2 asks for
// 36 device pixels. The parent must not be null, because its ratio is read here. The symbol's name
// is stored as a property, which StatusRow::symbol() reads back.
QLabel* symbolLabel(const std::string& symbol, const QColor& color, int side, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(Symbols::icon(symbol, color).pixmap(QSize(side, side), parent->devicePixelRatioF()));
    icon->setFixedSize(side, side);
    icon->setProperty("symbol", ViewStyle::fromUtf8(symbol));
    return icon;
}

// A step's number in its disc.
class StepNumber final : public QLabel {
public:
    StepNumber(int number, QWidget* parent) : QLabel(QString::number(number), parent)
    {
        QFont font = ViewStyle::calloutFont(this->font());
        font.setWeight(QFont::DemiBold);
        setFont(font);
        setAlignment(Qt::AlignCenter);
        setFixedSize(20, 20);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner scope ends this painter before QLabel paints, since a widget can have only
            // one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(GuideParts::faded(accent(*this), 0.15));
            painter.drawEllipse(QRectF(rect()));
        }
        // The label draws its digits last, so they lie on top of the disc.
        QLabel::paintEvent(event);
    }
};

} // namespace

namespace GuideParts {

// Works on its own copy, so the caller's colour is unchanged. The alpha, from 0 to 1, replaces the
// colour's former alpha and isn't multiplied with it.
QColor faded(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QLabel* text(const QString& sentence, const QFont& font, QWidget* parent)
{
    return SheetColumn::wrappingText(sentence, font, std::nullopt, parent);
}

// Returns one row per sentence, numbered from 1 in list order; an empty list gives a widget
// without rows.
QWidget* numberedSteps(const QStringList& sentences, QWidget* parent)
{
    auto* steps = new QWidget(parent);
    auto* column = new QVBoxLayout(steps);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    int number = 0;
    for (const QString& sentence : sentences) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // The disc is aligned to the top, so it stays beside the first line when the sentence
        // wraps.
        row->addWidget(new StepNumber(++number, steps), 0, Qt::AlignTop);
        QLabel* words = text(sentence, steps->font(), steps);
        words->setObjectName("step");
        row->addWidget(words, 1, Qt::AlignTop);
        column->addLayout(row);
    }
    return steps;
}

QWidget* guidePoint(const std::string& symbol, const QString& sentence, QWidget* parent)
{
    auto* point = new QWidget(parent);
    auto* row = new QHBoxLayout(point);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The icon is slightly taller than a text line: a line height of 16 gives a side of 18.
    const int side = QFontMetrics(point->font()).height() + 2;
    row->addWidget(symbolLabel(symbol, accent(*point), side, point), 0, Qt::AlignTop);
    row->addWidget(text(sentence, point->font(), point), 1, Qt::AlignTop);
    point->setAccessibleName(sentence);
    return point;
}

// Stacks a symbol with the title, then the path, then the explanation. The three labels get object
// names, so each can be found inside the card.
QWidget* settingCard(const QString& title, const std::string& symbol, const QString& path, const QString& explanation,
                     QWidget* parent)
{
    auto* card = new QWidget(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    const QFont headline = ViewStyle::headlineFont(card->font());
    heading->addWidget(symbolLabel(symbol, accent(*card), QFontMetrics(headline).height(), card), 0, Qt::AlignVCenter);
    QLabel* name = text(title, headline, card);
    name->setObjectName("title");
    heading->addWidget(name, 1, Qt::AlignVCenter);
    column->addLayout(heading);
    const QFont callout = ViewStyle::calloutFont(card->font());
    // The path is dimmed to set it apart from the explanation, and it can be selected so that the
    // user can copy it.
    QLabel* where = text(path, callout, card);
    where->setObjectName("path");
    ViewStyle::setTextColor(*where, ViewStyle::secondaryText(card->palette()));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(where);
    QLabel* what = text(explanation, callout, card);
    what->setObjectName("explanation");
    column->addWidget(what);
    card->setAccessibleName(title);
    return card;
}

} // namespace GuideParts

TintedBox::TintedBox(QColor fill, double radius, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(radius)
{
}

void TintedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this the default pen would draw an outline around the fill.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

// The fill is needed before the base widget exists, so it takes the application's palette; the
// body can use the widget's own. Only the complete mark is green, and a working row shares the
// secondary tint with the remaining case.
StatusRow::StatusRow(const QString& sentence, GuideParts::Mark mark, QWidget* parent)
    : TintedBox(GuideParts::faded(mark == GuideParts::Mark::complete ? ViewStyle::color(ViewStyle::Tint::green)
                                                                     : ViewStyle::secondaryText(QApplication::palette()),
                                  0.08),
                8, parent),
      m_mark(mark), m_text(new FittingLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    // A row gets either a spinner or an icon, never both, and the mark is not changed here after
    // construction.
    if (mark == GuideParts::Mark::working) {
        m_spinner = new Spinner(Spinner::Size::small, this);
        row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    } else {
        const bool done = mark == GuideParts::Mark::complete;
        const QColor color =
            done ? ViewStyle::color(ViewStyle::Tint::green) : ViewStyle::secondaryText(palette());
        const int side = QFontMetrics(font()).height() + 2;
        m_icon = symbolLabel(done ? "checkmark.circle.fill" : "circle.dashed", color, side, this);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    // The sentence can carry the device's own name: a word wider than the row is shortened, not let widen
    // the page.
    m_text->setFont(font());
    m_text->setFullText(sentence);
    // Ignored makes the layout disregard the label's preferred width. A newly made policy has
    // height-for-width off, so it is turned on for the row to grow as the sentence wraps.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    m_text->setSizePolicy(policy);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    setAccessibleName(sentence);
}

// Returns the whole sentence, even when the label shows a shortened one.
QString StatusRow::sentence() const
{
    return m_text->fullText();
}

QString StatusRow::symbol() const
{
    // A working row has no icon, so its symbol is the empty string.
    return m_icon ? m_icon->property("symbol").toString() : QString();
}

CardButton::CardButton(double radius, Outline outline, QWidget* parent)
    : QAbstractButton(parent), m_radius(radius), m_outline(outline)
{
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key and not by a click, so clicking a card doesn't bring up the
    // accent outline.
    setFocusPolicy(Qt::TabFocus);
}

void CardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Base);
    // Hover and press share one shade, moved away from the base in the direction that shows. A
    // white base of 255 is darkened to about 245, while a dark grey of 40 is lightened to 50.
    if (m_hovered || isDown())
        fill = fill.lightness() > 128 ? fill.darker(104) : fill.lighter(125);
    painter.setBrush(fill);
    QColor line = m_outline == Outline::separator ? palette().color(QPalette::Mid)
                                                  : GuideParts::faded(ViewStyle::secondaryText(palette()), 0.25);
    // Focus replaces the line colour of either outline style.
    if (hasFocus())
        line = accent(*this);
    painter.setPen(QPen(line, 1));
    // The half-pixel inset keeps the one-pixel line inside the widget: at a width of 100 its
    // centre runs from 0.5 to 99.5, so it covers 0 to 100 and isn't clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

void CardButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    // The fill depends on m_hovered, so a repaint is requested whenever it changes, here and on
    // leaving.
    update();
    QAbstractButton::enterEvent(event);
}

void CardButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ChoiceCard::ChoiceCard(const std::string& symbol, const QString& title, const QString& detail, Page page,
                       QWidget* parent)
    : CardButton(10, Outline::faint, parent), m_page(page),
      m_title(GuideParts::text(title, ViewStyle::headlineFont(font()), this))
{
    setMinimumHeight(64);
    // The two columns share the width evenly, whatever the texts would like; the texts wrap.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    const QFont title3 = ViewStyle::title3Font(font());
    auto* icon = symbolLabel(symbol, accent(*this), QFontMetrics(title3).height(), this);
    // Overrides the square width from symbolLabel, so the titles of stacked cards start at the
    // same place whatever the symbol.
    icon->setFixedWidth(26);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(m_title);
    QLabel* what = GuideParts::text(detail, ViewStyle::captionFont(font()), this);
    ViewStyle::setTextColor(*what, ViewStyle::secondaryText(palette()));
    words->addWidget(what);
    // Takes up spare height, keeping the texts at the top when the card is taller than they need.
    words->addStretch(1);
    row->addLayout(words, 1);
    // Clicks on the texts are the card's.
    for (QLabel* label : findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The texts are in child labels and the button's own text is never set, so assistive tools are
    // given the title and detail explicitly.
    setAccessibleName(title);
    setAccessibleDescription(detail);
}

QString ChoiceCard::title() const
{
    return m_title->text();
}

} // namespace Sorrelby
