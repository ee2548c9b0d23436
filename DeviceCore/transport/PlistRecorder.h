#pragma once
#include "DeviceCore/plist/Plist.h"

#include <string>

namespace DeviceCore {

enum class MessageDirection { sent, received };

// Told of every message a channel sends or receives. The library only passes it on.
class PlistRecorder {
public:
    virtual ~PlistRecorder() = default;
    virtual void record(const std::string& channel, MessageDirection direction, const PlistDictionary& plist) = 0;
};

} // namespace DeviceCore
