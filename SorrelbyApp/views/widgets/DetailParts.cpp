/*
 * Builds the small pieces that detail views are made of: wrapping and fitting texts, symbol and
 * value rows, a scrolling column, buttons, tinted and grouped boxes, and a row of buttons that
 * stacks when narrow. The free functions return widgets parented to the given widget, so Qt's
 * parent ownership applies. The button row computes its own geometry instead of using a layout;
 * its size functions and place() must agree on when the buttons stack.
 */
#include "SorrelbyApp/views/widgets/DetailParts.h"

#include "SorrelbyApp/views/widgets/FittingLabel.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby::DetailParts {

QLabel* wrappingText(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    ViewStyle::makePlain(*label);
    // The policy keeps the height-for-width that word wrap asks for: without it a layout gives the label
    // the height of its widest line-up and cuts the first and last lines of a narrower one. Vertically it
    // may shrink, so that the first guess of the label's size hint is no minimum and a label wider than
    // that guess keeps no gap under its lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The flag goes on the policy before the label receives it, as setSizePolicy() stores a copy.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    label->setWordWrap(true);
    label->setFont(font);
    if (color)
        ViewStyle::setTextColor(*label, *color);
    return label;
}

QLabel* fittingText(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent)
{
    auto* label = new FittingLabel(parent);
    label->setFont(font);
    label->setFullText(text);
    if (color)
        ViewStyle::setTextColor(*label, *color);
    return label;
}

// The row is announced by its text alone; the symbol adds nothing to the accessible name.
QWidget* symbolText(const std::string& symbol, const std::optional<QColor>& symbolColor, const QString& text,
                    const QFont& font, std::optional<QColor> textColor, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    // The symbol is as tall as a line of the font, so it grows with the text.
    const int side = QFontMetrics(font).height();
    const QIcon drawn = symbolColor ? Symbols::icon(symbol, *symbolColor) : Symbols::icon(symbol);
    icon->setPixmap(drawn.pixmap(QSize(side, side), row->devicePixelRatioF()));
    icon->setFixedSize(side, side);
    // A pixmap does not tell which symbol it shows; the property keeps the name readable from the
    // label.
    icon->setProperty("symbol", QString::fromStdString(symbol));
    // Top alignment holds the symbol beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = wrappingText(text, font, textColor, row);
    layout->addWidget(label, 1);
    row->setAccessibleName(text);
    return row;
}

QWidget* labelledValue(const QString& label, const QString& value, bool semibold, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* name = new QLabel(label, row);
    auto* shown = new QLabel(value, row);
    // Plain text handling applies to both parts, since either may carry text that looks like
    // markup.
    for (QLabel* part : {name, shown}) {
        ViewStyle::makePlain(*part);
        if (semibold) {
            QFont font = part->font();
            font.setWeight(QFont::DemiBold);
            part->setFont(font);
        }
    }
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setObjectName("value");
    name->setObjectName("label");
    layout->addWidget(name, 0, Qt::AlignTop);
    // The value takes the width the name leaves and wraps within it.
    layout->addWidget(shown, 1);
    row->setAccessibleName(label + ": " + value);
    return row;
}

