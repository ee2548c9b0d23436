#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/session/BonjourBrowser.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Finding devices on the local network and turning names and address texts into socket addresses.
// Socket addresses are bytes in the BSD layout (see SocketAddress.h). Every operation blocks its
// caller and is bounded by its time limit; none fails.
namespace DeviceCore::NetworkDiscovery {

constexpr const char* serviceType = "_apple-mobdev2._tcp";
constexpr const char* resolveThreadName = "sorrelby-resolv"; // Linux keeps 15 characters
constexpr const char* lookupThreadName = "sorrelby-lookup";
constexpr const char* neighborTablePath = "/proc/net/arp";

// One resolved device service.
struct Endpoint {
    std::string name;                  // the resolved host name, else the service name
    std::string host;                  // the chosen address as text, else `name`
    Bytes address;                     // the chosen socket address
    std::vector<std::string> allHosts; // the text of every resolved address that has one

    bool operator==(const Endpoint&) const = default;
};

// The result handed over by whichever of two sides comes first; the other side's is dropped.
template <typename T> class ResultBox {
public:
    // The latest partial result (a browse's current result set).
    void setValue(T value)
    {
        std::lock_guard guard(m_lock);
        m_value = std::move(value);
    }
    // Hands `result` over unless a result was handed over already; true when this one was.
    bool handOver(T result)
    {
        {
            std::lock_guard guard(m_lock);
            if (m_done)
                return false;
            m_done = true;
            m_result = std::move(result);
        }
        m_handedOver.notify_all();
        return true;
    }
    // Hands the partial result (or an empty one) over unless a result was handed over already.
    void handOverValue()
    {
        {
            std::lock_guard guard(m_lock);
            if (m_done)
                return;
            m_done = true;
            m_result = m_value.value_or(T{});
        }
        m_handedOver.notify_all();
    }
    // Waits for a hand-over until `deadline`; true when there was one.
    template <typename Clock, typename Duration>
    bool waitUntil(const std::chrono::time_point<Clock, Duration>& deadline)
    {
        std::unique_lock guard(m_lock);
        return m_handedOver.wait_until(guard, deadline, [&] { return m_done; });
    }
    // The result handed over; only after one.
    T take()
    {
        std::lock_guard guard(m_lock);
        return std::move(m_result);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_handedOver;
    bool m_done = false;
    std::optional<T> m_value;
    T m_result{};
};

// The live browser, over avahi-daemon; shared by every caller.
BonjourBrowser& liveBrowser();

// Browses for `serviceType` for `timeout` seconds, then resolves each service found, one after
// another, each with the same limit. Empty when the browser fails.
std::vector<Endpoint> browse(double timeout, BonjourBrowser& browser = liveBrowser());
// The services seen by the end of the limit; empty at once when the browser fails.
std::vector<BonjourBrowser::Service> browseServices(double timeout, BonjourBrowser& browser);
// One service resolved on a thread of its own, waiting at most `timeout` + 0.5 s; IPv6 is chosen
// over IPv4 unless SORRELBY_PREFER_IPV4 is present. None without a usable address.
std::optional<Endpoint> resolve(const BonjourBrowser::Service& service, double timeout, BonjourBrowser& browser);

// The addresses of a host name, in the system's order; empty on failure or after `timeout` seconds
// (the lookup itself is not interrupted; a late answer is dropped).
std::vector<Bytes> resolveHost(const std::string& host, double timeout);

// The socket address of a numeric address text (IPv4, or IPv6 with an optional "%" scope), without
// any name lookup; none for anything else.
std::optional<Bytes> sockaddr(const std::string& numericHost);

// The computer's IPv4 neighbours with a link-layer address, in table order, without repeats and
// without broadcast, multicast, zero-network and link-local addresses.
std::vector<std::string> neighborAddresses();
std::vector<std::string> neighborAddresses(const std::filesystem::path& table);
// The same from the text of an ARP table in the /proc/net/arp format.
std::vector<std::string> parseNeighborTable(std::string_view table);

// Whether the environment held SORRELBY_DEBUG (any value, empty too) when this was first asked.
bool discoveryDebugEnabled();
// The text with its control characters written as escapes ("\n", "\x1b", "\u0085"), so that text
// from a device (a service or device name) can neither start a trace line of its own nor steer the
// terminal.
std::string traceText(std::string_view text);
// Writes "[discovery] " + the message, escaped, to standard output when the trace is on; the message is
// only built then.
void writeTrace(const std::string& message);
template <typename Build> void trace(Build&& build)
{
    if (discoveryDebugEnabled())
        writeTrace(build());
}

} // namespace DeviceCore::NetworkDiscovery

template <> struct std::hash<DeviceCore::NetworkDiscovery::Endpoint> {
    std::size_t operator()(const DeviceCore::NetworkDiscovery::Endpoint& endpoint) const noexcept;
};
