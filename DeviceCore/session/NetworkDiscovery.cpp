/*
 * Finds devices on the local network and turns host names, numeric texts and the kernel's ARP
 * table into addresses. browse collects services with browseServices and passes them one by one to
 * resolve, which picks one address and builds an Endpoint. Callbacks and lookup threads hand their
 * results to the waiting caller through state held by shared_ptr, so an answer after the time
 * limit still finds valid memory. Native socket addresses go through bsdAddress before they leave,
 * because the rest of the code reads the family from the second byte. Trace messages from these
 * steps are escaped and written under one lock.
 */
#include "DeviceCore/session/NetworkDiscovery.h"

#include "DeviceCore/session/AvahiBrowser.h"
#include "DeviceCore/transport/SocketAddress.h"
#include "DeviceCore/usbmux/USBMuxDevice.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

namespace DeviceCore {

// Name "A1", type "_x._tcp", domain "local" and index 3 give "A1._x._tcp.local@3". An index of 0
// or below adds no suffix.
std::string BonjourBrowser::Service::description() const
{
    std::string text = name + "." + type + "." + domain;
    if (interfaceIndex > 0)
        text += "@" + std::to_string(interfaceIndex);
    return text;
}

namespace NetworkDiscovery {

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time neither shortens nor prolongs a wait. A
// negative limit counts as 0 and gives a deadline that has passed by the time it is waited for.
Clock::time_point after(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}

// A native socket address as BSD-layout bytes; unknown families are kept as they are.
Bytes bsdAddress(const ::sockaddr* address, std::size_t length)
{
    if (!address || length == 0)
        return {};
    // Linux starts a socket address with a two-byte family, the BSD layout with a length byte and
    // a one-byte family, so the address is rebuilt rather than copied. The length is checked
    // before the cast, as the fields read below must lie within the given bytes.
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        std::array<std::uint8_t, 4> bytes;
        // The address bytes stay in network order; only the port is converted to host order for
        // SocketAddress.
        std::memcpy(bytes.data(), &v4->sin_addr, 4);
        return SocketAddress::ipv4(bytes, ntohs(v4->sin_port));
    }
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        std::array<std::uint8_t, 16> bytes;
        std::memcpy(bytes.data(), &v6->sin6_addr, 16);
        return SocketAddress::ipv6(bytes, ntohs(v6->sin6_port), v6->sin6_scope_id);
    }
    const auto* raw = reinterpret_cast<const std::uint8_t*>(address);
    return Bytes(raw, raw + length);
}

// Two services give ["first", "second"], none gives []. Control characters in the names are left
// to writeTrace, which escapes the whole message.
std::string quotedList(const std::vector<BonjourBrowser::Service>& services)
{
    std::string text = "[";
    for (std::size_t i = 0; i < services.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += "\"" + services[i].description() + "\"";
    }
    return text + "]";
}

// Picks the address a resolved device is reached by.
std::optional<Bytes> chosenAddress(const std::vector<Bytes>& addresses)
{
    // These point into `addresses` and stay valid because the vector is not changed here; the
    // chosen bytes are copied on return.
    const Bytes* ipv6 = nullptr;
    const Bytes* ipv4 = nullptr;
    for (const auto& address : addresses) {
        // Keeps the first address of each family. The sizes reach just to the end of the address:
        // 2 bytes of length and family, 2 of port, 4 of flow information and 16 of address make 24
        // for IPv6; 2 + 2 + 4 make 8 for IPv4. Testing the size first also keeps the read of
        // address[1] in range.
        if (!ipv6 && address.size() >= 24 && address[1] == SocketAddress::familyIPv6)
            ipv6 = &address;
        if (!ipv4 && address.size() >= 8 && address[1] == SocketAddress::familyIPv4)
            ipv4 = &address;
    }
    // Read at every resolution, so that it can be changed while the program runs.
    const bool preferIPv4 = std::getenv("SORRELBY_PREFER_IPV4") != nullptr;
    // The preference only orders the two families: with a single family present, that one is used
    // either way.
    const Bytes* chosen = preferIPv4 ? (ipv4 ? ipv4 : ipv6) : (ipv6 ? ipv6 : ipv4);
    if (!chosen)
        return std::nullopt;
    return *chosen;
}

// A local static is created on first use, in a thread-safe way, so tracing works even during the
// start-up of other static objects.
std::mutex& traceLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

BonjourBrowser& liveBrowser()
{
    // Created at the first call, so a program that always passes its own browser never constructs
    // this one.
    static AvahiBrowser browser;
    return browser;
}

// MARK: browsing

