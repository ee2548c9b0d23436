#include "SorrelbyApp/model/AppModel.h"

#include <unordered_map>

namespace Sorrelby {

AppStability::ByApp AppModel::stabilityByApp() const { return AppStability::byApp(m_apps, m_stabilityEvents); }

void AppModel::rebuildRows()
{
    std::vector<AppRow> rows = m_rowFactory.rows(m_documentSizes, m_store, m_usageSummary, stabilityByApp());
    const bool rowsChanged = rows != m_allRows;
    if (rowsChanged)
        m_allRows = std::move(rows);
    std::unordered_map<std::string, AppRow> byID;
    byID.reserve(m_allRows.size());
    for (const AppRow& row : m_allRows)
        byID.emplace(row.bundleID(), row); // a repeated identifier keeps its first row
    const bool indexChanged = assignIfChanged(m_rowsByID, std::move(byID));
    const bool installedChanged = assignIfChanged(m_installedIDs, m_rowFactory.bundleIDs());

    // All three are stored before anyone hears of one of them, so that a listener reads them together.
    if (rowsChanged)
        emit allRowsChanged();
    if (indexChanged)
        emit rowsByIDChanged();
    if (installedChanged)
        emit installedIDsChanged();
}

} // namespace Sorrelby
