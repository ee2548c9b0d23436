#pragma once
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace DeviceCore {

// One usage record of one app over the time range the device counted.
struct AppUsageEvent {
    std::string bundleID;
    std::int64_t launches = 0;
    std::int64_t foregroundSeconds = 0;
    Date start;
    Date end;

    bool operator==(const AppUsageEvent&) const = default;
};

// Exactly the five members, all required; ISO-8601 dates.
void to_json(nlohmann::json& json, const AppUsageEvent& event);
void from_json(const nlohmann::json& json, AppUsageEvent& event);

// The device's usage analytics report files.
struct AppUsageReport {
    enum class Availability { unknown, present, notProduced, noAnalyticsFiles };

    // What the crash-report folder's file names show about usage reports.
    static Availability availability(const std::vector<std::string>& names);

    // The events of one report file, in the order of its records; anything that is not such a report gives
    // none. Never throws.
    static std::vector<AppUsageEvent> parse(std::span<const std::uint8_t> bytes) noexcept;
    static std::vector<AppUsageEvent> parse(std::string_view text) noexcept;

    // Larger files are not reports.
    static constexpr std::size_t maximumReportBytes = 64 * 1024 * 1024;
    // Deeper files are not reports either (real ones nest a few levels).
    static constexpr int maximumNesting = 256;
};

} // namespace DeviceCore

template <> struct std::hash<DeviceCore::AppUsageEvent> {
    std::size_t operator()(const DeviceCore::AppUsageEvent& event) const noexcept;
};
