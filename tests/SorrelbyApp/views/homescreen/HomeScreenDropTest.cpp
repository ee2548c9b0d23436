/*
 * Checks the rule that turns a drop into an action, as a table of payload, target and horizontal
 * position against the expected result. The small builders above the table make targets and
 * expected results, and one loop sends each row through HomeScreenDrop::route(). No model or
 * widget takes part, so the rule is tested by its values alone.
 */
#include "SorrelbyApp/views/homescreen/HomeScreenDrop.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using Destination = HomeScreenDrop::Destination;
using Target = HomeScreenDrop::Target;
using Kind = HomeScreenDrop::Kind;

// With the usual width of 100, the x of a case reads as a percentage of the cell. The fixed ID is
// the one folderOf() expects, and dropping that same ID tests an app on itself.
Target appTile(TileContext context, double width = 100)
{
    Target target;
    target.kind = Target::Kind::appTile;
    target.context = context;
    target.bundleID = "com.example.onto";
    target.cellWidth = width;
    return target;
}

Target folderTile(TileContext context)
{
    Target target;
    target.kind = Target::Kind::folderTile;
    target.context = context;
    return target;
}

// Stands at slot 4 of page 1, which is where an app dropped on it is expected to go. An empty ID
// stands for a widget the layout can't identify.
Target widgetTile(std::optional<std::string> id)
{
    Target target;
    target.kind = Target::Kind::widgetTile;
    target.context = TileContext::onPage(1, 4);
    target.widgetID = std::move(id);
    return target;
}

// Also builds the Dock's target, for which the number plays no part and the cases pass 0.
Target page(std::int64_t number, Target::Kind kind = Target::Kind::page)
{
    Target target;
    target.kind = kind;
    target.page = number;
    return target;
}

HomeScreenDrop placed(const std::string& payload, Destination at)
{
    HomeScreenDrop drop;
    drop.kind = Kind::place;
    drop.payload = payload;
    drop.destination = at;
    return drop;
}

HomeScreenDrop said(const char* sentence)
{
    HomeScreenDrop drop;
    drop.kind = Kind::sentence;
    drop.sentence = sentence;
    return drop;
}

// The ID under the pointer is the one from appTile(), so this fits only drops on that tile.
HomeScreenDrop folderOf(const std::string& dropping)
{
    HomeScreenDrop drop;
    drop.kind = Kind::requestFolder;
    drop.payload = dropping;
    drop.onto = "com.example.onto";
    return drop;
}

// Takes bare widget IDs: the payload "widget:W2" must arrive here as "W2", without its prefix.
HomeScreenDrop stacked(const std::string& dragged, const std::string& onto)
{
    HomeScreenDrop drop;
    drop.kind = Kind::stack;
    drop.payload = dragged;
    drop.onto = onto;
    return drop;
}

struct Case {
    const char* name;
    std::string payload;
    Target target;
    double x;
    HomeScreenDrop expected;
};

TEST(HomeScreenDropTest, EveryTargetRoutesEveryKindOfPayload)
{
    // Positions count from zero. A folder context gives page, folder index, page inside the folder
    // and slot there; without a page the folder is in the Dock.
    const TileContext onPage = TileContext::onPage(1, 3);
    const TileContext inDock = TileContext::dock(2);
    const TileContext inFolder = TileContext::folder(1, 5, 0, 2);
    const TileContext inDockFolder = TileContext::folder(std::nullopt, 1, 1, 0);
    const std::string app = "com.example.notes";
    // For an app on a page app, 29 of 100 goes before it at slot 3, 30 to 70 inclusive asks for a
    // folder, and 71 goes after it at 3 + 1 = 4. Inside a folder the middle band doesn't apply, so
    // 50 places the app at slot 2, and widgets and folders never ask for one either. A width of 0
    // allows no percentage, and the case expects the folder question. A default HomeScreenDrop
    // means that nothing happens.
    const std::vector<Case> cases = {
        {"app before a page app", app, appTile(onPage), 29, placed(app, Destination::page(1, 3))},
        {"app at 30 % asks for a folder", app, appTile(onPage), 30, folderOf(app)},
        {"app in the middle asks for a folder", app, appTile(onPage), 50, folderOf(app)},
        {"app at 70 % asks for a folder", app, appTile(onPage), 70, folderOf(app)},
        {"app after a page app", app, appTile(onPage), 71, placed(app, Destination::page(1, 4))},
        {"app on itself", "com.example.onto", appTile(onPage), 50, HomeScreenDrop{}},
        {"app on a tile of no width asks for a folder", app, appTile(onPage, 0), 10, folderOf(app)},
        {"app before a Dock app", app, appTile(inDock), 5, placed(app, Destination::dock(2))},
        {"app on the middle of an app in a folder", app, appTile(inFolder), 50,
         placed(app, Destination{Destination::Folder{1, 5, 0, 2}})},
        {"app after an app in a Dock folder", app, appTile(inDockFolder), 90,
         placed(app, Destination{Destination::DockFolder{1, 1, 1}})},
        {"widget on an app's middle", "widget:x", appTile(onPage), 50, placed("widget:x", Destination::page(1, 3))},
        {"folder on an app's middle", "folder:1:3", appTile(onPage), 50, placed("folder:1:3", Destination::page(1, 3))},
        {"widget on a Dock app's middle", "widget:x", appTile(inDock), 50, placed("widget:x", Destination::dock(2))},
        {"app into a page folder", app, folderTile(onPage), 0, placed(app, Destination{Destination::Folder{1, 3, {}, {}}})},
        {"app into a Dock folder", app, folderTile(inDock), 0, placed(app, Destination{Destination::DockFolder{2, {}, {}}})},
        {"folder onto a folder", "folder:0:1", folderTile(onPage), 0, placed("folder:0:1", Destination::page(1, 3))},
        {"widget onto a folder", "widget:x", folderTile(onPage), 0, said(HomeScreenDrop::widgetSentence)},
        {"app onto a folder inside a folder", app, folderTile(inFolder), 0, HomeScreenDrop{}},
        {"widget onto itself", "widget:W1", widgetTile("W1"), 0, HomeScreenDrop{}},
        {"widget onto another", "widget:W2", widgetTile("W1"), 0, stacked("W2", "W1")},
        {"app onto a widget", app, widgetTile("W1"), 0, placed(app, Destination::page(1, 4))},
        {"anything onto an unknown widget", app, widgetTile(std::nullopt), 0, HomeScreenDrop{}},
        {"app on a page", app, page(2), 0, placed(app, Destination::page(2))},
        {"folder on a page", "folder:1:3", page(0), 0, placed("folder:1:3", Destination::page(0))},
        {"widget on a page", "widget:", page(1), 0, placed("widget:", Destination::page(1))},
        {"app on the Dock", app, page(0, Target::Kind::dock), 0, placed(app, Destination::dock())},
        {"folder on the Dock", "folder:1:3", page(0, Target::Kind::dock), 0, said(HomeScreenDrop::folderSentence)},
        {"widget on the Dock", "widget:x", page(0, Target::Kind::dock), 0, said(HomeScreenDrop::widgetSentence)},
        {"nothing on a page", "", page(0), 0, HomeScreenDrop{}},
        {"nothing on an app", "", appTile(onPage), 0, HomeScreenDrop{}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const HomeScreenDrop drop = HomeScreenDrop::route(each.payload, each.target, each.x);
        // The kind is compared on its own first because a wrong kind is easier to read in a
        // failure than two unequal structs.
        EXPECT_EQ(drop.kind, each.expected.kind);
        EXPECT_TRUE(drop == each.expected);
    }
}

} // namespace
} // namespace Sorrelby
