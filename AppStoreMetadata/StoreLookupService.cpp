/*
 * Looks up bundle identifiers in one storefront, first in the cache and then over HTTP in batches.
 * lookup() drops duplicates, answers what it can through cachedResult() and passes the remainder
 * batch by batch to fetchBatch(), which waits for the limiter, sends the request and retries after
 * a pushback or a server error. Listings and misses go into the cache with a timestamp that
 * isFresh() later judges; failures are not stored, so the next lookup asks again. The storefront
 * helpers stand apart and turn a phone's code or the computer's locale into a two-letter code.
 */
#include "AppStoreMetadata/StoreLookupService.h"

#include "AppStoreMetadata/LookupResponse.h"
#include "AppStoreMetadata/StoreText.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace AppStoreMetadata {

namespace {

// Hands the configuration back so that it can sit in the constructor's initializer list and throw
// before a member is built from it.
const StoreLookupService::Configuration& checked(const StoreLookupService::Configuration& configuration)
{
    // lookup() advances by this amount, so 0 would keep its batch loop in place for ever.
    if (configuration.batchSize < 1)
        throw std::invalid_argument("the batch size must be at least 1");
    // fetchBatch() takes size() - 1 as the last wait's index, which needs a non-empty list once a
    // retry can happen.
    if (configuration.maxRetries > 0 && configuration.retryWaits.empty())
        throw std::invalid_argument("retries need at least one wait");
    if (!StoreText::isWebURL(configuration.baseURL))
        throw std::invalid_argument("the base address must be an absolute http or https address");
    return configuration;
}

// Query-item escaping: everything but the unreserved characters and "," is percent-encoded, so the
// identifiers stay readable and joined by literal commas.
std::string escapeQueryValue(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        // Unsigned, so that the shift below gives an index from 0 to 15 even where char is signed.
        // A space, 0x20, becomes %20, and the two bytes C3 A9 become %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                          byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == ',';
        if (keep) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0x0F];
        }
    }
    return escaped;
}

bool isASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string_view trimSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// The limiter is built from the members, not from the moved-from parameters. That depends on the
// declaration order in the class: configuration, clock and sleep have to stay ahead of the
// limiter.
StoreLookupService::StoreLookupService(Configuration configuration, std::shared_ptr<StoreCache> cache,
                                       std::shared_ptr<const StoreHTTPClient> client, Clock now, Sleep sleep)
    : m_configuration(checked(configuration)), m_cache(std::move(cache)), m_client(std::move(client)),
      m_now(std::move(now)), m_sleep(std::move(sleep)),
      m_limiter(m_configuration.requestsPerMinute, m_now, m_sleep)
{
    if (!m_cache || !m_client)
        throw std::invalid_argument("a lookup service needs a cache and a client");
}

// The table is built once, on first use, which C++ makes thread-safe for a local static, and is
// shared by reference after that.
const std::map<std::string, std::string>& StoreLookupService::alpha2ByAlpha3()
{
    static const std::map<std::string, std::string> table{
        {"USA", "US"}, {"GBR", "GB"}, {"CAN", "CA"}, {"AUS", "AU"}, {"NZL", "NZ"}, {"IRL", "IE"}, {"DEU", "DE"},
        {"FRA", "FR"}, {"ITA", "IT"}, {"ESP", "ES"}, {"PRT", "PT"}, {"NLD", "NL"}, {"BEL", "BE"}, {"LUX", "LU"},
        {"CHE", "CH"}, {"AUT", "AT"}, {"SWE", "SE"}, {"NOR", "NO"}, {"DNK", "DK"}, {"FIN", "FI"}, {"ISL", "IS"},
        {"POL", "PL"}, {"CZE", "CZ"}, {"SVK", "SK"}, {"HUN", "HU"}, {"ROU", "RO"}, {"GRC", "GR"}, {"TUR", "TR"},
        {"ISR", "IL"}, {"ARE", "AE"}, {"SAU", "SA"}, {"EGY", "EG"}, {"ZAF", "ZA"}, {"NGA", "NG"}, {"KEN", "KE"},
        {"IND", "IN"}, {"PAK", "PK"}, {"CHN", "CN"}, {"HKG", "HK"}, {"TWN", "TW"}, {"JPN", "JP"}, {"KOR", "KR"},
        {"SGP", "SG"}, {"MYS", "MY"}, {"THA", "TH"}, {"IDN", "ID"}, {"PHL", "PH"}, {"VNM", "VN"}, {"MEX", "MX"},
        {"BRA", "BR"}, {"ARG", "AR"}, {"CHL", "CL"}, {"COL", "CO"}, {"PER", "PE"}, {"UKR", "UA"}, {"RUS", "RU"},
    };
    return table;
}

