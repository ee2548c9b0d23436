#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace DeviceSim {

// The simulated device's "com.apple.mobile.notification_proxy": it takes ObserveNotification without
// replying and relays the observed names when they are posted. Thread-safe: every connection runs
// serve() on a thread of its own, and tests post from theirs.
class SimulatedNotificationProxy {
public:
    void serve(std::shared_ptr<DeviceCore::ByteStream> stream);

    // A RelayNotification of `name` to every connection that observes it.
    void post(const std::string& name);
    // Any message, as it is, to every open connection (a relay nobody observes, one without "Name",
    // "ProxyDeath", a property list that is no dictionary).
    void sendToAll(const DeviceCore::Plist& message);
    // Closes every open connection from the device's side.
    void closeAll();

    // Every name observed, over all connections, in the order asked for.
    std::vector<std::string> observed() const;
    std::size_t openConnections() const;
    std::size_t connectionsServed() const;
    // Waits until this many connections are open and each of them observes at least `names` names.
    bool waitForObservers(std::size_t connections, std::size_t names, std::chrono::milliseconds limit) const;
    bool waitForOpenConnections(std::size_t count, std::chrono::milliseconds limit) const;

private:
    struct Connection {
        std::shared_ptr<DeviceCore::ByteStream> stream;
        std::mutex writeLock;
        std::set<std::string> observing; // guarded by the proxy's lock
    };
    void write(Connection& connection, const DeviceCore::Bytes& frame);

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::list<std::shared_ptr<Connection>> m_connections;
    std::vector<std::string> m_observed;
    std::size_t m_served = 0;
};

// One frame of the plist framing for any property list, a dictionary or not.
DeviceCore::Bytes plistFrame(const DeviceCore::Plist& value);

} // namespace DeviceSim
