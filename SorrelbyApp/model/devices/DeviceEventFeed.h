#pragma once
#include "SorrelbyApp/model/core/TaskHandle.h"

#include "DeviceCore/session/DeviceManager.h"
#include "DeviceCore/usbmux/USBMuxEvent.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace Sorrelby {

// The multiplexer's events for a main-thread coroutine: a thread of its own reads the event stream and
// hands each event to the main thread, in order, where `next` takes them one at a time.
class DeviceEventFeed {
public:
    explicit DeviceEventFeed(std::unique_ptr<DeviceCore::USBMuxEventStream> stream);
    // Stops the stream; the reading thread ends on its own, never blocking the caller.
    ~DeviceEventFeed();
    DeviceEventFeed(const DeviceEventFeed&) = delete;
    DeviceEventFeed& operator=(const DeviceEventFeed&) = delete;

    // Main thread, one caller at a time. The next event; none once the stream has ended, or as soon as
    // `handle` is cancelled.
    QCoro::Task<std::optional<DeviceCore::USBMuxEvent>> next(TaskHandle handle = {});

private:
    struct Inbox;
    std::shared_ptr<DeviceCore::USBMuxEventStream> m_stream;
    std::shared_ptr<Inbox> m_inbox;
};

} // namespace Sorrelby
