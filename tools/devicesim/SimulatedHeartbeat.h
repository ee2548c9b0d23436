#pragma once
#include "tools/devicesim/SimulatedDevice.h"

#include "DeviceCore/plist/Plist.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace DeviceSim {

// The device's heartbeat service. Each connection first sends the `greeting` messages, then whatever
// send() queues, and records every message the host sends back. Thread-safe.
class SimulatedHeartbeat {
public:
    // {"Command": "Marco"}
    static DeviceCore::Plist marco();

    explicit SimulatedHeartbeat(std::vector<DeviceCore::Plist> greeting = {marco()}) : m_greeting(std::move(greeting)) {}

    // Serves one connection until the host closes or shuts it down, or the simulator stops.
    void serve(ServiceConnection& connection);
    // Queues `message` (any property-list value) on every open connection.
    void send(const DeviceCore::Plist& message);

    // What the hosts sent, in order.
    std::vector<DeviceCore::Plist> replies() const;
    std::size_t connectionCount() const;
    std::size_t openConnections() const;
    // Waits until `condition` holds or the limit passes.
    bool waitFor(const std::function<bool(const SimulatedHeartbeat&)>& condition, std::chrono::milliseconds limit) const;

private:
    struct Connection {
        std::deque<DeviceCore::Plist> outgoing;
    };

    const std::vector<DeviceCore::Plist> m_greeting;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::list<std::shared_ptr<Connection>> m_open;
    std::vector<DeviceCore::Plist> m_replies;
    std::size_t m_connections = 0;
};

} // namespace DeviceSim
