/*
 * Turns picks on the Home Screen into changes of shared state: the selected set, the one app shown
 * and the anchor from which a range grows. The picking methods clear the widget selection before
 * they set these, and the range and the fallback app both follow one reading order of the layout.
 * The queries at the end answer which apps are picked, hidden or highlighted. Apps in m_tray are
 * left out of the reading order and of the picked list.
 */
#include "SorrelbyApp/model/AppModel.h"

#include <algorithm>
#include <set>

namespace Sorrelby {

using DeviceCore::HomeScreenLayout;

namespace {

// The apps of the items in order, a folder's (and a folder's folder's) in its place.
void appendApps(const std::vector<HomeScreenLayout::Item>& items, std::vector<std::string>& ids)
{
    for (const auto& item : items) {
        if (const auto* app = item.asApp())
            ids.push_back(app->bundleID);
        else if (const auto* folder = item.asFolder())
            for (const auto& page : folder->pages)
                appendApps(page, ids);
    }
}

} // namespace

// Pages come first and the Dock last. With a page of A, a folder of B and C, then D, a Dock of E
// and C in the tray, the result is A, B, D, E.
std::vector<std::string> AppModel::homeScreenReadingOrder() const
{
    const std::optional<HomeScreenLayout> layout = homeScreen();
    if (!layout)
        return {};
    std::vector<std::string> order;
    for (const auto& page : layout->pages)
        appendApps(page, order);
    appendApps(layout->dock, order);
    const std::set<std::string> bagged(m_tray.begin(), m_tray.end());
    std::erase_if(order, [&](const std::string& id) { return bagged.count(id) > 0; });
    return order;
}

std::optional<std::string> AppModel::firstPicked(const std::set<std::string>& candidates) const
{
    if (candidates.empty())
        return std::nullopt;
    // The first in reading order, so that which one is shown never depends on chance.
    for (const std::string& id : homeScreenReadingOrder())
        if (candidates.count(id))
            return id;
    // Reached when no candidate stands in the reading order, for instance when all of them are in
    // the tray. The set is sorted, so this is the smallest ID and still the same each time.
    return *candidates.begin();
}

void AppModel::selectFromHomeScreen(const std::string& bundleID)
{
    // The caller may hand in a reference into the model's state.
    const std::string id = bundleID;
    setSelectedWidgetID(std::nullopt);
    setHomeScreenSelection(id);
    setHomeScreenAnchor(id);
    // An app that canBag refuses is still shown and becomes the anchor, but the selected set is
    // left as it was.
    if (canBag(id))
        setSelection({id});
}

void AppModel::toggleHomeScreenPick(const std::string& bundleID)
{
    const std::string id = bundleID;
    if (!canBag(id))
        return;
    setSelectedWidgetID(std::nullopt);
    std::set<std::string> picked = m_selection;
    // erase returns how many it removed: 1 for an app that was picked, which is now out, and 0 for
    // one that still has to be inserted.
    const bool nowPicked = !picked.erase(id);
    if (nowPicked)
        picked.insert(id);
    setSelection(picked);
    // Must follow setSelection, since firstPicked reads the updated m_selection. After an unpick
    // the first remaining app is shown, or none if the set is empty.
    setHomeScreenSelection(nowPicked ? std::optional<std::string>(id) : firstPicked(m_selection));
    setHomeScreenAnchor(id);
}

void AppModel::extendHomeScreenPick(const std::string& to)
{
    const std::string id = to;
    if (!canBag(id))
        return;
    const std::vector<std::string> order = homeScreenReadingOrder();
    // A missing anchor and one that has left the reading order both end up as end(), so a single
    // test below sends them to a plain selection.
    const auto anchor = m_homeScreenAnchor ? std::find(order.begin(), order.end(), *m_homeScreenAnchor) : order.end();
    const auto clicked = std::find(order.begin(), order.end(), id);
    if (anchor == order.end() || clicked == order.end()) {
        selectFromHomeScreen(id);
        return;
    }
    setSelectedWidgetID(std::nullopt);
    // The click may lie before the anchor: in A, B, C, D with anchor D and a click on B, the range
    // is B to D.
    const auto [from, through] = std::minmax(anchor, clicked);
    std::set<std::string> range;
    // Both ends are real elements here, so the inclusive bound never reads end().
    for (auto it = from; it <= through; ++it)
        if (canBag(*it))
            range.insert(*it);
    setSelection(std::move(range));
    setHomeScreenSelection(id);
}

void AppModel::selectHomeScreenApps(const std::set<std::string>& bundleIDs, const std::set<std::string>& keeping)
{
    setSelectedWidgetID(std::nullopt);
    std::set<std::string> touched;
    for (const std::string& id : bundleIDs)
        if (canBag(id))
            touched.insert(id);
    // The kept apps go in as they are; only bundleIDs are filtered through canBag.
    std::set<std::string> picked = keeping;
    picked.insert(touched.begin(), touched.end());
    setSelection(std::move(picked));
    // Newly touched apps take precedence over kept ones. With nothing shown, the old anchor stays.
    std::optional<std::string> shown = touched.empty() ? firstPicked(m_selection) : firstPicked(touched);
    setHomeScreenSelection(shown);
    if (shown)
        setHomeScreenAnchor(std::move(shown));
}

std::vector<std::string> AppModel::homeScreenPickedIDs() const
{
    const std::optional<HomeScreenLayout> layout = homeScreen();
    if (!layout)
        return {};
    const std::set<std::string> bagged(m_tray.begin(), m_tray.end());
    std::vector<std::string> picked;
    for (const std::string& id : layout->allBundleIDs())
        if (m_selection.count(id) && canBag(id) && !bagged.count(id))
            picked.push_back(id);
    return picked;
}

std::vector<std::string> AppModel::homeScreenTargets(const std::string& bundleID) const
{
    std::vector<std::string> picked = homeScreenPickedIDs();
    // With A and B picked, asking for A gives both, while asking for C gives C alone.
    if (picked.size() > 1 && std::find(picked.begin(), picked.end(), bundleID) != picked.end())
        return picked;
    return {bundleID};
}

bool AppModel::hidesOnHomeScreen(const HomeScreenLayout::Item& item) const
{
    if (m_tray.empty())
        return false;
    const auto bagged = [this](const std::string& id) { return std::find(m_tray.begin(), m_tray.end(), id) != m_tray.end(); };
    if (const auto* app = item.asApp())
        return bagged(app->bundleID);
    if (const auto* folder = item.asFolder()) {
        const std::vector<HomeScreenLayout::Item> inside = folder->items();
        // all_of is true for an empty range, so without the first test an empty folder would be
        // hidden. An item that is not an app also keeps its folder visible.
        return !inside.empty() && std::all_of(inside.begin(), inside.end(), [&](const HomeScreenLayout::Item& each) {
            const auto* app = each.asApp();
            return app && bagged(app->bundleID);
        });
    }
    return false;
}

int AppModel::homeScreenHiddenCount() const
{
    const std::optional<HomeScreenLayout> layout = homeScreen();
    if (!layout || m_tray.empty())
        return 0;
    const std::set<std::string> bagged(m_tray.begin(), m_tray.end());
    const std::vector<std::string> ids = layout->allBundleIDs();
    // Counts the layout's entries rather than the tray's, so a tray app that is not in the layout
    // adds nothing.
    return static_cast<int>(std::count_if(ids.begin(), ids.end(), [&](const std::string& id) { return bagged.count(id) > 0; }));
}

bool AppModel::folderContainsHighlighted(const HomeScreenLayout::Folder& folder) const
{
    if (!m_highlightedBundleID)
        return false;
    const std::vector<HomeScreenLayout::Item> inside = folder.items();
    return std::any_of(inside.begin(), inside.end(), [&](const HomeScreenLayout::Item& item) {
        const auto* app = item.asApp();
        return app && app->bundleID == *m_highlightedBundleID;
    });
}

} // namespace Sorrelby
