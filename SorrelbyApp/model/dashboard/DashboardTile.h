#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The kinds of card on the dashboard, in declaration order.
enum class DashboardTile {
    device,
    appUse,
    battery,
    power,
    storage,
    appleApps,
    media,
    cellular,
    connections,
    privacy,
    background,
    offloaded,
    sharedFiles,
    categories,
    largest,
    price,
    listing,
    flags,
    backups,
    recentDeletions,
    osUpdate,
    stability,
};

namespace DashboardTiles {

const std::vector<DashboardTile>& allCases();
// The tiles of a new dashboard, in their order.
const std::vector<DashboardTile>& defaults();
// The raw value is the case name, and the tile's identity.
std::string rawValue(DashboardTile tile);
std::optional<DashboardTile> fromRawValue(std::string_view rawValue);
std::string title(DashboardTile tile);
std::string symbol(DashboardTile tile);
// The line shown where the owner picks tiles to add.
std::string summary(DashboardTile tile);

} // namespace DashboardTiles

} // namespace Sorrelby
