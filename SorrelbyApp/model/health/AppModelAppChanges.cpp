#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include "DeviceCore/session/AppChangeStream.h"

#include <pthread.h>

#include <thread>

// Following the device's app installs and removals: a burst of them brings one scan, 4 seconds after the
// last; a stream that ended is asked for again after 30 seconds while the same device stays ready.
namespace Sorrelby {

using DeviceCore::AppChangeStream;
using DeviceCore::DeviceSession;
using DeviceCore::Result;

namespace {

constexpr const char* waitThreadName = "sorrelby-appchg"; // Linux keeps 15 characters

// The stream's next name, waited for on a thread of its own; none once the stream ended or the handle was
// cancelled (which stops the stream, so that the waiting thread ends at once).
QCoro::Task<std::optional<std::string>> nextAppChange(std::shared_ptr<AppChangeStream> stream, TaskHandle handle)
{
    std::stop_callback onCancel(handle.stopToken(), [stream] { stream->stop(); });
    auto start = [stream](DeviceCore::Completion<std::optional<std::string>> done) {
        std::thread waiter([stream, done = std::move(done)] { done(stream->next()); });
        pthread_setname_np(waiter.native_handle(), waitThreadName);
        waiter.detach();
    };
    Result<std::optional<std::string>> next = co_await awaitCompletion<std::optional<std::string>>(start, handle);
    co_return next.ok() ? *next : std::optional<std::string>();
}

// Stops the stream when the watcher ends, however it ends: dropping the stream closes its sockets.
struct StreamStopper {
    std::shared_ptr<AppChangeStream> stream;
    ~StreamStopper()
    {
        if (stream)
            stream->stop();
    }
};

} // namespace

void AppModel::watchAppChanges()
{
    if (m_appChangeTask)
        m_appChangeTask->cancel();
    if (!m_session)
        return;
    QPointer<AppModel> self(this);
    setAppChangeTask(spawn([self, session = m_session](TaskHandle handle) {
        return followAppChanges(self, session, std::move(handle));
    }));
}

QCoro::Task<> AppModel::followAppChanges(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session,
                                         TaskHandle handle)
{
    if (!model)
        co_return;
    const std::shared_ptr<ModelClock> clock = model->m_clock;
    const auto current = [&] { return model && model->m_session && model->m_session == session; };
    while (!handle.isCancelled()) {
        StreamStopper stopper{std::shared_ptr<AppChangeStream>(session->appChanges())};
        for (;;) {
            std::optional<std::string> name = co_await nextAppChange(stopper.stream, handle);
            if (!name)
                break;
            if (!current())
                co_return;
            // Installs and removals are alike; the uninstall run's own removals bring no rescan.
            if (model->isUninstalling())
                continue;
            model->setLastAppChange(model->m_clock->now());
            if (model->m_pendingRescan)
                model->m_pendingRescan->cancel();
            QPointer<AppModel> weak = model;
            model->setPendingRescan(spawn([weak, session](TaskHandle rescan) {
                return rescanAfterAppChange(weak, session, std::move(rescan));
            }));
        }
        if (handle.isCancelled())
            co_return;
        // The device's notification service went away: ask again later, while the same device stays ready.
        co_await clock->sleep(resubscribeDelay, handle);
        if (!current() || !model->m_connectionState.isReady() || handle.isCancelled())
            co_return;
    }
}

QCoro::Task<> AppModel::rescanAfterAppChange(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session,
                                             TaskHandle handle)
{
    if (!model)
        co_return;
    const std::shared_ptr<ModelClock> clock = model->m_clock;
    co_await clock->sleep(rescanDelay, handle);
    if (!model || handle.isCancelled() || model->m_session != session || !model->m_connectionState.isReady() ||
        model->m_scanPhase != ScanPhase::idle || model->isUninstalling())
        co_return;
    model->scan();
}

} // namespace Sorrelby
