#pragma once
#include <stdexcept>
#include <string>

namespace DeviceCore {

// A failure of a socket stream. A failed connect says what was being reached (the multiplexer's
// Unix-domain socket or a TCP address) and carries the system's error number.
class SocketError : public std::runtime_error {
public:
    enum class Kind { timedOut, closed, readFailed, writeFailed, connectFailed };
    enum class Target { none, usbmux, tcp };

    static SocketError timedOut();
    static SocketError closed();
    static SocketError readFailed(int errorNumber);
    static SocketError writeFailed(int errorNumber);
    // `what` names the endpoint: the socket path or the address text.
    static SocketError connectFailed(Target target, const std::string& what, int errorNumber);

    Kind kind() const { return m_kind; }
    Target target() const { return m_target; }
    int errorNumber() const { return m_errorNumber; }

private:
    SocketError(Kind kind, Target target, int errorNumber, const std::string& description);

    Kind m_kind;
    Target m_target;
    int m_errorNumber;
};

} // namespace DeviceCore
