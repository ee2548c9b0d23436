/*
 * Answers questions about dates (their parts, month steps, same day) by working one ICU calendar
 * held in Impl. Since that calendar remembers the last date it was given, a question takes the
 * lock, sets the date with setDate and then reads fields or adds months before letting go. Dates
 * go in as ICU milliseconds and come back as Unix seconds. A date that can't be set gives an empty
 * answer: zero parts, no date, or not the same day.
 */
#include "SorrelbyApp/model/text/Calendar.h"

#include <array>
#include <cmath>
#include <mutex>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace Sorrelby {

namespace {

UDate toUDate(DeviceCore::Date date) { return date.unixSeconds() * 1000.0; }
DeviceCore::Date fromUDate(UDate milliseconds) { return DeviceCore::Date::fromUnix(milliseconds / 1000.0); }

std::unique_ptr<icu::Calendar> userCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status) || !calendar) {
        // ICU calls do nothing when handed a failed status, so it is cleared before the fallback,
        // a Gregorian calendar in GMT, is built.
        status = U_ZERO_ERROR;
        calendar = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), status);
    }
    return calendar;
}

} // namespace

struct Calendar::Impl {
    explicit Impl(std::unique_ptr<icu::Calendar> calendar) : calendar(std::move(calendar)) {}

    // ICU calendars keep the date they last worked on, so every use sets it under this lock.
    mutable std::mutex lock;
    std::unique_ptr<icu::Calendar> calendar;

    // Reads one field of the date last set; the caller holds the lock and has called setDate. A
    // failed read gives 0.
    int field(UCalendarDateFields which) const
    {
        UErrorCode status = U_ZERO_ERROR;
        const int value = calendar->get(which, status);
        return U_FAILURE(status) ? 0 : value;
    }

    bool setDate(DeviceCore::Date date) const
    {
        const UDate time = toUDate(date);
        if (!std::isfinite(time))
            return false;
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(time, status);
        return U_SUCCESS(status);
    }
};

Calendar Calendar::current()
{
    // There is no default constructor, so a UTC calendar is built first and its Impl replaced at
    // once.
    Calendar result("UTC", 1);
    result.m_impl = std::make_unique<Impl>(userCalendar());
    return result;
}

Calendar::Calendar(const std::string& timeZoneID, int firstWeekday, int minimalDaysInFirstWeek)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)));
    // The Gregorian calendar takes ownership of the zone, hence release(). The root locale keeps
    // the user's region out of the week rules; a week argument outside 1-7 leaves the calendar's
    // own value in place.
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), icu::Locale::getRoot(), status);
    if (firstWeekday >= 1 && firstWeekday <= 7)
        calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
    if (minimalDaysInFirstWeek >= 1 && minimalDaysInFirstWeek <= 7)
        calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(minimalDaysInFirstWeek));
    m_impl = std::make_unique<Impl>(std::move(calendar));
}

Calendar::~Calendar() = default;

Calendar::Calendar(const Calendar& other)
{
    // The other calendar's state changes with each use, so it is cloned under that one's lock; the
    // copy gets a lock of its own.
    const std::lock_guard guard(other.m_impl->lock);
    m_impl = std::make_unique<Impl>(std::unique_ptr<icu::Calendar>(other.m_impl->calendar->clone()));
}

Calendar& Calendar::operator=(const Calendar& other)
{
    if (this != &other) {
        Calendar copy(other);
        m_impl = std::move(copy.m_impl);
    }
    return *this;
}

Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;

int Calendar::firstWeekday() const
{
    const std::lock_guard guard(m_impl->lock);
    UErrorCode status = U_ZERO_ERROR;
    return static_cast<int>(m_impl->calendar->getFirstDayOfWeek(status));
}

int Calendar::minimalDaysInFirstWeek() const
{
    const std::lock_guard guard(m_impl->lock);
    return m_impl->calendar->getMinimalDaysInFirstWeek();
}

std::string Calendar::timeZoneID() const
{
    const std::lock_guard guard(m_impl->lock);
    icu::UnicodeString id;
    m_impl->calendar->getTimeZone().getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

Calendar::Components Calendar::components(DeviceCore::Date date) const
{
    const std::lock_guard guard(m_impl->lock);
    if (!m_impl->setDate(date))
        return {};
    Components result;
    result.year = m_impl->field(UCAL_YEAR);
    result.month = m_impl->field(UCAL_MONTH) + 1;
    result.day = m_impl->field(UCAL_DATE);
    result.weekOfYear = m_impl->field(UCAL_WEEK_OF_YEAR);
    // At the turn of the year this can differ from year: with weeks from Monday and at least 4
    // days in the first, 31 December 2024 lies in week 1 of 2025.
    result.yearForWeekOfYear = m_impl->field(UCAL_YEAR_WOY);
    return result;
}

std::optional<DeviceCore::Date> Calendar::addingMonths(int months, DeviceCore::Date date) const
{
    const std::lock_guard guard(m_impl->lock);
    if (!m_impl->setDate(date))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU pins the day to the target month: 31 January 2024 plus one month is 29 February.
    m_impl->calendar->add(UCAL_MONTH, months, status);
    if (U_FAILURE(status))
        return std::nullopt;
    const UDate result = m_impl->calendar->getTime(status);
    if (U_FAILURE(status) || !std::isfinite(result))
        return std::nullopt;
    return fromUDate(result);
}

bool Calendar::isDateInSameDay(DeviceCore::Date a, DeviceCore::Date b) const
{
    const std::lock_guard guard(m_impl->lock);
    const auto day = [this](DeviceCore::Date date) -> std::optional<std::array<int, 3>> {
        if (!m_impl->setDate(date))
            return std::nullopt;
        // The extended year runs on across eras, where the plain year restarts: 1 BC and 1 AD are
        // both year 1, but extended years 0 and 1.
        return std::array<int, 3>{m_impl->field(UCAL_EXTENDED_YEAR), m_impl->field(UCAL_MONTH),
                                  m_impl->field(UCAL_DATE)};
    };
    const auto first = day(a);
    const auto second = day(b);
    return first && second && *first == *second;
}

} // namespace Sorrelby
