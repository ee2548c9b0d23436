/*
 * Picks the standalone videos out of a file list by comparing paths without their extensions, and
 * converts items to and from JSON.
 */
#include "DeviceCore/models/CameraRollItem.h"

#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/MediaFiles.h"

#include <set>

namespace DeviceCore {

std::string CameraRollItem::name() const
{
    // A path without a slash is returned whole, and one that ends in a slash gives an empty name.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<CameraRollItem> CameraRollItem::videos(const std::vector<CameraRollItem>& items)
{
    // All stills are collected before any video is judged, because a still may come later in the
    // list than its video. The set holds views instead of copies of the stems.
    std::set<std::string_view, std::less<>> stills;
    for (const auto& item : items) {
        if (MediaFiles::isStillImage(item.path))
            stills.insert(MediaFiles::stem(item.path));
    }
    std::vector<CameraRollItem> result;
    for (const auto& item : items) {
        if (MediaFiles::isVideo(item.path) && !stills.contains(MediaFiles::stem(item.path)))
            result.push_back(item);
    }
    return result;
}

void to_json(nlohmann::json& json, const CameraRollItem& item)
{
    // Path and size are required when reading back; only the date may be missing.
    json = nlohmann::json{{"path", item.path}, {"bytes", item.bytes}};
    JSONCoding::putOptionalISODate(json, "modified", item.modified);
}

void from_json(const nlohmann::json& json, CameraRollItem& item)
{
    item.path = JSONCoding::requireString(json, "path");
    item.bytes = JSONCoding::requireInteger(json, "bytes");
    item.modified = JSONCoding::optionalISODate(json, "modified");
}

} // namespace DeviceCore
