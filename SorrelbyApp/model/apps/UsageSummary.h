#pragma once
#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/plist/Date.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// One app's use, summed over its usage events.
struct AppUsage {
    std::int64_t launches = 0;
    std::int64_t foregroundSeconds = 0;
    // The end of the latest event that counted a launch or a foreground second.
    std::optional<DeviceCore::Date> lastUsedBy;

    bool operator==(const AppUsage&) const = default;
};

// A device's usage events folded into one figure per app, over the time they cover. Never stored.
struct UsageSummary {
    struct Entry {
        std::string bundleID;
        AppUsage usage;
        bool operator==(const Entry&) const = default;
    };

    DeviceCore::Date observedFrom; // earliest start
    DeviceCore::Date observedTo;   // latest end
    std::map<std::string, AppUsage> perApp;

    // The events that end strictly after `since` (all when absent); none when no event is left.
    static std::optional<UsageSummary> summarize(const std::vector<DeviceCore::AppUsageEvent>& events,
                                                 std::optional<DeviceCore::Date> since);

    // The observed span in days, rounded up, at least 1.
    std::int64_t observedDays() const;
    // Every app, most foreground seconds first (a stable sort).
    std::vector<Entry> byScreenTime() const;
    // The app's entry, or zeros without a last use.
    AppUsage usage(const std::string& bundleID) const;

    bool operator==(const UsageSummary&) const = default;
};

} // namespace Sorrelby

template <> struct std::hash<Sorrelby::AppUsage> {
    std::size_t operator()(const Sorrelby::AppUsage& usage) const noexcept;
};
