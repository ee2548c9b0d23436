#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace DeviceSim {

class Acceptor;
class DeviceSimulator;
struct SimulatedDevice;

// The device side behind the multiplexer: the ports of each simulated device, its lockdown service
// (tunnelled, or on directHost:62078 over TCP), TLS with the generated certificates, and the service
// ports StartService opens.
class SimulatedLockdown {
public:
    explicit SimulatedLockdown(DeviceSimulator& simulator);
    ~SimulatedLockdown();

    void start();
    void stop();
    // Prepares the device's pair record and its direct listener (throws when that cannot listen).
    void deviceAdded(std::int64_t muxID, const SimulatedDevice& device);
    void deviceRemoved(std::int64_t muxID);

    // The record ReadPairRecord serves for `udid`, or none.
    std::optional<DeviceCore::PlistDictionary> pairRecordFor(const std::string& udid);
    // Whether something listens on `port` of the device.
    bool hasPort(std::int64_t muxID, std::uint16_t port);
    // Serves one connection to `port` on the calling thread.
    void servePort(std::int64_t muxID, std::uint16_t port, std::shared_ptr<DeviceCore::ByteStream> stream);

    // The HostID and SystemBUID of the records the simulator makes.
    static constexpr const char* hostID = "6E1C5A2B-33D4-4F5E-9A1B-2C3D4E5F6A7B";
    static constexpr const char* systemBUID = "0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9";

private:
    struct ServicePort {
        std::string service;
        bool ssl = false;
    };
    struct Runtime {
        DeviceCore::PlistDictionary pairRecord;
        std::map<std::uint16_t, ServicePort> servicePorts;
        std::vector<std::unique_ptr<Acceptor>> acceptors;
        std::uint16_t nextPort = 49152;
        std::uint64_t sessions = 0;
    };

    void serveLockdown(std::int64_t muxID, std::shared_ptr<DeviceCore::ByteStream> stream);
    void serveService(std::int64_t muxID, const ServicePort& port, std::shared_ptr<DeviceCore::ByteStream> stream);
    std::shared_ptr<DeviceCore::ByteStream> secure(std::shared_ptr<DeviceCore::ByteStream> stream, const SimulatedDevice& device);
    // The host certificate of the record served for the device (the generated one when unreadable).
    DeviceCore::Bytes pairedHostCertificate(const std::string& udid);
    std::uint16_t openServicePort(std::int64_t muxID, const SimulatedDevice& device, const ServicePort& port);

    DeviceSimulator& m_simulator;
    std::mutex m_mutex;
    std::map<std::int64_t, Runtime> m_runtime;
};

} // namespace DeviceSim
