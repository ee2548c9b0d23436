/*
 * Treats device paths and file names as plain text: it vets names, joins them to folders, and
 * sorts files into still images and videos by extension. No file is opened, so the kind rests on
 * the name alone. lowerExtension and stem share one search for the extension's dot, so they split
 * a name at the same place.
 */
#include "DeviceCore/models/MediaFiles.h"
#include "DeviceCore/models/DeviceFileListing.h"

#include <algorithm>
#include <array>

namespace DeviceCore {

FolderDepthError::FolderDepthError(const std::string& start)
    : std::runtime_error("folders nested more than " + std::to_string(maximumFolderDepth) + " levels deep below " +
                         start)
{
}

// Rejects the folder itself, its parent and names holding a slash, so that a joined path lies
// exactly one level below its folder.
bool isChildName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string joinDevicePath(const std::string& folder, const std::string& name)
{
    // Avoids a doubled slash: "/" and "a" give "/a", not "//a".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

namespace MediaFiles {

namespace {

std::size_t extensionDot(std::string_view name)
{
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    // A dot before the last slash belongs to a folder, so "a.b/c" has no extension. A leading dot
    // does count: ".jpg" has the extension "jpg" and an empty stem.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string_view::npos;
    return dot;
}

} // namespace

std::string lowerExtension(std::string_view name)
{
    const auto dot = extensionDot(name);
    if (dot == std::string_view::npos)
        return {};
    std::string extension(name.substr(dot + 1));
    // Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8
    // characters stay intact.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension;
}

std::string_view stem(std::string_view name)
{
    const auto dot = extensionDot(name);
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool isStillImage(std::string_view name)
{
    static constexpr std::array<std::string_view, 10> extensions = {"heic", "heif", "jpg",  "jpeg", "png",
                                                                    "dng",  "gif",  "tif",  "tiff", "webp"};
    const auto extension = lowerExtension(name);
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

bool isVideo(std::string_view name)
{
    static constexpr std::array<std::string_view, 5> extensions = {"mov", "mp4", "m4v", "hevc", "avi"};
    const auto extension = lowerExtension(name);
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

} // namespace MediaFiles
} // namespace DeviceCore
