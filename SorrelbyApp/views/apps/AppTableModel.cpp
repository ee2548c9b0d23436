/*
 * Supplies the table view from a copy of the application model's visible rows, already filtered
 * and sorted there. A change signal leads to schedule(), which gathers the signals of one turn
 * into one call of refreshNow(); that replaces the copy and either announces changed cells or
 * resets the table. The cells are answered from this copy, so m_rows and the lookup m_index must
 * agree whenever a signal goes out. Titles, widths, alignment and sort keys come from one list
 * whose order has to match the Column enum.
 */
#include "SorrelbyApp/views/apps/AppTableModel.h"

#include "SorrelbyApp/views/apps/SizeCell.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningBadge.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/HTTPSClient.h"
#include "SorrelbyApp/model/text/DateText.h"

#include "AppStoreMetadata/StoreListing.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QTimer>

namespace Sorrelby {

namespace {

const QString dash = QStringLiteral("\u2014");

QString text(const std::string& value) { return ViewStyle::fromUtf8(value); }

// The row's store page as a link may open it: https only.
std::optional<QString> storeLink(const AppRow& row)
{
    // A missing address and one that is refused give the same answer, so both cells show a dash.
    // The address is passed on as it was written; parsing it serves only as the test.
    const std::optional<std::string> address = row.storeURL();
    if (!address || !HTTPSClient::parseURL(text(*address)))
        return std::nullopt;
    return text(*address);
}

// Expects one of the three size columns; any other number would be answered with the total.
SizeCell sizeCell(const AppRow& row, int column)
{
    switch (column) {
    case AppTableModel::appAndDataColumn:
        return {row.appAndDataSize(), "App and data size"};
    case AppTableModel::documentsColumn:
        return {row.documentsSize(), "Documents size"};
    default:
        return {row.totalSize(), "Total size"};
    }
}

} // namespace

// The two numbers are the minimum and the ideal width in pixels. Entries are looked up by Column
// value, so a column that is added or moved must change here and in the enum alike, or titles and
// cells drift apart.
const std::vector<AppTableModel::ColumnSpec>& AppTableModel::columns()
{
    static const std::vector<ColumnSpec> specs{
        {"Name", 180, 210, AppSortKey::name, false},
        {"Flags", 44, 52, AppSortKey::flags, false},
        {"Category", 90, 120, AppSortKey::category, false},
        {AppStoreMetadata::StoreListing::priceLabel, 110, 140, AppSortKey::price, false},
        {"App & Data", 84, 100, AppSortKey::appAndData, true},
        {"Documents", 76, 90, AppSortKey::documents, true},
        {"Total", 64, 80, AppSortKey::total, true},
        {"Screen Time", 90, 110, AppSortKey::usage, false},
        {"Store", 40, 46, std::nullopt, false},
    };
    return specs;
}

// A key without a column gives -1, which the header takes as no sorted section. The store column's
// empty key equals no sort key, so it cannot be found by mistake.
int AppTableModel::column(AppSortKey key)
{
    const auto& specs = columns();
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i].key == key)
            return static_cast<int>(i);
    return -1;
}

QString AppTableModel::screenTimeHelp(const std::optional<UsageSummary>& summary)
{
    if (!summary)
        return "Usage appears after the device's first daily report is collected";
    const DateText& dates = DateText::current();
    return "While watched: " + text(dates.mediumDate(summary->observedFrom)) + " \u2013 " +
           text(dates.mediumDate(summary->observedTo));
}

AppTableModel::AppTableModel(AppModel& model, QObject* parent) : QAbstractTableModel(parent), m_model(model)
{
    // The list deduces one type for its entries, so a signal added here must have the same
    // parameters as the others.
    for (auto signal : {&AppModel::allRowsChanged, &AppModel::filterChanged, &AppModel::permissionFilterChanged,
                        &AppModel::searchTextChanged, &AppModel::sortOrderChanged, &AppModel::usageSummaryChanged})
        connect(&model, signal, this, &AppTableModel::schedule);
    // A window that goes after the model may still have a read scheduled.
    connect(&model, &QObject::destroyed, this, [this] { m_modelGone = true; });
    // Reads at once, so that a view attached right after construction finds its rows.
    refreshNow();
}

// A timer of zero runs when control is back in the event loop. If one action changes the search
// text, the filter and the rows, the first signal starts the timer, the other two return early,
// and the rows are read once.
void AppTableModel::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct refreshNow() in the meantime has cleared the flag, and the timer then has
        // nothing left to do.
        if (m_scheduled && !m_modelGone)
            refreshNow();
    });
}

void AppTableModel::refreshNow()
{
    // Cleared before the read, so a change signalled while the rest of this method runs can
    // schedule another one.
    m_scheduled = false;
    ++m_reads;
    std::vector<AppRow> next = m_model.visibleRows();
    m_screenTimeHelp = screenTimeHelp(m_model.usageSummary());
    // The sizes are compared first because std::equal takes its length from the new rows alone and
    // would run past the end of a shorter old list. Only identifiers count: a new price or size
    // with the same apps in the same order is no reason for a reset.
    const bool same = next.size() == m_rows.size() &&
                      std::equal(next.begin(), next.end(), m_rows.begin(),
                                 [](const AppRow& a, const AppRow& b) { return a.bundleID() == b.bundleID(); });
    if (same) {
        // The identifiers keep their places, so m_index stays right and is not rebuilt.
        m_rows = std::move(next);
        // Without rows there is no last cell to name, and the range would be made of invalid
        // indexes.
        if (!m_rows.empty())
            emit dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, numberOfColumns - 1));
        emit rowsRead(false);
        return;
    }
    ++m_resets;
    // The rows may change only between begin and end. The lookup has to be ready before
    // endResetModel() too, because the table restores its selection on that signal and calls rowOf
    // for it.
    beginResetModel();
    m_rows = std::move(next);
    m_index.clear();
    m_index.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_index.emplace(m_rows[i].bundleID(), static_cast<int>(i)); // the first of a repeated one
    endResetModel();
    emit rowsRead(true);
}

