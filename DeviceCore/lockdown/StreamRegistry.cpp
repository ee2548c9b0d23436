/*
 * Shares ownership of open streams so that one call can interrupt them all from another thread.
 * One mutex guards both the table and the flag, so a stream is shut down whether it is registered
 * before or after `cancel`.
 */
#include "DeviceCore/lockdown/StreamRegistry.h"

namespace DeviceCore {

void StreamRegistry::register_(const std::shared_ptr<ByteStream>& stream)
{
    if (!stream)
        return;
    std::lock_guard lock(m_lock);
    // A second emplace under the same address changes nothing. The stored pointer keeps the stream
    // alive, so its address cannot be reused while the entry exists.
    m_streams.emplace(stream.get(), stream);
    if (m_cancelled)
        stream->shutdown();
}

void StreamRegistry::cancel()
{
    std::lock_guard lock(m_lock);
    m_cancelled = true;
    for (auto& [key, stream] : m_streams)
        stream->shutdown();
}

void StreamRegistry::closeAll()
{
    std::map<const ByteStream*, std::shared_ptr<ByteStream>> streams;
    {
        std::lock_guard lock(m_lock);
        for (auto& [key, stream] : m_streams)
            stream->close();
        streams.swap(m_streams);
    }
    // The last references go here, outside the lock: a stream's destructor may do more than close.
}

bool StreamRegistry::cancelled() const
{
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

bool StreamRegistry::takeCancelled()
{
    std::lock_guard lock(m_lock);
    return std::exchange(m_cancelled, false);
}

void StreamRegistry::clearCancelled()
{
    std::lock_guard lock(m_lock);
    m_cancelled = false;
}

std::size_t StreamRegistry::count() const
{
    std::lock_guard lock(m_lock);
    return m_streams.size();
}

} // namespace DeviceCore
