#include "DeviceCore/transport/SocketAddress.h"
#include "DeviceCore/usbmux/USBMuxClient.h"
#include "DeviceCore/usbmux/USBMuxError.h"
#include "DeviceCore/usbmux/USBMuxProtocol.h"
#include "FuzzSupport.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace DeviceCore;

namespace {

// The text of an address names the same address again: its bytes come back from the system's reader.
void checkAddressText(std::span<const std::uint8_t> bytes)
{
    const auto text = USBMuxDevice::networkAddressText(bytes);
    if (!text)
        return;
    Fuzz::check(bytes.size() >= 8);
    unsigned char parsed[16] = {};
    if (bytes[1] == SocketAddress::familyIPv4) {
        Fuzz::check(inet_pton(AF_INET, text->c_str(), parsed) == 1);
        Fuzz::check(std::memcmp(parsed, bytes.data() + 4, 4) == 0);
        return;
    }
    Fuzz::check(bytes[1] == SocketAddress::familyIPv6 && bytes.size() >= 24);
    const std::string address = text->substr(0, text->find('%'));
    Fuzz::check(inet_pton(AF_INET6, address.c_str(), parsed) == 1);
    Fuzz::check(std::memcmp(parsed, bytes.data() + 8, 16) == 0);
}

} // namespace

// A usbmuxd reply or event as a property list: the device list, the event and the result readers; and the
// input's bytes as a socket address, whose text must name that address.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    checkAddressText(input);
    checkAddressText(SocketAddress::normalized(input));

    const auto message = Fuzz::dictionary(input);
    if (!message)
        return 0;
    const USBMuxEvent event = USBMuxClient::parseEvent(*message);
    if (const auto* attached = event.asAttached()) {
        const Plist* properties = message->find(USBMuxProtocol::Key::properties);
        Fuzz::check(properties && properties->dictionary());
        const Plist* serial = properties->dictionary()->find(USBMuxProtocol::Key::serialNumber);
        Fuzz::check(serial && serial->string() && *serial->string() == attached->device.udid);
    }
    try {
        USBMuxClient::checkResult(*message);
        const Plist* number = message->find(USBMuxProtocol::Key::number);
        Fuzz::check(number && number->integer() == 0);
    } catch (const USBMuxError&) {
    }
    try {
        const auto devices = USBMuxClient::parseDeviceList(*message);
        Fuzz::check(devices.size() <= message->find(USBMuxProtocol::Key::deviceList)->array()->size());
        for (const auto& device : devices) {
            Fuzz::check(!device.directAddress);
            (void)std::hash<USBMuxDevice>{}(device);
        }
    } catch (const USBMuxError&) {
    }
    return 0;
}
