#pragma once
#include "DeviceCore/plist/Date.h"

#include <optional>
#include <string>

namespace Sorrelby {

// How old a device's last backup is.
struct BackupAge {
    enum class Kind { recent, stale, never };

    Kind kind = Kind::never;
    int days = 0; // whole days since the backup; 0 for never

    static BackupAge recent(int days) { return {Kind::recent, days}; }
    static BackupAge stale(int days) { return {Kind::stale, days}; }
    static BackupAge never() { return {Kind::never, 0}; }

    // Whole days between the backup and `now` (a future date counts 0): stale when more than
    // `staleAfterDays`, recent otherwise; never without a date.
    static BackupAge of(const std::optional<DeviceCore::Date>& backup, DeviceCore::Date now, int staleAfterDays);

    // "Today", "Yesterday", "<n> days ago" or "Never".
    std::string text() const;

    bool operator==(const BackupAge&) const = default;
};

} // namespace Sorrelby
