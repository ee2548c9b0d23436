#pragma once
#include "AppStoreMetadata/StoreLookupError.h"
#include "AppStoreMetadata/Timing.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace AppStoreMetadata::Testing {

// A clock that only moves when told to or when something sleeps: every sleep is recorded, advances the
// clock by its length and returns at once, unless a stop was requested, when it throws CancellationError.
class FakeTime {
public:
    explicit FakeTime(double start = 736000000) : m_state(std::make_shared<State>()) { m_state->now = start; }

    Clock clock() const
    {
        return [state = m_state] {
            std::lock_guard lock(state->mutex);
            return DeviceCore::Date{state->now};
        };
    }
    Sleep sleep() const
    {
        return [state = m_state](double seconds, std::stop_token stop) {
            {
                std::lock_guard lock(state->mutex);
                state->sleeps.push_back(seconds);
            }
            if (stop.stop_requested() || state->failSleeps)
                throw CancellationError();
            std::lock_guard lock(state->mutex);
            state->now += seconds;
        };
    }

    DeviceCore::Date now() const
    {
        std::lock_guard lock(m_state->mutex);
        return DeviceCore::Date{m_state->now};
    }
    void advance(double seconds)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->now += seconds;
    }
    void set(double secondsSince2001)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->now = secondsSince2001;
    }
    std::vector<double> sleeps() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->sleeps;
    }
    void failSleeps() { m_state->failSleeps = true; }

private:
    struct State {
        std::mutex mutex;
        double now = 0;
        std::vector<double> sleeps;
        std::atomic<bool> failSleeps = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace AppStoreMetadata::Testing
