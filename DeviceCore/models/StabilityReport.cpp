/*
 * Turns the text of a crash or low-memory report into StabilityEvents, and converts those events
 * to and from JSON. parse treats the first line as one JSON document, the header, and all that
 * follows as a second, the body. The header supplies the type and timestamp; the type then decides
 * whether the body is needed at all. A crash gives one event, while a low-memory report can give
 * several, all sharing the header's date. Size and nesting are checked before each JSON parse, and
 * unreadable input gives fewer or no events instead of an exception.
 */
#include "DeviceCore/models/StabilityReport.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/plist/UTF8.h"

#include <cctype>

namespace DeviceCore {

namespace {

namespace Key = DeviceKeys::StabilityReport;

// Treats a missing key, a value that is not a string, an empty string and a non-object alike as
// none, so callers can pass a null or discarded body straight in.
std::optional<std::string> nonEmptyString(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

// The bug type is written as a text, sometimes as a number.
std::string bugType(const nlohmann::json& header)
{
    const auto it = header.find(Key::bugType);
    if (it == header.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    // An integer 7 becomes "7", so both spellings compare equal to the same type text; a fraction,
    // boolean or other value falls through to an empty type.
    if (it->is_number_integer())
        return std::to_string(it->get<std::int64_t>());
    return {};
}

// Reads exactly count decimal digits starting at the given position. Signs and spaces fail, and
// value may hold a partial number after a failure, so use it only when the result is true.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::string_view toString(StabilityEvent::Kind kind)
{
    switch (kind) {
    case StabilityEvent::Kind::crash:
        return "crash";
    case StabilityEvent::Kind::closedForMemory:
        return "closedForMemory";
    case StabilityEvent::Kind::largestInLowMemory:
        return "largestInLowMemory";
    }
    return "crash";
}

std::optional<StabilityEvent::Kind> stabilityEventKind(std::string_view text)
{
    // Searching through toString keeps one spelling table for both directions; a new kind must be
    // added to this list as well as to the switch.
    for (auto kind : {StabilityEvent::Kind::crash, StabilityEvent::Kind::closedForMemory,
                      StabilityEvent::Kind::largestInLowMemory}) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& json, const StabilityEvent& event)
{
    json = nlohmann::json{{"kind", toString(event.kind)}, {"date", event.date.iso8601()}};
    JSONCoding::putOptional(json, "bundleID", event.bundleID);
    JSONCoding::putOptional(json, "process", event.process);
}

void from_json(const nlohmann::json& json, StabilityEvent& event)
{
    using namespace JSONCoding;
    const auto kind = stabilityEventKind(requireString(json, "kind"));
    if (!kind)
        throw JSONDecodingError("kind: expected crash, closedForMemory or largestInLowMemory");
    event.kind = *kind;
    event.bundleID = optionalString(json, "bundleID");
    event.process = optionalString(json, "process");
    event.date = requireISODate(json, "date");
}

std::optional<Date> StabilityReport::parseTimestamp(std::string_view text)
{
    int year, month, day, hour, minute, second;
    // The order matters: the size test comes before any fixed position is indexed, and digits
    // checks its own bounds.
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != ' ' && text[10] != 'T') ||
        !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
        !digits(text, 17, 2, second))
        return std::nullopt;
    // February allows 29 here; the leap-year test below then rejects that day in ordinary years.
    // The range check on month runs before the table is indexed.
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    // 2024 and 2000 are leap years, 1900 and 2023 are not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return std::nullopt;

    std::size_t at = 19;
    // Each digit adds a tenth of the previous weight, so ".25" gives 0.2 + 0.05. A point with no
    // digit after it is rejected.
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        ++at;
        const std::size_t first = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == first)
            return std::nullopt;
    }
    // Stays zero when the text has no offset, so such a time is read as UTC.
    int offsetSeconds = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at < text.size()) {
        if (text[at] == 'Z') {
            ++at;
        } else if (text[at] == '+' || text[at] == '-') {
            const int sign = text[at] == '-' ? -1 : 1;
            int hours, minutes;
            if (!digits(text, at + 1, 2, hours))
                return std::nullopt;
            // Steps over an optional colon, so "+0200" and "+02:00" both give 7200 seconds.
            std::size_t minutesAt = at + 3;
            if (minutesAt < text.size() && text[minutesAt] == ':')
                ++minutesAt;
            if (!digits(text, minutesAt, 2, minutes) || hours > 23 || minutes > 59)
                return std::nullopt;
            offsetSeconds = sign * (hours * 3600 + minutes * 60);
            at = minutesAt + 2;
        } else {
            return std::nullopt;
        }
    }
    // Anything left over makes the whole text unreadable, including spaces after the offset.
    if (at != text.size())
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is subtracted to reach UTC: 12:30:45 +0200 is 45045 - 7200 = 37845 seconds into
    // the day, or 10:30:45.
    const double unix = static_cast<double>(days) * 86400.0 + hour * 3600 + minute * 60 + second + fraction -
                        offsetSeconds;
    return Date::fromUnix(unix);
}

