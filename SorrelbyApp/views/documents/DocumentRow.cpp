/*
 * Draws one line of the documents tree and turns clicks and keys on it into tick changes. What it
 * shows is read from the index through the model's roles, and a changed tick goes back through
 * setData, so the delegate keeps no state of its own. An entry is laid out from both ends: the
 * tick box and symbol from the left, the size from the right, and the name gets the room between
 * them. The box is measured by the view's style, and the line's height is taken from the same
 * measure so that the box fits.
 */
#include "SorrelbyApp/views/documents/DocumentRow.h"

#include "SorrelbyApp/views/documents/DocumentsTreeModel.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace Sorrelby {

namespace {

using Kind = DocumentsTreeModel::Kind;

QFont sizeFont(const QFont& base)
{
    QFont font = ViewStyle::captionFont(base);
    return font;
}

// An option may come without a widget; the application's style then stands in, so measuring and
// drawing still use one and the same style.
const QStyle* styleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

DocumentRow::DocumentRow(QObject* parent) : QStyledItemDelegate(parent) {}

QRect DocumentRow::tickBoxRect(const QStyleOptionViewItem& option, const QRect& rect)
{
    const QStyle* style = styleOf(option);
    const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    return {rect.left(), rect.top() + (rect.height() - height) / 2, width, height};
}

// Each break becomes one space, so the length stays the same and "\r\n" turns into two spaces. The
// caller's string is untouched.
QString DocumentRow::oneLine(const QString& name)
{
    QString line = name;
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return line;
}

// Breaks are replaced before measuring, so the text measured is the text drawn. The width may come
// in negative from a narrow line and then counts as 0.
QString DocumentRow::fittedName(const QString& name, const QFontMetrics& metrics, int width)
{
    return metrics.elidedText(oneLine(name), Qt::ElideMiddle, std::max(0, width));
}

// The index plays no part, so entries and placeholder lines are equally high, as the tree's
// uniform row heights require. A box of 13 and a font of 16 give 16 + 6 = 22.
QSize DocumentRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QStyle* style = styleOf(option);
    const int tick = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    return {200, std::max(tick, option.fontMetrics.height()) + 6};
}

void DocumentRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QPalette& palette = option.palette;
    const QRect rect = option.rect;
    const auto kind = static_cast<Kind>(index.data(DocumentsTreeModel::kindRole).toInt());
    // Placeholder lines have text only, and their early return needs its own restore to balance
    // the save above.
    if (kind != Kind::entry) {
        const QFont caption = ViewStyle::captionFont(option.font);
        painter->setFont(caption);
        QRect text = rect.adjusted(placeholderInset, 0, 0, 0);
        if (kind == Kind::reading) {
            // A still ring in place of the turning one: the line is drawn again when the listing lands.
            const int side = QFontMetrics(caption).height() - 4;
            const QRectF ring(text.left() + 0.5, rect.top() + (rect.height() - side) / 2.0 + 0.5, side, side);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(ViewStyle::secondaryText(palette), 1.5));
            // Angles count in sixteenths of a degree: from the top, clockwise through three
            // quarters, which leaves the upper left quarter open.
            painter->drawArc(ring, 90 * 16, -270 * 16);
            text.setLeft(text.left() + side + 6);
            painter->setPen(ViewStyle::secondaryText(palette));
        } else {
            painter->setPen(ViewStyle::tertiaryText(palette));
        }
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }

    QStyleOptionViewItem tick(option);
    tick.rect = tickBoxRect(option, rect);
    // Focus and selection are taken off the box itself; the focus frame is drawn around it
    // separately below.
    tick.state = option.state & ~(QStyle::State_HasFocus | QStyle::State_Selected);
    tick.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    styleOf(option)->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &tick, painter, option.widget);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies just the base part of the option, since the two option types share no more than
        // that.
        focus.QStyleOption::operator=(option);
        focus.rect = tick.rect.adjusted(-2, -2, 2, 2);
        styleOf(option)->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }

    // QRect's right() is the last pixel inside, hence the + 1: a box 13 wide at 0 ends at 12, and
    // the symbol's slot starts at 19.
    int x = tick.rect.right() + 1 + spacing;
    const bool folder = index.data(DocumentsTreeModel::isDirectoryRole).toBool();
    // A low line shrinks the symbol but not its slot, so names stay aligned: 16 high gives a side
    // of 12, set in by 1.
    const int symbolSide = std::min(symbolWidth, rect.height() - 4);
    const QRect symbol(x + (symbolWidth - symbolSide) / 2, rect.top() + (rect.height() - symbolSide) / 2, symbolSide,
                       symbolSide);
    Symbols::icon(folder ? "folder" : "doc", ViewStyle::secondaryText(palette)).paint(painter, symbol);
    x += symbolWidth + spacing;

    const QFont sizes = sizeFont(option.font);
    const QString size = index.data(DocumentsTreeModel::sizeTextRole).toString();
    const int sizeWidth = QFontMetrics(sizes).horizontalAdvance(size);
    const QRect sizeRect(rect.right() - sizeWidth - 4, rect.top(), sizeWidth + 4, rect.height());
    painter->setFont(sizes);
    painter->setPen(ViewStyle::secondaryText(palette));
    painter->drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter, size);

    painter->setFont(option.font);
    painter->setPen(palette.color(QPalette::WindowText));
    // Negative when the line is too narrow for all its parts; both uses below cut it off at 0.
    const int nameWidth = sizeRect.left() - spacing - x;
    painter->drawText(QRect(x, rect.top(), std::max(0, nameWidth), rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      fittedName(index.data(Qt::DisplayRole).toString(), option.fontMetrics, nameWidth));
    painter->restore();
}

// A true result tells the view that the event is used up. The tick turns on the release, and only
// if the pointer is still over the line.
bool DocumentRow::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    if (!(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    bool turn = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        turn = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // Taken, so that the press neither selects nor opens the line.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        turn = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (!turn)
        return false;
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The new value is the opposite of what the model holds now, and a change the model refuses is
    // reported as not handled.
    return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace Sorrelby
