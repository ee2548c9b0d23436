#pragma once
#include <optional>
#include <string>

namespace DeviceCore {

// Implemented by the errors of device services that refuse a request with a code and an optional
// detail (installation_proxy's, also thrown by a refused vend); DeviceError::map turns them into
// DeviceError::service without knowing the service.
class ServiceRefusal {
public:
    virtual ~ServiceRefusal() = default;
    virtual std::string refusalCode() const = 0;
    virtual std::optional<std::string> refusalDetail() const = 0;
};

} // namespace DeviceCore
