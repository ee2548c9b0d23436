/*
 * Sums up a list of app rows into the counts, totals and ranked lists of a dashboard. One pass
 * fills the counters and the per-category totals; the categories, largest apps and flagged apps
 * are then ranked from what it gathered. The result holds copies, so it doesn't depend on the rows
 * afterwards.
 */
#include "SorrelbyApp/model/dashboard/DashboardData.h"

#include "DeviceCore/models/PlistReading.h"

#include <algorithm>
#include <unordered_map>

namespace Sorrelby {

using AppStoreMetadata::StoreLookupResult;
// The sizes come from the device, which may report absurd ones: sums saturate, and a negative size counts
// as 0.
using DeviceCore::PlistReading::addSizes;
using DeviceCore::PlistReading::countedSize;

// Each row raises exactly one of the three price counters and one of the three store counters. A
// limit of zero or less yields no entries of that list, though the categories may still be folded
// into "Other".
DashboardData DashboardData::compute(const std::vector<AppRow>& rows, int topCategories, int largestCount)
{
    DashboardData data;
    data.appCount = static_cast<std::int64_t>(rows.size());

    std::unordered_map<std::string, std::int64_t> totals;
    std::vector<std::string> names; // in the order met, so that equal totals keep a fixed order
    for (const AppRow& row : rows) {
        const DeviceCore::InstalledApp& app = row.app();
        const StoreLookupResult* result = row.store();
        const AppStoreMetadata::StoreListing* listing = result ? result->listingIfListed() : nullptr;

        // The looked-up listing's genre wins over the one recorded with the app; this name stays
        // when neither exists.
        std::string category = "Uncategorised";
        if (listing && listing->primaryGenre)
            category = *listing->primaryGenre;
        else if (app.store && app.store->genre)
            category = *app.store->genre;
        const auto [entry, added] = totals.try_emplace(category, 0);
        if (added)
            names.push_back(category);
        entry->second = addSizes(entry->second, addSizes(countedSize(app.appSize), countedSize(app.dataSize)));

        // One reported size is enough to count as measured, even if it adds 0 bytes.
        if (app.appSize || app.dataSize)
            ++data.measuredCount;
        data.appBytes = addSizes(data.appBytes, countedSize(app.appSize));
        data.dataBytes = addSizes(data.dataBytes, countedSize(app.dataSize));

        if (listing && listing->price) {
            if (*listing->price == 0)
                ++data.freeCount;
            else
                ++data.paidCount;
        } else {
            // Also reached by listed apps whose listing has no price.
            ++data.unknownPriceCount;
        }
        // A lookup that was never made counts like one that failed, so neither lands in
        // cannotReinstall.
        if (!result || result->kind() == StoreLookupResult::Kind::unavailable) {
            ++data.unavailableCount;
        } else if (result->kind() == StoreLookupResult::Kind::listed) {
            ++data.listedCount;
        } else {
            ++data.notListedCount;
            data.cannotReinstall.push_back(row);
        }

        if (const std::optional<SensitiveMatch>& match = row.sensitive())
            data.flagged.push_back({row.bundleID(), row.name(), match->kind});
    }

    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return totals[a] > totals[b]; });
    // Raised to 0 before the cast, as -1 would become a huge unsigned number and show everything.
    // With a limit of 5, eight categories show five and fold three.
    const std::size_t shown = std::min(names.size(), static_cast<std::size_t>(std::max(topCategories, 0)));
    std::int64_t rest = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i < shown)
            data.categories.push_back({names[i], totals[names[i]]});
        else
            rest = addSizes(rest, totals[names[i]]);
    }
    // Left out when the folded categories add up to nothing.
    if (rest >= 1)
        data.categories.push_back({"Other", rest});

    std::vector<const AppRow*> bySize;
    bySize.reserve(rows.size());
    for (const AppRow& row : rows)
        bySize.push_back(&row);
    // Sorting pointers means only the kept rows are copied.
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const AppRow* a, const AppRow* b) { return a->totalSizeSort() > b->totalSizeSort(); });
    const std::size_t kept = std::min(bySize.size(), static_cast<std::size_t>(std::max(largestCount, 0)));
    for (std::size_t i = 0; i < kept; ++i)
        data.largest.push_back(*bySize[i]);

    // Higher severity comes first; names decide only within one severity.
    std::stable_sort(data.flagged.begin(), data.flagged.end(), [](const Flagged& a, const Flagged& b) {
        if (a.kind.severity() != b.kind.severity())
            return a.kind.severity() > b.kind.severity();
        return a.name > b.name;
    });
    return data;
}

} // namespace Sorrelby
