#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby::ShareAddress {

// One IPv4 address of a network interface.
struct Interface {
    std::string name;
    unsigned flags = 0; // IFF_* of the interface
    std::string address; // numeric text
    bool operator==(const Interface&) const = default;
};

// The address a phone on the same network can reach: the default route's interface first (unless its
// address is link-local), then a Wi-Fi or Ethernet interface ("en", "eth", "wl", in plain name order), then
// the first address that is not link-local. Loopback interfaces never count.
std::optional<std::string> choose(const std::vector<Interface>& interfaces,
                                  const std::optional<std::string>& defaultRouteInterface);

// The interface of the IPv4 default route in the text of /proc/net/route; none without one.
std::optional<std::string> defaultRouteInterface(std::string_view routeTable);

// This computer's address by the rule above, read from the system now.
std::optional<std::string> localIPv4Address();

// A file name as one URL path segment: letters, digits and !$&'()*+,-./:=@_~ stay, every other byte of
// its UTF-8 form becomes %XX.
std::string encodedPath(std::string_view name);

} // namespace Sorrelby::ShareAddress
