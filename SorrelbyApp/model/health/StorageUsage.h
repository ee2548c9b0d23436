#pragma once
#include "DeviceCore/models/DeviceOverview.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// A device's storage split into the segments of the storage bar.
struct StorageUsage {
    // In the order of the bar and of its legend.
    enum class Segment { system, apps, data, builtIn, photos, other, purgeable, available };

    std::int64_t total = 0;                   // the whole disk, above 0
    std::map<Segment, std::int64_t> bytes;    // every segment, 0 included
    bool appsMeasured = false;                // app or data sizes were given
    std::int64_t reportedPurgeable = 0;       // what the device's own figures imply, 0 when they don't tell
    std::int64_t reportedAvailableWithPurgeable = 0;
    bool scaled = false;                      // the measured parts were scaled down to fit the space in use

    std::int64_t availableWithPurgeable() const { return reportedAvailableWithPurgeable; }

    // None without a total above 0, without the data capacity, or without any available figure; a negative
    // figure counts as not reported. The figures come from the device: sums saturate instead of overflowing.
    static std::optional<StorageUsage> compute(const DeviceCore::DeviceOverview::Storage& storage,
                                               std::optional<std::int64_t> appBytes,
                                               std::optional<std::int64_t> dataBytes,
                                               std::optional<std::int64_t> builtInBytes,
                                               std::optional<std::int64_t> photoBytes);

    // The segments with bytes above 0, in order; `available` always.
    std::vector<Segment> shownSegments() const;
    // The segment's share of the total.
    double fraction(Segment segment) const;

    bool operator==(const StorageUsage&) const = default;
};

namespace StorageSegments {

const std::vector<StorageUsage::Segment>& allCases();
std::string rawValue(StorageUsage::Segment segment);
std::optional<StorageUsage::Segment> fromRawValue(std::string_view rawValue);
std::string title(StorageUsage::Segment segment);
std::string detail(StorageUsage::Segment segment);

} // namespace StorageSegments
} // namespace Sorrelby
