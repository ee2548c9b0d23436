#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace DeviceSim {

// Holds requests of chosen names (usbmuxd message types, lockdown request names) until the test opens
// them, and counts every request that passes through. Thread-safe: connections call pass() on their own
// threads while the test holds, opens and waits.
class RequestGate {
public:
    // From now on, requests named `name` wait in pass() until the name is opened.
    void hold(const std::string& name);
    // Lets the waiting requests of that name go on, and every later one.
    void open(const std::string& name);
    // Lets everything go and every later request too; pass() then answers false (the connection ends).
    void shut();
    // Undoes shut(): requests pass again (the simulator reopens its gate when it starts again).
    void reopen();

    // Requests of that name that have arrived so far, held or not.
    std::size_t arrived(const std::string& name) const;
    // Requests of that name waiting now.
    std::size_t waiting(const std::string& name) const;
    // Waits until at least `count` requests of that name wait; false when that did not happen in time.
    bool waitUntilWaiting(const std::string& name, std::size_t count,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // The serving side: counts the request and blocks while its name is held. False when the gate was
    // shut (before or while it waited).
    bool pass(const std::string& name);
    // The same for a request that names something (a domain, a service, a path): it is held, counted and
    // waited for under its name and under name + " " + detail alike.
    bool pass(const std::string& name, const std::string& detail);

    // Every request that passed through, in the order of arrival: its name, or name + " " + detail.
    std::vector<std::string> log() const;
    void clearLog();

    // Connections of one kind ("lockdown", or the service's name) that the device accepted and that ended.
    void connectionOpened(const std::string& kind);
    void connectionClosed(const std::string& kind);
    std::size_t opened(const std::string& kind) const;
    std::size_t closed(const std::string& kind) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::set<std::string> m_held;
    std::map<std::string, std::size_t> m_arrived;
    std::map<std::string, std::size_t> m_waiting;
    std::vector<std::string> m_log;
    std::map<std::string, std::size_t> m_opened;
    std::map<std::string, std::size_t> m_closed;
    bool m_shut = false;
};

} // namespace DeviceSim