std::vector<BonjourBrowser::Service> browseServices(double timeout, BonjourBrowser& browser)
{
    using Services = std::vector<BonjourBrowser::Service>;
    // Shared with both handlers, which may run on another thread while this one waits.
    auto box = std::make_shared<ResultBox<Services>>();
    BonjourBrowser::BrowseHandlers handlers;
    handlers.resultsChanged = [box](const Services& results) {
        trace([&] { return "browse results: " + quotedList(results); });
        // Each call replaces the previous set and does not wake the waiter: more services may
        // follow, so a browse that does not fail lasts for the whole limit.
        box->setValue(results);
    };
    handlers.stateChanged = [box](BonjourBrowser::State state, const std::string& text) {
        trace([&] { return "browser state: " + text; });
        // A failed browser gives nothing, not the results seen so far.
        if (state == BonjourBrowser::State::failed)
            box->handOver({});
    };
    // Taken before the browser starts, so the time spent starting it counts towards the limit.
    const auto deadline = after(timeout);
    std::unique_ptr<BonjourBrowser::Browse> browsing = browser.browse(serviceType, std::move(handlers));
    box->waitUntil(deadline);
    // Cancelled in every case, after a failure too; no handler runs once this returns.
    if (browsing)
        browsing->cancel();
    // Must follow the cancel, when the result set can no longer change. If a failure has already
    // handed over an empty list, this does nothing and the list stays empty.
    box->handOverValue();
    return box->take();
}

std::optional<Endpoint> resolve(const BonjourBrowser::Service& service, double timeout, BonjourBrowser& browser)
{
    std::optional<Endpoint> result;
    // Capturing by reference is fine here because the join below keeps the caller's variables
    // alive until the thread has ended.
    std::thread worker([&] {
        struct Progress {
            std::mutex lock;
            std::condition_variable changed;
            bool finished = false;
        };
        // The completion handler holds its own reference, so the lock and the condition outlive
        // this wait if the handler runs late.
        auto progress = std::make_shared<Progress>();
        std::unique_ptr<BonjourBrowser::Resolution> resolution = browser.resolve(service, timeout, [progress] {
            {
                std::lock_guard guard(progress->lock);
                progress->finished = true;
            }
            progress->changed.notify_all();
        });
        {
            std::unique_lock guard(progress->lock);
            // The extra half second lets the resolver report its own timeout first: with a limit
            // of 5 the wait ends after 5.5 seconds at the latest. The predicate covers a handler
            // that ran before the wait began, as well as spurious wake-ups.
            progress->changed.wait_until(guard, after(timeout + 0.5), [&] { return progress->finished; });
        }
        std::optional<std::string> hostName;
        std::vector<Bytes> addresses;
        if (resolution) {
            // Stopped before its results are read, also when the wait timed out; addresses found
            // until then are still used.
            resolution->stop();
            hostName = resolution->hostName();
            addresses = resolution->addresses();
        }
        trace([&] {
            return "resolve " + service.name + ": host=" + hostName.value_or("?") +
                   " addresses=" + std::to_string(addresses.size());
        });

        const std::optional<Bytes> chosen = chosenAddress(addresses);
        if (!chosen)
            return;
        Endpoint endpoint;
        endpoint.name = hostName.value_or(service.name);
        // An address without a text form falls back to the name set just above, so `name` has to
        // be filled first.
        endpoint.host = USBMuxDevice::networkAddressText(*chosen).value_or(endpoint.name);
        endpoint.address = *chosen;
        // Lists the chosen address too, in the resolver's order, which need not put it first.
        for (const auto& address : addresses) {
            if (auto text = USBMuxDevice::networkAddressText(address))
                endpoint.allHosts.push_back(*text);
        }
        result = std::move(endpoint);
    });
    pthread_setname_np(worker.native_handle(), resolveThreadName);
    worker.join();
    return result;
}

std::vector<Endpoint> browse(double timeout, BonjourBrowser& browser)
{
    std::vector<Endpoint> endpoints;
    // The limit applies to each step, not to the sum: with 2 seconds and three services found, the
    // waits can add up to 2 + 3 × 2.5 = 9.5 seconds. A service without a usable address is left
    // out.
    for (const auto& service : browseServices(timeout, browser)) {
        if (auto endpoint = resolve(service, timeout, browser))
            endpoints.push_back(std::move(*endpoint));
    }
    return endpoints;
}

// MARK: names and address texts

std::vector<Bytes> resolveHost(const std::string& host, double timeout)
{
    using Addresses = std::vector<Bytes>;
    // Owned jointly with the detached thread, which may still write to it after this function has
    // returned. For the same reason the thread copies the host name.
    auto box = std::make_shared<ResultBox<Addresses>>();
    // The lookup cannot be interrupted: its thread finishes on its own and its answer may come too late.
    std::thread worker([box, host] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type getaddrinfo returns the same address once for each type it
        // supports.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        Addresses addresses;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
            for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
                if (entry->ai_addr)
                    addresses.push_back(bsdAddress(entry->ai_addr, entry->ai_addrlen));
            }
            ::freeaddrinfo(found);
        }
        box->handOver(std::move(addresses));
    });
    // The name has to be set before detach, after which the thread object no longer has a handle.
    pthread_setname_np(worker.native_handle(), lookupThreadName);
    worker.detach();
    // If the lookup finishes between the timeout and this hand-over, its result came first and the
    // empty one is dropped, so take still returns the addresses. After a timeout that stands, the
    // late answer is dropped instead.
    if (!box->waitUntil(after(timeout)))
        box->handOver({});
    return box->take();
}