std::optional<int> AppTableModel::rowOf(const std::string& bundleID) const
{
    const auto found = m_index.find(bundleID);
    if (found == m_index.end())
        return std::nullopt;
    return found->second;
}

int AppTableModel::rowCount(const QModelIndex& parent) const
{
    // Qt asks for the children of a cell this way as well; a flat table has none.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int AppTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : numberOfColumns; }

Qt::ItemFlags AppTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QVariant AppTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= numberOfColumns)
        return {};
    const ColumnSpec& spec = columns()[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return spec.title;
    // Read by the table's headerClicked for the first click on a column. A column that does not
    // sort gives no value.
    case Qt::InitialSortOrderRole:
        if (!spec.key)
            return {};
        return AppSortKeys::defaultAscending(*spec.key) ? Qt::AscendingOrder : Qt::DescendingOrder;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment((spec.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return {};
    }
}

// Roles that are the same for each column are answered before the switch. A role a column does not
// handle breaks out of it to the empty value at the end, which tells Qt to use its default.
QVariant AppTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const AppRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const QPalette palette = QApplication::palette();
    const int column = index.column();

    if (role == BundleIDRole)
        return text(row.bundleID());
    if (role == Qt::TextAlignmentRole) {
        const bool numeric = columns()[static_cast<std::size_t>(column)].numeric;
        return QVariant::fromValue(Qt::Alignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }

    switch (column) {
    case nameColumn:
        if (role == Qt::DisplayRole)
            return text(row.name());
        if (role == Qt::AccessibleTextRole)
            return text(row.name()) + ", " + text(row.bundleID());
        break;
    case flagsColumn:
        // The cell has no display text, since the delegate draws symbols there. A screen reader
        // gets their texts instead, joined with commas.
        if (role == Qt::AccessibleTextRole) {
            QStringList parts;
            for (const WarningBadge::Symbol& symbol : WarningBadge::symbols(row))
                parts << symbol.accessibleText;
            return parts.join(", ");
        }
        break;
    case categoryColumn: {
        const std::optional<std::string> genre = row.genre();
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return genre ? text(*genre) : dash;
        if (role == Qt::ForegroundRole)
            return genre ? palette.color(QPalette::Text) : ViewStyle::secondaryText(palette);
        break;
    }
    case priceColumn: {
        const QString shown = text(row.priceText());
        if (role == Qt::DisplayRole)
            return shown;
        if (role == Qt::AccessibleTextRole)
            return columns()[priceColumn].title + ": " + shown;
        if (role == Qt::ForegroundRole)
            return row.listing() ? palette.color(QPalette::Text) : ViewStyle::secondaryText(palette);
        break;
    }
    case appAndDataColumn:
    case documentsColumn:
    case totalColumn: {
        const SizeCell cell = sizeCell(row, column);
        if (role == Qt::DisplayRole)
            return cell.text();
        if (role == Qt::AccessibleTextRole)
            return cell.accessibleText();
        if (role == Qt::ForegroundRole)
            return cell.color(palette);
        // Only the total is set in a heavier weight; the other two size columns keep the view's
        // font.
        if (role == Qt::FontRole && column == totalColumn) {
            QFont font = QApplication::font();
            font.setWeight(QFont::Medium);
            return font;
        }
        break;
    }
    case screenTimeColumn: {
        const std::optional<std::string> usage = row.usageText();
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return usage ? text(*usage) : dash;
        // Dimmed without usage and also when the app was not launched once, even if there is a
        // text to show.
        if (role == Qt::ForegroundRole)
            return row.usage() && row.usage()->launches >= 1 ? palette.color(QPalette::Text)
                                                             : ViewStyle::secondaryText(palette);
        if (role == Qt::ToolTipRole)
            return ViewStyle::plainToolTip(m_screenTimeHelp);
        break;
    }
    case storeColumn: {
        const std::optional<QString> link = storeLink(row);
        const QString help = "View " + text(row.name()) + " in the App Store";
        // Whether this value is valid decides in the delegate if the link symbol is drawn and if a
        // click opens anything.
        if (role == StoreLinkRole)
            return link ? QVariant(*link) : QVariant();
        // With a link the text is empty, as the delegate draws the symbol; without one the dash is
        // drawn by Qt's default.
        if (role == Qt::DisplayRole)
            return link ? QString() : dash;
        if (role == Qt::AccessibleTextRole)
            return link ? help : dash;
        if (role == Qt::ToolTipRole)
            return link ? QVariant(ViewStyle::plainToolTip(help)) : QVariant();
        if (role == Qt::ForegroundRole)
            return ViewStyle::tertiaryText(palette);
        break;
    }
    default:
        break;
    }
    return {};
}

} // namespace Sorrelby
