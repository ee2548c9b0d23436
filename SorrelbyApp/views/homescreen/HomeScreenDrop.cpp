/*
 * Turns a drag payload and the tile, page or Dock under it into one instruction for the model.
 * HomeScreenDrop::route picks a helper by target kind; the helper tells apps, folders and widgets
 * apart by the payload's text and returns a filled-in value without touching the model.
 * HomeScreenDrop::perform then makes the one model call that value stands for, or none for a
 * refusal. The two share no state, so a result can be compared or shown before it is performed.
 */
#include "SorrelbyApp/views/homescreen/HomeScreenDrop.h"

#include "SorrelbyApp/model/AppModel.h"

namespace Sorrelby {

namespace {

using Destination = HomeScreenDrop::Destination;
using TargetKind = HomeScreenDrop::Target::Kind;

bool isWidget(const std::string& payload) { return payload.starts_with(AppModel::widgetDragPrefix); }

bool isFolder(const std::string& payload) { return AppModel::parseFolderPayload(payload).has_value(); }

// Relies on the default kind being refuse, so changing that default in the struct would change
// what is returned here.
HomeScreenDrop refuse() { return {}; }

HomeScreenDrop place(const std::string& payload, const Destination& at)
{
    HomeScreenDrop drop;
    drop.kind = HomeScreenDrop::Kind::place;
    drop.payload = payload;
    drop.destination = at;
    return drop;
}

HomeScreenDrop say(const char* sentence)
{
    HomeScreenDrop drop;
    drop.kind = HomeScreenDrop::Kind::sentence;
    drop.sentence = sentence;
    return drop;
}

// Reads the tile in three bands. With a cellWidth of 100, x = 20 gives 0.2 and lands at the tile,
// x = 80 gives 0.8 and lands after it, and x = 50 asks for a folder. Exactly 0.3 and 0.7 belong to
// the middle.
HomeScreenDrop onApp(const std::string& payload, const HomeScreenDrop::Target& target, double x)
{
    if (payload == target.bundleID)
        return refuse();
    // Guards the division; with no width the drop is treated as one in the middle band.
    if (target.cellWidth > 0) {
        const double r = x / target.cellWidth;
        if (r < 0.3)
            return place(payload, target.context.destinationAt());
        if (r > 0.7)
            return place(payload, target.context.destinationAfter());
    }
    // A folder cannot be made inside a folder, nor out of a widget or another folder; those drops
    // fall through to a plain placement at the tile.
    if (target.context.kind != TileContext::Kind::folder && !isWidget(payload) && !payload.starts_with("folder:")) {
        HomeScreenDrop drop;
        drop.kind = HomeScreenDrop::Kind::requestFolder;
        drop.payload = payload;
        drop.onto = target.bundleID;
        return drop;
    }
    return place(payload, target.context.destinationAt());
}

HomeScreenDrop onFolder(const std::string& payload, const HomeScreenDrop::Target& target)
{
    if (isFolder(payload))
        return place(payload, target.context.destinationAt());
    if (isWidget(payload))
        return say(HomeScreenDrop::widgetSentence);
    const TileContext& at = target.context;
    switch (at.kind) {
    case TileContext::Kind::dock: return place(payload, Destination{Destination::DockFolder{at.index, {}, {}}});
    // A context without a page counts as the first page, index 0.
    case TileContext::Kind::page: return place(payload, Destination{Destination::Folder{at.page.value_or(0), at.index, {}, {}}});
    case TileContext::Kind::folder: break;
    }
    return refuse();
}

HomeScreenDrop onWidget(const std::string& payload, const HomeScreenDrop::Target& target)
{
    if (!target.widgetID)
        return refuse();
    if (isWidget(payload)) {
        // A stack carries the bare widget id, without the drag prefix, so that it compares with
        // the target's id and suits stackWidget; a placement keeps the whole payload.
        const std::string dragged = payload.substr(AppModel::widgetDragPrefix.size());
        if (dragged == *target.widgetID)
            return refuse();
        HomeScreenDrop drop;
        drop.kind = HomeScreenDrop::Kind::stack;
        drop.payload = dragged;
        drop.onto = *target.widgetID;
        return drop;
    }
    return place(payload, target.context.destinationAt());
}

} // namespace

HomeScreenDrop HomeScreenDrop::route(const std::string& payload, const Target& target, double x)
{
    // Checked before the switch, because the page and Dock cases would otherwise place an empty
    // payload.
    if (payload.empty())
        return refuse();
    switch (target.kind) {
    case TargetKind::appTile: return onApp(payload, target, x);
    case TargetKind::folderTile: return onFolder(payload, target);
    case TargetKind::widgetTile: return onWidget(payload, target);
    case TargetKind::page: return place(payload, Destination::page(target.page, std::nullopt));
    case TargetKind::dock:
        if (isFolder(payload))
            return say(folderSentence);
        if (isWidget(payload))
            return say(widgetSentence);
        return place(payload, Destination::dock(std::nullopt));
    }
    return refuse();
}

void HomeScreenDrop::perform(AppModel& model, const HomeScreenDrop& drop)
{
    switch (drop.kind) {
    case Kind::refuse: break;
    case Kind::place: model.dropOnHomeScreen(drop.payload, drop.destination); break;
    case Kind::requestFolder: model.requestFolder(drop.payload, drop.onto); break;
    case Kind::stack: model.stackWidget(drop.payload, drop.onto); break;
    case Kind::sentence: model.setHomeScreenApplyMessage(drop.sentence); break;
    }
}

} // namespace Sorrelby
