/*
 * Runs submitted callables one by one on a thread that shares a State (lock, wake-up signal, item
 * deque, flags) with the queue object. async appends under the lock and signals; run waits, takes
 * the front item and executes it unlocked. The destructor sets the stopping flag, which run obeys
 * only once the deque is empty.
 */
#include "DeviceCore/session/SerialQueue.h"

#include "DeviceCore/session/ThreadReaper.h"

#include <pthread.h>

namespace DeviceCore {

SerialQueue::SerialQueue(std::string name) : m_name(std::move(name)), m_state(std::make_shared<State>())
{
    // The thread gets its own reference to the state and no pointer to the queue, so it can
    // outlive the queue object.
    m_thread = std::thread(&SerialQueue::run, m_state);
    const std::string threadName = m_name.substr(0, 15);
    pthread_setname_np(m_thread.native_handle(), threadName.c_str());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    // A thread cannot join itself. The pointer handed over points at the finished flag but shares
    // ownership of the whole state, so the flag stays readable.
    if (std::this_thread::get_id() == m_thread.get_id())
        ThreadReaper::adopt(std::move(m_thread), std::shared_ptr<const std::atomic<bool>>(m_state, &m_state->finished));
    else
        m_thread.join();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->items.push_back(std::move(work));
    }
    m_state->wake.notify_one();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::run(std::shared_ptr<State> state)
{
    struct MarkFinished {
        State& state;
        ~MarkFinished() { state.finished = true; }
    } markFinished{*state};
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock guard(state->lock);
            state->wake.wait(guard, [&] { return state->stopping || !state->items.empty(); });
            // The wait ended with no items, so stopping is set and nothing is left to run.
            if (state->items.empty())
                return;
            work = std::move(state->items.front());
            state->items.pop_front();
        }
        try {
            work();
        } catch (...) {
            // Items report their own failures; one that escapes must not end the queue.
        }
        // Released here, outside the lock: the item may hold the queue's last owner.
        work = nullptr;
    }
}

} // namespace DeviceCore
