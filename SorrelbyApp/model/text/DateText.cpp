/*
 * Words dates through five ICU formatters that Impl builds up front for one locale and time zone.
 * Each public wording method picks its formatter and hands it to Impl::format, which takes the
 * lock for the ICU call and returns UTF-8. A formatter that could not be built is null, and its
 * dates then fall back to ISO 8601 text. current() shares one instance made from the user's
 * settings.
 */
#include "SorrelbyApp/model/text/DateText.h"

#include <mutex>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace Sorrelby {

namespace {

std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::EStyle date, icu::DateFormat::EStyle time,
                                           const icu::Locale& locale, const icu::TimeZone& zone)
{
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(date, time, locale));
    if (format)
        format->setTimeZone(zone);
    return format;
}

// The locale's own pattern for a skeleton such as "yMdjm".
std::unique_ptr<icu::DateFormat> skeletonFormatter(const char* skeleton, const icu::Locale& locale,
                                                   const icu::TimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    // In a skeleton "j" stands for the hour as the locale prefers it, 12-hour with AM/PM in en_US
    // and 24-hour in de_DE; the generator also picks order and separators.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    format->setTimeZone(zone);
    return format;
}

// The pattern is fixed, but the locale still decides the digits and the calendar the numbers come
// from.
std::unique_ptr<icu::DateFormat> patternFormatter(const char* pattern, const icu::Locale& locale,
                                                  const icu::TimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    format->setTimeZone(zone);
    return format;
}

std::unique_ptr<icu::TimeZone> zoneNamed(const std::string& id)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    // ICU answers an unrecognised ID with its unknown zone, which is swapped for GMT here.
    // getGMT() hands out a shared zone that ICU owns, so a clone is kept.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        zone.reset(icu::TimeZone::getGMT()->clone());
    return zone;
}

} // namespace

struct DateText::Impl {
    // ICU formatters may not be used by two threads at once.
    mutable std::mutex lock;
    std::unique_ptr<icu::DateFormat> longShort;
    std::unique_ptr<icu::DateFormat> medium;
    std::unique_ptr<icu::DateFormat> mediumShort;
    std::unique_ptr<icu::DateFormat> numericShort;
    std::unique_ptr<icu::DateFormat> day;

    Impl(const icu::Locale& locale, const icu::TimeZone& zone)
        : longShort(formatter(icu::DateFormat::kLong, icu::DateFormat::kShort, locale, zone)),
          medium(formatter(icu::DateFormat::kMedium, icu::DateFormat::kNone, locale, zone)),
          mediumShort(formatter(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale, zone)),
          numericShort(skeletonFormatter("yMdjm", locale, zone)), day(patternFormatter("yyyy-MM-dd", locale, zone))
    {
    }

    std::string format(const icu::DateFormat* format, DeviceCore::Date date) const
    {
        if (!format)
            return date.iso8601();
        icu::UnicodeString text;
        {
            // The lock covers just the formatter; the conversion to UTF-8 below works on local
            // text.
            std::lock_guard guard(lock);
            format->format(date.unixSeconds() * 1000.0, text);
        }
        std::string utf8;
        text.toUTF8String(utf8);
        return utf8;
    }
};

DateText::DateText(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// The zone made here lives until the Impl is built, which is long enough: setTimeZone copies it
// into each formatter.
DateText::DateText(const std::string& localeName, const std::string& timeZoneID)
    : m_impl(std::make_unique<Impl>(icu::Locale(localeName.c_str()), *zoneNamed(timeZoneID)))
{
}

DateText::~DateText() = default;

const DateText& DateText::current()
{
    // The locale and zone are read on the first call; a later change of either isn't picked up
    // while the program runs. C++ lets one thread run this initialiser while others wait.
    static const DateText user([] {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        return std::make_unique<Impl>(icu::Locale::getDefault(), zone ? *zone : *icu::TimeZone::getGMT());
    }());
    return user;
}

std::string DateText::longDateShortTime(DeviceCore::Date date) const
{
    return m_impl->format(m_impl->longShort.get(), date);
}

std::string DateText::mediumDate(DeviceCore::Date date) const { return m_impl->format(m_impl->medium.get(), date); }

std::string DateText::mediumDateShortTime(DeviceCore::Date date) const
{
    return m_impl->format(m_impl->mediumShort.get(), date);
}

std::string DateText::numericDateShortTime(DeviceCore::Date date) const
{
    return m_impl->format(m_impl->numericShort.get(), date);
}

std::string DateText::dayStamp(DeviceCore::Date date) const
{
    // Tested here because the fallback in Impl::format would return the whole text, time of day
    // included; the first 10 characters hold the day.
    if (!m_impl->day)
        return date.iso8601().substr(0, 10);
    return m_impl->format(m_impl->day.get(), date);
}

} // namespace Sorrelby
