#pragma once
#include "DeviceCore/pairing/TLSIdentity.h"
#include "DeviceCore/transport/ByteStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace DeviceCore {

// How every socket is opened.
class Transport {
public:
    virtual ~Transport() = default;

    // A new stream connected to usbmuxd; fails with SocketError connectFailed (target usbmux).
    virtual std::shared_ptr<ByteStream> connectUSBMux() = 0;

    // A TLS 1.2 client over `stream`, presenting `identity`; fails unless the peer presents exactly
    // `expectedPeerCertificate` (DER). No expected certificate means failure. The result is itself a
    // ByteStream; it owns `stream`.
    virtual std::shared_ptr<ByteStream> secure(std::shared_ptr<ByteStream> stream, const TLSIdentity& identity,
                                               const std::optional<Bytes>& expectedPeerCertificate) = 0;

    // A TCP connection to socket-address bytes (BSD layout) with `port` put in. A transport without
    // TCP fails with a connect failure.
    virtual std::shared_ptr<ByteStream> connectTCP(std::span<const std::uint8_t> address, std::uint16_t port);
};

} // namespace DeviceCore