std::vector<StabilityEvent> StabilityReport::parse(std::span<const std::uint8_t> bytes) noexcept
{
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<StabilityEvent> StabilityReport::parse(std::string_view text) noexcept
{
    std::vector<StabilityEvent> events;
    if (text.size() > maximumReportBytes)
        return events;
    try {
        const auto newline = text.find('\n');
        // Without a newline the position is npos and substr takes the whole text as the header.
        const std::string headerText = sanitizeUTF8(text.substr(0, newline));
        if (JSONCoding::nestsDeeperThan(headerText, maximumNesting))
            return events;
        // With exceptions turned off, malformed JSON comes back as a discarded value, which is not
        // an object.
        const auto header = nlohmann::json::parse(headerText, nullptr, false);
        if (!header.is_object())
            return events;
        // An absent or unreadable timestamp keeps this date and does not cost the report its
        // events.
        Date date = Date::distantPast();
        if (auto stamp = nonEmptyString(header, Key::timestamp)) {
            if (auto parsed = parseTimestamp(*stamp))
                date = *parsed;
        }
        // Parses the body only when called, so a crash whose header names both process and bundle
        // ID skips that work. No body or too deep a one gives null.
        const auto body = [&] {
            if (newline == std::string_view::npos)
                return nlohmann::json();
            const std::string bodyText = sanitizeUTF8(text.substr(newline + 1));
            if (JSONCoding::nestsDeeperThan(bodyText, maximumNesting))
                return nlohmann::json();
            return nlohmann::json::parse(bodyText, nullptr, false);
        };

        const std::string type = bugType(header);
        if (type == Key::crashType) {
            auto process = nonEmptyString(header, Key::process);
            if (!process)
                process = nonEmptyString(header, Key::processFallback);
            auto bundleID = nonEmptyString(header, Key::bundleID);
            // The header wins; the body only fills whichever of the two is still missing. The
            // event is added even if both stay absent.
            if (!process || !bundleID) {
                const auto details = body();
                if (!process)
                    process = nonEmptyString(details, Key::bodyProcess);
                if (!bundleID)
                    bundleID = nonEmptyString(details, Key::bundleID);
            }
            events.push_back({StabilityEvent::Kind::crash, bundleID, process, date});
        } else if (type == Key::lowMemoryType) {
            const auto details = body();
            if (!details.is_object())
                return events;
            const auto largest = nonEmptyString(details, Key::largestProcess);
            std::optional<std::string> largestBundleID;
            const auto processes = details.find(Key::processes);
            if (processes != details.end() && processes->is_array()) {
                for (const auto& process : *processes) {
                    const auto name = nonEmptyString(process, Key::processName);
                    const auto bundleID = nonEmptyString(process, Key::processBundleID);
                    // The first entry that has the largest process's name and a bundle ID supplies
                    // the ID; later namesakes do not replace it.
                    if (largest && name == largest && !largestBundleID)
                        largestBundleID = bundleID;
                    // Only entries with a reason count as closed. The largest process can
                    // therefore appear twice, once here and once in the event after the loop.
                    if (nonEmptyString(process, Key::reason) && (name || bundleID))
                        events.push_back({StabilityEvent::Kind::closedForMemory, bundleID, name, date});
                }
            }
            if (largest)
                events.push_back({StabilityEvent::Kind::largestInLowMemory, largestBundleID, largest, date});
        }
    } catch (...) {
        // Out of memory on a hostile file: what was read so far stands.
    }
    return events;
}

} // namespace DeviceCore
