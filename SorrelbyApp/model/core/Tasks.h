#pragma once
#include "SorrelbyApp/model/core/TaskHandle.h"

#include <QCoroTask>

#include <functional>

namespace Sorrelby {

// g++ 12 destroys a closure or an aggregate that is made inside a co_await expression twice: every
// model coroutine names such a value first and awaits with the named one.

// Makes the coroutine of a task. It is called once, on the main thread, when the task starts; it
// returns the task's coroutine, made from copies of what the task needs (never a capturing lambda that
// is itself a coroutine).
using TaskBody = std::function<QCoro::Task<>(TaskHandle)>;

// Starts a task on the main thread after the current operation has returned, as the event loop takes
// it up. The returned handle is the task's: the body receives the same handle. A failure thrown out of
// the task ends it quietly.
TaskHandle spawn(TaskBody body);

// Tasks spawned that have not finished yet (also those that have not started).
int runningTasks();

// Runs `work` on the main thread from the event loop, after everything posted before it, in order.
// Callable from any thread; dropped when the application object is gone.
void postToMainThread(std::function<void()> work);

} // namespace Sorrelby
