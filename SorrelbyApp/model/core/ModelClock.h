#pragma once
#include "SorrelbyApp/model/core/TaskHandle.h"

#include "DeviceCore/plist/Date.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace Sorrelby {

// The model's time: the clock its dates come from and the sleeps of its periodic loops and delayed
// steps. The application uses the real one; tests hand the model a VirtualClock.
class ModelClock {
public:
    virtual ~ModelClock() = default;

    virtual DeviceCore::Date now() const = 0;

    // Ends `seconds` from now, on the main thread, or as soon as `handle` is cancelled; never throws, so
    // a cancelled sleep goes on like a finished one. Only for main-thread coroutines.
    QCoro::Task<> sleep(double seconds, TaskHandle handle = {});

    // The system's clock, with single-shot precise timers re-armed for each sleep.
    static std::shared_ptr<ModelClock> real();

protected:
    // Calls `wake` once, on the main thread and from the event loop, `seconds` from now, unless the
    // returned function is called first.
    virtual std::function<void()> schedule(double seconds, std::function<void()> wake) = 0;
};

// Time that moves only when a test advances it. Sleeps end in the order of their ends (ties in the
// order they began), each at its own moment, with everything the woken tasks post run before time moves
// on.
class VirtualClock final : public ModelClock {
public:
    // The start is any fixed moment (this one falls in May 2026).
    explicit VirtualClock(DeviceCore::Date start = DeviceCore::Date{800000000});
    // Wakes the sleeps still waiting (their tasks then find themselves cancelled or their model gone).
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    DeviceCore::Date now() const override { return m_now; }

    // Main thread, from outside any task: runs what is pending, then moves time forward by `seconds`.
    void advance(double seconds);
    // Sleeps that have not ended yet.
    std::size_t pendingSleeps() const { return m_sleepers.size(); }

protected:
    std::function<void()> schedule(double seconds, std::function<void()> wake) override;

private:
    using Key = std::pair<double, std::uint64_t>; // the end, then the order of scheduling
    DeviceCore::Date m_now;
    std::uint64_t m_next = 0;
    std::map<Key, std::function<void()>> m_sleepers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Runs the event loop's pending work until none is left (within a bound): posted calls, resumed waits,
// deferred deletions.
void drainEvents();

} // namespace Sorrelby
