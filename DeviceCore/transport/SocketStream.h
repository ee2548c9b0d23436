#pragma once
#include "DeviceCore/transport/ByteStream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace DeviceCore {

// A ByteStream over a connected socket descriptor (Unix-domain or TCP).
//
// The descriptor is guarded: close() while another thread is inside read or write only shuts the
// socket down and leaves the actual release to the last user, so a shutdown() or a blocked read can
// never touch a descriptor number the system has handed to another socket.
class SocketStream final : public ByteStream {
public:
    // Takes ownership of a connected socket.
    explicit SocketStream(int descriptor);
    ~SocketStream() override;
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    // A Unix-domain connection; fails with SocketError connectFailed (target usbmux).
    static std::shared_ptr<SocketStream> connectUnix(const std::string& path);
    // A TCP connection to BSD-layout address bytes with `port` put in; gives up after `timeoutSeconds`
    // with ETIMEDOUT. Fails with SocketError connectFailed (target tcp).
    static std::shared_ptr<SocketStream> connectTCP(std::span<const std::uint8_t> address, std::uint16_t port,
                                                    double timeoutSeconds);

    Bytes read(std::size_t count) override;
    void write(std::span<const std::uint8_t> bytes) override;
    void setReadTimeout(double seconds) override;
    void shutdown() noexcept override;
    void close() noexcept override;

private:
    int acquire(bool forWrite);
    void release() noexcept;

    std::mutex m_mutex;
    int m_descriptor;
    int m_users = 0;
    bool m_closed = false;
    bool m_shutdown = false;
    std::atomic<double> m_readTimeout{0};
    Bytes m_pending; // bytes of a read that timed out, delivered first by the next read
};

} // namespace DeviceCore
