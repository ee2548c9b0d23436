/*
 * Takes a snapshot of what the drawn phone shows: device, geometry, selection, facts about each
 * app and widget, wallpaper and clock text. The caller supplies the fields with the items, and
 * from() looks up the rest in the model and the icon store for just those items. Apps are gathered
 * through folders as well, while widgets are keyed by their page and their position on it.
 */
#include "SorrelbyApp/views/homescreen/PhoneScreenLayout.h"

#include "SorrelbyApp/views/homescreen/DeviceStatusBar.h"
#include "SorrelbyApp/views/homescreen/WidgetNames.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/stores/IconStore.h"

#include <QDateTime>

#include <cmath>
#include <functional>

namespace Sorrelby {

using DeviceCore::HomeScreenLayout;

namespace {

// Goes into folders, so an app inside one is visited like an app on the page; widgets and other
// items are passed over. An app standing in two places is visited twice, which the sets and maps
// filled from here absorb.
void eachApp(const std::vector<HomeScreenLayout::Item>& items, const std::function<void(const std::string&)>& visit)
{
    for (const HomeScreenLayout::Item& item : items) {
        if (const auto* app = item.asApp())
            visit(app->bundleID);
        else if (const auto* folder = item.asFolder())
            eachApp(folder->items(), visit);
    }
}

} // namespace

PhoneScreenFacts PhoneScreenFacts::from(const AppModel& model, PhoneScreenFields fields, IconStore* icons)
{
    PhoneScreenFacts facts;
    // The parameter is moved from here, so the code below reads facts.fields instead.
    facts.fields = std::move(fields);
    facts.deviceWord = model.deviceWord();
    facts.metrics = model.activeMetrics();
    facts.geometry = ScreenGeometry::geometry(facts.deviceWord, facts.metrics, model.homeScreenLargeIcons());
    facts.editing = model.isEditingHomeScreen();
    facts.picked = model.selection();
    facts.homeScreenSelection = model.homeScreenSelection();
    facts.highlighted = model.highlightedBundleID();
    facts.picking = model.homeScreenPicking();
    facts.selectedWidgetID = model.selectedWidgetID();

    const PhoneScreenFields& f = facts.fields;
    // Pointers into facts.fields spare copying the lists; the fields must not be changed while
    // these are in use.
    std::vector<const std::vector<HomeScreenLayout::Item>*> lists{&f.items, &f.dock};
    if (f.leftItems)
        lists.push_back(&*f.leftItems);
    for (const auto* list : lists)
        eachApp(*list, [&](const std::string& id) {
            if (model.hidesOnHomeScreen(HomeScreenLayout::Item::app(id)))
                facts.hiddenApps.insert(id);
            if (model.homeScreenKind(id) == AppModel::HomeScreenItemKind::notDownloaded)
                facts.notDownloaded.insert(id);
            if (model.canBag(id))
                facts.baggable.insert(id);
            // An app without a row, or whose row has no icon address, gets no entry.
            if (const auto row = model.rowsByID().find(id); row != model.rowsByID().end())
                if (const auto address = row->second.iconURL())
                    facts.fallbacks[id] = *address;
        });

    // The widgets of the pages drawn, and their apps' names.
    const std::optional<HomeScreenLayout> layout = model.homeScreen();
    // The index counts every item of the list, not only widgets: a widget after two apps on page 1
    // is filed under {1, 2}.
    const auto widgets = [&](const std::vector<HomeScreenLayout::Item>& items, std::int64_t page) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto* widget = items[i].asWidgetStack();
            if (!widget)
                continue;
            if (const auto found = model.widgetAt(page, static_cast<std::int64_t>(i)))
                facts.widgetIDs[{page, static_cast<std::int64_t>(i)}] = found->id;
            for (const std::string& container : widget->containerBundleIDs)
                facts.widgetNames.try_emplace(container, WidgetNames::displayName(container, model.rowsByID(), layout));
        }
    };
    widgets(f.items, f.pageIndex);
    if (f.leftItems && f.leftPageIndex)
        widgets(*f.leftItems, *f.leftPageIndex);
    // The Dock has no page number and is filed under -1.
    widgets(f.dock, -1);

    // Without an icon store these three facts keep their defaults.
    if (icons) {
        facts.iconVersion = icons->version();
        facts.hasWallpaper = icons->wallpaper().has_value();
        facts.wallpaperTopIsLight = icons->wallpaperTopIsLight();
    }
    // The clock at its minute, so that the drawing changes once a minute.
    const auto seconds = static_cast<qint64>(std::floor(model.clock()->now().unixSeconds()));
    // Seconds past the minute are cut off: 125.7 is floored to 125, and 125 − 5 gives 120.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(seconds - seconds % 60);
    facts.statusTime = DeviceStatusBar::timeText(now, facts.deviceWord == "iPad");
    facts.sideTime = DeviceStatusBar::timeText(now, false);
    return facts;
}

} // namespace Sorrelby
