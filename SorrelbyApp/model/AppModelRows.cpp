#include "SorrelbyApp/model/AppModel.h"

#include <unordered_map>

namespace Sorrelby {

AppStability::ByApp AppModel::stabilityByApp() const { return AppStability::byApp(m_apps, m_stabilityEvents); }

void AppModel::rebuildRows()
{
    std::vector<AppRow> rows = m_rowFactory.rows(m_documentSizes, m_store, m_usageSummary, stabilityByApp());
    // The index and the identifiers follow from the rows, so equal rows leave all three as they are.
    if (rows == m_allRows)
        return;
    std::unordered_map<std::string, AppRow> byID;
    byID.reserve(rows.size());
    for (const AppRow& row : rows)
        byID.emplace(row.bundleID(), row); // a repeated identifier keeps its first row
    std::set<std::string> installed;
    for (const DeviceCore::InstalledApp& app : m_apps)
        installed.insert(app.bundleID);

    // All three are stored before anyone hears of one of them, so that a listener reads them together.
    m_allRows = std::move(rows);
    const bool indexChanged = assignIfChanged(m_rowsByID, std::move(byID));
    const bool installedChanged = assignIfChanged(m_installedIDs, std::move(installed));
    emit allRowsChanged();
    if (indexChanged)
        emit rowsByIDChanged();
    if (installedChanged)
        emit installedIDsChanged();
}

} // namespace Sorrelby
