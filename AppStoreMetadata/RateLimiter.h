#pragma once
#include "AppStoreMetadata/Timing.h"

#include <mutex>
#include <stop_token>

namespace AppStoreMetadata {

// A token bucket that holds a service to a number of requests per minute. The bucket starts full and
// refills continuously; a caller that finds less than one token waits once, for the missing part, and
// then goes ahead. Thread-safe; the lock is never held while waiting.
class RateLimiter {
public:
    // A budget below 1 is raised to 1.
    RateLimiter(int requestsPerMinute, Clock now, Sleep sleep);
    RateLimiter(const RateLimiter&) = delete;
    RateLimiter& operator=(const RateLimiter&) = delete;

    // Returns once a request may go and has taken its token; throws the sleep's error unchanged.
    void acquire(std::stop_token stop = {});
    // Empties the bucket (the store pushed back).
    void penalize();
    double availableTokens();

    double capacity() const { return m_capacity; }
    double refillPerSecond() const { return m_refillPerSecond; }

private:
    void refill(); // needs m_mutex

    const double m_capacity;
    const double m_refillPerSecond;
    const Clock m_now;
    const Sleep m_sleep;
    std::mutex m_mutex;
    double m_tokens;
    DeviceCore::Date m_lastRefill;
};

} // namespace AppStoreMetadata
