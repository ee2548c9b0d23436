/*
 * Turns socket-address bytes into text and hashes device entries for unordered containers. The
 * hash takes in the same six fields that the defaulted equality compares, so equal devices hash
 * alike; a field left out of equality must also stay out of the hash.
 */
#include "DeviceCore/usbmux/USBMuxDevice.h"

#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/SocketAddress.h"

#include <cstdio>

#include <net/if.h>

namespace DeviceCore {

std::optional<std::string> USBMuxDevice::networkAddressText(std::span<const std::uint8_t> address)
{
    if (address.size() < 8)
        return std::nullopt;
    if (address[1] == SocketAddress::familyIPv4) {
        return std::to_string(address[4]) + "." + std::to_string(address[5]) + "." + std::to_string(address[6]) +
               "." + std::to_string(address[7]);
    }
    // The groups start at byte 8 and runs of zeros are not shortened: fe80::1 comes out as
    // "fe80:0:0:0:0:0:0:1".
    if (address[1] == SocketAddress::familyIPv6 && address.size() >= 24) {
        std::string text;
        char group[8];
        for (int i = 0; i < 8; ++i) {
            std::snprintf(group, sizeof group, "%x", ByteCodec::loadUInt16BE(address.data() + 8 + 2 * i));
            if (i > 0)
                text += ':';
            text += group;
        }
        // The scope needs bytes 24 to 27, so a shorter address is still given, only without its
        // suffix.
        if (address.size() >= 28) {
            const std::uint32_t scope = ByteCodec::loadUInt32LE(address.data() + 24);
            if (scope != 0) {
                char name[IF_NAMESIZE] = {};
                if (if_indextoname(scope, name))
                    text += std::string("%") + name;
                else
                    text += "%" + std::to_string(scope);
            }
        }
        return text;
    }
    return std::nullopt;
}

} // namespace DeviceCore

std::size_t std::hash<DeviceCore::USBMuxDevice>::operator()(const DeviceCore::USBMuxDevice& device) const noexcept
{
    std::size_t seed = 0;
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::int64_t>{}(device.muxID));
    mix(std::hash<std::string>{}(device.udid));
    mix(std::hash<std::string>{}(device.connectionType));
    // Absent optional fields mix in fixed markers rather than being skipped.
    mix(device.productID ? std::hash<std::int64_t>{}(*device.productID) : 1);
    mix(device.networkAddress ? std::hash<std::string>{}(*device.networkAddress) : 2);
    if (device.directAddress) {
        for (auto byte : *device.directAddress)
            mix(byte);
    } else {
        mix(3);
    }
    return seed;
}
