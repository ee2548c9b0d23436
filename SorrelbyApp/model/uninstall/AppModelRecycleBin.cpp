/*
 * Fills and empties the tray, an ordered list of bundle IDs, and saves it after a change. Dropped
 * items go through dropIntoRecycleBin, which works out what is new and leaves the adding to
 * addToTray; that method checks again, so it can also be called directly.
 */
#include "SorrelbyApp/model/AppModel.h"

#include <algorithm>

namespace Sorrelby {

namespace {

std::set<std::string> bundleIDsOf(const std::vector<DeviceCore::InstalledApp>& apps)
{
    std::set<std::string> ids;
    for (const DeviceCore::InstalledApp& app : apps)
        ids.insert(app.bundleID);
    return ids;
}

} // namespace

void AppModel::addToTray(const std::set<std::string>& bundleIDs)
{
    const std::set<std::string> installed = bundleIDsOf(m_apps);
    // A set is already in ascending order.
    for (const std::string& bundleID : bundleIDs) {
        if (!installed.count(bundleID) || std::find(m_tray.begin(), m_tray.end(), bundleID) != m_tray.end())
            continue;
        m_tray.push_back(bundleID);
        emit trayChanged();
    }
    saveTray();
}

bool AppModel::dropIntoRecycleBin(const std::vector<std::string>& dropped)
{
    std::set<std::string> considered(dropped.begin(), dropped.end());
    // One selected item among the dropped brings in the whole selection: with A, B and C selected,
    // dropping A considers all three, dropping D just D.
    const auto selected = std::find_if(dropped.begin(), dropped.end(),
                                       [this](const std::string& id) { return m_selection.count(id) > 0; });
    if (selected != dropped.end())
        considered.insert(m_selection.begin(), m_selection.end());
    const std::set<std::string> installed = bundleIDsOf(m_apps);
    std::set<std::string> added;
    for (const std::string& id : considered)
        if (installed.count(id) && std::find(m_tray.begin(), m_tray.end(), id) == m_tray.end())
            added.insert(id);
    if (added.empty())
        return false;
    addToTray(added);
    return true;
}

// Unlike a drop, this also accepts an app that is already in the tray.
bool AppModel::canBag(const std::string& bundleID) const
{
    return std::any_of(m_apps.begin(), m_apps.end(),
                       [&](const DeviceCore::InstalledApp& app) { return app.bundleID == bundleID; });
}

void AppModel::removeFromTray(const std::string& bundleID)
{
    // Erasing from a copy keeps bundleID valid even when it refers to an element of m_tray.
    std::vector<std::string> kept = m_tray;
    std::erase(kept, bundleID);
    setTray(std::move(kept));
    saveTray();
}

void AppModel::clearTray()
{
    setTray({});
    saveTray();
}

} // namespace Sorrelby
