#pragma once
#include <optional>

namespace DeviceCore {

// Progress of listing or measuring the installed apps.
struct ScanProgress {
    enum class Phase { listing, measuring };

    Phase phase = Phase::listing;
    int completed = 0;
    std::optional<int> total; // absent while no total is known

    bool operator==(const ScanProgress&) const = default;
};

} // namespace DeviceCore
