#pragma once
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>

namespace Sorrelby {

// One app that the application removed from a device.
struct DeletionRecord {
    QUuid id;
    DeviceCore::Date date;
    std::string deviceUDID;
    std::string deviceName;
    std::string bundleID;
    std::string name;
    std::optional<std::int64_t> appSize;
    std::optional<std::int64_t> dataSize;
    std::optional<std::string> genre;
    std::optional<std::string> storeURL;
    bool wasListed = false;

    DeletionRecord() = default;
    // Every field but `id`, which is a new random UUID.
    DeletionRecord(DeviceCore::Date date, std::string deviceUDID, std::string deviceName, std::string bundleID,
                   std::string name, std::optional<std::int64_t> appSize, std::optional<std::int64_t> dataSize,
                   std::optional<std::string> genre, std::optional<std::string> storeURL, bool wasListed);

    // Absent when both sizes are; otherwise their sum, a missing one counting as 0.
    std::optional<std::int64_t> totalSize() const;

    // "DE305D54-75B4-431B-ADB2-EB6B9E546014".
    std::string idText() const;

    bool operator==(const DeletionRecord&) const = default;
};

// The object of "deletions.json": the field names as keys; sizes, genre and store link left out when
// absent and read as absent when missing or null; an upper-case UUID and a whole-second ISO-8601 date.
void to_json(nlohmann::json& json, const DeletionRecord& record);
void from_json(const nlohmann::json& json, DeletionRecord& record);

} // namespace Sorrelby
