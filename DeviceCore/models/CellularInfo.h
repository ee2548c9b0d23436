#pragma once
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace DeviceCore {

// The device's cellular facts, read from the global lockdown domain.
struct CellularInfo {
    struct Line {
        std::optional<std::string> carrier;
        std::optional<std::string> settingsVersion; // the carrier settings version
        std::optional<std::string> mcc;
        std::optional<std::string> mnc;
        std::optional<std::string> slot;
        bool operator==(const Line&) const = default;
    };

    std::vector<Line> lines; // one per active line, in the device's order
    std::optional<std::string> simStatus;
    std::optional<bool> physicalSIMInserted;
    std::optional<bool> firstLineIsESIM;
    std::optional<bool> hasCellular; // false for a device without a cellular radio

    // Never fails; missing or ill-typed values are absent.
    static CellularInfo fromGlobalDomain(const PlistDictionary& root);

    bool operator==(const CellularInfo&) const = default;
};

void to_json(nlohmann::json& json, const CellularInfo::Line& line);
void from_json(const nlohmann::json& json, CellularInfo::Line& line);
void to_json(nlohmann::json& json, const CellularInfo& info);
void from_json(const nlohmann::json& json, CellularInfo& info);

} // namespace DeviceCore
