#pragma once
#include "DeviceCore/plist/Date.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DeviceCore {

// What the device's file service says about one path.
struct DeviceFileInfo {
    std::int64_t size = 0; // 0 when the device gave no readable size
    bool isDirectory = false;
    bool isSymlink = false;
    std::optional<Date> modified;

    bool operator==(const DeviceFileInfo&) const = default;
};

// The part of a device file service that the media walks need; the AFC client implements it.
class DeviceFileListing {
public:
    virtual ~DeviceFileListing() = default;

    // The names in the folder, in the device's order.
    virtual std::vector<std::string> listDirectory(const std::string& path) = 0;
    virtual DeviceFileInfo fileInfo(const std::string& path) = 0;
    // True when `error`, thrown by one of the two calls above, is the device refusing that one request (a
    // status reply); the walks then skip the entry. Any other failure ends them.
    virtual bool isRefusal(const std::exception& error) const = 0;
};

// How many levels of folders a walk of a device tree goes below the folder it starts in. The device
// decides how deep its trees are: one that nests folders without end must end the walk, not the program.
constexpr std::size_t maximumFolderDepth = 256;

// A walk met a folder more than maximumFolderDepth levels below `start`, where it began.
class FolderDepthError : public std::runtime_error {
public:
    explicit FolderDepthError(const std::string& start);
};

// A listed name that names a child of its folder: not empty, ".", ".." or anything with a "/". A device
// may list "../x", "a/b" or "x/..", which a walk would turn into a path outside the folder, another
// folder's entry or the folder itself.
bool isChildName(const std::string& name);

// `folder` + "/" + `name`, without doubling a trailing "/".
std::string joinDevicePath(const std::string& folder, const std::string& name);

} // namespace DeviceCore
