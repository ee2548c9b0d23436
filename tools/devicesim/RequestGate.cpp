/*
 * Lets a test stop named requests on the serving threads and watch them arrive. Serving threads
 * enter through pass(), which logs, counts and perhaps blocks, while the test changes the set of
 * held names. One mutex guards all the state, and one condition variable wakes both the held
 * requests and the test waiting for them.
 */
#include "tools/devicesim/RequestGate.h"

namespace DeviceSim {

void RequestGate::hold(const std::string& name)
{
    std::lock_guard guard(m_lock);
    m_held.insert(name);
}

void RequestGate::open(const std::string& name)
{
    {
        // The lock is dropped before notifying, so woken threads do not run straight into it.
        std::lock_guard guard(m_lock);
        m_held.erase(name);
    }
    m_changed.notify_all();
}

void RequestGate::shut()
{
    {
        std::lock_guard guard(m_lock);
        m_shut = true;
        // Forgetting the held names means that after reopen() nothing is held until hold() is
        // called again.
        m_held.clear();
    }
    m_changed.notify_all();
}

void RequestGate::reopen()
{
    std::lock_guard guard(m_lock);
    m_shut = false;
}

std::size_t RequestGate::arrived(const std::string& name) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_arrived.find(name);
    return found == m_arrived.end() ? 0 : found->second;
}

std::size_t RequestGate::waiting(const std::string& name) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_waiting.find(name);
    return found == m_waiting.end() ? 0 : found->second;
}

bool RequestGate::waitUntilWaiting(const std::string& name, std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, limit, [&] {
        const auto found = m_waiting.find(name);
        return found != m_waiting.end() && found->second >= count;
    });
}

bool RequestGate::pass(const std::string& name)
{
    return pass(name, std::string());
}

bool RequestGate::pass(const std::string& name, const std::string& detail)
{
    // For name "AFC fileOpen" and detail "/a", full is "AFC fileOpen /a". Without a detail the two
    // are equal, and the comparisons below keep the request from being counted twice.
    const std::string full = detail.empty() ? name : name + " " + detail;
    std::unique_lock guard(m_lock);
    m_log.push_back(full);
    ++m_arrived[name];
    if (full != name)
        ++m_arrived[full];
    // A request refused here has already been logged and counted as arrived.
    if (m_shut)
        return false;
    // A request held under both names goes on only when both are opened.
    const auto held = [&] { return m_held.count(name) || m_held.count(full); };
    if (!held())
        return true;
    ++m_waiting[name];
    if (full != name)
        ++m_waiting[full];
    // Wakes waitUntilWaiting(), which looks at the counts just raised.
    m_changed.notify_all();
    m_changed.wait(guard, [&] { return m_shut || !held(); });
    --m_waiting[name];
    if (full != name)
        --m_waiting[full];
    m_changed.notify_all();
    return !m_shut;
}

std::vector<std::string> RequestGate::log() const
{
    std::lock_guard guard(m_lock);
    return m_log;
}

void RequestGate::clearLog()
{
    std::lock_guard guard(m_lock);
    m_log.clear();
}

void RequestGate::connectionOpened(const std::string& kind)
{
    {
        std::lock_guard guard(m_lock);
        ++m_opened[kind];
    }
    m_changed.notify_all();
}

void RequestGate::connectionClosed(const std::string& kind)
{
    {
        std::lock_guard guard(m_lock);
        ++m_closed[kind];
    }
    m_changed.notify_all();
}

std::size_t RequestGate::opened(const std::string& kind) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_opened.find(kind);
    return found == m_opened.end() ? 0 : found->second;
}

std::size_t RequestGate::closed(const std::string& kind) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_closed.find(kind);
    return found == m_closed.end() ? 0 : found->second;
}

} // namespace DeviceSim
