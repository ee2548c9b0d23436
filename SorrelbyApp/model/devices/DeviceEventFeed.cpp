/*
 * Moves events from a stream to a coroutine on the main thread. A reader thread posts each event,
 * and finally the end, to the main thread, where an Inbox queues them and wakes the waiting
 * `next`. The reader holds the stream strongly but the Inbox only weakly, so an event that arrives
 * after the feed and its last wait are gone is dropped.
 */
#include "SorrelbyApp/model/devices/DeviceEventFeed.h"

#include "SorrelbyApp/model/core/Tasks.h"

#include "DeviceCore/session/ThreadReaper.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <atomic>
#include <deque>
#include <thread>

#include <pthread.h>

namespace Sorrelby {

// Main-thread side: the events handed over so far and the one wait for the next.
struct DeviceEventFeed::Inbox {
    std::deque<DeviceCore::USBMuxEvent> events;
    bool ended = false;
    std::shared_ptr<QPromise<void>> waiting;

    void wake()
    {
        // The move empties `waiting` before the promise is finished, so a second wake, or one with
        // nobody waiting, does nothing.
        if (auto promise = std::move(waiting)) {
            promise->finish();
        }
    }
};

namespace {

// Linux allows 16 bytes for a thread name with its terminating null; these 15 characters just fit.
constexpr const char* readerThreadName = "sorrelby-events";

} // namespace

DeviceEventFeed::DeviceEventFeed(std::unique_ptr<DeviceCore::USBMuxEventStream> stream)
    : m_stream(std::move(stream)), m_inbox(std::make_shared<Inbox>())
{
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<Inbox> inbox = m_inbox;
    std::thread reader([stream = m_stream, inbox, finished] {
        for (;;) {
            std::optional<DeviceCore::USBMuxEvent> event = stream->next();
            const bool end = !event.has_value();
            postToMainThread([inbox, event = std::move(event)]() mutable {
                auto box = inbox.lock();
                if (!box)
                    return;
                if (event)
                    box->events.push_back(std::move(*event));
                else
                    box->ended = true;
                box->wake();
            });
            if (end)
                break;
        }
        *finished = true;
    });
    // The name must be set before `adopt`, which takes the thread over and leaves `reader` empty.
    pthread_setname_np(reader.native_handle(), readerThreadName);
    DeviceCore::ThreadReaper::adopt(std::move(reader), std::move(finished));
}

DeviceEventFeed::~DeviceEventFeed()
{
    m_stream->stop();
    m_inbox->ended = true;
    m_inbox->wake();
}

QCoro::Task<std::optional<DeviceCore::USBMuxEvent>> DeviceEventFeed::next(TaskHandle handle)
{
    // The inbox outlives this feed while a wait is running.
    std::shared_ptr<Inbox> inbox = m_inbox;
    // Queued events outlast the end: with two queued and `ended` set, two calls return them and
    // the third returns none. A cancelled call leaves them queued.
    while (inbox->events.empty() && !inbox->ended && !handle.isCancelled()) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        inbox->waiting = promise;
        QFuture<void> future = promise->future();
        std::weak_ptr<Inbox> weak = inbox;
        std::stop_callback onCancel(handle.stopToken(), [weak] {
            if (auto box = weak.lock())
                box->wake();
        });
        co_await future;
    }
    if (handle.isCancelled() || inbox->events.empty())
        co_return std::nullopt;
    DeviceCore::USBMuxEvent event = std::move(inbox->events.front());
    inbox->events.pop_front();
    co_return event;
}

} // namespace Sorrelby
