#pragma once
#include "DeviceCore/transport/ByteStream.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace DeviceCore {

// Every stream a session (or a side connection) has opened, so that cancelling shuts them all down.
// Only the streams' own shutdown and close run under the lock; neither blocks.
class StreamRegistry {
public:
    StreamRegistry() = default;
    StreamRegistry(const StreamRegistry&) = delete;
    StreamRegistry& operator=(const StreamRegistry&) = delete;

    // Stores the stream (once, however often registered); shuts it down at once when cancelled.
    void register_(const std::shared_ptr<ByteStream>& stream);
    // Sets `cancelled` and shuts down, without closing, every registered stream. Any thread.
    void cancel();
    // Closes every registered stream and empties the table; `cancelled` does not change.
    void closeAll();

    bool cancelled() const;
    // Reads and clears `cancelled` in one step under the lock.
    bool takeCancelled();
    void clearCancelled();
    std::size_t count() const;

private:
    mutable std::mutex m_lock;
    std::map<const ByteStream*, std::shared_ptr<ByteStream>> m_streams;
    bool m_cancelled = false;
};

} // namespace DeviceCore
