#pragma once
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace DeviceCore {

// The battery gauge's figures from its IORegistry entry; every field absent when not reported.
struct BatteryHealth {
    // The attached charger as the device reports it.
    struct Charger {
        std::optional<int> watts;
        std::optional<std::string> description;
        std::optional<bool> isWireless;
        std::optional<int> voltageMillivolts;
        std::optional<int> currentMilliamps;
        std::optional<int> notChargingReason;  // 0 = none
        std::optional<int> slowChargingReason; // 0 = none
        std::optional<bool> thermallyLimited;
        bool operator==(const Charger&) const = default;
    };

    std::optional<int> cycleCount;
    std::optional<int> designCapacity;     // mAh
    std::optional<int> fullChargeCapacity; // mAh
    std::optional<int> remainingCapacity;  // mAh
    std::optional<int> chargePercent;
    std::optional<bool> isCharging;
    std::optional<bool> externalConnected;
    std::optional<bool> fullyCharged;
    std::optional<int> minutesToEmpty;
    std::optional<int> timeRemainingMinutes; // to full
    std::optional<int> amperageMilliamps;    // > 0 while current flows into the battery
    std::optional<int> voltageMillivolts;
    std::optional<int> powerInMilliwatts;      // drawn from the charger
    std::optional<int> deviceLoadMilliwatts;   // used by the device
    std::optional<int> batteryPowerMilliwatts; // into the battery, negative while it drains
    std::optional<double> temperatureCelsius;
    std::optional<Charger> charger;

    // From the diagnostics reply's "Diagnostics" -> "IORegistry" dictionary. Never fails.
    static BatteryHealth fromIORegistry(const PlistDictionary& registry);

    bool operator==(const BatteryHealth&) const = default;
};

void to_json(nlohmann::json& json, const BatteryHealth::Charger& charger);
void from_json(const nlohmann::json& json, BatteryHealth::Charger& charger);
void to_json(nlohmann::json& json, const BatteryHealth& health);
void from_json(const nlohmann::json& json, BatteryHealth& health);

} // namespace DeviceCore
