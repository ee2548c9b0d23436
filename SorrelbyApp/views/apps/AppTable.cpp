/*
 * Draws the apps as a table and passes what the user does to the application model, which holds
 * the selection and the sort order. A selection made in the view goes out through writeSelection;
 * a change in the model or a reset of the rows comes back through selectFromModel, with m_syncing
 * keeping the second from setting off the first. A header click asks the model for a new order and
 * then redraws the arrow from whatever order the model has. Column widths follow the viewport
 * until a section is resized outside a fit, which m_fitting tells apart. The delegate paints the
 * name, flags and linked store cells itself and leaves the other cells to Qt.
 */
#include "SorrelbyApp/views/apps/AppTable.h"

#include "SorrelbyApp/views/apps/AppTableModel.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningBadge.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/HTTPSClient.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace Sorrelby {

namespace {

// Gives the delegate the whole row where Qt's roles would give one value at a time. An index that
// is invalid or comes from another model, such as a proxy, fails the cast and yields null, so
// callers need a fallback. The pointer goes into the model's own vector: use it at once and do not
// keep it, since the next read of the rows replaces them.
const AppRow* rowAt(const QModelIndex& index)
{
    const auto* rows = qobject_cast<const AppTableModel*>(index.model());
    if (!rows || index.row() < 0 || index.row() >= static_cast<int>(rows->rows().size()))
        return nullptr;
    return &rows->rows()[static_cast<std::size_t>(index.row())];
}

} // namespace

// The loader is held by reference and has to outlive the delegate.
AppTableDelegate::AppTableDelegate(IconStore* icons, ImageLoader& loader, LinkOpener opener, QObject* parent)
    : QStyledItemDelegate(parent), m_icons(icons), m_loader(loader), m_opener(std::move(opener))
{
}

// Painting and the tooltip's hit test both take their area from here, so a changed inset moves the
// symbols and their tooltips together. A cell 52 pixels wide leaves 42 for the badge.
QRect AppTableDelegate::badgeArea(const QRect& cell) { return cell.adjusted(6, 0, -4, 0); }

int AppTableDelegate::badgeSide(const QStyleOptionViewItem& option) { return option.fontMetrics.height(); }

QSize AppTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Raises a low hint to the row height but leaves a taller one alone, so a large font is not
    // cut.
    size.setHeight(std::max(size.height(), rowHeight));
    return size;
}

void AppTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int column = index.column();
    const AppRow* row = rowAt(index);
    // A store cell comes past this test only when it has a link. Without one Qt's default drawing
    // shows the dash that the model gives as text.
    if (!row || (column != AppTableModel::nameColumn && column != AppTableModel::flagsColumn &&
                 !(column == AppTableModel::storeColumn && index.data(AppTableModel::StoreLinkRole).isValid()))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // With the text emptied, the style draws just the background, the selection and the focus.
    // Left in, the name would be drawn twice, once by the style and once below.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const bool selected = opt.state & QStyle::State_Selected;
    const QRect cell = option.rect;

    // The painter is shared with the cells drawn after this one, so the font and pen set below
    // must not outlast the call.
    painter->save();
    if (column == AppTableModel::nameColumn) {
        const QRectF icon(cell.left() + 6, cell.top() + (cell.height() - iconSize) / 2.0, iconSize, iconSize);
        AppIconView::paint(*painter, icon, m_icons, m_loader, {row->bundleID(), row->iconURL()}, opt.palette);
        // In a cell 210 pixels wide that starts at 0, the icon covers 6 to 34, the text starts at
        // 42 and is 163 wide, which leaves 5 pixels free at the right edge.
        const QRect texts(static_cast<int>(icon.right()) + 8, cell.top(), cell.right() - static_cast<int>(icon.right()) - 12,
                          cell.height());
        const QFont nameFont = opt.font;
        const QFont caption = ViewStyle::captionFont(opt.font);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics captionMetrics(caption);
        // Name, a gap of one pixel and caption are centred as one block. With line heights of 16
        // and 13 the block is 30, so in a row of 40 the name starts 5 pixels down.
        const int block = nameMetrics.height() + 1 + captionMetrics.height();
        const int top = texts.top() + (texts.height() - block) / 2;
        const QColor text = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
        painter->setFont(nameFont);
        painter->setPen(text);
        // Drawn as plain text: an app's name never reads as markup.
        painter->drawText(QRect(texts.left(), top, texts.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(ViewStyle::fromUtf8(row->name()), Qt::ElideRight, texts.width()));
        painter->setFont(caption);
        // On a selected row both lines take the highlight's text colour, as the dimmer shade is
        // chosen for the normal background.
        QColor secondary = selected ? text : ViewStyle::secondaryText(opt.palette);
        painter->setPen(secondary);
        painter->drawText(QRect(texts.left(), top + nameMetrics.height() + 1, texts.width(), captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          captionMetrics.elidedText(ViewStyle::fromUtf8(row->bundleID()), Qt::ElideRight, texts.width()));
    } else if (column == AppTableModel::flagsColumn) {
        WarningBadge::paint(*painter, WarningBadge::symbols(*row), badgeArea(cell), badgeSide(opt), opt.palette);
    } else {
        const int side = 16;
        const QRect link(cell.left() + (cell.width() - side) / 2, cell.top() + (cell.height() - side) / 2, side, side);
        // The symbol is made for the pixel density of the device painted on, so that it stays
        // sharp on a scaled screen.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(link, Symbols::pixmap("arrow.up.forward.app", opt.palette.color(QPalette::Link), side, ratio));
    }
    painter->restore();
}

// A flags cell holds several symbols with one tooltip each, which a single tooltip role per cell
// cannot express, so the symbol under the pointer is looked up by position. Other columns go to
// the base class, which shows the model's tooltip.
bool AppTableDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (index.column() == AppTableModel::flagsColumn && event->type() == QEvent::ToolTip) {
        if (const AppRow* row = rowAt(index)) {
            const std::vector<WarningBadge::Symbol> symbols = WarningBadge::symbols(*row);
            if (auto at = WarningBadge::symbolAt(symbols.size(), badgeArea(option.rect), badgeSide(option), event->pos())) {
                QToolTip::showText(event->globalPos(), ViewStyle::plainToolTip(symbols[*at].help), view);
                return true;
            }
        }
        // Between symbols the old tip is taken down, otherwise the text of the symbol just left
        // would stay. Returning true ends the matter here for the whole flags column.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Qt hands mouse events on a cell to the delegate first, even though the table allows no editing.
// The position is not tested, so a click anywhere in a linked store cell opens the page. The event
// still goes on to the base class.
bool AppTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (index.column() == AppTableModel::storeColumn && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QVariant link = index.data(AppTableModel::StoreLinkRole);
        // A click with Ctrl or Shift held is meant for the selection and opens nothing.
        if (mouse->button() == Qt::LeftButton && link.isValid() && mouse->modifiers() == Qt::NoModifier) {
            const QUrl url(link.toString());
            if (m_opener && HTTPSClient::isHTTPS(url))
                m_opener(url);
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

AppTableHeader::AppTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

// Reads the label's rectangle from the style, which can keep room for the sort arrow. The option
// must therefore have its rectangle, text and sort state set before the call.
QString AppTableHeader::elided(const QStyleOptionHeader& option) const
{
    const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    return option.fontMetrics.elidedText(option.text, Qt::ElideRight, label.width());
}

QString AppTableHeader::shownTitle(int logicalIndex) const
{
    // Builds the option in the same steps as paintSection, so the answer matches what is drawn.
    // Change the two together.
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    return elided(option);
}

void AppTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    // The rectangle has to be set first, because the shortening measures against it.
    option.text = elided(option);
    // The origin moves to the section's corner so that a patterned brush starts there, and is put
    // back for the sections painted next.
    const QPointF origin = painter->brushOrigin();
    painter->setBrushOrigin(rect.topLeft());
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->setBrushOrigin(origin);
}

// The order of the steps matters: setModel creates the selection model that is connected further
// down, and the header must be in place before its sections are sized and its signals connected. A
// later setModel would bring a new selection model that writeSelection is not connected to.
AppTable::AppTable(AppModel& model, AppTableModel& rows, IconStore* icons, ImageLoader& loader, LinkOpener opener,
                   QWidget* parent)
    : QTableView(parent), m_model(model), m_rows(rows),
      m_delegate(new AppTableDelegate(icons, loader, std::move(opener), this))
{
    setHorizontalHeader(new AppTableHeader(this));
    setModel(&rows);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    // With Qt's sorting on, a click would call sort() on the table's rows; here headerClicked
    // passes the wish to the application model instead.
    setSortingEnabled(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows take this size and do not ask the delegate's sizeHint, so both use the same
    // constant.
    verticalHeader()->setDefaultSectionSize(AppTableDelegate::rowHeight);

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // Qt has one minimum for all sections, so this is the smallest in the list, 40 for the store
    // column. The higher ones are enforced by keepMinimum.
    header->setMinimumSectionSize(AppTableModel::columns()[AppTableModel::storeColumn].minimum);
    const auto& specs = AppTableModel::columns();
    m_fitting = true;
    for (std::size_t i = 0; i < specs.size(); ++i)
        header->resizeSection(static_cast<int>(i), specs[i].ideal);
    m_fitting = false;
    // Connected after the ideal widths are set, so those first resizes do not reach keepMinimum.
    connect(header, &QHeaderView::sectionResized, this, &AppTable::keepMinimum);
    connect(header, &QHeaderView::sectionClicked, this, &AppTable::headerClicked);

    connect(&model, &AppModel::selectionChanged, this, &AppTable::selectFromModel);
    connect(&model, &AppModel::sortOrderChanged, this, &AppTable::showSortIndicator);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &AppTable::writeSelection);
    // Slots run in the order they were connected, so the view has already dropped its selection
    // when this one puts it back. Qt clears it on a reset without signalling selectionChanged, so
    // the model's selection is not overwritten with an empty one.
    connect(&rows, &QAbstractItemModel::modelReset, this, &AppTable::selectFromModel);
    if (icons)
        connect(icons, &IconStore::versionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&loader, &ImageLoader::finished, viewport(), qOverload<>(&QWidget::update));
    // The signals tell only of later changes, so the present order and selection are fetched once
    // by hand.
    showSortIndicator();
    selectFromModel();
}

// Turns the model's identifiers into row ranges. An identifier without a row is passed over;
// nothing is written back here, so it stays in the model's selection.
void AppTable::selectFromModel()
{
    std::vector<int> chosen;
    chosen.reserve(m_model.selection().size());
    for (const std::string& id : m_model.selection())
        if (auto row = m_rows.rowOf(id))
            chosen.push_back(*row);
    // The identifiers do not come in row order, and the search for runs below needs rising row
    // numbers.
    std::sort(chosen.begin(), chosen.end());
    // Runs of neighbouring rows become one range each, so that selecting everything is one range.
    QItemSelection selection;
    const int last = AppTableModel::numberOfColumns - 1;
    // Rows 2, 3, 4 and 7 give two ranges, 2 to 4 and 7 alone: the inner loop stops at 4 because 7
    // is not its successor, and the next run starts there.
    for (std::size_t start = 0; start < chosen.size();) {
        std::size_t end = start;
        while (end + 1 < chosen.size() && chosen[end + 1] == chosen[end] + 1)
            ++end;
        selection.append(QItemSelectionRange(m_rows.index(chosen[start], 0), m_rows.index(chosen[end], last)));
        start = end + 1;
    }
    // Ends the round trip when the change came from this table. The comparison also sees how the
    // ranges are split, so the same rows in other ranges are selected anew, which does no harm as
    // m_syncing holds back the write.
    if (selection == selectionModel()->selection())
        return;
    // The selection model signals during select(), so the flag needs to cover just this call.
    m_syncing = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

// Hands the model a complete new set built from the rows in the table, so an identifier that was
// selected but has no row here is not in it. A row covered by two ranges counts once.
void AppTable::writeSelection()
{
    if (m_syncing)
        return;
    std::set<std::string> ids;
    const auto& rows = m_rows.rows();
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (row >= 0 && row < static_cast<int>(rows.size()))
                ids.insert(rows[static_cast<std::size_t>(row)].bundleID());
    ++m_writes;
    m_model.setSelection(std::move(ids));
}

// Only the first comparator of the order is shown. An order that is empty or matches no sort key
// hides the arrow; past that check the order is known to have a first entry.
void AppTable::showSortIndicator()
{
    QHeaderView* header = horizontalHeader();
    const auto& order = m_model.sortOrder();
    const std::optional<AppSortKey> key =
        order.empty() ? std::nullopt : AppSortKeys::matching(std::optional<AppRowComparator>(order.front()));
    if (!key) {
        header->setSortIndicatorShown(false);
        header->setSortIndicator(-1, Qt::DescendingOrder);
        return;
    }
    header->setSortIndicatorShown(true);
    header->setSortIndicator(AppTableModel::column(*key), order.front().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// A click on the column that already sorts turns the direction round; a click on another one
// starts with that column's own first direction, taken from headerData. The store column has no
// key, so a click there leaves the order alone.
void AppTable::headerClicked(int section)
{
    if (section >= 0 && section < AppTableModel::numberOfColumns) {
        if (const auto key = AppTableModel::columns()[static_cast<std::size_t>(section)].key) {
            const auto& order = m_model.sortOrder();
            const std::optional<AppSortKey> current =
                order.empty() ? std::nullopt : AppSortKeys::matching(std::optional<AppRowComparator>(order.front()));
            if (current == key) {
                m_model.setSort(*key, !order.front().ascending);
            } else {
                const QVariant initial = m_rows.headerData(section, Qt::Horizontal, Qt::InitialSortOrderRole);
                m_model.setSort(*key, initial.value<Qt::SortOrder>() == Qt::AscendingOrder);
            }
        }
    }
    // The header turns its indicator on a click; the model's order decides what it shows.
    showSortIndicator();
}

// Lifts a section that was made too narrow back to its own minimum: Category dragged to 70 returns
// to 90. The correction signals once more and enters here again, now with the minimum itself, so
// it ends there.
void AppTable::keepMinimum(int section, int, int newSize)
{
    if (section < 0 || section >= AppTableModel::numberOfColumns)
        return;
    // Nothing in this class clears the flag again, so one resize by hand stops the automatic fit
    // for as long as the table lives.
    if (!m_fitting)
        m_sizedByUser = true;
    const int minimum = AppTableModel::columns()[static_cast<std::size_t>(section)].minimum;
    if (newSize < minimum)
        horizontalHeader()->resizeSection(section, minimum);
}

std::vector<int> AppTable::fittedWidths(int available)
{
    const auto& specs = AppTableModel::columns();
    int ideal = 0;
    int minimum = 0;
    for (const auto& spec : specs) {
        ideal += spec.ideal;
        minimum += spec.minimum;
    }
    std::vector<int> widths;
    widths.reserve(specs.size());
    // The ideal widths add up to 948. With 1000 pixels the spare 52 go to the name, which becomes
    // 262.
    if (available >= ideal) {
        for (const auto& spec : specs)
            widths.push_back(spec.ideal);
        widths[AppTableModel::nameColumn] += available - ideal;
        return widths;
    }
    // At 778 or less the columns stay at their minimum and the table scrolls sideways. After both
    // early returns the width lies strictly between the two sums, so the division below cannot be
    // by zero.
    if (available <= minimum) {
        for (const auto& spec : specs)
            widths.push_back(spec.minimum);
        return widths;
    }
    // Each column gives up the same share of its room; the running total keeps the rounding exact.
    const double share = static_cast<double>(ideal - available) / (ideal - minimum);
    double given = 0;
    int taken = 0;
    for (const auto& spec : specs) {
        given += share * (spec.ideal - spec.minimum);
        // Each cut is the step between two rounded running totals, so the cuts add up to exactly
        // what is missing. With 931 pixels the share is 17 / 170 = 0.1: the totals 3, 3.8 and 6.8
        // round to 3, 4 and 7, so the first three columns lose 3, 1 and 3, and all nine together
        // lose 17.
        const int cut = static_cast<int>(std::lround(given)) - taken;
        taken += cut;
        widths.push_back(spec.ideal - cut);
    }
    return widths;
}

void AppTable::fitColumns()
{
    // A hidden table may not have its final width yet; showEvent makes up for the fits skipped
    // here.
    if (m_sizedByUser || !isVisible())
        return;
    const std::vector<int> widths = fittedWidths(viewport()->width());
    // Without the flag the first fit would count as a resize by the user and be the last one.
    m_fitting = true;
    for (std::size_t i = 0; i < widths.size(); ++i)
        horizontalHeader()->resizeSection(static_cast<int>(i), widths[i]);
    m_fitting = false;
}

void AppTable::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    fitColumns();
}

bool AppTable::viewportEvent(QEvent* event)
{
    // The base class handles the resize first, so the fit works on a viewport that is already laid
    // out.
    const bool handled = QTableView::viewportEvent(event);
    // The viewport narrows with the window, the inspector beside it and its own scroll bar.
    if (event->type() == QEvent::Resize)
        fitColumns();
    return handled;
}

// With A and B selected, a click on B gives both and a click on C gives C alone. The selection
// itself is not changed, so C does not become selected.
std::set<std::string> AppTable::menuTarget(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const std::string& id = m_rows.rows()[static_cast<std::size_t>(index.row())].bundleID();
    if (m_model.selection().count(id))
        return m_model.selection();
    return {id};
}

void AppTable::keyPressEvent(QKeyEvent* event)
{
    // Only the bare key counts; with a modifier held the event goes to the table's usual handling.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && event->modifiers() == Qt::NoModifier) {
        m_model.addToTray(m_model.selection());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void AppTable::mousePressEvent(QMouseEvent* event)
{
    // A right-click opens the menu and leaves the selection as it is.
    if (event->button() == Qt::RightButton) {
        // The base class is bypassed for this button, so the focus is taken here and the next keys
        // come to the table.
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void AppTable::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class did not see the press, so it must not see a release without one.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void AppTable::contextMenuEvent(QContextMenuEvent* event)
{
    // The position is in the viewport's coordinates, as indexAt expects. The signal goes out for a
    // click below the rows too, with an empty set, and the receiver has to cope with that.
    emit menuRequested(menuTarget(event->pos()), event->globalPos());
    event->accept();
}

// The caller owns the result. Null means there is no such row, as with the -1 of an invalid
// current index.
QMimeData* AppTable::dragData(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.rows().size()))
        return nullptr;
    auto* data = new QMimeData;
    data->setText(ViewStyle::fromUtf8(m_rows.rows()[static_cast<std::size_t>(row)].bundleID()));
    return data;
}

void AppTable::startDrag(Qt::DropActions)
{
    // The row pressed, whatever else is selected: the bin brings the rest of a selection itself.
    QMimeData* data = dragData(currentIndex().row());
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag takes over the data, and Qt disposes of the drag object once it has ended.
    drag->setMimeData(data);
    // Only copying is offered, so no drop target can ask for the row to be moved out of the table.
    drag->exec(Qt::CopyAction);
}

} // namespace Sorrelby
