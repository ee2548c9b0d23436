#pragma once
#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Sorrelby {

// A try at living without some apps: they sit in one Home Screen folder for two weeks, and the device's
// own usage reports tell which of them were opened since.
struct MaybeDeleteTrial {
    static constexpr const char* folderName = "Maybe Delete";
    static constexpr double length = 1'209'600; // 14 days in seconds

    DeviceCore::Date started;
    std::vector<std::string> apps; // bundle identifiers

    DeviceCore::Date ends() const { return started.adding(length); }
    bool isOver(DeviceCore::Date now) const { return now.secondsSince2001 >= ends().secondsSince2001; }
    // The trial's apps launched or on screen in a report that ended after the start.
    std::set<std::string> opened(const std::vector<DeviceCore::AppUsageEvent>& events) const;
    // Whether any report, of any app, ended after the start.
    bool hasReports(const std::vector<DeviceCore::AppUsageEvent>& events) const;

    // The stored text; none when it is not a trial record.
    static std::optional<MaybeDeleteTrial> decode(const std::string& text);
    std::string encoded() const;

    bool operator==(const MaybeDeleteTrial&) const = default;
};

// {"apps": [...], "started": seconds since 2001 with their fraction}; both keys required.
void to_json(nlohmann::json& json, const MaybeDeleteTrial& trial);
void from_json(const nlohmann::json& json, MaybeDeleteTrial& trial);

} // namespace Sorrelby
