#include "DeviceCore/transport/LiveTransport.h"

#include "DeviceCore/transport/SocketStream.h"

#include <stdexcept>

namespace DeviceCore {

std::shared_ptr<ByteStream> LiveTransport::connectUSBMux()
{
    return SocketStream::connectUnix(m_usbmuxdPath);
}

std::shared_ptr<ByteStream> LiveTransport::secure(std::shared_ptr<ByteStream>, const TLSIdentity&,
                                                  const std::optional<Bytes>&)
{
    throw std::runtime_error("TLS: not available");
}

std::shared_ptr<ByteStream> LiveTransport::connectTCP(std::span<const std::uint8_t> address, std::uint16_t port)
{
    return SocketStream::connectTCP(address, port, connectTimeout);
}

} // namespace DeviceCore
