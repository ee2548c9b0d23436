#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/apps/SensitiveApps.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Sorrelby {

// The figures over all installed apps that dashboard tiles and numbers show, worked out in one pass.
struct DashboardData {
    struct Slice {
        std::string name; // a category, "Uncategorised" or "Other"
        std::int64_t value = 0;
        const std::string& id() const { return name; }
        bool operator==(const Slice&) const = default;
    };
    struct Flagged {
        std::string bundleID;
        std::string name;
        SensitiveKind kind = SensitiveKind::finance;
        const std::string& id() const { return bundleID; }
        bool operator==(const Flagged&) const = default;
    };

    std::int64_t appCount = 0;
    std::int64_t measuredCount = 0; // an app size, a data size or both known
    std::int64_t appBytes = 0;
    std::int64_t dataBytes = 0;
    std::vector<Slice> categories; // largest first, then "Other" for the rest when it holds a byte
    std::vector<AppRow> largest;   // by total size, stable, the sizeless last
    std::int64_t freeCount = 0;
    std::int64_t paidCount = 0;
    std::int64_t unknownPriceCount = 0;
    std::int64_t listedCount = 0;
    std::int64_t notListedCount = 0;
    std::int64_t unavailableCount = 0; // a failed lookup or none yet
    std::vector<Flagged> flagged;      // most severe first, then by name descending
    std::vector<AppRow> cannotReinstall;

    // Pure: reads nothing but its arguments; both counts are zero or more.
    static DashboardData compute(const std::vector<AppRow>& rows, int topCategories, int largestCount);

    bool operator==(const DashboardData&) const = default;
};

} // namespace Sorrelby
