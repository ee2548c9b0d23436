#pragma once
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DeviceCore {

// One file under the device's "/DCIM" folder.
struct CameraRollItem {
    std::string path;
    std::int64_t bytes = 0;
    std::optional<Date> modified;

    // The last component of the path.
    std::string name() const;
    const std::string& id() const { return path; }

    // The videos among `items`, in order, without the motion parts of Live Photos (a video whose path
    // without extension is that of a still image of the list).
    static std::vector<CameraRollItem> videos(const std::vector<CameraRollItem>& items);

    bool operator==(const CameraRollItem&) const = default;
};

void to_json(nlohmann::json& json, const CameraRollItem& item);
void from_json(const nlohmann::json& json, CameraRollItem& item);

} // namespace DeviceCore
