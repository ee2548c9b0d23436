/*
 * Reads usage events out of a report's text, and judges from a folder's file names whether such
 * reports are there. Parsing drops the first line, reads the rest as a JSON array and keeps each
 * record that passes the type, bundle and time checks; a record that fails is skipped while the
 * loop goes on. The JSON converters work on another form, with their own member names and ISO-8601
 * dates, so they can't read a device record. The hash covers the same five members that equality
 * compares.
 */
#include "DeviceCore/models/AppUsageReport.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/plist/UTF8.h"

#include <cmath>
#include <optional>

namespace DeviceCore {

namespace {

namespace Key = DeviceKeys::UsageRecord;

// Takes JSON numbers only: a time written as the text "1700000000" gives nothing, and so does an
// infinite or NaN value.
std::optional<double> finiteNumber(const nlohmann::json& record, std::string_view key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// A count: an integer, or a real truncated; 0 when absent or unusable.
std::int64_t countValue(const nlohmann::json& record, std::string_view key)
{
    const auto it = record.find(key);
    if (it == record.end())
        return 0;
    if (it->is_number_integer()) {
        // is_number_integer is true for unsigned values too, and one above INT64_MAX would turn
        // negative in the signed read below. So 9223372036854775808 counts as 0.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return 0;
        return it->get<std::int64_t>();
    }
    if (it->is_number_float()) {
        // Truncation goes toward zero, so 12.9 gives 12 and -3.7 gives -3. The bounds stay just
        // inside the int64 range (about 9.22e18), because casting a double outside it is undefined
        // behaviour.
        const double value = std::trunc(it->get<double>());
        if (std::isfinite(value) && value >= -9.2e18 && value <= 9.2e18)
            return static_cast<std::int64_t>(value);
    }
    return 0;
}

} // namespace

void to_json(nlohmann::json& json, const AppUsageEvent& event)
{
    json = nlohmann::json{{"bundleID", event.bundleID},
                          {"launches", event.launches},
                          {"foregroundSeconds", event.foregroundSeconds},
                          {"start", event.start.iso8601()},
                          {"end", event.end.iso8601()}};
}

void from_json(const nlohmann::json& json, AppUsageEvent& event)
{
    using namespace JSONCoding;
    event.bundleID = requireString(json, "bundleID");
    event.launches = requireInteger(json, "launches");
    event.foregroundSeconds = requireInteger(json, "foregroundSeconds");
    event.start = requireISODate(json, "start");
    event.end = requireISODate(json, "end");
}

AppUsageReport::Availability AppUsageReport::availability(const std::vector<std::string>& names)
{
    if (names.empty())
        return Availability::noAnalyticsFiles;
    // A full pass for usage reports comes before the pass for ".ips" names, so an ".ips" file
    // early in the list can't hide a report listed after it.
    for (const auto& name : names) {
        if (name.starts_with("xp_amp_app_usage"))
            return Availability::present;
    }
    for (const auto& name : names) {
        if (name.ends_with(".ips"))
            return Availability::notProduced;
    }
    return Availability::noAnalyticsFiles;
}

std::vector<AppUsageEvent> AppUsageReport::parse(std::span<const std::uint8_t> bytes) noexcept
{
    // The bytes are viewed as text in place, so the size limit is checked before anything is
    // copied.
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<AppUsageEvent> AppUsageReport::parse(std::string_view text) noexcept
{
    std::vector<AppUsageEvent> events;
    if (text.size() > maximumReportBytes)
        return events;
    try {
        const auto newline = text.find('\n');
        if (newline == std::string_view::npos)
            return events;
        // The first line is not part of the array and is cut off here. The body becomes a cleaned
        // copy, and both the depth check and the parser work on that same copy.
        const std::string body = sanitizeUTF8(text.substr(newline + 1));
        if (JSONCoding::nestsDeeperThan(body, maximumNesting))
            return events;
        // With exceptions turned off, malformed JSON yields a discarded value, which fails the
        // array test below like any other wrong top-level type.
        const auto records = nlohmann::json::parse(body, nullptr, false);
        if (!records.is_array())
            return events;
        for (const auto& record : records) {
            if (!record.is_object())
                continue;
            const auto type = record.find(Key::eventType);
            if (type == record.end() || !type->is_string() || *type != Key::launches)
                continue;
            const auto bundle = record.find(Key::bundleID);
            if (bundle == record.end() || !bundle->is_string() || bundle->get_ref<const std::string&>().empty())
                continue;
            const auto start = finiteNumber(record, Key::start);
            const auto end = finiteNumber(record, Key::end);
            if (!start || !end)
                continue;
            // Compared after the change of epoch: two large distinct times can become one date.
            const Date from = Date::fromUnix(*start);
            const Date to = Date::fromUnix(*end);
            // A range of zero length is dropped along with a reversed one.
            if (!(from < to))
                continue;
            // Unlike the bundle and the times, the two counts can't reject a record: a missing or
            // unusable one becomes 0 and the event is kept.
            events.push_back({bundle->get<std::string>(), countValue(record, Key::count),
                              countValue(record, Key::foregroundDuration), from, to});
        }
    } catch (...) {
        // Out of memory on a hostile file: what was read so far stands.
    }
    return events;
}

} // namespace DeviceCore

namespace {
void combine(std::size_t& seed, std::size_t value)
{
    // The shifted seed makes the result depend on order, so launches 1 with 2 seconds normally
    // hashes differently from launches 2 with 1 second.
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}
} // namespace

std::size_t std::hash<DeviceCore::AppUsageEvent>::operator()(const DeviceCore::AppUsageEvent& event) const noexcept
{
    std::size_t seed = std::hash<std::string>()(event.bundleID);
    combine(seed, std::hash<std::int64_t>()(event.launches));
    combine(seed, std::hash<std::int64_t>()(event.foregroundSeconds));
    combine(seed, std::hash<double>()(event.start.secondsSince2001));
    combine(seed, std::hash<double>()(event.end.secondsSince2001));
    return seed;
}
