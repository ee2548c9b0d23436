#pragma once
#include <memory>
#include <stop_token>

namespace Sorrelby {

// The handle of one model task. Cancelling it asks the task to stop: the task's waits end early and
// blocking work it started sees the stop token; the task itself decides what to drop. Copies share one
// state, and two handles are equal only when they are the same handle.
class TaskHandle {
public:
    // A new handle, not cancelled.
    TaskHandle() : m_state(std::make_shared<std::stop_source>()) {}

    // Main thread. Waits registered on the handle end at once (their tasks resume later, from the event
    // loop, never inside this call).
    void cancel() const { m_state->request_stop(); }
    bool isCancelled() const { return m_state->stop_requested(); }
    std::stop_token stopToken() const { return m_state->get_token(); }

    bool operator==(const TaskHandle& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<std::stop_source> m_state;
};

} // namespace Sorrelby
