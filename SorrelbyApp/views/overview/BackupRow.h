#pragma once
#include "SorrelbyApp/views/overview/FactRow.h"

#include "DeviceCore/plist/Date.h"

#include <QString>

#include <optional>
#include <string>

class QGridLayout;
class QWidget;

namespace Sorrelby {

// A backup's date and age in one grid row: the age secondary while recent, orange when stale, red
// ("Never") without a backup.
struct BackupRow {
    struct Description {
        QString label;
        QString dateText; // empty without a backup
        QString ageText;  // "(Today)", "(9 days ago)" or "Never"
        FactRow::Tone ageTone = FactRow::Tone::secondary;
        bool operator==(const Description&) const = default;
    };

    static constexpr int staleAfterDays = 7;

    static Description describe(const QString& label, const std::optional<DeviceCore::Date>& date,
                                DeviceCore::Date now, const std::string& locale = {});
    static void place(QGridLayout& grid, int row, const Description& description, QWidget* parent);
};

} // namespace Sorrelby
