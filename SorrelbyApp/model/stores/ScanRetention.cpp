/*
 * Decides which scan dates a retention rule keeps, and estimates how many that will be. A preset
 * is a named choice that maps to a rule; the rule sorts the dates newest first and keeps a fixed
 * number, all of them, or a selection that thins out with age. Nothing is deleted here: the result
 * is a set of dates, in which equal dates are one entry.
 */
#include "SorrelbyApp/model/stores/ScanRetention.h"

#include "SorrelbyApp/model/text/Calendar.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace Sorrelby {

namespace {

constexpr double day = 86400;

// Each scan falls into the first tier whose age limit it is under: all, one a day, one a week, one
// a month, else dropped. The input must be sorted newest first, because the first date to reach a
// bucket is the one kept, and that makes it the newest of its day, week or month.
std::set<DeviceCore::Date> tieredSurvivors(const ScanRetention::Tiered& rule,
                                           const std::vector<DeviceCore::Date>& newestFirst, DeviceCore::Date now,
                                           const Calendar& calendar)
{
    std::set<DeviceCore::Date> kept;
    if (newestFirst.empty())
        return kept;
    kept.insert(newestFirst.front()); // the newest scan always survives, however old
    const DeviceCore::Date cutoff =
        calendar.addingMonths(-rule.monthlyMonths, now).value_or(DeviceCore::Date::distantPast());
    std::unordered_set<std::string> usedBuckets;
    const auto keepFirstOf = [&](std::string bucket, DeviceCore::Date date) {
        if (usedBuckets.insert(std::move(bucket)).second)
            kept.insert(date);
    };
    for (const DeviceCore::Date date : newestFirst) {
        const double age = now.secondsSince2001 - date.secondsSince2001;
        // The limit is exclusive: with allDays 3, a scan exactly 259200 seconds old is already in
        // the daily tier. One dated after now has a negative age.
        if (age < rule.allDays * day) {
            kept.insert(date);
            continue;
        }
        const Calendar::Components parts = calendar.components(date);
        // The letters d, w and m keep the tiers' buckets apart, so a day's key can't use up a
        // month's.
        if (age < rule.dailyDays * day)
            keepFirstOf("d" + std::to_string(parts.year) + "-" + std::to_string(parts.month) + "-" +
                            std::to_string(parts.day),
                        date);
        else if (age < rule.weeklyWeeks * 7.0 * day)
            keepFirstOf("w" + std::to_string(parts.yearForWeekOfYear) + "-" + std::to_string(parts.weekOfYear), date);
        else if (date >= cutoff)
            keepFirstOf("m" + std::to_string(parts.year) + "-" + std::to_string(parts.month), date);
    }
    return kept;
}

} // namespace

const std::vector<ScanRetention::Preset>& ScanRetention::Preset::allCases()
{
    // fromRawValue searches this list, so a preset left out of it can't be found by its string.
    static const std::vector<Preset> cases{standard, light, everything};
    return cases;
}

std::optional<ScanRetention::Preset> ScanRetention::Preset::fromRawValue(std::string_view rawValue)
{
    for (const Preset preset : allCases())
        if (preset.rawValue() == rawValue)
            return preset;
    return std::nullopt;
}

// fromRawValue matches these strings exactly, case included, and the hash is built from them.
std::string ScanRetention::Preset::rawValue() const
{
    switch (m_value) {
    case standard: return "standard";
    case light: return "light";
    case everything: return "everything";
    }
    return "standard";
}

std::string ScanRetention::Preset::title() const
{
    switch (m_value) {
    case standard: return "Standard";
    case light: return "Light";
    case everything: return "Keep everything";
    }
    return "Standard";
}

std::string ScanRetention::Preset::summary() const
{
    // The figures are written out by hand, not taken from retention(), so a changed rule needs its
    // text changed as well.
    switch (m_value) {
    case standard:
        return "Every scan from the last 3 days, then one a day for a month, one a week for six months and one a "
               "month for two years.";
    case light:
        return "Every scan from the last 2 days, then one a day for two weeks, one a week for two months and one a "
               "month for six months.";
    case everything:
        return "Nothing is deleted by itself. Each scan takes roughly 70\u2013125 KB, so about 1 MB a day at the usual "
               "rate of scanning, until you clear some out.";
    }
    return {};
}

ScanRetention ScanRetention::Preset::retention() const
{
    switch (m_value) {
    case standard: return ScanRetention::standard();
    case light: return ScanRetention::light();
    case everything: return ScanRetention::everything();
    }
    return ScanRetention::standard();
}

std::set<DeviceCore::Date> ScanRetention::survivors(const std::vector<DeviceCore::Date>& dates, DeviceCore::Date now,
                                                    const Calendar& calendar) const
{
    std::vector<DeviceCore::Date> newestFirst = dates;
    std::stable_sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
    if (const auto* rule = std::get_if<Newest>(&value)) {
        // A count of 0 or less still keeps one scan. The min stops resize from padding: a count of
        // 5 with 3 dates keeps 3.
        const std::size_t count = static_cast<std::size_t>(std::max(rule->count, 1));
        newestFirst.resize(std::min(count, newestFirst.size()));
        return {newestFirst.begin(), newestFirst.end()};
    }
    if (std::holds_alternative<Everything>(value))
        return {newestFirst.begin(), newestFirst.end()};
    return tieredSurvivors(std::get<Tiered>(value), newestFirst, now, calendar);
}

int ScanRetention::estimatedCount(double scansPerDay) const
{
    if (const auto* rule = std::get_if<Newest>(&value))
        return rule->count;
    if (std::holds_alternative<Everything>(value))
        return 0;
    const Tiered& rule = std::get<Tiered>(value);
    // Written so that NaN, like any rate below 1, becomes 1.
    const double rate = scansPerDay > 1 ? scansPerDay : 1;
    const auto positive = [](double term) { return term > 0 ? term : 0.0; };
    // Each tier adds only the span the one before leaves over, in its own unit. With 3 days, 30
    // days, 26 weeks, 24 months and 8 scans a day: 24 + 27 + 21.71 + 18.02 = 90.74, rounded to 91.
    const double sum = rate * rule.allDays + positive(static_cast<double>(rule.dailyDays - rule.allDays)) +
                       positive(rule.weeklyWeeks - rule.dailyDays / 7.0) +
                       positive(rule.monthlyMonths - rule.weeklyWeeks / 4.35);
    const double rounded = std::round(sum);
    // Converting a double outside int's range is undefined, so the ends are clamped first; the
    // negated test sends NaN here too.
    if (!(rounded < 2147483647.0))
        return 2147483647;
    if (!(rounded > -2147483648.0))
        return -2147483647 - 1;
    return static_cast<int>(rounded);
}

} // namespace Sorrelby

std::size_t std::hash<Sorrelby::ScanRetention::Preset>::operator()(
    const Sorrelby::ScanRetention::Preset& preset) const noexcept
{
    return std::hash<std::string>()(preset.rawValue());
}
