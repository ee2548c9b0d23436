/*
 * Builds and paints the dashboard's two rounded surfaces: a titled card that callers fill through
 * its content layout, and a clickable number chip. Both draw their background with paintCard and
 * leave the text to child labels. The chip also refits its figure to the width on each resize and
 * runs its action when the left button is released over it.
 */
#include "SorrelbyApp/views/widgets/DashboardCard.h"

#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Sorrelby {

namespace {

void paintCard(QWidget& widget, double corner)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on the path, so half a pixel of inset keeps the whole edge inside
    // the widget.
    const QRectF box = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(widget.palette().color(QPalette::Mid), 1));
    painter.setBrush(widget.palette().color(QPalette::Base));
    painter.drawRoundedRect(box, corner, corner);
}

} // namespace

DashboardCard::DashboardCard(const QString& title, const QString& actionTitle, std::function<void()> action,
                             QWidget* parent)
    : QFrame(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    title_ = new QLabel(title, this);
    ViewStyle::makePlain(*title_);
    title_->setObjectName("cardTitle");
    title_->setFont(ViewStyle::headlineFont(font()));
    row->addWidget(title_, 1, Qt::AlignVCenter);
    // An empty std::function tests false; actionButton_ then stays null, which callers of
    // actionButton() have to expect.
    if (action) {
        // A link-like button as wide as its title, so it ends the row.
        auto* button = new QToolButton(this);
        button->setText(ViewStyle::escapedForButton(actionTitle));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        actionButton_ = button;
        actionButton_->setCursor(Qt::PointingHandCursor);
        actionButton_->setFont(ViewStyle::calloutFont(font()));
        ViewStyle::setTextColor(*actionButton_, palette().color(QPalette::Highlight));
        // The lambda holds its own copy of the action, so the caller's may go out of scope.
        connect(actionButton_, &QAbstractButton::clicked, this, [action] { action(); });
        row->addWidget(actionButton_, 0, Qt::AlignVCenter);
    }
    stack->addLayout(row);
    // Nested in the stack, this layout gives widgets added to it the card as their parent.
    content_ = new QVBoxLayout;
    content_->setSpacing(8);
    stack->addLayout(content_);
    // Height for width comes from the layout, and only when the content wraps: a card without wrapped
    // text is as tall as its lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

QString DashboardCard::title() const
{
    return title_->text();
}

void DashboardCard::paintEvent(QPaintEvent*)
{
    paintCard(*this, 12);
}

KPI::KPI(const QString& value, const QString& label, const std::string& symbol, std::optional<QColor> tint,
         std::function<void()> action, QWidget* parent)
    : QFrame(parent), value_(value), action_(std::move(action))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(4);
    figure_ = new QLabel(value, this);
    ViewStyle::makePlain(*figure_);
    figure_->setObjectName("kpiValue");
    QFont big = font();
    big.setPointSizeF(30);
    big.setWeight(QFont::Light);
    figure_->setFont(big);
    // Without a tint the figure keeps the palette's own text colour.
    if (tint)
        ViewStyle::setTextColor(*figure_, *tint);
    stack->addWidget(figure_);
    const QFont caption = ViewStyle::captionFont(font());
    QWidget* captionRow = DetailParts::symbolText(symbol, ViewStyle::secondaryText(palette()), label, caption,
                                                  ViewStyle::secondaryText(palette()), this);
    // Two lines always, so the chips of one row line up.
    captionRow->setFixedHeight(2 * QFontMetrics(caption).lineSpacing());
    stack->addWidget(captionRow);
    stack->addStretch(1);
    setFixedHeight(100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label + ": " + value);
}

QSize KPI::sizeHint() const
{
    return {150, 100};
}

// Measures the text at full size and scales in proportion. With full 30 and width 150, a text 200
// wide gets 30 * 150 / 200 = 22.5; one 400 wide would get 11.25 and is held at the floor of 18,
// where it may still be too wide.
double KPI::fittedPointSize(const QString& value, const QFont& font, double full, double width)
{
    QFont trial = font;
    trial.setPointSizeF(full);
    const double needed = QFontMetricsF(trial).horizontalAdvance(value);
    // An empty value has no advance; returning here also keeps the division below from a zero
    // divisor.
    if (needed <= width || needed <= 0)
        return full;
    return std::max(full * width / needed, full * 0.6);
}

void KPI::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    QFont shown = figure_->font();
    // The 28 is the layout's left and right margins of 14, and changes with them. Starting from 30
    // rather than the current size lets the figure grow back when the chip widens.
    shown.setPointSizeF(fittedPointSize(value_, shown, 30, width() - 28));
    figure_->setFont(shown);
}

void KPI::paintEvent(QPaintEvent*)
{
    paintCard(*this, 10);
}

void KPI::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the chip runs nothing, so a press can be abandoned by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clickable_ && action_)
        action_();
    QFrame::mouseReleaseEvent(event);
}

} // namespace Sorrelby
