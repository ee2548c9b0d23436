#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace DeviceCore {

// The background modes an app can declare ("UIBackgroundModes").
enum class BackgroundMode {
    location,
    audio,
    voip,
    fetch,
    remoteNotification,
    processing,
    bluetoothCentral,
    bluetoothPeripheral,
    externalAccessory,
    nearbyInteraction,
    pushToTalk,
    newsstand,
    networkAuthentication,
};

namespace BackgroundModes {

const std::array<BackgroundMode, 13>& allCases();

// The declared string, such as "remote-notification".
std::string_view rawValue(BackgroundMode mode);
std::optional<BackgroundMode> fromRawValue(std::string_view raw);
std::string_view title(BackgroundMode mode);
std::string_view symbol(BackgroundMode mode);

} // namespace BackgroundModes
} // namespace DeviceCore
