/*
 * Works out what the app list shows and sums up from the model's rows, and carries out the list's
 * operations: filtering, sorting, selecting, and loading and saving the tray. The derived lists
 * are computed afresh on each call and returned as copies, so they follow the current filter,
 * search text, selection and tray. Operations that change several settings go through the model's
 * setters one after another.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/apps/AppSearch.h"
#include "SorrelbyApp/model/apps/InventoryCSV.h"
#include "SorrelbyApp/model/dashboard/DashboardNumber.h"
#include "SorrelbyApp/model/dashboard/DashboardTile.h"

#include "DeviceCore/models/PlistReading.h"

#include <algorithm>

namespace Sorrelby {

namespace {

constexpr const char* trayKeyPrefix = "tray.";

using DeviceCore::PlistReading::addSizes;
using DeviceCore::PlistReading::countedSize;

std::vector<const AppRow*> pointersTo(const std::vector<AppRow>& rows)
{
    std::vector<const AppRow*> pointers;
    pointers.reserve(rows.size());
    for (const AppRow& row : rows)
        pointers.push_back(&row);
    return pointers;
}

// Counts in case order, then the largest first; equal counts keep case order, and zeros are left out.
template <typename Count, typename Case, typename Has>
std::vector<Count> counted(const std::vector<AppRow>& rows, const Case& cases, Has has)
{
    std::vector<Count> counts;
    for (const auto value : cases) {
        // One pass over the rows per case. A row may count under several cases, so the counts need
        // not add up to the number of rows.
        const auto count = std::count_if(rows.begin(), rows.end(), [&](const AppRow& row) { return has(row, value); });
        if (count > 0)
            counts.push_back({value, static_cast<int>(count)});
    }
    std::stable_sort(counts.begin(), counts.end(), [](const Count& a, const Count& b) { return a.count > b.count; });
    return counts;
}

} // namespace

// Derived lists.

std::vector<AppRow> AppModel::visibleRows() const
{
    // The order of steps matters: the filter sees all rows, so `largest` picks its 25 before the
    // search and the permission narrow them further. The sort comes last and decides the final
    // order, whatever order the filter gave. Pointers are used until then, so just the surviving
    // rows are copied.
    std::vector<const AppRow*> rows = AppFilters::apply(m_filter, pointersTo(m_allRows));
    rows = AppSearch::apply(rows, m_searchText);
    if (m_permissionFilter) {
        const DeviceCore::AppPermission permission = *m_permissionFilter;
        std::erase_if(rows, [permission](const AppRow* row) { return !row->hasPermission(permission); });
    }
    sortRows(rows, m_sortOrder);
    std::vector<AppRow> visible;
    visible.reserve(rows.size());
    for (const AppRow* row : rows)
        visible.push_back(*row);
    return visible;
}

std::vector<AppRow> AppModel::selectedRows() const
{
    std::vector<AppRow> selected;
    // The result follows the order of m_allRows, not of the selection, and a selected identifier
    // with no row is passed over.
    for (const AppRow& row : m_allRows)
        if (m_selection.count(row.bundleID()))
            selected.push_back(row);
    return selected;
}

std::vector<AppRow> AppModel::trayRows() const
{
    std::vector<AppRow> rows;
    // Follows the tray's own order. An identifier without a row is skipped here but stays in
    // m_tray.
    for (const std::string& bundleID : m_tray)
        if (auto found = m_rowsByID.find(bundleID); found != m_rowsByID.end())
            rows.push_back(found->second);
    return rows;
}

std::int64_t AppModel::trayBytes() const
{
    std::int64_t sum = 0;
    for (const AppRow& row : trayRows())
        sum = addSizes(sum, addSizes(countedSize(row.app().appSize), countedSize(row.app().dataSize)));
    return sum;
}

std::int64_t AppModel::totalAppBytes() const
{
    std::int64_t sum = 0;
    for (const DeviceCore::InstalledApp& app : m_apps)
        sum = addSizes(sum, countedSize(app.appSize));
    return sum;
}

std::int64_t AppModel::totalDataBytes() const
{
    std::int64_t sum = 0;
    for (const DeviceCore::InstalledApp& app : m_apps)
        sum = addSizes(sum, countedSize(app.dataSize));
    return sum;
}

bool AppModel::uninstallRunUnfinished() const
{
    return isUninstalling();
}

bool AppModel::uninstallReady(const std::vector<std::string>& bundleIDs) const
{
    // The overload for sets applies the same conditions, so a change here belongs there too.
    return m_connectionState.isReady() && !bundleIDs.empty() && m_scanPhase == ScanPhase::idle &&
           !uninstallRunUnfinished();
}

bool AppModel::uninstallReady(const std::set<std::string>& bundleIDs) const
{
    return m_connectionState.isReady() && !bundleIDs.empty() && m_scanPhase == ScanPhase::idle &&
           !uninstallRunUnfinished();
}

std::vector<AppModel::PermissionCount> AppModel::permissionCounts() const
{
    return counted<PermissionCount>(m_allRows, DeviceCore::AppPermissions::allCases(),
                                    [](const AppRow& row, DeviceCore::AppPermission p) { return row.hasPermission(p); });
}

std::vector<AppModel::BackgroundModeCount> AppModel::backgroundModeCounts() const
{
    return counted<BackgroundModeCount>(m_allRows, DeviceCore::BackgroundModes::allCases(),
                                        [](const AppRow& row, DeviceCore::BackgroundMode m) { return row.hasBackgroundMode(m); });
}

AppSortKey AppModel::sortKey() const
{
    // Just the first comparator counts. With none, or with one that matches no key, the total size
    // stands in.
    if (m_sortOrder.empty())
        return AppSortKey::total;
    return AppSortKeys::matching(m_sortOrder.front()).value_or(AppSortKey::total);
}

bool AppModel::sortAscending() const { return !m_sortOrder.empty() && m_sortOrder.front().ascending; }

std::string AppModel::inventoryCSV() const
{
    // Sorts a copy of all rows, largest total first, so the export ignores the list's filter,
    // search and sort order.
    std::vector<AppRow> rows = m_allRows;
    sortRows(rows, {AppRowComparator{AppRow::Field::totalSizeSort, false}});
    return InventoryCSV::text(rows);
}

// Operations.

void AppModel::applyFilter(AppFilter filter)
{
    // The two filters replace each other: choosing one here clears the permission, and
    // applyPermissionFilter() sets this one back to `all`.
    setFilter(filter);
    setPermissionFilter(std::nullopt);
}

void AppModel::applyPermissionFilter(std::optional<DeviceCore::AppPermission> permission)
{
    setFilter(AppFilter::all);
    setPermissionFilter(permission);
}

void AppModel::showApps(DeviceCore::AppPermission permission)
{
    // Noted before setPage(), while the page being left is still the current one.
    noteAppsOrigin();
    setPage(Page::apps);
    setSearchText("");
    applyPermissionFilter(permission);
}

void AppModel::showInApps(const std::string& bundleID)
{
    noteAppsOrigin();
    setPage(Page::apps);
    // Everything that could hide the app is cleared before it is selected.
    setFilter(AppFilter::all);
    setPermissionFilter(std::nullopt);
    setSearchText("");
    setSelection({bundleID});
}

void AppModel::setSort(AppSortKey key, std::optional<bool> ascending)
{
    setSortOrder({AppSortKeys::comparator(key, ascending.value_or(AppSortKeys::defaultAscending(key)))});
}

void AppModel::gridSelect(const std::string& bundleID, bool command, bool shift)
{
    // A range is added to the selection and leaves the anchor alone, so the next shift-click
    // extends from the same place. If either end is not among the visible rows, the click is
    // handled below as one without shift.
    if (shift && m_selectionAnchor) {
        const std::vector<AppRow> visible = visibleRows();
        auto position = [&visible](const std::string& id) {
            return std::find_if(visible.begin(), visible.end(), [&id](const AppRow& row) { return row.bundleID() == id; });
        };
        const auto anchor = position(*m_selectionAnchor);
        const auto clicked = position(bundleID);
        if (anchor != visible.end() && clicked != visible.end()) {
            // Puts the two ends in list order, whichever was clicked first: with A, B, C, D
            // visible, the anchor at C and a click on A, the loop adds A, B and C.
            const auto [first, last] = std::minmax(anchor, clicked);
            for (auto row = first; row <= last; ++row)
                m_selection.insert(row->bundleID());
            // A range changes the selection in place, and its listeners hear of it even when nothing was added.
            emit selectionChanged();
            return;
        }
    }
    if (command) {
        // Toggles: erase returns 0 when the identifier was not selected, and it is then added.
        if (!m_selection.erase(bundleID))
            m_selection.insert(bundleID);
        emit selectionChanged();
    } else {
        setSelection({bundleID});
    }
    setSelectionAnchor(bundleID);
}

void AppModel::resetDashboard()
{
    setDashboardLayout(DashboardLayout(DashboardTiles::defaults(), DashboardNumbers::defaults(), true));
}

// The Recycle Bin's storage.

std::vector<std::string> AppModel::storedTexts(const std::string& key) const
{
    std::vector<std::string> texts;
    if (auto stored = m_defaults->array(key))
        for (const DefaultsValue& value : *stored) {
            // One value that is not text discards the whole stored list rather than leaving a part
            // of it.
            if (!value.string())
                return {};
            texts.push_back(*value.string());
        }
    return texts;
}

void AppModel::loadTray(const std::optional<std::string>& udid)
{
    // The device is remembered so that saveTray() writes under the same key. Without a device the
    // tray becomes empty.
    m_trayUDID = udid;
    m_trayRead = true;
    setTray(udid ? storedTexts(trayKeyPrefix + *udid) : std::vector<std::string>{});
}

void AppModel::saveTray()
{
    // Before any loadTray() the tray is taken to belong to the selected device. Once one has run
    // without a device, m_trayRead stops this fallback and nothing is saved.
    if (!m_trayUDID && !m_trayRead)
        m_trayUDID = m_selectedUDID;
    if (!m_trayUDID)
        return;
    m_defaults->set(trayKeyPrefix + *m_trayUDID, DefaultsValue::strings(m_tray));
}

} // namespace Sorrelby
