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
    std::unique_lock guard(m_lock);
    ++m_arrived[name];
    if (m_shut)
        return false;
    if (!m_held.count(name))
        return true;
    ++m_waiting[name];
    m_changed.notify_all();
    m_changed.wait(guard, [&] { return m_shut || !m_held.count(name); });
    --m_waiting[name];
    m_changed.notify_all();
    return !m_shut;
}

} // namespace DeviceSim
