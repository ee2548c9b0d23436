#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace DeviceCore {

// The kinds of protected data an app can declare through its usage-description keys.
enum class AppPermission {
    locationAlways,
    locationWhenInUse,
    camera,
    microphone,
    photos,
    photosAdd,
    contacts,
    calendars,
    reminders,
    bluetooth,
    localNetwork,
    tracking,
    health,
    motion,
    faceID,
    homeKit,
    media,
    speech,
    siri,
    nfc,
    focus,
    nearby,
};

namespace AppPermissions {

// Every permission in declaration order.
const std::array<AppPermission, 22>& allCases();

std::string_view title(AppPermission permission);
std::string_view symbol(AppPermission permission);
bool isSensitive(AppPermission permission);
// The usage-description keys that declare the permission, in their own order.
std::span<const std::string_view> usageKeys(AppPermission permission);
// The usage-description keys of all permissions, in case order (29 keys), built once.
const std::vector<std::string>& allKeys();

} // namespace AppPermissions
} // namespace DeviceCore
