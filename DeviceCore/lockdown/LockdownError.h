#pragma once
#include <stdexcept>
#include <string>

namespace DeviceCore {

// A lockdown refusal: the device's error code and the request it answered.
class LockdownError : public std::runtime_error {
public:
    LockdownError(std::string code, std::string request)
        : std::runtime_error(request + " refused: " + code), m_code(std::move(code)), m_request(std::move(request))
    {
    }
    const std::string& code() const { return m_code; }
    const std::string& request() const { return m_request; }

private:
    std::string m_code;
    std::string m_request;
};

} // namespace DeviceCore
