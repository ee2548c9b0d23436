/*
 * Turns the time since a backup into whole days, a recent or stale kind, and the words for it.
 */
#include "SorrelbyApp/model/health/BackupAge.h"

#include <cmath>
#include <limits>

namespace Sorrelby {

BackupAge BackupAge::of(const std::optional<DeviceCore::Date>& backup, DeviceCore::Date now, int staleAfterDays)
{
    if (!backup)
        return never();
    // Counts full 24-hour spans, not calendar days: 36 hours is 129600 / 86400 = 1.5, cut to 1.
    const double elapsed = std::trunc((now.secondsSince2001 - backup->secondsSince2001) / 86400.0);
    int days = 0;
    // The cap comes before the cast, since converting a double beyond the range of int is
    // undefined.
    if (elapsed > 0)
        days = elapsed >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                : static_cast<int>(elapsed);
    return days > staleAfterDays ? stale(days) : recent(days);
}

std::string BackupAge::text() const
{
    switch (kind) {
    case Kind::never:
        return "Never";
    case Kind::recent:
        if (days == 0)
            return "Today";
        if (days == 1)
            return "Yesterday";
        break;
    case Kind::stale:
        break;
    }
    return std::to_string(days) + " days ago";
}

} // namespace Sorrelby
