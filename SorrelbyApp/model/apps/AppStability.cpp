/*
 * Counts stability events per app and puts the counts into words. byApp finds a bundle identifier
 * for each event, adds one to the matching count and keeps the latest date, and text then joins
 * the counts that aren't 0. The hash covers the same four members that equality compares.
 */
#include "SorrelbyApp/model/apps/AppStability.h"

#include <functional>
#include <string_view>

namespace Sorrelby {

namespace {

std::string part(const char* words, int count)
{
    return std::string(words) + std::to_string(count) + (count == 1 ? " time" : " times");
}

} // namespace

std::optional<std::string> AppStability::text() const
{
    std::string joined;
    auto add = [&joined](const char* words, int count) {
        if (count <= 0)
            return;
        if (!joined.empty())
            joined += ", ";
        joined += part(words, count);
    };
    add("crashed ", crashes);
    add("closed by iOS for memory ", closedForMemory);
    add("using the most memory when it ran low ", largestInLowMemory);
    if (joined.empty())
        return std::nullopt;
    return joined;
}

AppStability::ByApp AppStability::byApp(const std::vector<DeviceCore::InstalledApp>& apps,
                                        const std::vector<DeviceCore::StabilityEvent>& events)
{
    ByApp result;
    if (events.empty())
        return result;
    // Only events without a bundle identifier need the executables, so the apps are walked only for them.
    std::unordered_map<std::string_view, const std::string*> byExecutable;
    // Tells a map not yet filled from one filled but empty, so the apps are walked at most once.
    bool executablesRead = false;
    for (const DeviceCore::StabilityEvent& event : events) {
        // The key points into the event or into an installed app. Both lists outlive the loop, and
        // the result copies the string when it makes a new entry.
        const std::string* key = event.bundleID ? &*event.bundleID : nullptr;
        // An event with neither a bundle identifier nor a process name matching an executable is
        // dropped.
        if (!key && event.process) {
            if (!executablesRead) {
                byExecutable.reserve(apps.size());
                for (const DeviceCore::InstalledApp& app : apps)
                    if (app.executable)
                        byExecutable.emplace(*app.executable, &app.bundleID); // the first app keeps the name
                executablesRead = true;
            }
            if (auto found = byExecutable.find(*event.process); found != byExecutable.end())
                key = found->second;
        }
        if (!key)
            continue;
        AppStability& figures = result[*key];
        switch (event.kind) {
        case DeviceCore::StabilityEvent::Kind::crash: ++figures.crashes; break;
        case DeviceCore::StabilityEvent::Kind::closedForMemory: ++figures.closedForMemory; break;
        case DeviceCore::StabilityEvent::Kind::largestInLowMemory: ++figures.largestInLowMemory; break;
        }
        // Events may come in any order, so an older one adds to its count but leaves the date
        // alone.
        if (!figures.last || !(event.date < *figures.last))
            figures.last = event.date;
    }
    return result;
}

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::AppStability>::operator()(const Sorrelby::AppStability& stability) const noexcept
{
    std::size_t seed = 0;
    // The seed is shifted into each step, so the order of the values matters: counts of 1 and 2
    // generally hash differently from 2 and 1.
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<int>{}(stability.crashes));
    mix(std::hash<int>{}(stability.closedForMemory));
    mix(std::hash<int>{}(stability.largestInLowMemory));
    mix(stability.last ? std::hash<double>{}(stability.last->secondsSince2001) : 0);
    return seed;
}
