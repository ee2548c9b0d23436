#pragma once
#include "AppStoreMetadata/RateLimiter.h"
#include "AppStoreMetadata/StoreCache.h"
#include "AppStoreMetadata/StoreHTTPClient.h"
#include "AppStoreMetadata/StoreLookupResult.h"
#include "AppStoreMetadata/Timing.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace AppStoreMetadata {

// Answers, for bundle identifiers in one storefront, what the App Store says about each: from the cache
// while an answer is fresh, otherwise from the lookup service in batches within the limiter's budget,
// with retries. Thread-safe: lookups on one service may run on several threads at once and then share
// its limiter and its request count. Calls block; cancellation comes through the stop token.
class StoreLookupService {
public:
    struct Configuration {
        explicit Configuration(std::string storefront) : storefront(std::move(storefront)) {}

        std::string storefront;
        int requestsPerMinute = 15;
        int batchSize = 50;
        double listingTTL = 604800; // 7 days
        double missTTL = 86400;     // 1 day
        int maxRetries = 2;
        std::vector<double> retryWaits{10, 30};
        std::string baseURL = "https://itunes.apple.com/lookup";
    };

    using Progress = std::function<void(int done, int total)>;

    // Throws std::invalid_argument for a configuration outside its limits (batchSize below 1, no retry
    // waits while retries are allowed, a baseURL that is not an absolute http or https address).
    StoreLookupService(Configuration configuration, std::shared_ptr<StoreCache> cache,
                       std::shared_ptr<const StoreHTTPClient> client, Clock now = systemNow,
                       Sleep sleep = interruptibleSleep);
    StoreLookupService(const StoreLookupService&) = delete;
    StoreLookupService& operator=(const StoreLookupService&) = delete;

    // Three-letter storefront codes the store lookup knows, mapped to their two-letter codes.
    static const std::map<std::string, std::string>& alpha2ByAlpha3();
    // The two-letter storefront for a phone's code: its two letters, its three-letter code translated,
    // else the computer's region, else "US".
    static std::string storefront(const std::optional<std::string>& forPhoneStorefront);
    // The same with the computer's region given (none: it has no region).
    static std::string storefront(const std::optional<std::string>& forPhoneStorefront,
                                  const std::optional<std::string>& computerRegion);
    // The region of the user's locale (LC_ALL, LC_NUMERIC, LANG), when it has a territory.
    static std::optional<std::string> computerRegion();

    // The fresh cached answer for `bundleID`, if any.
    std::optional<StoreLookupResult> cachedResult(const std::string& bundleID);
    // Empties the cache; throws its error.
    void clearCache();
    // One result for every distinct identifier; never throws for a lookup problem. `progress` is called
    // on the calling thread: once after the cache pass and once after every batch sent.
    std::map<std::string, StoreLookupResult> lookup(const std::vector<std::string>& bundleIDs,
                                                    const Progress& progress = {}, std::stop_token stop = {});

    int requestCount() const { return m_requestCount.load(); }
    const Configuration& configuration() const { return m_configuration; }

    // The request address of one batch.
    std::string requestURL(const std::vector<std::string>& batch) const;

private:
    bool isFresh(const StoreCacheEntry& entry) const;
    std::map<std::string, StoreListing> fetchBatch(const std::vector<std::string>& batch, std::stop_token stop);

    const Configuration m_configuration;
    const std::shared_ptr<StoreCache> m_cache;
    const std::shared_ptr<const StoreHTTPClient> m_client;
    const Clock m_now;
    const Sleep m_sleep;
    RateLimiter m_limiter;
    std::atomic<int> m_requestCount = 0;
};

} // namespace AppStoreMetadata
