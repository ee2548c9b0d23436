/*
 * Shows the deletion history as a read-only table and opens an app's store page from its last
 * column. The table hands its records to the model, which sorts them and answers for text,
 * tooltips and alignment. The delegate draws the two cells that plain text can't serve and leaves
 * the others to Qt. Whether a record has a link is decided in one place, storeLink, so symbol,
 * help, spoken text and click agree.
 */
#include "SorrelbyApp/views/insights/DeletionHistoryTable.h"

#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/core/HTTPSClient.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace Sorrelby {

using ViewStyle::fromUtf8;

namespace {

constexpr const char* dash = "\u2014";

} // namespace

// Takes the records by value and sorts that copy. The comparison must stay strict, as the sort
// requires: with "greater or equal", two equal dates would each come before the other. Dates 10,
// 30, 10 become 30, then the two tens in their given order.
std::vector<DeletionRecord> DeletionHistoryModel::ordered(std::vector<DeletionRecord> records)
{
    std::stable_sort(records.begin(), records.end(), [](const DeletionRecord& a, const DeletionRecord& b) {
        return a.date.secondsSince2001 > b.date.secondsSince2001;
    });
    return records;
}

QString DeletionHistoryModel::freedText(const DeletionRecord& record)
{
    return fromUtf8(ByteText::string(record.totalSize()));
}

QString DeletionHistoryModel::categoryText(const DeletionRecord& record)
{
    return record.genre ? fromUtf8(*record.genre) : QString(dash);
}

// Gives nothing both for a missing address and for one that isn't HTTPS, so callers can't tell
// these apart.
std::optional<QString> DeletionHistoryModel::storeLink(const DeletionRecord& record)
{
    if (!record.storeURL)
        return std::nullopt;
    const QString address = fromUtf8(*record.storeURL);
    if (!HTTPSClient::isHTTPS(QUrl(address)))
        return std::nullopt;
    return address;
}

// A usable link wins, even for a record not marked as listed. A listed app whose address is
// missing or not HTTPS falls through both tests and gets no help at all.
std::optional<QString> DeletionHistoryModel::storeHelp(const DeletionRecord& record)
{
    if (storeLink(record))
        return QString("View in the App Store");
    if (!record.wasListed)
        return QString("Had no store listing");
    return std::nullopt;
}

QString DeletionHistoryModel::storeAccessibleText(const DeletionRecord& record)
{
    if (storeLink(record))
        return "View " + fromUtf8(record.name) + " in the App Store";
    return dash;
}

DeletionHistoryModel::DeletionHistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

// Sorting and swapping happen inside the reset, so attached views drop their old indexes and never
// read a half-changed list.
void DeletionHistoryModel::setRecords(std::vector<DeletionRecord> records)
{
    beginResetModel();
    m_records = ordered(std::move(records));
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children, so Qt's convention asks
// for zero there.
int DeletionHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int DeletionHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

// Cells of one row share a record, looked up by row number in the sorted list; an index past the
// end gives an empty value instead of reading beyond the vector. Roles not handled here also end
// in an empty value, which leaves the choice to Qt.
QVariant DeletionHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DeletionRecord& record = m_records[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (column) {
        case whenColumn:
            return DateLabels::abbreviatedDateTime(record.date);
        case appColumn:
            return role == Qt::DisplayRole ? fromUtf8(record.name) : fromUtf8(record.name + ", " + record.bundleID);
        case categoryColumn:
            return categoryText(record);
        case phoneColumn:
            return fromUtf8(record.deviceName);
        case freedColumn:
            return freedText(record);
        case storeColumn:
            // The Store cell has no display text, since the delegate paints a symbol or dash
            // there; a screen reader gets words instead.
            return role == Qt::DisplayRole ? QVariant() : QVariant(storeAccessibleText(record));
        }
        return {};
    }
    if (role == Qt::ToolTipRole) {
        if (column == storeColumn) {
            const std::optional<QString> help = storeHelp(record);
            return help ? QVariant(*help) : QVariant();
        }
        if (column == appColumn)
            return ViewStyle::plainToolTip(fromUtf8(record.name + "\n" + record.bundleID));
        // Asks this same method for the cell's display text, so a text cut short in a narrow
        // column can be read in full. The Store column has returned by now, as its display text is
        // empty.
        return ViewStyle::plainToolTip(data(index, Qt::DisplayRole).toString());
    }
    if (role == StoreLinkRole && column == storeColumn)
        if (const std::optional<QString> link = storeLink(record))
            return *link;
    if (role == Qt::TextAlignmentRole)
        return column == freedColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// The titles stand in the order of the Column enum. A new column needs a title here and a width in
// fixedWidths, as both are indexed by column number.
QVariant DeletionHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        static const char* const titles[] = {"When", "App", "Category", "Phone", "Freed", "Store"};
        if (section >= 0 && section < columnCount_)
            return QString(titles[section]);
    }
    if (role == Qt::TextAlignmentRole)
        return section == freedColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

