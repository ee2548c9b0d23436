/*
 * Writes dates and time spans as localized text through ICU. The relative and elapsed forms pick a
 * unit from a table ordered from longest to shortest, then hand a whole count to an ICU formatter.
 * The calendar forms differ in the ICU style they ask for and share formatted() for time zone and
 * conversion. Where ICU reports an error or returns no formatter, the result is an empty string.
 */
#include "SorrelbyApp/views/widgets/DateLabels.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace Sorrelby::DateLabels {

namespace {

// An empty name selects ICU's default locale.
icu::Locale localeFor(const std::string& name)
{
    return name.empty() ? icu::Locale::getDefault() : icu::Locale(name.c_str());
}

// Both classes hold UTF-16, so the units are copied as they are. The length is passed along
// because the buffer need not end in a null.
QString fromICU(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

// The sign is set aside while the unit is chosen and put back for the formatter. 90 seconds ago
// has magnitude 90, fits one whole minute, and becomes an offset of -1 minute.
QString relative(DeviceCore::Date date, DeviceCore::Date now, const std::string& locale)
{
    const double seconds = date.secondsSince2001 - now.secondsSince2001; // negative: in the past
    const double magnitude = std::fabs(seconds);
    struct Step {
        double length;
        URelativeDateTimeUnit unit;
    };
    // The largest unit of which at least one whole fits.
    static constexpr Step steps[] = {
        {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH}, {7.0 * 86400, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},         {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
    };
    // Under a minute no step matches, and these whole seconds stand.
    double count = std::trunc(magnitude);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Step& step : steps) {
        // Lengths are fixed, not calendar ones: 360 days is short of the 365-day year and gives 12
        // months. The order matters, since the first match ends the search.
        if (magnitude >= step.length) {
            count = std::trunc(magnitude / step.length);
            unit = step.unit;
            break;
        }
    }
    // The formatter reads a negative offset as the past.
    const double offset = seconds < 0 ? -count : count;

    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(localeFor(locale), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    formatter.format(offset, unit, text, status);
    if (U_FAILURE(status))
        return {};
    return fromICU(text);
}

// Finds the unit as relative() does, but formats a plain amount without direction: 5400 seconds is
// 1.5 hours and is cut to 1 hour.
QString elapsed(DeviceCore::Date date, DeviceCore::Date now, const std::string& locale)
{
    const double seconds = std::max(0.0, now.secondsSince2001 - date.secondsSince2001);
    using Maker = icu::MeasureUnit* (*)(UErrorCode&);
    struct Step {
        double length;
        Maker unit;
    };
    // Function pointers rather than units, because ICU's create functions return a new object on
    // each call that somebody must own.
    static const Step steps[] = {
        {365.0 * 86400, &icu::MeasureUnit::createYear}, {30.0 * 86400, &icu::MeasureUnit::createMonth},
        {7.0 * 86400, &icu::MeasureUnit::createWeek},   {86400, &icu::MeasureUnit::createDay},
        {3600, &icu::MeasureUnit::createHour},          {60, &icu::MeasureUnit::createMinute},
        {1, &icu::MeasureUnit::createSecond},
    };
    // The seconds row is the fallback for spans under one second, which include future dates
    // clamped to zero.
    const Step* chosen = &steps[std::size(steps) - 1];
    for (const Step& step : steps)
        if (seconds >= step.length) {
            chosen = &step;
            break;
        }
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(localeFor(locale), UMEASFMT_WIDTH_WIDE, status);
    // An earlier failure in status makes this return null, so the check below covers the formatter
    // too.
    icu::MeasureUnit* unit = chosen->unit(status);
    if (U_FAILURE(status) || !unit)
        return {};
    // The measure adopts the unit and deletes it; freeing it here as well would be a double
    // delete.
    icu::Measure measure(icu::Formattable(std::trunc(seconds / chosen->length)), unit, status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(&measure, 1, text, position, status);
    if (U_FAILURE(status))
        return {};
    return fromICU(text);
}

namespace {

// Takes over the formatter, which may be null when an ICU factory fails.
QString formatted(std::unique_ptr<icu::DateFormat> format, DeviceCore::Date date, const std::string& timeZone)
{
    if (!format)
        return {};
    // The formatter adopts the new zone. With no name it keeps the default zone it was created
    // with.
    if (!timeZone.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    // ICU counts time in milliseconds, hence the factor.
    format->format(date.unixSeconds() * 1000.0, text);
    return fromICU(text);
}

} // namespace

QString abbreviatedDateTime(DeviceCore::Date date, const std::string& locale, const std::string& timeZone)
{
    return formatted(std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                         icu::DateFormat::kMedium, icu::DateFormat::kShort, localeFor(locale))),
                     date, timeZone);
}

QString abbreviatedDate(DeviceCore::Date date, const std::string& locale, const std::string& timeZone)
{
    return formatted(std::unique_ptr<icu::DateFormat>(
                         icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, localeFor(locale))),
                     date, timeZone);
}

// The medium time style carries the seconds that the short style in shortTime() leaves out.
QString time(DeviceCore::Date date, const std::string& locale, const std::string& timeZone)
{
    return formatted(std::unique_ptr<icu::DateFormat>(
                         icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, localeFor(locale))),
                     date, timeZone);
}

// In English the long style spells the month out, as in September 1, where the medium one writes
// Sep 1.
QString longDate(DeviceCore::Date date, const std::string& locale, const std::string& timeZone)
{
    return formatted(std::unique_ptr<icu::DateFormat>(
                         icu::DateFormat::createDateInstance(icu::DateFormat::kLong, localeFor(locale))),
                     date, timeZone);
}

QString shortTime(DeviceCore::Date date, const std::string& locale, const std::string& timeZone)
{
    return formatted(std::unique_ptr<icu::DateFormat>(
                         icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, localeFor(locale))),
                     date, timeZone);
}

} // namespace Sorrelby::DateLabels
