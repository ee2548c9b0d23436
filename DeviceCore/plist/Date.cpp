/*
 * Converts between seconds counted from 2001-01-01 and UTC calendar text. Both directions pass
 * through a day number counted from 1970-01-01: parsing checks the fields, then builds the day
 * with daysFromCivil, while formatting splits off the day and hands it to civilFromDays. Text
 * carries whole seconds only, so a fraction is lost in a round trip.
 */
#include "DeviceCore/plist/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace DeviceCore {

namespace {
constexpr std::int64_t secondsPerDay = 86400;
// Days from 1970-01-01 to 2001-01-01.
constexpr std::int64_t daysTo2001 = 11323;

// Reads `count` decimal digits from `from` without a bounds check, so the caller must have checked
// the length. On false, `out` may hold part of the number.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& out)
{
    out = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

bool isLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : table[month - 1];
}
} // namespace

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Counting years from March puts the leap day last. For 2001-01-01 the year becomes 2000, era
    // 5, yoe 0, doy and doe 306, and the result is 5 * 146097 + 306 - 719468 = 11323.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    // Integer division truncates toward zero, so a negative count is first lowered by 146096 to
    // get the floor: -1 falls in era -1 with doe 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

Date Date::now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnix(std::chrono::duration<double>(since).count());
}

Date Date::distantPast()
{
    return Date{static_cast<double>((daysFromCivil(1, 1, 1) - daysTo2001) * secondsPerDay)};
}

Date Date::distantFuture()
{
    return Date{static_cast<double>((daysFromCivil(4001, 1, 1) - daysTo2001) * secondsPerDay)};
}

Date Date::wholeSeconds() const
{
    return Date{std::isfinite(secondsSince2001) ? std::floor(secondsSince2001) : secondsSince2001};
}

std::string Date::iso8601() const
{
    // Clamp to what four year digits can carry; non-finite values have no calendar form.
    const double minimum = static_cast<double>((daysFromCivil(1, 1, 1) - daysTo2001) * secondsPerDay);
    const double maximum = static_cast<double>((daysFromCivil(10000, 1, 1) - daysTo2001) * secondsPerDay) - 1;
    // NaN becomes 2001-01-01T00:00:00Z, and the clamp brings infinities to the ends of the range,
    // so the integer cast below cannot overflow.
    double value = std::isnan(secondsSince2001) ? 0 : std::floor(secondsSince2001);
    value = std::fmin(std::fmax(value, minimum), maximum);
    const auto total = static_cast<std::int64_t>(value);
    std::int64_t days = total / secondsPerDay;
    std::int64_t rest = total % secondsPerDay;
    // Times before 2001 can leave a negative remainder: -1 gives day 0 and rest -1, adjusted to
    // day -1 and rest 86399, which prints as 2000-12-31T23:59:59Z.
    if (rest < 0) {
        rest += secondsPerDay;
        days -= 1;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days + daysTo2001, year, month, day);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                  month, day, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return buffer;
}

std::optional<Date> Date::parseISO8601(std::string_view text)
{
    // The length test must come first, because it keeps the indexing after it in bounds.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) ||
        !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second))
        return std::nullopt;
    // The month is checked before daysInMonth uses it as a table index. A second of 60 is refused,
    // so leap seconds do not parse.
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - daysTo2001;
    return Date{static_cast<double>(days * secondsPerDay + hour * 3600 + minute * 60 + second)};
}

std::string Date::fileNameStamp() const
{
    std::string text = iso8601();
    for (char& c : text)
        if (c == ':')
            c = '-';
    return text;
}

} // namespace DeviceCore
