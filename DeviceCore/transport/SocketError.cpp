/*
 * Builds the exceptions of the socket streams through one factory per kind of failure, each fixing
 * the message text and the fields that callers can test.
 */
#include "DeviceCore/transport/SocketError.h"

#include <cstring>

namespace DeviceCore {

SocketError::SocketError(Kind kind, Target target, int errorNumber, const std::string& description)
    : std::runtime_error(description), m_kind(kind), m_target(target), m_errorNumber(errorNumber)
{
}

SocketError SocketError::timedOut()
{
    // No system call failed here, so the error number is 0.
    return SocketError(Kind::timedOut, Target::none, 0, "the device did not answer in time");
}

SocketError SocketError::closed()
{
    return SocketError(Kind::closed, Target::none, 0, "connection closed by peer");
}

SocketError SocketError::readFailed(int errorNumber)
{
    return SocketError(Kind::readFailed, Target::none, errorNumber,
                       std::string("read failed: ") + std::strerror(errorNumber));
}

SocketError SocketError::writeFailed(int errorNumber)
{
    return SocketError(Kind::writeFailed, Target::none, errorNumber,
                       std::string("write failed: ") + std::strerror(errorNumber));
}

SocketError SocketError::connectFailed(Target target, const std::string& what, int errorNumber)
{
    // Any target but the multiplexer gets the general wording. For the multiplexer, a missing
    // socket file reads "cannot reach usbmuxd at", the path, then the system's text for the error.
    const char* prefix = target == Target::usbmux ? "cannot reach usbmuxd at " : "cannot connect to ";
    return SocketError(Kind::connectFailed, target, errorNumber,
                       prefix + what + ": " + std::strerror(errorNumber));
}

} // namespace DeviceCore
