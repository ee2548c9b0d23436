#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace DeviceCore {

// One named worker thread that runs submitted work one item at a time, first in, first out.
// The destructor lets the pending items run, then joins; when the last owner lets go on the worker
// thread itself (inside an item), the thread ends once the queue is empty and is joined later (ThreadReaper).
class SerialQueue {
public:
    // `name` becomes the thread's name (Linux keeps at most 15 characters).
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    // True on the queue's own thread.
    bool isCurrent() const;
    const std::string& name() const { return m_name; }

private:
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> items;
        bool stopping = false;
        std::atomic<bool> finished{false};
    };
    static void run(std::shared_ptr<State> state);

    std::string m_name;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace DeviceCore
