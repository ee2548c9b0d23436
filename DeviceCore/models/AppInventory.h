#pragma once
#include "DeviceCore/models/DeviceInfo.h"
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DeviceCore {

// One scan's result.
struct AppInventory {
    DeviceInfo device;
    Date scannedAt;
    std::vector<InstalledApp> apps; // in the order of the listing

    // Sums of `appSize` and of `dataSize` over the apps that report them.
    std::int64_t totalAppBytes() const;
    std::int64_t totalDataBytes() const;

    // The scan file: one line, keys of every object sorted, whole-second ISO-8601 dates, optional fields
    // left out.
    std::string toScanFile() const;
    // None when the text is not such a file.
    static std::optional<AppInventory> fromScanFile(std::string_view text);

    bool operator==(const AppInventory&) const = default;
};

void to_json(nlohmann::json& json, const AppInventory& inventory);
void from_json(const nlohmann::json& json, AppInventory& inventory);

} // namespace DeviceCore
