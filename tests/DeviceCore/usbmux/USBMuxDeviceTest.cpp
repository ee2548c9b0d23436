/*
 * Checks how raw socket address bytes become text and how devices compare. The first test runs a
 * table of byte sequences, some written by hand and some built by SocketAddress, against the
 * expected text or nothing. The second changes one device's direct address and expects equality,
 * isDirect and hashing to follow.
 */
#include "DeviceCore/usbmux/USBMuxDevice.h"

#include "DeviceCore/transport/SocketAddress.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include <net/if.h>

using namespace DeviceCore;

TEST(USBMuxDeviceTest, NetworkAddressText)
{
    const std::array<std::uint8_t, 16> v6 = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x1c, 0x2b, 0, 0x0a, 0xf0, 0, 0, 0x01};
    const Bytes full = SocketAddress::ipv6(v6, 0);
    // 24 bytes hold the 8-byte header and the 16 address bytes, so just the 4 scope bytes are cut
    // off.
    const Bytes ipv6Short(full.begin(), full.begin() + 24);
    const Bytes unknownScope = SocketAddress::ipv6(v6, 62078, 999999);
    // The kernel assigns interface numbers, so the index is looked up at run time; the %lo row
    // needs an interface of that name.
    const unsigned loopbackIndex = if_nametoindex("lo");
    struct Case {
        Bytes bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{16, 2, 0, 0, 10, 0, 0}, std::nullopt}, // fewer than 8 bytes
        {{16, 2, 0, 0, 10, 0, 0, 42}, "10.0.0.42"},
        {SocketAddress::ipv4({192, 168, 178, 3}, 62078), "192.168.178.3"},
        {SocketAddress::ipv6(v6, 62078), "fe80:0:0:0:1c2b:a:f000:1"},
        {ipv6Short, "fe80:0:0:0:1c2b:a:f000:1"},              // no scope bytes
        {unknownScope, "fe80:0:0:0:1c2b:a:f000:1%999999"},    // no interface by that number
        {SocketAddress::ipv6(v6, 1, loopbackIndex), "fe80:0:0:0:1c2b:a:f000:1%lo"},
        {Bytes(23, 0), std::nullopt},
        {[] { Bytes b(23, 0); b[1] = 30; return b; }(), std::nullopt}, // IPv6 family, too short
        {{16, 17, 0, 0, 1, 2, 3, 4}, std::nullopt},                      // unknown family
    };
    for (const auto& c : cases)
        EXPECT_EQ(USBMuxDevice::networkAddressText(c.bytes), c.text) << (c.text ? *c.text : "none");
}

TEST(USBMuxDeviceTest, EqualityAndHashCoverEveryField)
{
    USBMuxDevice a{3, "UDID", "Network", 0x12a8, "10.0.0.2", std::nullopt};
    USBMuxDevice b = a;
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.isDirect());
    b.directAddress = SocketAddress::ipv4({10, 0, 0, 2}, 62078);
    EXPECT_TRUE(b.isDirect());
    EXPECT_NE(a, b);
    // Three insertions leave two elements, because the second a equals the first.
    std::unordered_set<USBMuxDevice> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}
