#pragma once
#include <string>
#include <string_view>

namespace DeviceCore::MediaFiles {

// The lower-cased text after the name's last ".", empty when there is none.
std::string lowerExtension(std::string_view name);
// The name (or path) without its last extension.
std::string_view stem(std::string_view name);
// heic, heif, jpg, jpeg, png, dng, gif, tif, tiff, webp (any case).
bool isStillImage(std::string_view name);
// mov, mp4, m4v, hevc, avi (any case).
bool isVideo(std::string_view name);

} // namespace DeviceCore::MediaFiles