DeletionHistoryDelegate::DeletionHistoryDelegate(IconStore* icons, ImageLoader& loader, LinkOpener opener,
                                                 QObject* parent)
    : QStyledItemDelegate(parent), m_icons(icons), m_loader(loader), m_opener(std::move(opener))
{
}

// Custom drawing needs a DeletionHistoryModel directly behind the index, because the record is
// read from it by row. With a proxy model in between the cast gives null and the cell is drawn the
// standard way.
void DeletionHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int column = index.column();
    const auto* model = qobject_cast<const DeletionHistoryModel*>(index.model());
    if (!model || (column != DeletionHistoryModel::appColumn && column != DeletionHistoryModel::storeColumn) ||
        index.row() >= model->rowCount()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const DeletionRecord& record = model->records()[static_cast<std::size_t>(index.row())];
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // With the text emptied, the style draws just the cell's background and state, and the content
    // below goes on top. Left in, the name would be painted twice in the App cell.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect cell = option.rect;
    painter->save();
    if (column == DeletionHistoryModel::appColumn) {
        // Centres the icon vertically: a 36-high cell at the origin puts the 22-point icon at x 4,
        // y 7. It ends at 26, so the texts start at 34.
        const QRectF icon(cell.left() + 4, cell.top() + (cell.height() - iconSize) / 2.0, iconSize, iconSize);
        AppIconView::paint(*painter, icon, m_icons, m_loader, {record.bundleID, std::nullopt}, opt.palette);
        const QRect texts(static_cast<int>(icon.right()) + 8, cell.top(), cell.right() - static_cast<int>(icon.right()) - 12,
                          cell.height());
        const QFont caption = ViewStyle::captionFont(opt.font);
        const QFontMetrics nameMetrics(opt.font);
        const QFontMetrics captionMetrics(caption);
        // Name, a one-pixel gap and identifier are centred as one block. With line heights 16 and
        // 13 the block is 30, so in a 36-high cell the name starts at 3 and the identifier at 20.
        const int block = nameMetrics.height() + 1 + captionMetrics.height();
        const int top = texts.top() + (texts.height() - block) / 2;
        // Drawn as plain text: a name never reads as markup.
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Text));
        painter->drawText(QRect(texts.left(), top, texts.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(fromUtf8(record.name), Qt::ElideRight, texts.width()));
        painter->setFont(caption);
        painter->setPen(ViewStyle::secondaryText(opt.palette));
        painter->drawText(QRect(texts.left(), top + nameMetrics.height() + 1, texts.width(), captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          captionMetrics.elidedText(fromUtf8(record.bundleID), Qt::ElideRight, texts.width()));
    } else if (DeletionHistoryModel::storeLink(record)) {
        const int side = 16;
        const QRect link(cell.left() + (cell.width() - side) / 2, cell.top() + (cell.height() - side) / 2, side, side);
        // The symbol is made for the screen's pixel ratio so it stays sharp on high-density
        // displays.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(link, Symbols::pixmap("arrow.up.forward.app", opt.palette.color(QPalette::Link), side, ratio));
    } else {
        painter->setPen(ViewStyle::secondaryText(opt.palette));
        painter->drawText(cell, Qt::AlignCenter, dash);
    }
    painter->restore();
}

// Reacts to the release of a plain left click anywhere in the Store cell, not just on the symbol.
// The event goes on to the base class whether or not a link was opened.
bool DeletionHistoryDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                          const QModelIndex& index)
{
    if (index.column() == DeletionHistoryModel::storeColumn && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QVariant link = index.data(DeletionHistoryModel::StoreLinkRole);
        if (mouse->button() == Qt::LeftButton && link.isValid() && mouse->modifiers() == Qt::NoModifier) {
            const QUrl url(link.toString());
            // Only a web page of the store is handed on; anything else stored there is ignored.
            if (m_opener && HTTPSClient::isHTTPS(url))
                m_opener(url);
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

DeletionHistoryTable::DeletionHistoryTable(std::vector<DeletionRecord> records, IconStore* icons, ImageLoader& loader,
                                           LinkOpener opener, QWidget* parent)
    : QTableView(parent), m_model(new DeletionHistoryModel(this))
{
    // Filled before it is attached, so the view finds its rows from the start.
    m_model->setRecords(std::move(records));
    setModel(m_model);
    // A view does not take ownership of its delegate, so the table is passed as parent to have it
    // deleted along with it.
    setItemDelegate(new DeletionHistoryDelegate(icons, loader, std::move(opener), this));
    setSelectionMode(QAbstractItemView::NoSelection);
    // Stops cells from being edited, but the delegate's editorEvent still gets the mouse events,
    // so links keep working.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setSortingEnabled(false);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // Sections exist only once the model is set, so this loop must come after setModel. The five
    // fixed columns take 530 together, which leaves App 370 in a viewport 900 wide. App's own
    // entry in fixedWidths is a placeholder that is never read here.
    for (int column = 0; column < DeletionHistoryModel::columnCount_; ++column) {
        if (column == DeletionHistoryModel::appColumn) {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
            continue;
        }
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, fixedWidths[column]);
    }
}

} // namespace Sorrelby
