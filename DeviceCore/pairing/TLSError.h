#pragma once
#include <stdexcept>
#include <string>

namespace DeviceCore {

// A failure of the TLS layer; what() reads "TLS: ...". Socket failures under TLS are not TLSErrors:
// they pass through as the socket's own SocketError.
class TLSError : public std::runtime_error {
public:
    explicit TLSError(const std::string& text) : std::runtime_error("TLS: " + text) {}
};

} // namespace DeviceCore
