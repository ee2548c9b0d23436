/*
 * Describes every dashboard tile in one table and derives the list of all tiles, the texts and the
 * name lookup from it. A tile's enum value is its row index, so table and enum have to stay in
 * step. The default selection is a separate, hand-ordered list, which a new dashboard starts from
 * and a saved layout is compared with when it is read. Adding a tile means a new enum case and a
 * row at the same position, plus a place among the defaults if it should appear without being
 * picked.
 */
#include "SorrelbyApp/model/dashboard/DashboardTile.h"

#include <array>

namespace Sorrelby {

namespace {

// The strings are literals, so the pointers stay valid for the whole run and the table can be
// constexpr.
struct TileEntry {
    DashboardTile tile;
    const char* rawValue;
    const char* title;
    const char* symbol;
    const char* summary;
};

// The raw value is the key for a tile in the saved "tiles", "known" and "pins", so renaming one
// loses the tile's saved place and column. The other texts can change freely. The size has to be
// raised with each new row: too small does not compile, too large leaves rows with null strings.
constexpr std::array<TileEntry, 22> tileEntries{{
    {DashboardTile::device, "device", "This Device", "iphone", "Name, model, battery, capacity, iCloud backup"},
    {DashboardTile::appUse, "appUse", "App Use", "chart.bar.xaxis",
     "Screen time and opens per app, from the device's daily reports"},
    {DashboardTile::battery, "battery", "Battery Health", "battery.100percent",
     "Health, charge cycles and the trend over time"},
    {DashboardTile::power, "power", "Charging and Power", "bolt",
     "Charger wattage, power in and out, time to full or empty"},
    {DashboardTile::storage, "storage", "Storage", "internaldrive", "Free, purgeable, apps, photos and the rest"},
    {DashboardTile::appleApps, "appleApps", "Apple's Apps", "apple.logo",
     "Space used by Safari, News, Podcasts and other built-in apps"},
    {DashboardTile::media, "media", "Media Folders", "photo.stack",
     "Photo library, books, downloads and music on the device (measured on request)"},
    {DashboardTile::cellular, "cellular", "Cellular", "antenna.radiowaves.left.and.right",
     "Carrier, carrier settings version, SIM or eSIM"},
    {DashboardTile::connections, "connections", "Connections", "cable.connector",
     "USB or Wi-Fi, Wi-Fi sync, paired Apple Watch"},
    {DashboardTile::privacy, "privacy", "What Apps Can Ask For", "hand.raised",
     "How many apps can ask for location, camera, contacts and more"},
    {DashboardTile::background, "background", "Background Activity", "arrow.triangle.2.circlepath",
     "What apps may keep doing after you leave them"},
    {DashboardTile::offloaded, "offloaded", "Offloaded Apps", "icloud.and.arrow.down",
     "Apps iOS removed to save space, with their data kept"},
    {DashboardTile::sharedFiles, "sharedFiles", "Files You Can Manage", "folder.badge.gearshape",
     "Apps whose files you can open and prune here"},
    {DashboardTile::categories, "categories", "Space by Category", "square.stack.3d.up",
     "App Store categories by space used"},
    {DashboardTile::largest, "largest", "Largest Apps", "chart.bar", "The apps using the most space"},
    {DashboardTile::price, "price", "Free vs Paid", "dollarsign.circle", "How many apps are free, paid or unknown"},
    {DashboardTile::listing, "listing", "App Store Status", "bag", "Apps no longer on the App Store"},
    {DashboardTile::flags, "flags", "Think Twice", "exclamationmark.triangle",
     "Authenticators, wallets and others to keep"},
    {DashboardTile::backups, "backups", "Backups", "externaldrive.badge.timemachine", "Last iCloud and computer backups"},
    {DashboardTile::recentDeletions, "recentDeletions", "Recently Removed", "clock.arrow.circlepath",
     "What Sorrelby removed lately"},
    {DashboardTile::osUpdate, "osUpdate", "Software Update", "arrow.triangle.2.circlepath.circle",
     "Whether a newer iOS is out for this device, and free space"},
    {DashboardTile::stability, "stability", "Crashes and Memory", "exclamationmark.bubble",
     "Apps that crashed or that iOS closed to free memory, from the device's reports"},
}};

// No bounds check is made: storage has the value 4 and reads the fifth row, so the argument must
// be a declared case.
const TileEntry& tileEntry(DashboardTile tile) { return tileEntries[static_cast<std::size_t>(tile)]; }

} // namespace

namespace DashboardTiles {

// Follows the table's row order, which is also the order in which hidden tiles are offered. The
// vector is built once, on the first call.
const std::vector<DashboardTile>& allCases()
{
    static const std::vector<DashboardTile> tiles = [] {
        std::vector<DashboardTile> all;
        for (const auto& entry : tileEntries)
            all.push_back(entry.tile);
        return all;
    }();
    return tiles;
}

// The order here is the display order, not declaration order: storage comes second here but fifth
// in the enum. A tile added to this list also turns up at the end of saved layouts whose "known"
// list lacks it, while one left out, such as media, stays hidden until the owner adds it.
const std::vector<DashboardTile>& defaults()
{
    using T = DashboardTile;
    static const std::vector<DashboardTile> tiles{T::device,   T::storage,  T::appUse,      T::battery,
                                                  T::privacy,  T::largest,  T::power,       T::sharedFiles,
                                                  T::flags,    T::backups,  T::cellular,    T::categories,
                                                  T::price,    T::listing,  T::recentDeletions, T::osUpdate};
    return tiles;
}

std::string rawValue(DashboardTile tile) { return tileEntry(tile).rawValue; }

// Compares whole names with case, and gives none for a name without a row, which lets a layout
// naming an unknown tile still be read without it.
std::optional<DashboardTile> fromRawValue(std::string_view rawValue)
{
    for (const auto& entry : tileEntries)
        if (rawValue == entry.rawValue)
            return entry.tile;
    return std::nullopt;
}

std::string title(DashboardTile tile) { return tileEntry(tile).title; }
std::string symbol(DashboardTile tile) { return tileEntry(tile).symbol; }
std::string summary(DashboardTile tile) { return tileEntry(tile).summary; }

} // namespace DashboardTiles

} // namespace Sorrelby
