#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/usbmux/USBMuxClient.h"
#include "DeviceCore/usbmux/USBMuxError.h"
#include "DeviceCore/usbmux/USBMuxProtocol.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace DeviceCore;

// usbmuxd's stream as the input: 16-byte headers, bodies, replies and events one after another. Every
// message takes exactly the length its header gives; whatever comes fails with the client's own errors.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto stream = std::make_shared<Fuzz::Stream>(std::span(data, size));
    USBMuxClient client(stream);
    for (int message = 0; message < 32; ++message) {
        const std::size_t start = stream->consumed();
        PlistDictionary received;
        try {
            received = client.receive();
        } catch (const USBMuxError&) {
            return 0;
        } catch (const PlistError&) {
            return 0;
        } catch (const SocketError&) {
            return 0;
        }
        const std::uint32_t length = ByteCodec::loadUInt32LE(data + start);
        Fuzz::check(length >= USBMuxProtocol::headerSize && stream->consumed() - start == length);
        (void)USBMuxClient::parseEvent(received);
        try {
            USBMuxClient::checkResult(received);
        } catch (const USBMuxError&) {
        }
        try {
            for (const auto& device : USBMuxClient::parseDeviceList(received))
                Fuzz::check(!device.directAddress);
        } catch (const USBMuxError&) {
        }
    }
    return 0;
}
