#pragma once
#include "DeviceCore/plist/Date.h"

#include <cstdint>
#include <exception>
#include <optional>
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

// `folder` + "/" + `name`, without doubling a trailing "/".
std::string joinDevicePath(const std::string& folder, const std::string& name);

} // namespace DeviceCore
