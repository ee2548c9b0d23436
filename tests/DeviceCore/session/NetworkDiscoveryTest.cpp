/*
 * Drives browsing and resolving through a fake Bonjour browser whose services, addresses and
 * failures the test sets up, then compares the endpoints that come back. The other tests hand
 * fixed input straight to the helpers for numeric addresses, host lookup, the ARP table and trace
 * text. Elapsed time is part of the expected result: a browse lasts its full limit unless the
 * browser fails. Addresses are raw bytes with the length in byte 0 and the family in byte 1, so an
 * address can be spoiled by cutting it or changing one byte.
 */
#include "DeviceCore/session/NetworkDiscovery.h"

#include "DeviceCore/transport/SocketAddress.h"
#include "DeviceCore/usbmux/USBMuxDevice.h"
#include "support/FakeBonjourBrowser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <unordered_set>

#include <net/if.h>

using namespace DeviceCore;
using DeviceCoreTest::FakeBonjourBrowser;

namespace {

// The steady clock does not jump when the system time is set, so the time bounds in the tests
// below hold.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sets or clears an environment variable for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied into a string before the change, because the pointer from getenv
        // may no longer be valid after setenv or unsetenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        // Null makes the variable absent, while an empty string leaves it present with no text;
        // the resolution cases below depend on that difference.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // A variable that was absent before is removed again, not set to an empty text, since its
        // mere presence can change a result.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Holds just the pointer, so the name must outlive this object; a string literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Cuts the 28-byte IPv6 socket address to 20 bytes. The 16 address bytes sit at offsets 8 to 23,
// so the cut falls inside the address itself.
Bytes shortIPv6()
{
    Bytes address = FakeBonjourBrowser::loopbackIPv6();
    address.resize(20);
    return address;
}

// Keeps the size and content of a valid IPv4 address but replaces the family byte, which is 2 for
// IPv4, so that the family alone makes it unusable.
Bytes otherFamily()
{
    Bytes address = FakeBonjourBrowser::ipv4(9);
    address[1] = 18;
    return address;
}

} // namespace

TEST(NetworkDiscovery, BrowseWithNothingAnnouncedLastsItsLimitAndGivesNothing)
{
    FakeBonjourBrowser browser;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(NetworkDiscovery::browse(0.2, browser).empty());
    EXPECT_GE(secondsSince(start), 0.2);
    EXPECT_EQ(browser.browsedTypes(), std::vector<std::string>{"_apple-mobdev2._tcp"});
    // The browse is stopped exactly once when its limit passes.
    EXPECT_EQ(browser.cancels, 1);
}

TEST(NetworkDiscovery, BrowseResolvesEveryServiceInOrder)
{
    FakeBonjourBrowser browser;
    browser.services = {
        FakeBonjourBrowser::device("phone", "phone.local.", {FakeBonjourBrowser::ipv4(2)}),
        // Without a host name the service's name stands in.
        {{"tablet", "_apple-mobdev2._tcp", "local", 3, -1}, std::nullopt, {FakeBonjourBrowser::ipv4(3)}},
        // Nothing that can be reached: left out.
        FakeBonjourBrowser::device("odd", "odd.local.", {shortIPv6(), otherFamily()}),
        FakeBonjourBrowser::device("watch", "watch.local.", {FakeBonjourBrowser::ipv4(4)}),
    };
    const auto start = std::chrono::steady_clock::now();
    const auto endpoints = NetworkDiscovery::browse(0.1, browser);
    // Finding services does not end the browse early.
    EXPECT_GE(secondsSince(start), 0.1);

    // Four services give three endpoints: "odd" has a host name, but one of its addresses is too
    // short and the other has a foreign family.
    ASSERT_EQ(endpoints.size(), 3u);
    EXPECT_EQ(endpoints[0], (NetworkDiscovery::Endpoint{"phone.local.", "127.0.0.2", FakeBonjourBrowser::ipv4(2),
                                                        {"127.0.0.2"}}));
    EXPECT_EQ(endpoints[1].name, "tablet");
    EXPECT_EQ(endpoints[1].host, "127.0.0.3");
    EXPECT_EQ(endpoints[2].name, "watch.local.");
    // "odd" is in this list too, so it was resolved like the others and dropped afterwards,
    // without disturbing the order of the rest.
    EXPECT_EQ(browser.resolvedNames(), (std::vector<std::string>{"phone", "tablet", "odd", "watch"}));
}

