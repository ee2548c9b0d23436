#pragma once
#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Sorrelby {

// The status-line sentence of an app move that made room or went elsewhere: where the moved app or the
// icons it displaced ended up in `layout` (the layout of the move's new state). None when the move
// displaced nothing and went where it was asked.
std::optional<std::string> relocationMessage(const DeviceCore::HomeScreenState::MoveResult& result,
                                             const std::string& bundleID, const DeviceCore::HomeScreenLayout& layout);

// The sentence after a written layout was read back: whether the device holds the widgets and stacks
// expected and every app the written layout placed (or answers with the layout from before the write,
// `before`, although the edit changed it), and which apps it put back that the written layout did not
// hold, by their names in the layout read back.
std::string applyReport(const std::string& deviceWord, std::int64_t expectedWidgets,
                        const DeviceCore::HomeScreenState& before, const DeviceCore::HomeScreenState& edited,
                        const DeviceCore::HomeScreenState& readBack);

} // namespace Sorrelby