std::optional<std::string> StoreLookupService::computerRegion()
{
    // The same variables, in the same order, from which the desktop's own locale is taken.
    std::string name;
    // The first variable that is set and not empty decides, even if it names no territory: with
    // LC_ALL=C the function returns no value and LANG is not consulted.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        if (const char* value = std::getenv(variable); value && *value) {
            name = value;
            break;
        }
    }
    // language[_territory][.codeset][@modifier]
    const std::size_t underscore = name.find('_');
    if (underscore == std::string::npos)
        return std::nullopt;
    std::string territory = name.substr(underscore + 1);
    // en_GB.UTF-8 leaves GB.UTF-8 after the underscore and GB after this cut. With neither mark
    // present the search gives npos and the whole remainder is kept.
    territory = territory.substr(0, territory.find_first_of(".@"));
    if (territory.size() != 2)
        return std::nullopt;
    return StoreText::asciiUppercased(territory);
}

std::string StoreLookupService::storefront(const std::optional<std::string>& forPhoneStorefront)
{
    return storefront(forPhoneStorefront, computerRegion());
}

std::string StoreLookupService::storefront(const std::optional<std::string>& forPhoneStorefront,
                                           const std::optional<std::string>& computerRegion)
{
    if (forPhoneStorefront) {
        // For example, " gbr " becomes GBR, is not two letters long, and is found in the table as
        // GB. Two letters are returned as they are, without a look at the table.
        const std::string code = StoreText::asciiUppercased(trimSpacesAndTabs(*forPhoneStorefront));
        if (code.size() == 2 && isASCIILetter(code[0]) && isASCIILetter(code[1]))
            return code;
        const auto& table = alpha2ByAlpha3();
        if (const auto it = table.find(code); it != table.end())
            return it->second;
    }
    if (computerRegion && computerRegion->size() == 2)
        return StoreText::asciiUppercased(*computerRegion);
    return "US";
}

bool StoreLookupService::isFresh(const StoreCacheEntry& entry) const
{
    const double age = m_now().secondsSince2001 - entry.fetchedAt.secondsSince2001;
    // An entry dated in the future, as after the clock was set back, counts as stale; otherwise it
    // could stay fresh far beyond its limit.
    if (age < 0)
        return false;
    // Misses have a limit of their own. With the defaults a miss is fresh at 86399 seconds and
    // stale at exactly 86400, since the comparison is strict.
    const double limit = entry.listing ? m_configuration.listingTTL : m_configuration.missTTL;
    return age < limit;
}

std::optional<StoreLookupResult> StoreLookupService::cachedResult(const std::string& bundleID)
{
    auto entry = m_cache->entry(bundleID, m_configuration.storefront);
    // A stale entry is passed over, not removed here; lookup() stores a new one after a successful
    // fetch.
    if (!entry || !isFresh(*entry))
        return std::nullopt;
    if (entry->listing)
        return StoreLookupResult::listed(std::move(*entry->listing));
    return StoreLookupResult::notListed();
}

void StoreLookupService::clearCache() { m_cache->removeAll(); }

std::string StoreLookupService::requestURL(const std::vector<std::string>& batch) const
{
    std::string base = m_configuration.baseURL;
    std::string fragment;
    // The fragment is split off first, so a question mark inside it is not mistaken for the start
    // of a query. It goes back on at the very end, after the new query, which replaces one already
    // in the base address.
    if (const std::size_t hash = base.find('#'); hash != std::string::npos) {
        fragment = base.substr(hash);
        base.erase(hash);
    }
    if (const std::size_t question = base.find('?'); question != std::string::npos)
        base.erase(question);
    std::string identifiers;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i)
            identifiers += ',';
        identifiers += batch[i];
    }
    return base + "?bundleId=" + escapeQueryValue(identifiers) +
           "&country=" + escapeQueryValue(StoreText::asciiLowercased(m_configuration.storefront)) + "&limit=200" +
           fragment;
}