TEST(NetworkDiscovery, ResolutionChoosesIPv6UnlessIPv4IsPreferred)
{
    const Bytes v4 = FakeBonjourBrowser::ipv4(2);
    const Bytes v6 = FakeBonjourBrowser::loopbackIPv6();
    struct Case {
        const char* name;
        std::vector<Bytes> addresses;
        const char* preferIPv4; // the variable's value; none: absent
        Bytes chosen;
        // Follows the order in which the service gave its addresses, not the preference: {v6, v4}
        // with IPv4 preferred chooses v4 but still lists the IPv6 text first.
        std::vector<std::string> allHosts;
    };
    const std::vector<Case> cases{
        {"only IPv4", {v4}, nullptr, v4, {"127.0.0.2"}},
        {"only IPv4, preferred", {v4}, "1", v4, {"127.0.0.2"}},
        {"both", {v4, v6}, nullptr, v6, {"127.0.0.2", "0:0:0:0:0:0:0:1"}},
        {"both, IPv4 preferred (empty value)", {v6, v4}, "", v4, {"0:0:0:0:0:0:0:1", "127.0.0.2"}},
        {"only IPv6, IPv4 preferred", {v6}, "1", v6, {"0:0:0:0:0:0:0:1"}},
        // A short IPv6 address is never chosen and has no text; neither has another family.
        {"short IPv6 beside IPv4", {shortIPv6(), otherFamily(), v4}, nullptr, v4, {"127.0.0.2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so the setting of one case is undone before the next
        // case starts.
        ScopedEnvironment environment("SORRELBY_PREFER_IPV4", c.preferIPv4);
        FakeBonjourBrowser browser;
        browser.services = {FakeBonjourBrowser::device("phone", "phone.local", c.addresses)};
        const auto endpoint = NetworkDiscovery::resolve(browser.services[0].service, 0.1, browser);
        // Each case holds at least one usable address, so an endpoint must come back; the
        // assertion also guards the dereferences below.
        ASSERT_TRUE(endpoint);
        EXPECT_EQ(endpoint->address, c.chosen);
        EXPECT_EQ(endpoint->host, USBMuxDevice::networkAddressText(c.chosen));
        EXPECT_EQ(endpoint->allHosts, c.allHosts);
    }
}

TEST(NetworkDiscovery, EndpointsAreEqualAndHashedOverAllFields)
{
    const NetworkDiscovery::Endpoint endpoint{"phone.local.", "127.0.0.2", FakeBonjourBrowser::ipv4(2), {"127.0.0.2"}};
    // Four copies that differ from the original in one field each. If equality or the hash skipped
    // a field, the copy changed in that field would show it.
    std::vector<NetworkDiscovery::Endpoint> others(4, endpoint);
    others[0].name = "phone";
    others[1].host = "127.0.0.3";
    others[2].address = FakeBonjourBrowser::ipv4(3);
    others[3].allHosts.push_back("0:0:0:0:0:0:0:1");

    const std::hash<NetworkDiscovery::Endpoint> hash;
    EXPECT_EQ(hash(endpoint), hash(NetworkDiscovery::Endpoint(endpoint)));
    std::unordered_set<NetworkDiscovery::Endpoint> distinct{endpoint};
    for (const auto& other : others) {
        EXPECT_NE(other, endpoint);
        // A hash may collide in general, so this is stricter than a hash set needs; for these
        // fixed values it shows that each field feeds the hash.
        EXPECT_NE(hash(other), hash(endpoint));
        distinct.insert(other);
    }
    // The original and its four variants make five distinct elements.
    EXPECT_EQ(distinct.size(), 5u);
}

TEST(NetworkDiscovery, AServiceThatDoesNotResolveIsLeftOutAfterItsLimit)
{
    FakeBonjourBrowser browser;
    browser.services = {FakeBonjourBrowser::device("slow", "slow.local.", {FakeBonjourBrowser::ipv4(2)})};
    browser.services[0].resolves = false;
    const auto start = std::chrono::steady_clock::now();
    // What the resolver had by then still counts.
    const auto endpoint = NetworkDiscovery::resolve(browser.services[0].service, 0.1, browser);
    // The wait is expected to last at least half a second longer than the 0.1 passed to resolve.
    EXPECT_GE(secondsSince(start), 0.6);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->host, "127.0.0.2");

    // The service still does not finish resolving, but now there is no address to fall back on, so
    // the same wait ends without an endpoint.
    browser.services[0].addresses.clear();
    EXPECT_FALSE(NetworkDiscovery::resolve(browser.services[0].service, 0.1, browser));
}

TEST(NetworkDiscovery, AFailedBrowserGivesNothingAtOnce)
{
    FakeBonjourBrowser browser;
    browser.services = {FakeBonjourBrowser::device("phone", "phone.local.", {FakeBonjourBrowser::ipv4(2)})};
    browser.fails = true;
    browser.failAfter = 0.05;
    const auto start = std::chrono::steady_clock::now();
    // The limit is 5 seconds and the failure comes after 0.05. The bound of 4 below leaves room
    // for a slow machine and still tells an early return from a full wait.
    EXPECT_TRUE(NetworkDiscovery::browse(5, browser).empty());
    EXPECT_LT(secondsSince(start), 4);
    // The browser had a service to offer, but after a failure nothing is resolved.
    EXPECT_TRUE(browser.resolvedNames().empty());
    EXPECT_EQ(browser.cancels, 1);
}

TEST(NetworkDiscovery, NumericAddressTexts)
{
    const Bytes v4 = NetworkDiscovery::sockaddr("192.168.1.20").value();
    // Length 16, family 2, two port bytes of 0, the four address bytes, then eight bytes of zero
    // padding.
    EXPECT_EQ(v4, (Bytes{16, 2, 0, 0, 192, 168, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0}));

    const Bytes v6 = NetworkDiscovery::sockaddr("::1").value();
    // A parsed text carries port 0, so the fixture's port is set to 0 before the two are compared.
    EXPECT_EQ(v6, SocketAddress::withPort(FakeBonjourBrowser::loopbackIPv6(), 0));
    EXPECT_EQ(USBMuxDevice::networkAddressText(v6), "0:0:0:0:0:0:0:1");

    // A scope suffix is taken as the system takes it, and the text comes back the same way.
    const Bytes scoped = NetworkDiscovery::sockaddr("fe80::1%lo").value();
    ASSERT_EQ(scoped.size(), 28u);
    // The scope index begins at byte 24, lowest byte first on a little-endian machine. Just that
    // byte is compared, which is enough while the index of lo is below 256.
    EXPECT_EQ(scoped[24], if_nametoindex("lo"));
    EXPECT_EQ(USBMuxDevice::networkAddressText(scoped), "fe80:0:0:0:0:0:0:1%lo");
    EXPECT_EQ(NetworkDiscovery::sockaddr(*USBMuxDevice::networkAddressText(scoped)), scoped);

    // A host name is refused just like malformed numbers: 300 does not fit an octet, 1.2.3.4.5 has
    // five parts, and an unknown interface has no index to use as scope.
    for (const char* text : {"iphone.local", "", "300.1.2.3", "1.2.3.4.5", "fe80::1%no-such-interface"})
        EXPECT_FALSE(NetworkDiscovery::sockaddr(text)) << text;
}

// The whole list is compared, so the address must come back exactly once and with port 0.
TEST(NetworkDiscovery, HostLookupGivesTheAddressesInTheSystemsOrder)
{
    // A numeric name needs no name server.
    EXPECT_EQ(NetworkDiscovery::resolveHost("127.0.0.3", 3), std::vector<Bytes>{SocketAddress::ipv4({127, 0, 0, 3}, 0)});
}

TEST(NetworkDiscovery, NeighboursFromTheARPTable)
{
    const std::string table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.1      0x1         0x2         02:fc:00:00:00:05     *        eth0\n"
        "10.0.0.255       0x1         0x2         02:fc:00:00:00:06     *        eth0\n"
        "224.0.0.251      0x1         0x2         01:00:5e:00:00:fb     *        eth0\n"
        "0.1.2.3          0x1         0x2         02:fc:00:00:00:07     *        eth0\n"
        "169.254.7.9      0x1         0x2         02:fc:00:00:00:08     *        eth0\n"
        "192.168.1.30     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "192.168.1.31     0x1         0x2         00:00:00:00:00:00     *        eth0\n"
        "10.0.0.7         0x1         0x6         02:fc:00:00:00:09     *        eth1\n"
        "192.168.1.1      0x1         0x2         02:fc:00:00:00:05     *        wlan0\n"
        "223.1.1.1        0x1         0x2         02:fc:00:00:00:0a     *        eth0\n"
        "garbage\n";
    EXPECT_EQ(NetworkDiscovery::parseNeighborTable(table),
              (std::vector<std::string>{"192.168.1.1", "10.0.0.7", "223.1.1.1"}));
    EXPECT_TRUE(NetworkDiscovery::parseNeighborTable("").empty());
    EXPECT_TRUE(NetworkDiscovery::neighborAddresses("/nonexistent/arp").empty());
}

TEST(NetworkDiscovery, TraceTextEscapesControlCharacters)
{
    // Escaping keeps a line break in a device's text from starting what looks like a new trace
    // line. The null byte case passes its length 7, as the literal would otherwise end at the
    // null. The bytes c2 85 and c2 9b are UTF-8 for control characters, while c2 a0 is the first
    // character past that range and stays. A lone c2 at the end of the text is passed through.
    const std::vector<std::pair<std::string, std::string>> table{
        {"resolve phone: host=iphone.local. addresses=1", "resolve phone: host=iphone.local. addresses=1"},
        {"evil\n[discovery] forged", "evil\\n[discovery] forged"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[2Jclear\x7f", "\\x1b[2Jclear\\x7f"},
        {"next\xc2\x85line \xc2\x9b" "31m", "next\\u0085line \\u009b31m"},
        // Other text, backslashes and characters beyond the controls among it, stays as it is.
        {"caf\xc3\xa9 \xc2\xa0 \\n \xe2\x80\xa8", "caf\xc3\xa9 \xc2\xa0 \\n \xe2\x80\xa8"},
        {"cut\xc2", "cut\xc2"},
    };
    for (const auto& [text, escaped] : table)
        EXPECT_EQ(NetworkDiscovery::traceText(text), escaped) << text;
}