std::optional<Bytes> sockaddr(const std::string& numericHost)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    // AI_NUMERICHOST makes a host name fail here instead of starting a lookup. No service is
    // given, so the port in the result is 0.
    if (::getaddrinfo(numericHost.c_str(), nullptr, &hints, &found) != 0)
        return std::nullopt;
    std::optional<Bytes> result;
    if (found && found->ai_addr)
        result = bsdAddress(found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    return result;
}

// MARK: neighbours

std::vector<std::string> parseNeighborTable(std::string_view table)
{
    constexpr unsigned long completeFlag = 0x2; // the kernel's ATF_COM: the link-layer address is known
    std::vector<std::string> neighbors;
    // Works on a copy, since a string_view need not end in a zero and the stream needs a string.
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line); // the column titles
    while (std::getline(lines, line)) {
        std::istringstream columns(line);
        std::string ip, hardwareType, flags, hardwareAddress;
        // Only the first four columns are needed; a blank or shortened line fails the extraction
        // and is skipped.
        if (!(columns >> ip >> hardwareType >> flags >> hardwareAddress))
            continue;
        char* end = nullptr;
        // Base 16 accepts the "0x" prefix: "0x6" gives 6, and 6 & 2 is set, so the entry stays;
        // "0x0" is skipped. An unmoved `end` means there were no digits at all.
        const unsigned long flagBits = std::strtoul(flags.c_str(), &end, 16);
        if (end == flags.c_str() || !(flagBits & completeFlag))
            continue;
        // An entry still being resolved shows an address of zeros.
        if (hardwareAddress.find_first_not_of("0:") == std::string::npos)
            continue;
        in_addr address{};
        if (::inet_pton(AF_INET, ip.c_str(), &address) != 1)
            continue;
        std::uint8_t octets[4];
        std::memcpy(octets, &address, 4);
        const int a = octets[0], b = octets[1], d = octets[3];
        if (d == 255 || a == 0 || a > 223 || (a == 169 && b == 254))
            continue;
        const std::string text =
            std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(octets[2]) + "." + std::to_string(d);
        // The same address can appear once for each network interface; the first one keeps its
        // place.
        if (std::find(neighbors.begin(), neighbors.end(), text) == neighbors.end())
            neighbors.push_back(text);
    }
    return neighbors;
}

std::vector<std::string> neighborAddresses(const std::filesystem::path& table)
{
    std::ifstream file(table);
    if (!file)
        return {};
    std::ostringstream text;
    // Reads to the end instead of asking for the size, because files under /proc report a size of
    // 0.
    text << file.rdbuf();
    return parseNeighborTable(text.str());
}

std::vector<std::string> neighborAddresses()
{
    return neighborAddresses(neighborTablePath);
}

// MARK: trace

bool discoveryDebugEnabled()
{
    // Looked up once and then kept, so changing the variable later has no effect, unlike
    // SORRELBY_PREFER_IPV4.
    static const bool enabled = std::getenv("SORRELBY_DEBUG") != nullptr;
    return enabled;
}

std::string traceText(std::string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Through unsigned char, because a plain char may be negative for bytes from 0x80 on,
        // which would break the comparisons and the digit index.
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == '\n') {
            escaped += "\\n";
        } else if (byte == '\r') {
            escaped += "\\r";
        } else if (byte == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            // Byte 0x1b gives the digits 1 and b, so "\x1b". Bytes from 0x80 on do not come here,
            // which leaves other UTF-8 text readable.
            escaped += "\\x";
            escaped += digits[byte >> 4];
            escaped += digits[byte & 15];
        } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            // U+0080 to U+009F in UTF-8: the C1 controls, which a terminal may obey too.
            escaped += "\\u00";
            escaped += digits[next >> 4];
            escaped += digits[next & 15];
            ++i;
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

void writeTrace(const std::string& message)
{
    // The line break is added after escaping, so it is the only real one in the line. Building the
    // line before taking the lock keeps the locked part short, and writing it in one piece keeps
    // lines from several threads apart.
    const std::string line = "[discovery] " + traceText(message) + "\n";
    std::lock_guard guard(traceLock());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace NetworkDiscovery

} // namespace DeviceCore

// Takes in the same four fields that Endpoint's operator== compares, so equal endpoints get equal
// hashes; a field added to the struct may be left out here, but nothing may be mixed in that
// equality ignores. The result depends on the order of allHosts, as equality does.
std::size_t std::hash<DeviceCore::NetworkDiscovery::Endpoint>::operator()(
    const DeviceCore::NetworkDiscovery::Endpoint& endpoint) const noexcept
{
    std::size_t seed = 0;
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>{}(endpoint.name));
    mix(std::hash<std::string>{}(endpoint.host));
    for (auto byte : endpoint.address)
        mix(byte);
    // The sizes mark where each variable-length part ends, so that address bytes and host hashes
    // do not simply run into one another.
    mix(endpoint.address.size());
    for (const auto& host : endpoint.allHosts)
        mix(std::hash<std::string>{}(host));
    mix(endpoint.allHosts.size());
    return seed;
}
