/*
 * Keeps a time zone name and two week settings behind a pointer that each calendar owns alone.
 * Copies clone the settings and moves hand the pointer over. The date methods give fixed results
 * that depend on neither the settings nor their arguments.
 */
#include "SorrelbyApp/model/Calendar.h"

namespace Sorrelby {

struct Calendar::Impl {
    std::string zone;
    int firstWeekday = 1;
    int minimalDays = 1;
};

Calendar Calendar::current() { return Calendar("UTC", 1); }
Calendar::Calendar(const std::string& timeZoneID, int firstWeekday, int minimalDaysInFirstWeek)
    : m_impl(std::make_unique<Impl>(Impl{timeZoneID, firstWeekday, minimalDaysInFirstWeek}))
{
}
// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
Calendar::~Calendar() = default;
Calendar::Calendar(const Calendar& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}
Calendar& Calendar::operator=(const Calendar& other)
{
    // The clone is made before the old settings are released, so assigning a calendar to itself
    // works.
    m_impl = std::make_unique<Impl>(*other.m_impl);
    return *this;
}
// A moved-from calendar has no settings: until it is assigned again, its getters and any copy of
// it would dereference null.
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
int Calendar::firstWeekday() const { return m_impl->firstWeekday; }
int Calendar::minimalDaysInFirstWeek() const { return m_impl->minimalDays; }
std::string Calendar::timeZoneID() const { return m_impl->zone; }
Calendar::Components Calendar::components(DeviceCore::Date) const { return {}; }
std::optional<DeviceCore::Date> Calendar::addingMonths(int, DeviceCore::Date) const { return std::nullopt; }
bool Calendar::isDateInSameDay(DeviceCore::Date, DeviceCore::Date) const { return false; }

} // namespace Sorrelby
