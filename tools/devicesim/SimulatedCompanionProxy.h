#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"

#include <cstddef>
#include <memory>
#include <mutex>

namespace DeviceSim {

// How the simulated companion_proxy answers GetDeviceRegistry.
enum class CompanionReply {
    registry,      // {"PairedDevicesArray": one entry per watch}
    missingKey,    // {} without the array
    notAnArray,    // "PairedDevicesArray" holds a dictionary
    nonDictionary, // the reply is an array
};

// The simulated device's "com.apple.companion_proxy": the registry of paired watches.
class SimulatedCompanionProxy {
public:
    explicit SimulatedCompanionProxy(int watches = 0) : m_watches(watches) {}

    void serve(std::shared_ptr<DeviceCore::ByteStream> stream);

    void setWatches(int watches);
    void setReply(CompanionReply reply);
    std::size_t requestCount() const;
    std::size_t connectionCount() const;

private:
    mutable std::mutex m_lock;
    int m_watches;
    CompanionReply m_reply = CompanionReply::registry;
    std::size_t m_requests = 0;
    std::size_t m_connections = 0;
};

} // namespace DeviceSim
