#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/PlistRecorder.h"
#include "DeviceCore/usbmux/USBMuxDevice.h"
#include "DeviceCore/usbmux/USBMuxEvent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DeviceCore {

// A usbmuxd client over one stream. The recorder sees every request and reply under the channel name
// "usbmuxd", except that a pair record reaches it withheld.
class USBMuxClient {
public:
    static constexpr const char* recorderChannel = "usbmuxd";

    explicit USBMuxClient(std::shared_ptr<ByteStream> stream, std::weak_ptr<PlistRecorder> recorder = {});

    // One request: the message type, the standard fields and `fields`, framed with the next tag (from 1).
    void send(const std::string& messageType, const PlistDictionary& fields = {});
    // One reply or event; fails with badReply, a property-list error or the stream's error.
    PlistDictionary receive();

    // "Number" 0 passes; another number fails with USBMuxError result; none fails with badReply.
    static void checkResult(const PlistDictionary& reply);
    // The devices of a ListDevices reply, in order; entries without a string serial number are skipped.
    static std::vector<USBMuxDevice> parseDeviceList(const PlistDictionary& reply);
    // Never fails.
    static USBMuxEvent parseEvent(const PlistDictionary& message);

    // ReadPairRecord: the pair-record dictionary inside the reply's "PairRecordData".
    PlistDictionary readPairRecord(const std::string& udid);
    // Connect: on result 0 the client's own stream carries the device connection and is returned.
    std::shared_ptr<ByteStream> openTunnel(std::int64_t muxID, std::uint16_t port);

    const std::shared_ptr<ByteStream>& stream() const { return m_stream; }
    std::uint32_t nextTag() const { return m_tag; }

private:
    void record(MessageDirection direction, const PlistDictionary& message);

    std::shared_ptr<ByteStream> m_stream;
    std::weak_ptr<PlistRecorder> m_recorder;
    std::uint32_t m_tag = 1;
};

} // namespace DeviceCore
