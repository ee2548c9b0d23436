#pragma once
#include "SorrelbyApp/views/overview/BackupRow.h"
#include "SorrelbyApp/views/overview/FactRow.h"

#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/health/OSUpdateFeed.h"
#include "SorrelbyApp/model/health/StorageUsage.h"

#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/plist/Date.h"

#include <QSizeF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

class AppModel;

// One row of an overview section as the page lays it into the section's grid. Fact rows put their label
// and value into the two cells; the storage items share the second cell of one row.
struct OverviewRow {
    enum class Kind { fact, battery, backup, warning, usageBar, legend, reconciliation, link, note };
    enum class Link { none, freeUpSpace, sharedFiles };

    Kind kind = Kind::fact;
    FactRow::Description fact;        // the label and value of a fact; the text of a warning, link or note
    BackupRow::Description backup;
    DeviceCore::DeviceOverview::Battery battery;
    std::optional<StorageUsage> usage;
    bool reading = false;             // the storage categories are being read for the first time
    std::string symbol;
    Link link = Link::none;

    const QString& label() const { return kind == Kind::backup ? backup.label : fact.label; }
    const QString& text() const { return fact.value; }

    static OverviewRow of(FactRow::Description fact);
};

struct OverviewSection {
    QString title;
    std::vector<OverviewRow> rows;
};

// What the overview page shows, worked out from the model and the time of drawing.
namespace OverviewRows {

// "4 × 6 icons, Dock of 4 · screen 440 × 956 points".
QString homeScreenText(const DeviceCore::HomeScreenMetrics& metrics);
// "89% · 412 cycles · 356 of 400 mAh"; none without both capacities of at least 1.
std::optional<QString> batteryHealthText(const DeviceCore::BatteryHealth& battery);
// "Up to date", "iOS 17.6 is available (…)"; none while nothing is known.
std::optional<QString> softwareUpdateText(const OSUpdateStatus& status, const std::string& osName);
// For management facts that say whether the device is managed.
QString managementText(const DeviceCore::ManagementInfo& management);
std::optional<QString> backupWarning(const DeviceCore::DeviceOverview::Backups& backups, const std::string& deviceWord,
                                     DeviceCore::Date now);
// Seconds from `now` until a backup's age in whole days next changes (so its row and the warning may
// read otherwise); none without a backup date.
std::optional<double> secondsUntilBackupAgesChange(const DeviceCore::DeviceOverview::Backups& backups,
                                                   DeviceCore::Date now);
// The shared-files link of the rows of the shares-files filter.
QString sharedFilesLabel(const std::vector<AppRow>& rows);

// The page's title: the device's own name, else the connected device's, else "iPhone".
QString title(const AppModel& model);
QString footer(const DeviceCore::DeviceOverview& overview, const std::string& deviceWord,
               const std::string& locale = {});
// The outline drawn while there is no Home Screen: 190 points wide, as high as the screen's shape.
QSizeF placeholderSize(const DeviceCore::HomeScreenMetrics& metrics);

std::vector<OverviewRow> aboutRows(const AppModel& model, DeviceCore::Date now);
std::vector<OverviewRow> techInfoRows(const AppModel& model, DeviceCore::Date now);
std::vector<OverviewRow> cellularRows(const AppModel& model, DeviceCore::Date now);
std::vector<OverviewRow> powerRows(const AppModel& model, DeviceCore::Date now);
std::vector<OverviewRow> connectionRows(const AppModel& model, DeviceCore::Date now);
std::vector<OverviewRow> backupRows(const AppModel& model, DeviceCore::Date now);
std::vector<OverviewRow> storageRows(const AppModel& model, DeviceCore::Date now);

// The shown sections in their order; empty without an overview.
std::vector<OverviewSection> sections(const AppModel& model, DeviceCore::Date now);

} // namespace OverviewRows
} // namespace Sorrelby
