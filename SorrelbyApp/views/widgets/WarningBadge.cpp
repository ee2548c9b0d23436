/*
 * Turns an app row into small warning symbols and draws them side by side, each with its own
 * tooltip. The static functions need no widget: a row becomes symbols, a count and an area become
 * rectangles, and painting and hit testing share those rectangles, so a tooltip matches what is
 * drawn under the pointer. The widget keeps the symbols last set and passes them to the same
 * functions for its size, painting and tooltips.
 */
#include "SorrelbyApp/views/widgets/WarningBadge.h"

#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace Sorrelby {

std::vector<WarningBadge::Symbol> WarningBadge::symbols(const AppRow& row)
{
    std::vector<Symbol> symbols;
    if (const auto& match = row.sensitive()) {
        const SensitiveKind kind = match->kind;
        const QString title = QString::fromStdString(kind.title());
        const QString warning = QString::fromStdString(kind.warning());
        switch (kind.severity()) {
        case SensitiveKind::Severity::serious:
            symbols.push_back({"exclamationmark.triangle.fill", Colour::orange, {}, {}});
            break;
        case SensitiveKind::Severity::caution:
            symbols.push_back({"exclamationmark.triangle", Colour::orange, {}, {}});
            break;
        case SensitiveKind::Severity::note:
            symbols.push_back({"info.circle", Colour::secondary, {}, {}});
            break;
        }
        // back() is the symbol the switch has just pushed, so each severity has to push one before
        // the shared texts are filled in here.
        symbols.back().help = title + " \u2014 " + warning;
        symbols.back().accessibleText = title + ": " + warning;
    }
    if (row.listingStatus() == AppRow::ListingStatus::notListed)
        symbols.push_back({"icloud.slash", Colour::red,
                           "Not on the App Store anymore \u2014 it can't be downloaded again after deleting.",
                           "Not on the App Store anymore"});
    return symbols;
}

QColor WarningBadge::color(Colour colour, const QPalette& palette)
{
    switch (colour) {
    case Colour::orange:
        return ViewStyle::color(ViewStyle::Tint::orange);
    case Colour::red:
        return ViewStyle::color(ViewStyle::Tint::red);
    case Colour::secondary:
        break;
    }
    return ViewStyle::secondaryText(palette);
}

int WarningBadge::width(std::size_t count, int side)
{
    // Without this, count - 1 would wrap and become -1 in the cast, giving an empty badge a width
    // of -4. Three symbols of 16 px take 3 * 16 + 2 * 4 = 56.
    if (count == 0)
        return 0;
    return static_cast<int>(count) * side + static_cast<int>(count - 1) * spacing;
}

std::vector<QRect> WarningBadge::layout(std::size_t count, const QRect& area, int side)
{
    std::vector<QRect> rects;
    const int top = area.top() + (area.height() - side) / 2;
    for (std::size_t i = 0; i < count; ++i)
        rects.emplace_back(area.left() + static_cast<int>(i) * (side + spacing), top, side, side);
    return rects;
}

std::optional<std::size_t> WarningBadge::symbolAt(std::size_t count, const QRect& area, int side, const QPoint& point)
{
    const std::vector<QRect> rects = layout(count, area, side);
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(point))
            return i;
    return std::nullopt;
}

void WarningBadge::paint(QPainter& painter, const std::vector<Symbol>& symbols, const QRect& area, int side,
                         const QPalette& palette)
{
    const std::vector<QRect> rects = layout(symbols.size(), area, side);
    // The pixmap is requested at the device's pixel ratio to stay sharp on dense screens; a
    // painter without a device counts as 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (std::size_t i = 0; i < symbols.size(); ++i)
        painter.drawPixmap(rects[i], Symbols::pixmap(symbols[i].symbol, color(symbols[i].colour, palette), side, ratio));
}

WarningBadge::WarningBadge(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WarningBadge::setRow(const AppRow& row)
{
    std::vector<Symbol> next = symbols(row);
    // The comparison covers the texts as well as the symbols, so a row with the same warnings
    // costs no new layout or repaint.
    if (next == m_symbols)
        return;
    m_symbols = std::move(next);
    QStringList names;
    for (const Symbol& symbol : m_symbols)
        names << symbol.accessibleText;
    setAccessibleName(names.join(", "));
    // The size hint depends on the number of symbols and the size policy is fixed, so the layout
    // has to ask for the hint again.
    updateGeometry();
    update();
}

int WarningBadge::side() const { return fontMetrics().height(); }

QSize WarningBadge::sizeHint() const { return {width(m_symbols.size(), side()), side()}; }

void WarningBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, m_symbols, rect(), side(), palette());
}

bool WarningBadge::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Between two symbols the tooltip is hidden, or the neighbour's text would stay up over
        // the gap.
        if (auto at = symbolAt(m_symbols.size(), rect(), side(), help->pos()))
            QToolTip::showText(help->globalPos(), ViewStyle::plainToolTip(m_symbols[*at].help), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace Sorrelby
