/*
 * Exchanges property lists as frames of a 4-byte big-endian length and a body. Sending encodes a
 * dictionary and writes header and body in one call; receiving reads the header, checks it against
 * the limit, then reads and decodes the body. A length whose body timed out is kept between calls
 * together with its stream.
 */
#include "DeviceCore/transport/PlistChannel.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/SocketError.h"

namespace DeviceCore {

PlistChannelError PlistChannelError::oversizedFrame(std::uint64_t length)
{
    return PlistChannelError(Kind::oversizedFrame, length, "refusing a " + std::to_string(length) + "-byte frame");
}

PlistChannelError PlistChannelError::notADictionary()
{
    return PlistChannelError(Kind::notADictionary, 0, "reply was not a plist dictionary");
}

Bytes PlistFraming::frame(const PlistDictionary& dictionary)
{
    const std::string xml = PlistXML::encode(Plist(dictionary));
    // The header has 32 bits, so a longer body could not be described by it.
    if (xml.size() > UINT32_MAX)
        throw PlistChannelError::oversizedFrame(xml.size());
    Bytes out;
    out.reserve(4 + xml.size());
    ByteCodec::appendUInt32BE(out, static_cast<std::uint32_t>(xml.size()));
    out.insert(out.end(), xml.begin(), xml.end());
    return out;
}

void PlistChannel::send(const PlistDictionary& dictionary)
{
    // The recorder is held weakly: once it is gone, messages pass unrecorded.
    if (auto observer = recorder.lock())
        observer->record(name, MessageDirection::sent, dictionary);
    const Bytes bytes = PlistFraming::frame(dictionary);
    stream->write(bytes);
}

Plist PlistChannel::receiveAny()
{
    std::uint32_t length;
    // A remembered length counts only for the stream it was read from; on a replaced stream the
    // next four bytes are a new header.
    if (m_pendingLength && m_pendingStream == stream.get()) {
        length = *m_pendingLength;
    } else {
        const Bytes header = stream->read(4);
        length = ByteCodec::loadUInt32BE(header.data());
        if (length > maximumFrame)
            throw PlistChannelError::oversizedFrame(length);
    }
    // Forgotten before the body is read, so that only a timeout below sets it again.
    m_pendingLength.reset();
    m_pendingStream = nullptr;

    Plist value = PlistDictionary{};
    if (length > 0) {
        Bytes body;
        try {
            body = stream->read(length);
        } catch (const SocketError& error) {
            // If 3 of 10 body bytes came before the timeout, the stream keeps those 3 and the next
            // call asks for all 10 again.
            if (error.kind() == SocketError::Kind::timedOut) {
                m_pendingLength = length;
                m_pendingStream = stream.get();
            }
            throw;
        }
        value = decodePlist(body);
    }
    if (auto observer = recorder.lock()) {
        // The recorder takes dictionaries only, so another kind of value is wrapped under one key;
        // the caller still gets it unwrapped.
        if (const auto* dictionary = value.dictionary())
            observer->record(name, MessageDirection::received, *dictionary);
        else
            observer->record(name, MessageDirection::received, PlistDictionary{{"_root", value}});
    }
    return value;
}

PlistDictionary PlistChannel::receiveDictionary()
{
    Plist value = receiveAny();
    if (auto* dictionary = value.dictionary())
        return std::move(*dictionary);
    throw PlistChannelError::notADictionary();
}

} // namespace DeviceCore
