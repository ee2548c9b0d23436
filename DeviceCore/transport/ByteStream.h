#pragma once
#include "DeviceCore/plist/Plist.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace DeviceCore {

// A blocking byte stream: a socket, a multiplexer tunnel or a TLS layer over either.
// One thread reads and writes at a time; shutdown() and close() may be called from any thread.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Exactly `count` bytes, or a failure (peer closed, read timeout, read failure). Bytes that arrived
    // before a timeout are kept and delivered first by the next read.
    virtual Bytes read(std::size_t count) = 0;
    // Writes all bytes or fails.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // Bounds each later wait of a read; zero or less waits without limit.
    virtual void setReadTimeout(double seconds) = 0;
    // Ends blocked and later reads and writes with a failure, without releasing the connection.
    virtual void shutdown() noexcept = 0;
    // Releases the connection; repeated calls do nothing.
    virtual void close() noexcept = 0;
};

} // namespace DeviceCore
