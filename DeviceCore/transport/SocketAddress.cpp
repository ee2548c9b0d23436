/*
 * Builds and rewrites socket addresses as plain byte arrays, without using the system's own
 * address structures. Each function returns a new array and leaves its input untouched.
 */
#include "DeviceCore/transport/SocketAddress.h"

#include "DeviceCore/transport/ByteCodec.h"

#include <algorithm>

namespace DeviceCore::SocketAddress {

namespace {
// IPv6 needs a separate Linux number, while IPv4 is 2 in both layouts.
constexpr std::uint8_t linuxFamilyIPv6 = 10;
}

Bytes ipv4(const std::array<std::uint8_t, 4>& address, std::uint16_t port)
{
    Bytes out(16, 0);
    out[0] = 16;
    out[1] = familyIPv4;
    ByteCodec::storeUInt16BE(out.data() + 2, port);
    std::copy(address.begin(), address.end(), out.begin() + 4);
    return out;
}

Bytes ipv6(const std::array<std::uint8_t, 16>& address, std::uint16_t port, std::uint32_t scopeID)
{
    Bytes out(28, 0);
    out[0] = 28;
    out[1] = familyIPv6;
    ByteCodec::storeUInt16BE(out.data() + 2, port);
    std::copy(address.begin(), address.end(), out.begin() + 8);
    ByteCodec::storeUInt32LE(out.data() + 24, scopeID);
    return out;
}

Bytes withPort(std::span<const std::uint8_t> address, std::uint16_t port)
{
    Bytes out(address.begin(), address.end());
    if (out.size() >= 4)
        ByteCodec::storeUInt16BE(out.data() + 2, port);
    return out;
}

Bytes normalized(std::span<const std::uint8_t> address)
{
    Bytes out(address.begin(), address.end());
    // A Linux family word below 256 has 0 as its second byte, where the BSD layout has a nonzero
    // family.
    if (out.size() < 2 || out[1] != 0)
        return out;
    // Port and address sit at the same offsets in both layouts, so only the first two bytes
    // change.
    if (out[0] == familyIPv4 && out.size() >= 8) {
        out[0] = 16;
        out[1] = familyIPv4;
    } else if (out[0] == linuxFamilyIPv6 && out.size() >= 24) {
        out[0] = 28;
        out[1] = familyIPv6;
    }
    return out;
}

} // namespace DeviceCore::SocketAddress
