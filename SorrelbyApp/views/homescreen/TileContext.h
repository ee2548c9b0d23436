#pragma once
#include "DeviceCore/homescreen/HomeScreenState.h"

#include <cstdint>
#include <optional>

namespace Sorrelby {

// Where a tile of a drawn Home Screen sits: in the Dock, on a page, or inside a folder (whose page is
// none when the folder sits in the Dock).
struct TileContext {
    enum class Kind { dock, page, folder };

    Kind kind = Kind::page;
    std::optional<std::int64_t> page; // the page; for `folder` the folder's page
    std::int64_t folderIndex = 0;     // `folder` only
    std::int64_t folderPage = 0;      // `folder` only
    std::int64_t index = 0;

    static TileContext dock(std::int64_t index) { return {Kind::dock, std::nullopt, 0, 0, index}; }
    static TileContext onPage(std::int64_t page, std::int64_t index) { return {Kind::page, page, 0, 0, index}; }
    static TileContext folder(std::optional<std::int64_t> onPage, std::int64_t folderIndex, std::int64_t folderPage,
                              std::int64_t index)
    {
        return {Kind::folder, onPage, folderIndex, folderPage, index};
    }

    // The move destination at the tile's own place, and just after it.
    DeviceCore::HomeScreenState::Destination destinationAt() const;
    DeviceCore::HomeScreenState::Destination destinationAfter() const;

    bool operator==(const TileContext&) const = default;

private:
    DeviceCore::HomeScreenState::Destination destination(std::int64_t at) const;
};

} // namespace Sorrelby
