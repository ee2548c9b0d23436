/*
 * Holds the fixed texts of each dashboard number in one table and answers lookups from it. Going
 * from a number to its texts is a direct index by enum value, while going from a stored name back
 * to a number is a search through the rows. The table must therefore have one row per enum case,
 * in the same order.
 */
#include "SorrelbyApp/model/dashboard/DashboardNumber.h"

#include <array>

namespace Sorrelby {

namespace {

struct NumberEntry {
    DashboardNumber number;
    const char* rawValue;
    const char* title;
    const char* symbol;
};

// Raw values are what a saved layout contains, so changing one makes older layouts lose that
// number; titles and symbols are not saved. The array size must match the rows, since spare rows
// would hold null strings.
constexpr std::array<NumberEntry, 13> numberEntries{{
    {DashboardNumber::appCount, "appCount", "Apps you installed", "square.grid.2x2"},
    {DashboardNumber::appBytes, "appBytes", "Used by those apps", "internaldrive"},
    {DashboardNumber::free, "free", "Free right now", "externaldrive"},
    {DashboardNumber::purgeable, "purgeable", "Purgeable (iOS can clear)", "externaldrive.badge.minus"},
    {DashboardNumber::thinkTwice, "thinkTwice", "Apps to think twice about", "exclamationmark.triangle"},
    {DashboardNumber::notListed, "notListed", "No longer in the App Store", "icloud.slash"},
    {DashboardNumber::recycleBin, "recycleBin", "In the Recycle Bin", "trash"},
    {DashboardNumber::batteryHealth, "batteryHealth", "Battery health", "battery.75percent"},
    {DashboardNumber::notOpened, "notOpened", "Not opened while watched", "moon.zzz"},
    {DashboardNumber::backgroundLocation, "backgroundLocation", "Location in the background", "location.fill"},
    {DashboardNumber::tracking, "tracking", "Apps that ask to track", "eye"},
    {DashboardNumber::offloaded, "offloaded", "Offloaded apps", "icloud.and.arrow.down"},
    {DashboardNumber::photos, "photos", "Photo library", "photo.on.rectangle"},
}};

// thinkTwice has the value 4 and so reads the fifth row. A row out of place would give another
// number's texts without any error.
const NumberEntry& numberEntry(DashboardNumber number) { return numberEntries[static_cast<std::size_t>(number)]; }

} // namespace

namespace DashboardNumbers {

// Built from the table on the first call and kept for the life of the program, so the returned
// reference stays valid.
const std::vector<DashboardNumber>& allCases()
{
    static const std::vector<DashboardNumber> numbers = [] {
        std::vector<DashboardNumber> all;
        for (const auto& entry : numberEntries)
            all.push_back(entry.number);
        return all;
    }();
    return numbers;
}

const std::vector<DashboardNumber>& defaults()
{
    using N = DashboardNumber;
    static const std::vector<DashboardNumber> numbers{N::appCount,   N::appBytes,  N::free,
                                                      N::thinkTwice, N::notListed, N::recycleBin};
    return numbers;
}

std::string rawValue(DashboardNumber number) { return numberEntry(number).rawValue; }

// An exact, case-sensitive match: "photos" is found, "Photos" gives none.
std::optional<DashboardNumber> fromRawValue(std::string_view rawValue)
{
    for (const auto& entry : numberEntries)
        if (rawValue == entry.rawValue)
            return entry.number;
    return std::nullopt;
}

std::string title(DashboardNumber number) { return numberEntry(number).title; }
std::string symbol(DashboardNumber number) { return numberEntry(number).symbol; }

} // namespace DashboardNumbers
} // namespace Sorrelby
