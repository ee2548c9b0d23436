/*
 * Adds up the sizes of one scan and converts the scan to and from JSON text. `to_json` and
 * `from_json` must agree on the keys "device", "scannedAt" and "apps", or a saved scan can no
 * longer be read.
 */
#include "DeviceCore/models/AppInventory.h"

#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

#include <algorithm>
#include <exception>

namespace DeviceCore {

std::int64_t AppInventory::totalAppBytes() const
{
    std::int64_t total = 0;
    for (const auto& app : apps)
        total = PlistReading::addSizes(total, PlistReading::countedSize(app.appSize));
    return total;
}

std::int64_t AppInventory::totalDataBytes() const
{
    std::int64_t total = 0;
    for (const auto& app : apps)
        total = PlistReading::addSizes(total, PlistReading::countedSize(app.dataSize));
    return total;
}

std::string AppInventory::toScanFile() const { return JSONCoding::dumpCompact(nlohmann::json(*this)); }

std::optional<AppInventory> AppInventory::fromScanFile(std::string_view text)
{
    // Malformed JSON and a std::exception thrown while the record is read end alike in an empty
    // result, so the caller cannot tell which it was.
    try {
        const auto json = nlohmann::json::parse(text);
        return JSONCoding::record<AppInventory>(json, "scan");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void to_json(nlohmann::json& json, const AppInventory& inventory)
{
    // Starting from a new object drops whatever `json` held before.
    json = nlohmann::json::object();
    json["device"] = inventory.device;
    json["scannedAt"] = inventory.scannedAt.iso8601();
    json["apps"] = inventory.apps;
}

// Fields are assigned one by one, so an exception midway leaves `inventory` partly filled.
void from_json(const nlohmann::json& json, AppInventory& inventory)
{
    using namespace JSONCoding;
    inventory.device = record<DeviceInfo>(member(json, "device"), "device");
    inventory.scannedAt = requireISODate(json, "scannedAt");
    inventory.apps = records<InstalledApp>(member(json, "apps"), "apps");
}

} // namespace DeviceCore
