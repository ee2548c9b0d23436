#pragma once
#include "tools/devicesim/RequestGate.h"
#include "tools/devicesim/SimulatedDevice.h"

#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/SocketStream.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace DeviceSim {

class Acceptor;
class SimulatedLockdown;

// A fault the simulated multiplexer applies to the next `times` requests of one message type
// (-1: every one until cleared).
struct MuxFault {
    enum class Kind {
        errorNumber,   // answer {"MessageType": "Result", "Number": number} instead
        noReply,       // read the request and answer nothing; the socket stays open
        lateReply,     // answer normally after `delay` seconds
        drop,          // close the connection without answering
        nonDictionary, // answer with a property list that is an array
        bogusLength,   // answer with a header whose total length is `length`, and nothing else
    };
    Kind kind = Kind::errorNumber;
    std::int64_t number = 1;
    double delay = 0;
    std::uint32_t length = 0;
    int times = 1;
};

// usbmuxd on a Unix socket with simulated devices behind it. Every connection runs on a thread of its
// own; stop() (or the destructor) shuts every connection down and joins the threads.
class DeviceSimulator {
public:
    DeviceSimulator();
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    void start(const std::string& socketPath);
    void stop();
    const std::string& socketPath() const { return m_socketPath; }

    // Adds a device (an Attached event to every listener) and returns its DeviceID (from 1).
    std::int64_t addDevice(SimulatedDevice device);
    // Removes it (a Detached event).
    void removeDevice(std::int64_t muxID);
    // A Paired event for the device.
    void sendPaired(std::int64_t muxID);
    // Any message to every listener, as it is.
    void sendEvent(const DeviceCore::PlistDictionary& message);

    // The device's data, copied; update() changes it under the simulator's lock. Both throw
    // std::out_of_range for an unknown DeviceID.
    SimulatedDevice snapshot(std::int64_t muxID) const;
    void update(std::int64_t muxID, const std::function<void(SimulatedDevice&)>& change);

    void setMuxFault(const std::string& messageType, MuxFault fault);
    void clearMuxFaults();
    // Every multiplexer request passes this gate by its message type; stop() lets everything go.
    RequestGate& muxGate() { return *m_muxGate; }

    // Connections that are listening for events now.
    std::size_t listenerCount() const;
    bool waitForListenerCount(std::size_t count, std::chrono::milliseconds limit) const;
    // Requests the multiplexer has read, by message type.
    std::size_t requestCount(const std::string& messageType) const;

    // Runs `body` on a thread the simulator joins on stop (service handlers use it for side work).
    void spawn(std::shared_ptr<DeviceCore::ByteStream> stream, std::function<void()> body);

    // Sleeps `seconds` unless the simulator stops first; false when it stopped.
    bool pause(double seconds) const;

private:
    friend class SimulatedLockdown;
    struct Listener;
    struct Worker;
    struct DeviceEntry {
        std::int64_t muxID = 0;
        SimulatedDevice device;
    };

    void serveMux(std::shared_ptr<DeviceCore::SocketStream> stream);
    void serveListener(const std::shared_ptr<DeviceCore::SocketStream>& stream, std::uint32_t tag);
    void connectDevice(const std::shared_ptr<DeviceCore::SocketStream>& stream, std::uint32_t tag,
                       const DeviceCore::PlistDictionary& request);
    void broadcast(const DeviceCore::PlistDictionary& message);
    std::optional<MuxFault> takeFault(const std::string& messageType);
    DeviceCore::PlistDictionary deviceEntry(const DeviceEntry& entry) const;
    void reapWorkers();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_running = false;
    bool m_stopping = false;
    std::string m_socketPath;
    std::unique_ptr<Acceptor> m_acceptor;
    std::map<std::int64_t, std::shared_ptr<DeviceEntry>> m_devices;
    std::int64_t m_nextMuxID = 1;
    std::list<std::shared_ptr<Listener>> m_listeners;
    std::list<Worker> m_workers;
    std::map<std::string, MuxFault> m_faults;
    std::map<std::string, std::size_t> m_requestCounts;
    std::shared_ptr<RequestGate> m_muxGate = std::make_shared<RequestGate>();
    std::vector<std::shared_ptr<RequestGate>> m_deviceGates; // the devices' lockdown gates, shut by stop()
    std::unique_ptr<SimulatedLockdown> m_lockdown;
};

// The framing of the simulated multiplexer's messages.
DeviceCore::Bytes muxMessage(const DeviceCore::Plist& body, std::uint32_t tag);

} // namespace DeviceSim
