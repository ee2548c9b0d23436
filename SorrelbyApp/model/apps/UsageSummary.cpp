/*
 * Folds a list of usage events into totals per app and the span of time they cover. summarize
 * makes one pass that widens the span and adds to a map keyed by bundle identifier; the other
 * methods only read that result.
 */
#include "SorrelbyApp/model/apps/UsageSummary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Sorrelby {

namespace {

// Device-reported counts can be anything; a sum stops at the largest value instead of overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // An overflow needs two operands of the same sign, so the sign of b tells which limit was
    // passed: the maximum plus 1 stays at the maximum.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

} // namespace

std::optional<UsageSummary> UsageSummary::summarize(const std::vector<DeviceCore::AppUsageEvent>& events,
                                                    std::optional<DeviceCore::Date> since)
{
    std::optional<UsageSummary> summary;
    for (const DeviceCore::AppUsageEvent& event : events) {
        // Only the end is tested, so a kept event may start before the cutoff and pull
        // observedFrom back with it.
        if (since && !(event.end > *since))
            continue;
        // The first kept event seeds both ends of the span, giving min and max real dates to
        // compare with.
        if (!summary)
            summary = UsageSummary{event.start, event.end, {}};
        summary->observedFrom = std::min(summary->observedFrom, event.start);
        summary->observedTo = std::max(summary->observedTo, event.end);
        // Creates a zeroed entry on first sight, so an app whose events count nothing is still
        // listed, without a last use.
        AppUsage& usage = summary->perApp[event.bundleID];
        usage.launches = saturatingAdd(usage.launches, event.launches);
        usage.foregroundSeconds = saturatingAdd(usage.foregroundSeconds, event.foregroundSeconds);
        if (event.launches > 0 || event.foregroundSeconds > 0)
            usage.lastUsedBy = usage.lastUsedBy ? std::max(*usage.lastUsedBy, event.end) : event.end;
    }
    return summary;
}

std::int64_t UsageSummary::observedDays() const
{
    // 90000 seconds are about 1.04 days and count as 2.
    const double days = std::ceil((observedTo.secondsSince2001 - observedFrom.secondsSince2001) / 86400.0);
    // Written as a negation so that NaN also ends up here, along with empty and reversed spans.
    if (!(days >= 1))
        return 1;
    // Converting a double beyond the integer's range is undefined, so huge spans are cut off
    // first.
    if (days >= 9.0e18)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(days);
}

std::vector<UsageSummary::Entry> UsageSummary::byScreenTime() const
{
    std::vector<Entry> entries;
    entries.reserve(perApp.size());
    for (const auto& [bundleID, usage] : perApp)
        entries.push_back(Entry{bundleID, usage});
    // Apps with equal time keep the map's order, ascending by bundle identifier.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.usage.foregroundSeconds > b.usage.foregroundSeconds;
    });
    return entries;
}

AppUsage UsageSummary::usage(const std::string& bundleID) const
{
    const auto it = perApp.find(bundleID);
    return it == perApp.end() ? AppUsage{} : it->second;
}

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::AppUsage>::operator()(const Sorrelby::AppUsage& usage) const noexcept
{
    std::size_t seed = std::hash<std::int64_t>()(usage.launches);
    seed ^= std::hash<std::int64_t>()(usage.foregroundSeconds) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    // A missing last use is hashed as a fixed number in place of a date.
    seed ^= std::hash<double>()(usage.lastUsedBy ? usage.lastUsedBy->secondsSince2001 : -1.0e300) +
            0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
