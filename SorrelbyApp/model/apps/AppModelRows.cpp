#include "SorrelbyApp/model/AppModel.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace Sorrelby {

AppStability::ByApp AppModel::stabilityByApp() const { return AppStability::byApp(m_apps, m_stabilityEvents); }

void AppModel::setInstalledIDs(std::set<std::string> value)
{
    if (assignIfChanged(m_installedIDs, std::move(value)))
        emit installedIDsChanged();
    m_installedApps.reset(); // the next rebuild sets them from the apps again
}

void AppModel::rebuildRows()
{
    const bool inputsChanged = std::exchange(m_rowInputsChanged, false);
    if (inputsChanged) {
        m_rowStability = stabilityByApp();
        m_rowFactory.setStability(m_rowStability);
    }
    const bool remade = m_rowFactory.update(m_documentSizes, m_store);
    const std::uint64_t apps = m_rowFactory.appsGeneration();
    bool rowsChanged = false;
    bool indexChanged = false;
    if (remade) {
        // The new rows are stored even when they equal the old ones, so that the rows and the index share
        // the parts that the next rebuild checks by identity; only a real change is announced.
        const std::vector<AppRow>& rows = m_rowFactory.rows();
        if (m_rowsByIDApps == apps && m_rowsByIDEntries.size() == rows.size() && m_allRows.size() == rows.size()) {
            // The same apps: each entry of the index holds the old row at the same position.
            for (std::size_t i = 0; i < rows.size(); ++i) {
                AppRow* entry = m_rowsByIDEntries[i];
                if (!indexChanged && !(rowsChanged && !entry) && !(rows[i] == m_allRows[i])) {
                    rowsChanged = true;
                    indexChanged = entry != nullptr;
                }
                if (entry)
                    *entry = rows[i];
            }
            m_allRows = rows;
        } else {
            rowsChanged = rows != m_allRows;
            m_allRows = rows;
            std::unordered_map<std::string, AppRow> byID;
            byID.reserve(m_allRows.size());
            for (const AppRow& row : m_allRows)
                byID.emplace(row.bundleID(), row); // a repeated identifier keeps its first row
            indexChanged = rowsChanged && byID != m_rowsByID;
            m_rowsByID = std::move(byID);
            m_rowsByIDEntries.assign(m_allRows.size(), nullptr);
            for (std::size_t i = 0; i < m_allRows.size(); ++i)
                if (m_rowFactory.isFirstWithID(i))
                    m_rowsByIDEntries[i] = &m_rowsByID.find(m_allRows[i].bundleID())->second;
            m_rowsByIDApps = apps;
        }
    }
    // The identifiers change with the apps alone, unless someone set them meanwhile.
    bool installedChanged = false;
    if (m_installedApps != apps) {
        installedChanged = assignIfChanged(m_installedIDs, m_rowFactory.bundleIDs());
        m_installedApps = apps;
    }

    // All three are stored before anyone hears of one of them, so that a listener reads them together.
    if (rowsChanged)
        emit allRowsChanged();
    if (indexChanged)
        emit rowsByIDChanged();
    if (installedChanged)
        emit installedIDsChanged();
}

} // namespace Sorrelby
