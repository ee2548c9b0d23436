#pragma once
#include "DeviceCore/models/DeviceFileListing.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace DeviceCore {

// The measured size of one top-level media folder.
struct MediaFolderSize {
    std::int64_t bytes = 0;
    int files = 0;
    int photos = 0;
    int videos = 0;
    bool truncated = false; // stopped at the file limit, a refusal or the depth cap: the figures are lower bounds

    // Counts one file; the motion part of a Live Photo (`liveMotion`) is not a video.
    void count(const std::string& name, std::int64_t size, bool liveMotion);

    // Adds the files below `path` to `size`, in listing order, descending into folders at once, skipping
    // symbolic links; stops with `truncated` once `size.files` reaches `limit`. A refusal of a listing or of
    // one entry's information, and a folder more than maximumFolderDepth levels below `path`, set
    // `truncated` and are passed over; any other failure is thrown.
    static void walk(DeviceFileListing& listing, const std::string& path, MediaFolderSize& size, int limit);

    bool operator==(const MediaFolderSize&) const = default;
};

void to_json(nlohmann::json& json, const MediaFolderSize& size);
void from_json(const nlohmann::json& json, MediaFolderSize& size);

} // namespace DeviceCore
