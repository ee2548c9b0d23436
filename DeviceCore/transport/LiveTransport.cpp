/*
 * Connects each transport operation to its implementation: plain connections come from
 * SocketStream, and TLS is laid over a stream that already exists.
 */
#include "DeviceCore/transport/LiveTransport.h"

#include "DeviceCore/pairing/TLSStream.h"
#include "DeviceCore/transport/SocketStream.h"

namespace DeviceCore {

std::shared_ptr<ByteStream> LiveTransport::connectUSBMux()
{
    return SocketStream::connectUnix(m_usbmuxdPath);
}

std::shared_ptr<ByteStream> LiveTransport::secure(std::shared_ptr<ByteStream> stream, const TLSIdentity& identity,
                                                  const std::optional<Bytes>& expectedPeerCertificate)
{
    return TLSStream::connect(std::move(stream), identity, expectedPeerCertificate);
}

std::shared_ptr<ByteStream> LiveTransport::connectTCP(std::span<const std::uint8_t> address, std::uint16_t port)
{
    // The timeout bounds the connect alone; waits in later reads follow the stream's own
    // setReadTimeout.
    return SocketStream::connectTCP(address, port, connectTimeout);
}

} // namespace DeviceCore
