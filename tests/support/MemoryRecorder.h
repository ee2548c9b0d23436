/*
 * Collects recorded messages in order so that a test can read them back while other threads still
 * record. Recording and reading take the same mutex, and the reader gets a copy, which stays as it
 * is when later messages arrive.
 */
#pragma once
#include "DeviceCore/transport/PlistRecorder.h"

#include <mutex>
#include <vector>

namespace DeviceCoreTest {

// Keeps every recorded message in memory.
class MemoryRecorder : public DeviceCore::PlistRecorder {
public:
    struct Entry {
        std::string channel;
        DeviceCore::MessageDirection direction;
        DeviceCore::PlistDictionary plist;
    };

    void record(const std::string& channel, DeviceCore::MessageDirection direction,
                const DeviceCore::PlistDictionary& plist) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({channel, direction, plist});
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace DeviceCoreTest
