#include "DeviceCore/session/NetworkDiscovery.h"
#include "DeviceCore/transport/SocketAddress.h"
#include "DeviceCore/usbmux/USBMuxDevice.h"
#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

#include <arpa/inet.h>

using namespace DeviceCore;
namespace Discovery = NetworkDiscovery;

namespace {

// A resolution that has already learnt what the input says.
class FixedResolution final : public BonjourBrowser::Resolution {
public:
    FixedResolution(std::optional<std::string> host, std::vector<Bytes> addresses)
        : m_host(std::move(host)), m_addresses(std::move(addresses))
    {
    }
    void stop() override {}
    std::optional<std::string> hostName() const override { return m_host; }
    std::vector<Bytes> addresses() const override { return m_addresses; }

private:
    std::optional<std::string> m_host;
    std::vector<Bytes> m_addresses;
};

class FixedBrowser final : public BonjourBrowser {
public:
    std::optional<std::string> host;
    std::vector<Bytes> addresses;

    std::unique_ptr<Browse> browse(const std::string&, BrowseHandlers) override { return nullptr; }
    std::unique_ptr<Resolution> resolve(const Service&, double, std::function<void()> finished) override
    {
        finished();
        return std::make_unique<FixedResolution>(host, addresses);
    }
};

bool isIPv6(const Bytes& address)
{
    return address.size() >= 24 && address[1] == SocketAddress::familyIPv6;
}

bool isIPv4(const Bytes& address)
{
    return address.size() >= 8 && address[1] == SocketAddress::familyIPv4;
}

void checkResolution(FuzzedDataProvider& provider)
{
    FixedBrowser browser;
    if (provider.ConsumeBool())
        browser.host = provider.ConsumeRandomLengthString(64);
    const int count = provider.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        Bytes address = provider.ConsumeBytes<std::uint8_t>(provider.ConsumeIntegralInRange(0, 32));
        // Mostly well-formed families, so that the choice between them is exercised.
        if (address.size() >= 2 && provider.ConsumeBool())
            address[1] = provider.ConsumeBool() ? SocketAddress::familyIPv6 : SocketAddress::familyIPv4;
        browser.addresses.push_back(std::move(address));
    }
    const BonjourBrowser::Service service{provider.ConsumeRandomLengthString(64), Discovery::serviceType, "local."};

    const std::optional<Discovery::Endpoint> endpoint = Discovery::resolve(service, 1, browser);
    const auto& addresses = browser.addresses;
    const auto firstIPv6 = std::find_if(addresses.begin(), addresses.end(), isIPv6);
    const auto firstIPv4 = std::find_if(addresses.begin(), addresses.end(), isIPv4);
    Fuzz::check(endpoint.has_value() == (firstIPv6 != addresses.end() || firstIPv4 != addresses.end()));
    if (!endpoint)
        return;
    // IPv6 first (the preference for IPv4 is not set here), the first address of the family.
    Fuzz::check(endpoint->address == (firstIPv6 != addresses.end() ? *firstIPv6 : *firstIPv4));
    Fuzz::check(endpoint->name == browser.host.value_or(service.name));
    Fuzz::check(endpoint->host == USBMuxDevice::networkAddressText(endpoint->address).value_or(endpoint->name));
    Fuzz::check(endpoint->allHosts.size() <= addresses.size());
}

// A numeric address text gives an address whose own text gives it again. A scope shown by its interface's
// name reads back only on a link-local address, as the system's reader takes it; a wrong address never.
void checkNumericHost(const std::string& text)
{
    const std::optional<Bytes> address = Discovery::sockaddr(text);
    if (!address)
        return;
    const std::optional<std::string> again = USBMuxDevice::networkAddressText(*address);
    Fuzz::check(again.has_value());
    const std::optional<Bytes> back = Discovery::sockaddr(*again);
    Fuzz::check(back ? *back == *address : again->find('%') != std::string::npos);
}

// Every neighbour given is a plain IPv4 address of a host, given once.
void checkNeighbors(const std::string& table)
{
    std::set<std::string> seen;
    for (const auto& neighbor : Discovery::parseNeighborTable(table)) {
        Fuzz::check(seen.insert(neighbor).second);
        in_addr address{};
        Fuzz::check(::inet_pton(AF_INET, neighbor.c_str(), &address) == 1);
        std::uint8_t octets[4];
        std::memcpy(octets, &address, 4);
        Fuzz::check(octets[0] != 0 && octets[0] <= 223 && octets[3] != 255 && !(octets[0] == 169 && octets[1] == 254));
    }
}

} // namespace

// What discovery reads from the network and the system: a resolved service's host name and socket
// addresses (for an input whose length is a multiple of eight), a numeric address text and an ARP table (the rest).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    // Each resolution runs on a thread of its own, which on a loaded machine costs many times the rest:
    // only inputs whose length is a multiple of eight resolve, so that mutations mostly pass it by.
    if (size % 8 == 0)
        checkResolution(provider);
    checkNumericHost(provider.ConsumeRandomLengthString(80));
    checkNeighbors(provider.ConsumeRemainingBytesAsString());
    return 0;
}
