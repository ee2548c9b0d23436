#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace DeviceSim {

// How the simulated diagnostics_relay answers an IORegistry request.
enum class DiagnosticsReply {
    success,                // {"Status": "Success", "Diagnostics": {"IORegistry": the entry}}
    failure,                // {"Status": "Failure"}
    missingStatus,          // the success reply without "Status"
    noDiagnostics,          // {"Status": "Success"}
    registryNotADictionary, // "IORegistry" holds a string
    emptyRegistry,          // "IORegistry" is an empty dictionary
    nonDictionary,          // the reply is an array
};

// The simulated device's "com.apple.mobile.diagnostics_relay" with the battery's IORegistry entry.
class SimulatedDiagnosticsRelay {
public:
    explicit SimulatedDiagnosticsRelay(std::optional<DeviceCore::PlistDictionary> batteryRegistry = std::nullopt)
        : m_registry(std::move(batteryRegistry))
    {
    }

    void serve(std::shared_ptr<DeviceCore::ByteStream> stream);

    void setReply(DiagnosticsReply reply);
    void setBatteryRegistry(std::optional<DeviceCore::PlistDictionary> registry);
    std::vector<DeviceCore::PlistDictionary> requests() const;

private:
    mutable std::mutex m_lock;
    std::optional<DeviceCore::PlistDictionary> m_registry;
    DiagnosticsReply m_reply = DiagnosticsReply::success;
    std::vector<DeviceCore::PlistDictionary> m_requests;
};

} // namespace DeviceSim
