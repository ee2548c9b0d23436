#pragma once
#include "DeviceCore/homescreen/HomeScreenState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Sorrelby {

// Where a folder stands: its page (none for the Dock) and its position there.
struct FolderPosition {
    std::optional<std::int64_t> page;
    std::int64_t folderIndex = 0;
    bool operator==(const FolderPosition&) const = default;
};

// The first folder named `name` on the Home Screen: the Dock first, then the pages in order, each from
// its first item; only folders that stand there count (never one inside a folder), and names compare
// exactly, canonically equivalent texts alike. None when there is no such folder or the state does not
// read.
std::optional<FolderPosition> folderPosition(const std::string& name, const DeviceCore::HomeScreenState& state);
// The same folder as the destination of a move into it.
std::optional<DeviceCore::HomeScreenState::Destination> folderDestination(const std::string& name,
                                                                          const DeviceCore::HomeScreenState& state);

} // namespace Sorrelby
