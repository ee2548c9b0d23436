/*
 * Supplies the system clock and a real sleep that a stop token can cut short.
 */
#include "AppStoreMetadata/Timing.h"

#include "AppStoreMetadata/StoreLookupError.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace AppStoreMetadata {

DeviceCore::Date systemNow() { return DeviceCore::Date::now(); }

void interruptibleSleep(double seconds, std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any condition;
    std::unique_lock lock(mutex);
    if (std::isfinite(seconds) && seconds > 0) {
        // The cap of 1e9 seconds is 1e18 nanoseconds, which still fits a signed 64-bit count.
        const auto duration = std::chrono::duration<double>(std::fmin(seconds, 1e9));
        // The predicate stays false, so a spurious wake-up doesn't end the wait.
        condition.wait_for(lock, stop, std::chrono::duration_cast<std::chrono::nanoseconds>(duration),
                           [] { return false; });
    }
    if (stop.stop_requested())
        throw CancellationError();
}

} // namespace AppStoreMetadata
