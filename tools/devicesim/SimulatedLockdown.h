#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace DeviceSim {

class DeviceSimulator;

// The device side behind the multiplexer: the ports of each simulated device, its lockdown service
// and the service ports StartService opens.
class SimulatedLockdown {
public:
    explicit SimulatedLockdown(DeviceSimulator& simulator);
    ~SimulatedLockdown();

    void start();
    void stop();
    void deviceAdded(std::int64_t muxID);
    void deviceRemoved(std::int64_t muxID);

    // The record ReadPairRecord serves for `udid`, or none.
    std::optional<DeviceCore::PlistDictionary> pairRecordFor(const std::string& udid);
    // Whether something listens on `port` of the device.
    bool hasPort(std::int64_t muxID, std::uint16_t port);
    // Serves one connection to `port` on the calling thread.
    void servePort(std::int64_t muxID, std::uint16_t port, std::shared_ptr<DeviceCore::ByteStream> stream);

private:
    DeviceSimulator& m_simulator;
};

} // namespace DeviceSim
