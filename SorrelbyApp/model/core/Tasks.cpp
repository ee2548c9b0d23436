/*
 * Starts coroutines from the event loop, counts them until they end and queues work for the main
 * thread, which spawn() itself relies on.
 */
#include "SorrelbyApp/model/core/Tasks.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace Sorrelby {

namespace {

std::atomic<int> s_running{0};

// By value, so the coroutine keeps its own body and handle once the posted closure is gone.
QCoro::Task<> runTask(TaskBody body, TaskHandle handle)
{
    try {
        co_await body(handle);
    } catch (...) {
    }
    --s_running;
}

} // namespace

TaskHandle spawn(TaskBody body)
{
    TaskHandle handle;
    ++s_running;
    postToMainThread([body = std::move(body), handle]() { runTask(body, handle); });
    return handle;
}

int runningTasks() { return s_running.load(); }

void postToMainThread(std::function<void()> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

} // namespace Sorrelby
