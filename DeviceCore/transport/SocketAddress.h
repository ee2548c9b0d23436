#pragma once
#include "DeviceCore/plist/Plist.h"

#include <array>
#include <cstdint>
#include <span>

namespace DeviceCore::SocketAddress {

// Socket addresses are kept as bytes in the BSD layout the multiplexer uses: byte 0 the length,
// byte 1 the family (2 IPv4, 30 IPv6), bytes 2-3 the port in network order, then the address.
// IPv4: 16 bytes, address at 4-7. IPv6: 28 bytes, flow information at 4-7, address at 8-23 and the
// scope identifier at 24-27 (little-endian, the byte order of the machines that write this layout).
// Conversion to the system's own sockaddr happens only at the system call.
constexpr std::uint8_t familyIPv4 = 2;
constexpr std::uint8_t familyIPv6 = 30;

Bytes ipv4(const std::array<std::uint8_t, 4>& address, std::uint16_t port);
Bytes ipv6(const std::array<std::uint8_t, 16>& address, std::uint16_t port, std::uint32_t scopeID = 0);

// The same address with another port; unchanged when the bytes are too short to hold one.
Bytes withPort(std::span<const std::uint8_t> address, std::uint16_t port);

// Addresses in the Linux layout (family as a 16-bit little-endian word at 0) rewritten to the BSD
// layout; BSD-layout and unknown bytes are returned unchanged.
Bytes normalized(std::span<const std::uint8_t> address);

} // namespace DeviceCore::SocketAddress
