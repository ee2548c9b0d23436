/*
 * Finds the address to share on and encodes a file name for the link. localIPv4Address collects
 * the system's IPv4 addresses and the text of its route table, then leaves the decision to choose.
 * Both choose and defaultRouteInterface work on their arguments alone, so they can be run with
 * made-up interfaces and tables. encodedPath is independent of the rest.
 */
#include "SorrelbyApp/model/sharing/ShareAddress.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

namespace Sorrelby::ShareAddress {

namespace {

// The range a computer assigns itself when no address was handed to it. No closing dot is needed,
// since a part of an IPv4 address has at most three digits.
bool isLinkLocal(const std::string& address) { return address.starts_with("169.254"); }

bool isWiredOrWireless(const std::string& name)
{
    return name.starts_with("en") || name.starts_with("eth") || name.starts_with("wl");
}

} // namespace

std::optional<std::string> choose(const std::vector<Interface>& interfaces,
                                  const std::optional<std::string>& defaultRouteInterface)
{
    std::vector<Interface> usable;
    for (const Interface& entry : interfaces)
        if (!(entry.flags & IFF_LOOPBACK) && !entry.address.empty())
            usable.push_back(entry);
    // The default route's interface wins whatever its name is; when it has no usable address, the
    // search goes on below.
    if (defaultRouteInterface)
        for (const Interface& entry : usable)
            if (entry.name == *defaultRouteInterface && !isLinkLocal(entry.address))
                return entry.address;
    std::vector<Interface> preferred;
    std::copy_if(usable.begin(), usable.end(), std::back_inserter(preferred),
                 [](const Interface& entry) { return isWiredOrWireless(entry.name); });
    // Names compare as text, so "eth10" comes before "eth2". The stable sort keeps several
    // addresses of one interface in the order they were given.
    std::stable_sort(preferred.begin(), preferred.end(),
                     [](const Interface& a, const Interface& b) { return a.name < b.name; });
    if (!preferred.empty())
        return preferred.front().address;
    for (const Interface& entry : usable)
        if (!isLinkLocal(entry.address))
            return entry.address;
    return std::nullopt;
}

std::optional<std::string> defaultRouteInterface(std::string_view routeTable)
{
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line); // the column names
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        // The mask is the eighth column, so a line with fewer fields can't be judged and is
        // skipped.
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
            continue;
        unsigned long flagBits = 0;
        try {
            // The flags are hexadecimal text, and stoul throws on anything else; such a line is
            // skipped rather than ending the search.
            flagBits = std::stoul(flags, nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        // A zero destination with a zero mask matches every address, which makes it the default
        // route. Bit 0x1 marks a route that is up: flags "0003" pass and "0002" don't. The first
        // match wins, and metrics are not compared.
        if (destination == "00000000" && mask == "00000000" && (flagBits & 0x1))
            return name;
    }
    return std::nullopt;
}

std::optional<std::string> localIPv4Address()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0 || !list)
        return std::nullopt;
    std::vector<Interface> interfaces;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char host[NI_MAXHOST] = {};
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        interfaces.push_back({entry->ifa_name ? entry->ifa_name : "", entry->ifa_flags, host});
    }
    // The names and addresses were copied into strings above, so nothing points into the list once
    // it is freed.
    freeifaddrs(list);
    // If the file can't be read the table stays empty, no default route is found, and choose goes
    // by interface names.
    std::ifstream routes("/proc/net/route");
    std::stringstream table;
    table << routes.rdbuf();
    return choose(interfaces, defaultRouteInterface(table.str()));
}

std::string encodedPath(std::string_view name)
{
    static constexpr std::string_view kept = "!$&'()*+,-./:=@_~";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : name) {
        // Unsigned, because a negative char would be invalid for isalnum and would index outside
        // the hex digits. A space, 0x20, becomes "%20", and a two-byte letter such as C3 A9
        // becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x80 && std::isalnum(byte)) || kept.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

} // namespace Sorrelby::ShareAddress
