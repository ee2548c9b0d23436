/*
 * Checks usage reports against a trial's start time and app list, and turns the trial into JSON
 * text and back. decode() and encoded() go through from_json and to_json, which the JSON library
 * finds by argument type.
 */
#include "SorrelbyApp/model/freespace/MaybeDeleteTrial.h"

#include <stdexcept>

namespace Sorrelby {

std::set<std::string> MaybeDeleteTrial::opened(const std::vector<DeviceCore::AppUsageEvent>& events) const
{
    const std::set<std::string> trialApps(apps.begin(), apps.end());
    std::set<std::string> opened;
    // The end must lie strictly after the start, but a report that began earlier and ends later
    // counts whole, including use from before the trial.
    for (const DeviceCore::AppUsageEvent& event : events)
        if (trialApps.count(event.bundleID) && event.end.secondsSince2001 > started.secondsSince2001 &&
            (event.launches > 0 || event.foregroundSeconds > 0))
            opened.insert(event.bundleID);
    return opened;
}

bool MaybeDeleteTrial::hasReports(const std::vector<DeviceCore::AppUsageEvent>& events) const
{
    for (const DeviceCore::AppUsageEvent& event : events)
        if (event.end.secondsSince2001 > started.secondsSince2001)
            return true;
    return false;
}

std::optional<MaybeDeleteTrial> MaybeDeleteTrial::decode(const std::string& text)
{
    try {
        // Malformed text and a wrong shape both arrive as exceptions, so callers see a single kind
        // of failure.
        return nlohmann::json::parse(text).get<MaybeDeleteTrial>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string MaybeDeleteTrial::encoded() const { return nlohmann::json(*this).dump(); }

void to_json(nlohmann::json& json, const MaybeDeleteTrial& trial)
{
    json = nlohmann::json{{"started", trial.started.secondsSince2001}, {"apps", trial.apps}};
}

void from_json(const nlohmann::json& json, MaybeDeleteTrial& trial)
{
    if (!json.is_object() || !json.contains("started") || !json.contains("apps") || !json["started"].is_number() ||
        !json["apps"].is_array())
        throw std::invalid_argument("not a trial record");
    // Filled apart from `trial`, which stays untouched when a later entry throws. One entry that
    // is not a string rejects the whole record; an empty list is accepted.
    MaybeDeleteTrial decoded;
    decoded.started.secondsSince2001 = json["started"].get<double>();
    for (const nlohmann::json& app : json["apps"]) {
        if (!app.is_string())
            throw std::invalid_argument("not a trial record");
        decoded.apps.push_back(app.get<std::string>());
    }
    trial = std::move(decoded);
}

} // namespace Sorrelby
