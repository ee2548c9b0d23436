/*
 * Passes notification names from a producer thread to a consumer through a locked queue: push()
 * and finish() change the feed and wake the waiters, and next() takes the oldest name.
 */
#include "DeviceCore/session/AppChangeStream.h"

#include <chrono>

namespace DeviceCore {

void AppChangeFeed::push(std::string name)
{
    {
        std::lock_guard guard(lock);
        if (finished)
            return;
        names.push_back(std::move(name));
    }
    // Notifying after the lock is released lets a woken consumer take it at once.
    changed.notify_all();
}

void AppChangeFeed::finish()
{
    {
        std::lock_guard guard(lock);
        finished = true;
    }
    changed.notify_all();
}

AppChangeStream::AppChangeStream(std::shared_ptr<AppChangeFeed> feed) : m_feed(std::move(feed)) {}

AppChangeStream::~AppChangeStream()
{
    stop();
}

void AppChangeStream::stop()
{
    // Names already queued stay available to next(), and `finished` is not set here.
    m_feed->registry.cancel();
}

std::optional<std::string> AppChangeStream::next()
{
    std::unique_lock guard(m_feed->lock);
    m_feed->changed.wait(guard, [&] { return m_feed->finished || !m_feed->names.empty(); });
    // Tests the queue rather than `finished`, so names pushed before the end are still delivered.
    if (m_feed->names.empty())
        return std::nullopt;
    std::string name = std::move(m_feed->names.front());
    m_feed->names.pop_front();
    return name;
}

std::optional<std::string> AppChangeStream::next(double seconds)
{
    std::unique_lock guard(m_feed->lock);
    m_feed->changed.wait_for(guard, std::chrono::duration<double>(seconds),
                             [&] { return m_feed->finished || !m_feed->names.empty(); });
    if (m_feed->names.empty())
        return std::nullopt;
    std::string name = std::move(m_feed->names.front());
    m_feed->names.pop_front();
    return name;
}

bool AppChangeStream::finished() const
{
    std::lock_guard guard(m_feed->lock);
    return m_feed->finished && m_feed->names.empty();
}

} // namespace DeviceCore
