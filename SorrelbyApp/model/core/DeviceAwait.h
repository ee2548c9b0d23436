#pragma once
#include "SorrelbyApp/model/core/TaskHandle.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include "DeviceCore/lockdown/DeviceError.h"
#include "DeviceCore/session/Result.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

// Awaiting device work from a model coroutine. The device library calls its completions and progress
// callbacks on its own threads; everything here hands them to the main thread through the event loop,
// in the order they were called, so the awaiting coroutine always resumes on the main thread.
namespace Sorrelby {

namespace detail {

// One awaited operation, owned by the main thread: the awaiting coroutine and the queued deliveries
// hold it, while the device library's callbacks only keep a weak reference (so that it is never
// destroyed on a device thread).
template <typename T, typename P> class PendingOperation {
public:
    PendingOperation() { m_promise.start(); }
    QFuture<DeviceCore::Result<T>> future() { return m_promise.future(); }

    // Only the first outcome counts: the completion, or the cancellation that came before it.
    void finish(DeviceCore::Result<T> result)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_promise.addResult(std::move(result));
        m_promise.finish();
    }
    // Dropped once the operation has ended.
    void progress(const P& value)
    {
        if (!m_finished && m_onProgress)
            m_onProgress(value);
    }
    void setOnProgress(std::function<void(const P&)> onProgress) { m_onProgress = std::move(onProgress); }

private:
    QPromise<DeviceCore::Result<T>> m_promise;
    std::function<void(const P&)> m_onProgress;
    bool m_finished = false;
};

struct NoProgress {};

template <typename T, typename P>
DeviceCore::Completion<T> completionFor(std::weak_ptr<PendingOperation<T, P>> pending)
{
    return [pending](DeviceCore::Result<T> result) {
        postToMainThread([pending, result = std::move(result)]() {
            if (auto operation = pending.lock())
                operation->finish(result);
        });
    };
}

// What a blocking call returned or threw.
template <typename R> struct Outcome {
    std::variant<std::monostate, R, std::exception_ptr> value;
    R take()
    {
        if (auto* error = std::get_if<std::exception_ptr>(&value))
            std::rethrow_exception(*error);
        return std::move(std::get<R>(value));
    }
};
template <> struct Outcome<void> {
    std::exception_ptr error;
    void take()
    {
        if (error)
            std::rethrow_exception(error);
    }
};

} // namespace detail

// Awaits one asynchronous operation of a session or the device manager. `start` receives the
// completion to hand to the operation: start([session](auto done) { session->connect(done); }).
// Cancelling `handle` ends the wait at once with DeviceError::cancelled (the operation itself goes on
// until the session is cancelled; its late result is dropped).
template <typename T, typename Start>
QCoro::Task<DeviceCore::Result<T>> awaitCompletion(Start start, TaskHandle handle = {})
{
    if (handle.isCancelled())
        co_return DeviceCore::Result<T>(DeviceCore::DeviceError::cancelled());
    auto pending = std::make_shared<detail::PendingOperation<T, detail::NoProgress>>();
    std::stop_callback onCancel(handle.stopToken(),
                                [pending] { pending->finish(DeviceCore::DeviceError::cancelled()); });
    start(detail::completionFor<T, detail::NoProgress>(pending));
    co_return co_await pending->future();
}

// The same for an operation that reports progress of type P: `start` receives the progress callback
// and the completion. `onProgress` runs on the main thread for each report, in order, and never once
// the wait has ended.
template <typename T, typename P, typename Start>
QCoro::Task<DeviceCore::Result<T>> awaitCompletion(Start start, std::function<void(const P&)> onProgress,
                                                   TaskHandle handle = {})
{
    if (handle.isCancelled())
        co_return DeviceCore::Result<T>(DeviceCore::DeviceError::cancelled());
    auto pending = std::make_shared<detail::PendingOperation<T, P>>();
    pending->setOnProgress(std::move(onProgress));
    std::stop_callback onCancel(handle.stopToken(),
                                [pending] { pending->finish(DeviceCore::DeviceError::cancelled()); });
    std::weak_ptr<detail::PendingOperation<T, P>> weak = pending;
    start(std::function<void(const P&)>([weak](const P& value) {
              postToMainThread([weak, value]() {
                  if (auto operation = weak.lock())
                      operation->progress(value);
              });
          }),
          detail::completionFor<T, P>(weak));
    co_return co_await pending->future();
}

// Runs a blocking call, fn(std::stop_token), on a worker thread and awaits its result on the main
// thread; what it throws is rethrown here. The stop token is the handle's, so cancelling the handle
// asks the call to end early. `fn` is moved to the worker and destroyed there: give it plain data.
template <typename Fn>
QCoro::Task<std::invoke_result_t<Fn, std::stop_token>> runOffMainThread(Fn fn, TaskHandle handle = {})
{
    using R = std::invoke_result_t<Fn, std::stop_token>;
    QFuture<detail::Outcome<R>> future =
        QtConcurrent::run([fn = std::move(fn), stop = handle.stopToken()]() mutable {
            detail::Outcome<R> outcome;
            try {
                if constexpr (std::is_void_v<R>)
                    fn(stop);
                else
                    outcome.value.template emplace<1>(fn(stop));
            } catch (...) {
                if constexpr (std::is_void_v<R>)
                    outcome.error = std::current_exception();
                else
                    outcome.value.template emplace<2>(std::current_exception());
            }
            return outcome;
        });
    detail::Outcome<R> outcome = co_await future;
    co_return outcome.take();
}

} // namespace Sorrelby
