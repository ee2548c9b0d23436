#pragma once
#include "DeviceCore/plist/Plist.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace DeviceCore {

// One device as usbmuxd lists it, or as reached directly over the network.
struct USBMuxDevice {
    std::int64_t muxID = -1;                   // usbmuxd's device number; -1 for an entry made by discovery
    std::string udid;                          // the serial number; may be empty
    std::string connectionType;                // usbmuxd gives "USB" or "Network"; others pass unchanged
    std::optional<std::int64_t> productID;
    std::optional<std::string> networkAddress; // address text
    std::optional<Bytes> directAddress;        // socket-address bytes; only for entries found by discovery

    bool isDirect() const { return directAddress.has_value(); }

    // The text of BSD-layout socket-address bytes: dotted IPv4, or eight IPv6 groups with an
    // optional "%" and the scope's interface name (or its number). None for short or unknown input.
    static std::optional<std::string> networkAddressText(std::span<const std::uint8_t> address);

    bool operator==(const USBMuxDevice&) const = default;
};

} // namespace DeviceCore

template <> struct std::hash<DeviceCore::USBMuxDevice> {
    std::size_t operator()(const DeviceCore::USBMuxDevice& device) const noexcept;
};
