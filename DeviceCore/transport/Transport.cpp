/*
 * Gives transports that have no TCP a default connectTCP, which ignores its arguments and always
 * throws a connect failure carrying ENETUNREACH.
 */
#include "DeviceCore/transport/Transport.h"

#include "DeviceCore/transport/SocketError.h"

#include <cerrno>

namespace DeviceCore {

std::shared_ptr<ByteStream> Transport::connectTCP(std::span<const std::uint8_t>, std::uint16_t)
{
    throw SocketError::connectFailed(SocketError::Target::tcp, "a network address (this transport has no TCP)",
                                     ENETUNREACH);
}

} // namespace DeviceCore