// Returns the layout to fill; the widget that carries it belongs to the scroll area.
QVBoxLayout* scrollingColumn(QScrollArea& scroll, int spacing)
{
    scroll.setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, so wrapped texts break to fit it. This
    // matters because there is no horizontal scroll bar to reach what sticks out.
    scroll.setWidgetResizable(true);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A permanent bar keeps the viewport's width steady; one that came and went would re-wrap the
    // texts as the content's height changed.
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* inside = new QWidget(&scroll);
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(spacing);
    // The layout has to be in place before setWidget(), or the scroll area may not show the
    // content.
    scroll.setWidget(inside);
    return column;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain-shadow line is drawn in the foreground colour, so the role decides its colour.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The title is escaped because a button would take an ampersand as a shortcut marker.
QPushButton* linkButton(const QString& title, const QFont& font, QWidget* parent)
{
    auto* button = new QPushButton(ViewStyle::escapedForButton(title), parent);
    makeLink(*button, font);
    return button;
}

// Also works on a button that already exists; its title is left as it is.
void makeLink(QPushButton& button, const QFont& font)
{
    button.setFlat(true);
    // In a dialog an auto-default button can become the one that Enter presses, which a link
    // should not.
    button.setAutoDefault(false);
    button.setDefault(false);
    button.setCursor(Qt::PointingHandCursor);
    button.setFont(font);
    button.setStyleSheet("QPushButton { border: none; padding: 0px; text-align: left; }");
    ViewStyle::setTextColor(button, button.palette().color(QPalette::Link));
    // Maximum stops the button from growing past its size hint, so the empty space beside the
    // title is not clickable.
    button.setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QPushButton* plainButton(const QString& title, const std::string& symbol, QWidget* parent)
{
    auto* button = new QPushButton(ViewStyle::escapedForButton(title), parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    if (!symbol.empty())
        button->setIcon(Symbols::icon(symbol));
    return button;
}

QPushButton* destructiveButton(const QString& title, QWidget* parent)
{
    // No symbol is passed, because plainButton() would draw it without the red.
    QPushButton* button = plainButton(title, {}, parent);
    const QColor red = ViewStyle::color(ViewStyle::Tint::red);
    button->setIcon(Symbols::icon("trash", red));
    QPalette colors = button->palette();
    // Active and inactive windows share the full red; the disabled group gets 45 percent of its
    // opacity, so that the button still looks disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colors.setColor(group, QPalette::ButtonText, red);
    colors.setColor(QPalette::Disabled, QPalette::ButtonText, tinted(red, 0.45));
    button->setPalette(colors);
    return button;
}

// Multiplies the opacity the colour already has: an alpha of 0.5 at 0.45 becomes 0.225.
QColor tinted(const QColor& tint, double opacity)
{
    QColor color = tint;
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

TintedBox::TintedBox(QColor fill, QWidget* parent) : QFrame(parent), m_fill(std::move(fill)) {}

void TintedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // There is no outline here, so the shape can use the full rectangle without the half-pixel
    // inset that GroupBox needs.
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, m_fill);
}

GroupBox::GroupBox(QWidget* parent) : QFrame(parent) {}

void GroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    // The colours are read at each paint, so a changed palette shows at the next one.
    const QPalette& colors = palette();
    painter.fillPath(path, ViewStyle::quaternaryFill(colors));
    QColor edge = colors.color(QPalette::WindowText);
    edge.setAlphaF(0.08f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(path);
}

// Height for width lets a parent layout ask how tall the row is at a given width, which depends on
// whether the buttons stack.
ButtonRow::ButtonRow(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ButtonRow::addButton(QPushButton* button)
{
    button->setParent(this);
    m_buttons.push_back(button);
    updateGeometry();
    // A new button may leave the row's size as it was, and then no resize event would place it.
    place();
}

// Honours a minimum height set on the button when that exceeds its hint.
int ButtonRow::heightOf(const QPushButton& button)
{
    return std::max(button.sizeHint().height(), button.minimumHeight());
}

// The narrowest width that fits the buttons next to each other. If spacing were 8, buttons of 80
// and 60 would need 148. The lower bound of 0 keeps an empty row from counting a gap of minus one.
int ButtonRow::sideBySideWidth() const
{
    int width = 0;
    for (const QPushButton* button : m_buttons)
        width += button->minimumSizeHint().width();
    return width + spacing * std::max<int>(0, static_cast<int>(m_buttons.size()) - 1);
}

QSize ButtonRow::sizeHint() const
{
    return {sideBySideWidth(), heightForWidth(sideBySideWidth())};
}

QSize ButtonRow::minimumSizeHint() const
{
    // The widest button alone; narrower than the buttons side by side, the row stacks them.
    int width = 0;
    for (const QPushButton* button : m_buttons)
        width = std::max(width, button->minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

// Side by side the tallest button decides; stacked, the heights and the gaps between them add up.
// The width test must stay the same as in place(), or the reserved height would not match the
// arrangement.
int ButtonRow::heightForWidth(int width) const
{
    const bool sideBySide = width >= sideBySideWidth();
    int height = 0;
    for (const QPushButton* button : m_buttons)
        height = sideBySide ? std::max(height, heightOf(*button)) : height + heightOf(*button);
    if (!sideBySide && !m_buttons.empty())
        height += spacing * (static_cast<int>(m_buttons.size()) - 1);
    return height;
}

void ButtonRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// Sets the geometry directly, from the row's current width.
void ButtonRow::place()
{
    const int count = static_cast<int>(m_buttons.size());
    if (count == 0)
        return;
    if (width() >= sideBySideWidth()) {
        // What the row has beyond the buttons' own widths is shared out evenly.
        const int extra = width() - sideBySideWidth();
        int x = 0;
        for (int i = 0; i < count; ++i) {
            QPushButton* button = m_buttons[static_cast<std::size_t>(i)];
            // Whole pixels left over by the division go to the first buttons: 11 extra among 3
            // gives 4, 4 and 3, so the row is filled exactly.
            const int each = button->minimumSizeHint().width() + extra / count + (i < extra % count ? 1 : 0);
            button->setGeometry(x, 0, each, heightOf(*button));
            x += each + spacing;
        }
        return;
    }
    int y = 0;
    for (QPushButton* button : m_buttons) {
        // Stacked buttons take the row's full width, whatever their own hints.
        button->setGeometry(0, y, width(), heightOf(*button));
        y += heightOf(*button) + spacing;
    }
}

} // namespace Sorrelby::DetailParts
