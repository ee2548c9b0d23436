/*
 * Supplies the title, action title and action for the dashboard tiles that have such an entry
 * here. TileCard::of picks by tile and leaves the building to two helpers, one for actions that
 * open a page and one for actions that open a filtered app list. The actions receive the model
 * when they run, so none keeps a reference to the one passed to of.
 */
#include "SorrelbyApp/views/dashboard/TileCard.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppFilter.h"

namespace Sorrelby {

namespace {

// The page is captured by value because the action runs after this call has returned.
TileCard opening(const QString& title, const QString& actionTitle, Page page)
{
    return {title, actionTitle, [page](AppModel& model) { model.setPage(page); }};
}

TileCard showing(const QString& title, AppFilter filter)
{
    return {title, "See all", [filter](AppModel& model) { model.showApps(filter); }};
}

} // namespace

// Returns nothing for tiles without an entry, so the caller must check the result. An entry may
// also have an empty action title and action, which means a title alone.
std::optional<TileCard> TileCard::of(const AppModel& model, DashboardTile tile)
{
    using T = DashboardTile;
    switch (tile) {
    case T::device:
        return opening("This " + QString::fromStdString(model.deviceWord()), "Overview", Page::overview);
    case T::storage:
        return opening("Storage", "Details", Page::overview);
    case T::sharedFiles:
        // "See all" only leads somewhere when an app shares its files.
        if (AppFilters::apply(AppFilter::sharesFiles, model.allRows()).empty())
            return TileCard{"Files you can manage", {}, {}};
        return showing("Files you can manage", AppFilter::sharesFiles);
    case T::categories:
        return TileCard{"Space by category", {}, {}};
    case T::largest:
        return showing("Largest apps", AppFilter::largest);
    case T::price:
        return TileCard{"Free vs paid", {}, {}};
    case T::listing:
        return TileCard{"App Store status", {}, {}};
    case T::flags:
        return TileCard{"Think twice before deleting", {}, {}};
    case T::backups:
        return opening("Backups", "Details", Page::overview);
    case T::recentDeletions:
        return opening("Recently removed", "History", Page::insights);
    // Named one by one instead of using a default, so that a compiler with switch warnings on can
    // point out a newly added tile that is not handled.
    case T::appUse:
    case T::battery:
    case T::power:
    case T::appleApps:
    case T::media:
    case T::cellular:
    case T::connections:
    case T::privacy:
    case T::background:
    case T::offloaded:
    case T::osUpdate:
    case T::stability:
        break;
    }
    return std::nullopt;
}

} // namespace Sorrelby
