#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"
#include "DeviceCore/transport/PlistRecorder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace DeviceCore {

class PlistChannelError : public std::runtime_error {
public:
    enum class Kind { oversizedFrame, notADictionary };

    static PlistChannelError oversizedFrame(std::uint64_t length);
    static PlistChannelError notADictionary();

    Kind kind() const { return m_kind; }
    std::uint64_t length() const { return m_length; }

private:
    PlistChannelError(Kind kind, std::uint64_t length, const std::string& description)
        : std::runtime_error(description), m_kind(kind), m_length(length)
    {
    }
    Kind m_kind;
    std::uint64_t m_length;
};

namespace PlistFraming {
// The dictionary's XML property list with its byte length in front (4 bytes, big-endian).
Bytes frame(const PlistDictionary& dictionary);
} // namespace PlistFraming

// Property-list messages over one ByteStream. The stream may be replaced (a session moves onto TLS).
class PlistChannel {
public:
    static constexpr std::uint32_t defaultMaximumFrame = 64 * 1024 * 1024;

    PlistChannel(std::shared_ptr<ByteStream> stream, std::string name)
        : stream(std::move(stream)), name(std::move(name))
    {
    }

    // Reports the message to the recorder as sent, then writes one frame. Stream and encoding failures
    // are thrown.
    void send(const PlistDictionary& dictionary);

    // Reads one frame and returns its value, untyped. A length above maximumFrame fails with
    // oversizedFrame without reading on; a length of 0 gives an empty dictionary. When the body's read
    // times out, the channel remembers the frame, so that the next call continues it instead of
    // reading the body as a new length.
    Plist receiveAny();

    // receiveAny for a reply that must be a dictionary; anything else fails with notADictionary.
    PlistDictionary receiveDictionary();

    std::shared_ptr<ByteStream> stream;
    std::string name;
    std::weak_ptr<PlistRecorder> recorder;
    std::uint32_t maximumFrame = defaultMaximumFrame;

private:
    std::optional<std::uint32_t> m_pendingLength;
    const ByteStream* m_pendingStream = nullptr;
};

} // namespace DeviceCore
