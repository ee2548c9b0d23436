#pragma once
#include "DeviceCore/transport/Transport.h"

#include <string>

namespace DeviceCore {

// The real transport over the system's sockets. It keeps no state besides the multiplexer's socket
// path, so a copy behaves the same; making it opens nothing.
class LiveTransport final : public Transport {
public:
    static constexpr const char* defaultUSBMuxPath = "/var/run/usbmuxd";
    static constexpr double connectTimeout = 5; // seconds until a TCP connect gives up

    explicit LiveTransport(std::string usbmuxdPath = defaultUSBMuxPath) : m_usbmuxdPath(std::move(usbmuxdPath)) {}

    const std::string& usbmuxdPath() const { return m_usbmuxdPath; }

    std::shared_ptr<ByteStream> connectUSBMux() override;
    std::shared_ptr<ByteStream> secure(std::shared_ptr<ByteStream> stream, const TLSIdentity& identity,
                                       const std::optional<Bytes>& expectedPeerCertificate) override;
    std::shared_ptr<ByteStream> connectTCP(std::span<const std::uint8_t> address, std::uint16_t port) override;

private:
    std::string m_usbmuxdPath;
};

} // namespace DeviceCore
