#pragma once
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace Sorrelby {

// One battery health reading of one calendar day.
struct BatteryReading {
    DeviceCore::Date date;
    double healthPercent = 0; // full-charge capacity as a share of design capacity, at most 100
    std::optional<int> cycleCount;

    bool operator==(const BatteryReading&) const = default;
};

// {"date", "healthPercent", "cycleCount" (left out when absent)}.
void to_json(nlohmann::json& json, const BatteryReading& reading);
void from_json(const nlohmann::json& json, BatteryReading& reading);

} // namespace Sorrelby

template <> struct std::hash<Sorrelby::BatteryReading> {
    std::size_t operator()(const Sorrelby::BatteryReading& reading) const noexcept;
};
