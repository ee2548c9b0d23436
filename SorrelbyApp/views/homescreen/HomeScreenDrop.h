#pragma once
#include "SorrelbyApp/views/homescreen/TileContext.h"

#include "DeviceCore/homescreen/HomeScreenState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Sorrelby {

class AppModel;

// Where a dragged payload lands on a drawn Home Screen, and what the model is asked to do with it. Pure:
// the drawing finds the target, this decides, and the drawing performs the answer.
struct HomeScreenDrop {
    using Destination = DeviceCore::HomeScreenState::Destination;

    struct Target {
        enum class Kind { appTile, folderTile, widgetTile, page, dock };
        Kind kind = Kind::page;
        TileContext context;                 // a tile's place
        std::string bundleID;                // an app tile's app
        std::optional<std::string> widgetID; // a widget tile's widget, when the drawing knows it
        double cellWidth = 0;                // a tile's width; the drop's x is read against it
        std::int64_t page = 0;               // a page, left page or page dot
    };

    enum class Kind { refuse, place, requestFolder, stack, sentence };
    Kind kind = Kind::refuse;
    std::string payload;
    Destination destination{Destination::Dock{}};
    std::string onto; // the app a folder is asked for, or the widget a stack goes onto
    std::string sentence;

    static constexpr const char* folderSentence = "A folder can only go on a page, not in the Dock or inside another folder.";
    static constexpr const char* widgetSentence = "Widgets can only go on a page, not in the Dock or a folder.";

    // `payload` is the first line of the dropped text; `x` the drop's distance from the tile's left edge.
    static HomeScreenDrop route(const std::string& payload, const Target& target, double x);

    // Asks the model for what a routed drop means; a refusal asks nothing.
    static void perform(AppModel& model, const HomeScreenDrop& drop);

    bool operator==(const HomeScreenDrop&) const = default;
};

} // namespace Sorrelby
