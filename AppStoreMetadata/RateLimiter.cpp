#include "AppStoreMetadata/RateLimiter.h"

#include <algorithm>

namespace AppStoreMetadata {

RateLimiter::RateLimiter(int requestsPerMinute, Clock now, Sleep sleep)
    : m_capacity(requestsPerMinute < 1 ? 1.0 : static_cast<double>(requestsPerMinute)),
      m_refillPerSecond(m_capacity / 60), m_now(std::move(now)), m_sleep(std::move(sleep)), m_tokens(m_capacity),
      m_lastRefill(m_now())
{
}

void RateLimiter::refill()
{
    const DeviceCore::Date t = m_now();
    const double elapsed = std::max(0.0, t.secondsSince2001 - m_lastRefill.secondsSince2001);
    m_tokens = std::min(m_capacity, m_tokens + elapsed * m_refillPerSecond);
    // Also when the clock went back: later refills count from the earlier time.
    m_lastRefill = t;
}

void RateLimiter::acquire(std::stop_token stop)
{
    double wait = 0;
    {
        std::lock_guard lock(m_mutex);
        refill();
        if (m_tokens >= 1) {
            m_tokens -= 1;
            return;
        }
        wait = (1 - m_tokens) / m_refillPerSecond;
    }
    // One wait at most; whoever took the token meanwhile, this caller goes ahead afterwards.
    m_sleep(wait, stop);
    std::lock_guard lock(m_mutex);
    refill();
    m_tokens = std::max(m_tokens - 1, 0.0);
}

void RateLimiter::penalize()
{
    std::lock_guard lock(m_mutex);
    refill();
    m_tokens = 0;
}

double RateLimiter::availableTokens()
{
    std::lock_guard lock(m_mutex);
    refill();
    return m_tokens;
}

} // namespace AppStoreMetadata
