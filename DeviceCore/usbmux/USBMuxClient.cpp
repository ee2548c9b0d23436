/*
 * Exchanges framed property-list messages with usbmuxd over one stream. Requests pass through
 * send, which records, encodes and writes them; receive reads one whole message, and the static
 * parsers turn its dictionary into devices, events or errors. Replies are matched to requests by
 * order alone, since the reply's tag is not looked at, so each request's reply must be read before
 * the next exchange. Once openTunnel succeeds, the same stream carries the device connection and
 * the client must no longer send or receive on it.
 */
#include "DeviceCore/usbmux/USBMuxClient.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/SocketAddress.h"
#include "DeviceCore/usbmux/USBMuxError.h"
#include "DeviceCore/usbmux/USBMuxProtocol.h"

namespace DeviceCore {

namespace Key = USBMuxProtocol::Key;

namespace {

// Serves both device list entries and Attached events, which share one shape: a dictionary with
// the details nested under "Properties". Only missing properties or a missing serial number reject
// the entry; any other absent or wrongly typed field keeps its default.
std::optional<USBMuxDevice> deviceFromEntry(const PlistDictionary& entry)
{
    const Plist* properties = entry.find(Key::properties);
    if (!properties || !properties->dictionary())
        return std::nullopt;
    const PlistDictionary& props = *properties->dictionary();
    const Plist* serial = props.find(Key::serialNumber);
    if (!serial || !serial->string())
        return std::nullopt;

    USBMuxDevice device;
    device.udid = *serial->string();
    // The number beside the properties wins, and the one inside them is the fallback. With
    // neither, muxID stays -1.
    const Plist* id = entry.find(Key::deviceID);
    if (!id || !id->integer())
        id = props.find(Key::deviceID);
    if (id && id->integer())
        device.muxID = *id->integer();
    if (const Plist* type = props.find(Key::connectionType); type && type->string())
        device.connectionType = *type->string();
    if (const Plist* product = props.find(Key::productID); product && product->integer())
        device.productID = *product->integer();
    if (const Plist* address = props.find(Key::networkAddress); address && address->data())
        device.networkAddress = USBMuxDevice::networkAddressText(SocketAddress::normalized(*address->data()));
    return device;
}

// Gives -1 for a missing or non-integer number, the same value a device without a number has.
std::int64_t topLevelDeviceID(const PlistDictionary& message)
{
    const Plist* id = message.find(Key::deviceID);
    return id && id->integer() ? *id->integer() : -1;
}

} // namespace

USBMuxClient::USBMuxClient(std::shared_ptr<ByteStream> stream, std::weak_ptr<PlistRecorder> recorder)
    : m_stream(std::move(stream)), m_recorder(std::move(recorder))
{
}

void USBMuxClient::record(MessageDirection direction, const PlistDictionary& message)
{
    // The recorder is held weakly and may be gone; the lock keeps it alive for the length of this
    // call.
    auto recorder = m_recorder.lock();
    if (!recorder)
        return;
    if (message.contains(Key::pairRecordData)) {
        // The pair record holds the host's private key: the recorder never sees it.
        PlistDictionary withheld = message;
        // Only the copy is changed, so the caller's message still holds the data that
        // readPairRecord needs.
        withheld.set(Key::pairRecordData, Plist("<withheld>"));
        recorder->record(recorderChannel, direction, withheld);
        return;
    }
    recorder->record(recorderChannel, direction, message);
}

void USBMuxClient::send(const std::string& messageType, const PlistDictionary& fields)
{
    PlistDictionary message;
    message.set(Key::messageType, Plist(messageType));
    message.set(Key::clientVersionString, Plist(USBMuxProtocol::clientVersionString));
    message.set(Key::progName, Plist(USBMuxProtocol::progName));
    message.set(Key::libUSBMuxVersion, Plist(USBMuxProtocol::libUSBMuxVersion));
    for (const auto& entry : fields)
        message.set(entry.key, entry.value);
    // Recorded before the size check and the write, so a request that then fails still shows up in
    // the recording.
    record(MessageDirection::sent, message);

    const std::string body = PlistXML::encode(Plist(message));
    // The limit is exclusive and counts the 16 header bytes: a body of 67,108,847 bytes passes and
    // one more is refused. The check also keeps the 32-bit cast below from cutting the length
    // short.
    if (body.size() + USBMuxProtocol::headerSize >= USBMuxProtocol::maximumMessage)
        throw USBMuxError::badReply("request too large");
    Bytes frame;
    frame.reserve(USBMuxProtocol::headerSize + body.size());
    // The length word counts the header too, so a 300-byte body is announced as 316.
    ByteCodec::appendUInt32LE(frame, static_cast<std::uint32_t>(USBMuxProtocol::headerSize + body.size()));
    ByteCodec::appendUInt32LE(frame, USBMuxProtocol::version);
    ByteCodec::appendUInt32LE(frame, USBMuxProtocol::messageKindPlist);
    ByteCodec::appendUInt32LE(frame, m_tag++);
    frame.insert(frame.end(), body.begin(), body.end());
    m_stream->write(frame);
}

PlistDictionary USBMuxClient::receive()
{
    const Bytes header = m_stream->read(USBMuxProtocol::headerSize);
    const std::uint32_t length = ByteCodec::loadUInt32LE(header.data());
    // The lower bound protects the unsigned subtraction below: a length of 10 would wrap round to
    // a read of almost 4 GiB. A length of exactly 16 means an empty body.
    if (length < USBMuxProtocol::headerSize || length >= USBMuxProtocol::maximumMessage)
        throw USBMuxError::badReply("message length " + std::to_string(length) + " out of range");
    const Bytes body = m_stream->read(length - USBMuxProtocol::headerSize);
    Plist value = decodePlist(body);
    PlistDictionary* dictionary = value.dictionary();
    if (!dictionary)
        throw USBMuxError::badReply("message is not a dictionary");
    record(MessageDirection::received, *dictionary);
    return std::move(*dictionary);
}

void USBMuxClient::checkResult(const PlistDictionary& reply)
{
    const Plist* number = reply.find(Key::number);
    if (!number || !number->integer())
        throw USBMuxError::badReply("reply without a result number");
    if (*number->integer() != USBMuxProtocol::Result::ok)
        throw USBMuxError::result(*number->integer());
}

std::vector<USBMuxDevice> USBMuxClient::parseDeviceList(const PlistDictionary& reply)
{
    const Plist* list = reply.find(Key::deviceList);
    if (!list || !list->array())
        throw USBMuxError::badReply("reply without a device list");
    std::vector<USBMuxDevice> devices;
    for (const Plist& entry : *list->array()) {
        // An entry of the wrong type fails the whole list, whereas a dictionary that lacks a
        // usable serial number is merely left out.
        if (!entry.dictionary())
            throw USBMuxError::badReply("device list entry is not a dictionary");
        if (auto device = deviceFromEntry(*entry.dictionary()))
            devices.push_back(std::move(*device));
    }
    return devices;
}

USBMuxEvent USBMuxClient::parseEvent(const PlistDictionary& message)
{
    const Plist* type = message.find(Key::messageType);
    const std::string typeText = type && type->string() ? *type->string() : std::string();
    if (typeText == USBMuxProtocol::MessageType::attached) {
        // An Attached message without a usable serial number is passed on as an other event, so an
        // attached event always comes from an entry with a string serial.
        if (auto device = deviceFromEntry(message))
            return USBMuxEvent::attached(std::move(*device));
        return USBMuxEvent::other(typeText);
    }
    if (typeText == USBMuxProtocol::MessageType::detached)
        return USBMuxEvent::detached(topLevelDeviceID(message));
    if (typeText == USBMuxProtocol::MessageType::paired)
        return USBMuxEvent::paired(topLevelDeviceID(message));
    return USBMuxEvent::other(typeText);
}

PlistDictionary USBMuxClient::readPairRecord(const std::string& udid)
{
    send(USBMuxProtocol::MessageType::readPairRecord, {{Key::pairRecordID, Plist(udid)}});
    const PlistDictionary reply = receive();
    // checkResult does not fit here, because it rejects a reply without a number, while a reply
    // carrying the record may have none. Any number other than 0 is taken to mean that there is no
    // record.
    if (const Plist* number = reply.find(Key::number); number && number->integer() && *number->integer() != 0)
        throw USBMuxError::pairRecordMissing();
    const Plist* data = reply.find(Key::pairRecordData);
    if (!data || !data->data())
        throw USBMuxError::badReply("reply without pair record data");
    Plist record;
    // Only the inner record is decoded inside this try; a property-list error from receive itself
    // reaches the caller unchanged.
    try {
        record = decodePlist(*data->data());
    } catch (const PlistError&) {
        throw USBMuxError::badReply("pair record data is not a property list");
    }
    PlistDictionary* dictionary = record.dictionary();
    if (!dictionary)
        throw USBMuxError::badReply("pair record is not a dictionary");
    return std::move(*dictionary);
}

std::shared_ptr<ByteStream> USBMuxClient::openTunnel(std::int64_t muxID, std::uint16_t port)
{
    // The port goes out with its two bytes swapped: 62078 is 0xF27E, so the message carries
    // 0x7EF2, which is 32498.
    send(USBMuxProtocol::MessageType::connect,
         {{Key::deviceID, Plist(static_cast<long long>(muxID))},
          {Key::portNumber, Plist(static_cast<int>(ByteCodec::swapUInt16(port)))}});
    // A refused connection throws here, before the stream can be handed out as a tunnel.
    checkResult(receive());
    return m_stream;
}

} // namespace DeviceCore