std::map<std::string, StoreListing> StoreLookupService::fetchBatch(const std::vector<std::string>& batch,
                                                                   std::stop_token stop)
{
    const auto& waits = m_configuration.retryWaits;
    int attempt = 0;
    for (;;) {
        // Sits inside the loop so that retries pass through the limiter as well as first attempts.
        m_limiter.acquire(stop);
        const std::string url = requestURL(batch);
        // Counted before the call, so a request that ends in an exception is included.
        ++m_requestCount;
        const HTTPResponse response = m_client->get(url, stop);
        const int status = response.status;
        const bool pushback = status == 429 || status == 403;
        const bool serverError = status >= 500 && status <= 599;
        if (pushback)
            m_limiter.penalize(); // also when no retry follows
        if (status == 200)
            return LookupResponse::parse(response.body, m_configuration.storefront);
        // Other statuses, such as 404, end the batch at once without a retry.
        if (!pushback && !serverError)
            throw StoreLookupError::httpStatus(status);
        // With maxRetries 2, attempts 0 and 1 go on to a wait and attempt 2 throws, so three
        // requests at most. With maxRetries 0 this throws before the wait index below is computed,
        // which is why an empty wait list is accepted then.
        if (attempt >= m_configuration.maxRetries)
            throw pushback ? StoreLookupError::rateLimited() : StoreLookupError::httpStatus(status);
        // Reuses the last wait once the list runs out: waits of 10 and 30 with four retries give
        // 10, 30, 30, 30.
        const std::size_t index = std::min(static_cast<std::size_t>(attempt), waits.size() - 1);
        m_sleep(waits[index], stop);
        ++attempt;
    }
}

std::map<std::string, StoreLookupResult> StoreLookupService::lookup(const std::vector<std::string>& bundleIDs,
                                                                    const Progress& progress, std::stop_token stop)
{
    std::vector<std::string> identifiers;
    std::set<std::string> seen;
    // Keeps the first occurrence of each identifier, so batches follow the caller's order and
    // total counts distinct identifiers.
    for (const auto& id : bundleIDs)
        if (seen.insert(id).second)
            identifiers.push_back(id);
    const int total = static_cast<int>(identifiers.size());

    std::map<std::string, StoreLookupResult> answer;
    std::vector<std::string> pending;
    for (const auto& id : identifiers) {
        if (auto cached = cachedResult(id))
            answer.emplace(id, std::move(*cached));
        else
            pending.push_back(id);
    }
    // Progress is the size of the answer, so misses and failures count as done too.
    const auto report = [&] {
        if (progress)
            progress(static_cast<int>(answer.size()), total);
    };
    report();

    const auto batchSize = static_cast<std::size_t>(m_configuration.batchSize);
    for (std::size_t start = 0; start < pending.size(); start += batchSize) {
        // The end is clamped to the list: 120 pending identifiers with a batch size of 50 give
        // batches of 50, 50 and 20.
        const std::vector<std::string> batch(pending.begin() + static_cast<std::ptrdiff_t>(start),
                                             pending.begin() + static_cast<std::ptrdiff_t>(std::min(start + batchSize, pending.size())));
        if (stop.stop_requested()) {
            // The loop goes on through the remaining batches without sending them, so that their
            // identifiers still get a result. The continue also skips the progress call.
            for (const auto& id : batch)
                answer.emplace(id, StoreLookupResult::unavailable(StoreLookupError::cancelled()));
            continue;
        }
        std::optional<StoreLookupError> failure;
        std::map<std::string, StoreListing> listings;
        // The two specific types are caught first because both derive from std::exception and
        // would otherwise be reported as offline. What the fetch throws ends here, so one failed
        // batch does not keep the next from being tried.
        try {
            listings = fetchBatch(batch, stop);
        } catch (const StoreLookupError& error) {
            failure = error;
        } catch (const CancellationError&) {
            failure = StoreLookupError::cancelled();
        } catch (const std::exception& error) {
            failure = StoreLookupError::offline(error.what());
        } catch (...) {
            failure = StoreLookupError::offline("unknown error");
        }
        if (failure) {
            for (const auto& id : batch)
                answer.emplace(id, StoreLookupResult::unavailable(*failure));
        } else {
            // One timestamp serves the whole batch and is taken after the reply, so ages do not
            // include the time spent waiting or retrying.
            const DeviceCore::Date t = m_now();
            for (const auto& id : batch) {
                const auto found = listings.find(id);
                std::optional<StoreListing> listing;
                if (found != listings.end())
                    listing = found->second;
                // The entry takes a copy and has to come first, because the next line moves the
                // listing out. An identifier without a listing is stored as well, as a miss.
                m_cache->store(StoreCacheEntry{id, m_configuration.storefront, t, listing});
                answer.emplace(id, listing ? StoreLookupResult::listed(std::move(*listing)) : StoreLookupResult::notListed());
            }
        }
        report();
    }
    return answer;
}

} // namespace AppStoreMetadata
