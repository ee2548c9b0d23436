#include "SorrelbyApp/model/AppModel.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace Sorrelby {

AppStability::ByApp AppModel::stabilityByApp() const { return AppStability::byApp(m_apps, m_stabilityEvents); }

void AppModel::rebuildRows()
{
    const bool inputsChanged = std::exchange(m_rowInputsChanged, false);
    if (inputsChanged)
        m_rowStability = stabilityByApp();
    const bool remade = m_rowFactory.update(m_documentSizes, m_store, m_rowStability);
    bool rowsChanged = false;
    bool indexChanged = false;
    if (remade) {
        // The new rows are stored even when they equal the old ones, so that the rows and the index share
        // the parts that the next rebuild checks by identity; only a real change is announced.
        rowsChanged = m_rowFactory.rows() != m_allRows;
        m_allRows = m_rowFactory.rows();
        std::unordered_map<std::string, AppRow> byID;
        byID.reserve(m_allRows.size());
        for (const AppRow& row : m_allRows)
            byID.emplace(row.bundleID(), row); // a repeated identifier keeps its first row
        indexChanged = rowsChanged && byID != m_rowsByID;
        m_rowsByID = std::move(byID);
    }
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
