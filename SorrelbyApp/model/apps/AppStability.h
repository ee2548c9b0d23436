#pragma once
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/models/StabilityReport.h"
#include "DeviceCore/plist/Date.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Sorrelby {

// How often an app crashed or was caught up in the device running low on memory while it was watched.
struct AppStability {
    using ByApp = std::unordered_map<std::string, AppStability>;

    int crashes = 0;
    int closedForMemory = 0;
    int largestInLowMemory = 0;
    std::optional<DeviceCore::Date> last; // the latest event counted

    // "crashed 3 times, closed by iOS for memory 2 times"; none while every count is 0.
    std::optional<std::string> text() const;

    // The events summed per bundle identifier: an event counts for its own bundle identifier, else for the
    // app whose executable is its process name (the first such app), else for none. Events of apps that
    // are not installed keep their own entries.
    static ByApp byApp(const std::vector<DeviceCore::InstalledApp>& apps,
                       const std::vector<DeviceCore::StabilityEvent>& events);

    bool operator==(const AppStability&) const = default;
};

} // namespace Sorrelby

template <> struct std::hash<Sorrelby::AppStability> {
    std::size_t operator()(const Sorrelby::AppStability& stability) const noexcept;
};
