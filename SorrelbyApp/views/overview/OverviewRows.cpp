/*
 * Turns what the model holds about a device into labelled rows, grouped in titled sections,
 * without making any widget. sections decides which groups appear and is where a missing overview
 * is caught; the row builders it calls mostly read the overview without testing for it again.
 * Values travel as optionals through the small helpers, where none means the device gave no usable
 * reading, and become wording only when a row is made. The remaining functions supply the title,
 * the footer, the placeholder size and the time until a backup's age changes. No state is kept
 * between calls, so a change in the model shows only when the rows are built again.
 */
#include "SorrelbyApp/views/overview/OverviewRows.h"

#include "SorrelbyApp/views/overview/IdentifierRow.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/DeviceFactTexts.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/apps/AppAccounts.h"
#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "DeviceCore/models/PlistReading.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

// For rows that are only a label and a value: the other fields keep their defaults. Rows of
// another kind are filled in by hand in the builders below.
OverviewRow OverviewRow::of(FactRow::Description fact)
{
    OverviewRow row;
    row.fact = std::move(fact);
    return row;
}

namespace OverviewRows {

namespace {

const QString notReported = "Not reported";
const QString middleDot = QString::fromUtf8(" \u00B7 ");

// None stays none. An empty string is passed on as it is, since joined and FactRow::describe both
// treat it as missing.
std::optional<QString> text(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    return QString::fromStdString(*value);
}

// The parts that are present, with `separator` between them; none when no part is.
std::optional<QString> joined(const std::vector<std::optional<QString>>& parts, const QString& separator)
{
    // Dropping the missing parts before joining keeps the separator from leading, trailing or
    // doubling: with ", ", the parts "Activated" and none give "Activated", not "Activated, ".
    QStringList present;
    for (const auto& part : parts)
        if (part && !part->isEmpty())
            present << *part;
    if (present.isEmpty())
        return std::nullopt;
    return present.join(separator);
}

// A missing value takes its prefix and suffix with it, so an unreported build number leaves no
// empty brackets behind.
std::optional<QString> prefixed(const QString& prefix, const std::optional<std::string>& value,
                                const QString& suffix = {})
{
    if (!value)
        return std::nullopt;
    return prefix + QString::fromStdString(*value) + suffix;
}

OverviewRow fact(const QString& label, const std::optional<QString>& value, const QString& absent = notReported)
{
    return OverviewRow::of(FactRow::describe(label, value, absent));
}

// IdentifierRow::describe tests only for a missing value, so an empty one has to become none
// before the call, or it would miss the absent text. The reveal switch is read here, at the time
// the row is built: rows made earlier keep their old form until they are built again.
OverviewRow identifier(const AppModel& model, const QString& label, const std::optional<std::string>& value,
                       const QString& absent = notReported)
{
    // An empty identifier counts as one the device did not report.
    std::optional<std::string> given = value && !value->empty() ? value : std::nullopt;
    return OverviewRow::of(IdentifierRow::describe(label, given, model.revealIdentifiers(), absent));
}

// For fixed statements about what cannot be shown, which take the secondary tone although their
// text is present.
OverviewRow secondaryText(const QString& label, const QString& value)
{
    FactRow::Description description;
    description.label = label;
    description.value = value;
    description.tone = FactRow::Tone::secondary;
    return OverviewRow::of(description);
}

// A count or gauge reading below 0 is no reading (the gauge writes -1 for one it lacks).
std::optional<int> counted(std::optional<int> value)
{
    // 0 is kept as a real reading: a battery with 0 cycles and a phone with 0 paired watches are
    // both reported as such.
    if (value && *value < 0)
        return std::nullopt;
    return value;
}

// Dividing by 1000.0 rather than 1000 keeps the fraction: 18500 gives "18.5 W".
QString watts(int milliwatts)
{
    return QString::asprintf("%.1f W", milliwatts / 1000.0);
}

// Groups the digits as the default locale does, so 3274 reads "3,274" in US English.
QString grouped(int value)
{
    return QLocale().toString(value);
}

QString device(const AppModel& model)
{
    return QString::fromStdString(model.deviceWord());
}

// A line's place in a label: the device names its SIM slots "kOne" and "kTwo", which read as 1 and 2;
// a line without a slot name takes its position.
QString lineNumber(const std::optional<std::string>& slot, std::size_t index)
{
    // The index counts from 0 and the label from 1, so the first line without a slot name is "1".
    // A slot name other than the two known ones is shown as the device gave it.
    if (!slot || slot->empty())
        return QString::number(index + 1);
    if (*slot == "kOne")
        return "1";
    if (*slot == "kTwo")
        return "2";
    return QString::fromStdString(*slot);
}

// An unreported switch stays none instead of reading as "no", so the row says it was not reported.
std::optional<QString> yesNo(std::optional<bool> value, const QString& yes, const QString& no)
{
    if (!value)
        return std::nullopt;
    return *value ? yes : no;
}

} // namespace

// For 4 columns, 6 rows, a dock of 4 and a screen of 393 by 852 the text is "4 × 6 icons, Dock of
// 4 · screen 393 × 852 points". The screen part is left out unless both sides are reported and at
// least 1.
QString homeScreenText(const DeviceCore::HomeScreenMetrics& metrics)
{
    const QString times = QString::fromUtf8(" \u00D7 ");
    QString text = QString::number(metrics.columns) + times + QString::number(metrics.rows) + " icons, Dock of "
                   + QString::number(metrics.dockCapacity);
    if (metrics.widthPoints && metrics.heightPoints && *metrics.widthPoints >= 1 && *metrics.heightPoints >= 1)
        text += middleDot + "screen " + QString::number(*metrics.widthPoints) + times
                + QString::number(*metrics.heightPoints) + " points";
    return text;
}

std::optional<QString> batteryHealthText(const DeviceCore::BatteryHealth& battery)
{
    // Both capacities are needed, and a design capacity of 0 would make the division below
    // meaningless. None here makes the Battery Health row read as not reported.
    if (!battery.designCapacity || !battery.fullChargeCapacity || *battery.designCapacity < 1
        || *battery.fullChargeCapacity < 1)
        return std::nullopt;
    // A full charge of 3000 mAh against a design of 3300 is 90.9, shown as 91%. The cap matters
    // for a battery that holds more than its design figure: 3400 of 3300 reads 100%, while the mAh
    // part still shows the true numbers.
    const double health = std::min(*battery.fullChargeCapacity * 100.0 / *battery.designCapacity, 100.0);
    QString text = QString::number(std::lround(health)) + "%";
    if (const auto cycles = counted(battery.cycleCount))
        text += middleDot + QString::number(*cycles) + " cycles";
    text += middleDot + QString::number(*battery.fullChargeCapacity) + " of " + QString::number(*battery.designCapacity)
            + " mAh";
    return text;
}

// None covers each status that is neither up to date nor an available update; techInfoRows then
// shows "Not checked".
std::optional<QString> softwareUpdateText(const OSUpdateStatus& status, const std::string& osName)
{
    if (status.upToDateValue())
        return QString("Up to date");
    if (const auto* available = status.availableValue())
        return QString::fromStdString(osName) + " " + QString::fromStdString(available->latest)
               + QString::fromUtf8(" is available (Settings \u203A General \u203A Software Update)");
    return std::nullopt;
}

// An unknown state reads as not managed here, so connectionRows calls this only when isManaged has
// a value and reports the unknown case itself.
QString managementText(const DeviceCore::ManagementInfo& management)
{
    if (!management.isManaged().value_or(false))
        return "Not managed (no profiles, not supervised)";
    // A missing profile list counts as 0. The test on count below therefore also guards the
    // dereference of the list. Supervised with profiles A and B gives "Managed: supervised, 2
    // profiles (A, B)".
    const std::size_t count = management.profiles ? management.profiles->size() : 0;
    QString text = QString("Managed: ") + (management.isSupervised.value_or(false) ? "supervised" : "not supervised")
                   + ", " + QString::number(count) + " profile" + (count == 1 ? "" : "s");
    if (count > 0) {
        QStringList names;
        for (const auto& profile : *management.profiles)
            names << QString::fromStdString(profile.name);
        text += " (" + names.join(", ") + ")";
    }
    return text;
}

// At most one warning comes back: for a device with no backup of either kind, or for an iCloud
// backup that has gone stale. A device with only a computer backup gets none, however old that
// backup is.
std::optional<QString> backupWarning(const DeviceCore::DeviceOverview::Backups& backups, const std::string& deviceWord,
                                     DeviceCore::Date now)
{
    const QString device = QString::fromStdString(deviceWord);
    // No backup tool stands in for the Finder here, so the only way left is iCloud on the phone.
    if (!backups.lastCloud && !backups.lastLocal)
        return "This " + device + " has never been backed up. Back it up (iCloud on the phone) before deleting apps.";
    if (!backups.lastCloud)
        return std::nullopt;
    // Whole days only: an age of 7 days and 23 hours counts as 7 and stays quiet, and the warning
    // starts at 8 days, 691200 seconds. A backup date ahead of the clock gives 0 or less, so it
    // does not warn.
    const double days = std::trunc((now.secondsSince2001 - backups.lastCloud->secondsSince2001) / 86400);
    // With iCloud backup switched off or its state unreported, the advice to tap Back Up Now is
    // not given.
    if (days >= 8 && backups.cloudEnabled.value_or(false))
        return "The iCloud backup is more than a week old. On the " + device
               + QString::fromUtf8(", open Settings \u203A your name \u203A iCloud \u203A iCloud Backup and tap Back "
                                   "Up Now before deleting apps.");
    return std::nullopt;
}

// Gives the wait until the first of the two backup dates passes its next whole day, or none when
// neither date is usable. Whole days are the unit because backupWarning counts in them too.
std::optional<double> secondsUntilBackupAgesChange(const DeviceCore::DeviceOverview::Backups& backups,
                                                   DeviceCore::Date now)
{
    constexpr double day = 86400;
    std::optional<double> soonest;
    for (const auto& date : {backups.lastCloud, backups.lastLocal}) {
        if (!date)
            continue;
        // An age of 200000 seconds is 2 whole days, so the next change is at 259200, in 59200
        // seconds. At exactly 86400 the wait is another full day, not 0, so a timer set from it
        // does not fire again at once. A date 100 seconds ahead waits 86500.
        const double elapsed = now.secondsSince2001 - date->secondsSince2001;
        // A date ahead of the clock counts no days until a whole day after it.
        const double wait = elapsed < 0 ? day - elapsed : (std::floor(elapsed / day) + 1) * day - elapsed;
        // An infinite or NaN wait, from a date that is not a real number, is dropped so that it
        // cannot hide the other date's wait.
        if (std::isfinite(wait) && (!soonest || wait < *soonest))
            soonest = wait;
    }
    return soonest;
}

// The count takes in each row it is given, while the sum skips rows without file sharing or
// without a measured size. storageRows therefore filters to the sharing apps first; passing
// unfiltered rows would overstate the count.
QString sharedFilesLabel(const std::vector<AppRow>& rows)
{
    // The sizes come from the device: the sum stops at the largest figure rather than overflowing, and a
    // negative size counts as 0, as on the dashboard.
    std::int64_t bytes = 0;
    for (const AppRow& row : rows)
        if (row.supportsFileSharing() && row.documentsSize())
            bytes = DeviceCore::PlistReading::addSizes(bytes, std::max<std::int64_t>(*row.documentsSize(), 0));
    const std::size_t count = rows.size();
    return QString::number(count) + " app" + (count == 1 ? "" : "s")
           + " let you manage their files from this computer (" + QString::fromStdString(ByteText::string(bytes))
           + " of shared files)";
}

// Unlike the row builders this works before an overview is there: it falls back to the name in the
// device info, then to a fixed word. An empty name is passed over like a missing one.
QString title(const AppModel& model)
{
    const auto& overview = model.overview();
    if (overview && overview->identity.name && !overview->identity.name->empty())
        return QString::fromStdString(*overview->identity.name);
    if (model.deviceInfo() && !model.deviceInfo()->name.empty())
        return QString::fromStdString(model.deviceInfo()->name);
    return "iPhone";
}

// The time is the overview's own fetchedAt, not the moment of drawing, so drawing the page again
// does not make old values look new.
QString footer(const DeviceCore::DeviceOverview& overview, const std::string& deviceWord, const std::string& locale)
{
    return "Read from the " + QString::fromStdString(deviceWord) + " at "
           + DateLabels::shortTime(overview.fetchedAt, locale) + ". Sorrelby never stores or sends these values.";
}

// The width is fixed and the height follows the screen's proportions: 393 by 852 points gives 190
// by about 411.9. Requiring both sides to be at least 1 keeps the division from 0; without them a
// fixed height is used.
QSizeF placeholderSize(const DeviceCore::HomeScreenMetrics& metrics)
{
    constexpr double width = 190;
    if (metrics.widthPoints && metrics.heightPoints && *metrics.widthPoints >= 1 && *metrics.heightPoints >= 1)
        return {width, width * static_cast<double>(*metrics.heightPoints) / static_cast<double>(*metrics.widthPoints)};
    return {width, 412.8181818181818};
}

// The overview must be present, since it is dereferenced without a test; sections checks that
// before calling.
std::vector<OverviewRow> aboutRows(const AppModel& model, DeviceCore::Date)
{
    const DeviceCore::DeviceOverview& overview = *model.overview();
    const auto& identity = overview.identity;
    std::vector<OverviewRow> rows;
    rows.push_back(fact("Model", text(identity.marketingName ? identity.marketingName : identity.productType)));
    const auto& capacity = overview.storage.totalDiskCapacity;
    // A negative capacity counts as not reported.
    rows.push_back(fact("Capacity", capacity && *capacity >= 0
                                        ? std::optional<QString>(QString::fromStdString(ByteText::string(capacity)))
                                        : std::nullopt));
    rows.push_back(fact("Home Screen", model.homeScreenMetrics()
                                           ? std::optional<QString>(homeScreenText(*model.homeScreenMetrics()))
                                           : std::nullopt));
    rows.push_back(identifier(model, "Phone Number", identity.phoneNumber));
    rows.push_back(identifier(model, "ICCID", identity.iccid));
    rows.push_back(identifier(model, "IMEI", identity.imei));
    // A missing second ICCID or IMEI reads "None", unlike the first, whose absence reads as not
    // reported.
    rows.push_back(identifier(model, "ICCID 2", identity.iccid2, "None"));
    rows.push_back(identifier(model, "IMEI 2", identity.imei2, "None"));
    // The lock state stays none when unreported, so the State row can show the activation state
    // alone; with both it reads like "Activated, Locked".
    std::optional<QString> lock;
    if (identity.isLocked)
        lock = *identity.isLocked ? "Locked" : "Unlocked";
    rows.push_back(fact("State", joined({text(identity.activationState), lock}, ", ")));
    // This row carries the whole battery reading under its own kind instead of a finished text, so
    // its fact has a label but no value.
    OverviewRow battery;
    battery.kind = OverviewRow::Kind::battery;
    battery.fact.label = "Battery";
    battery.battery = overview.battery;
    rows.push_back(battery);
    // Health comes from the model's separate battery reading, not from the overview's, and may be
    // missing while the Battery row above has its data.
    rows.push_back(fact("Battery Health", model.battery() ? batteryHealthText(*model.battery()) : std::nullopt));
    return rows;
}

std::vector<OverviewRow> techInfoRows(const AppModel& model, DeviceCore::Date)
{
    const auto& identity = model.overview()->identity;
    std::vector<OverviewRow> rows;
    rows.push_back(fact(QString::fromStdString(model.osName()) + " Version",
                        joined({text(identity.productVersion), prefixed("(", identity.buildVersion, ")")}, " ")));
    rows.push_back(fact("Software Update", softwareUpdateText(model.osUpdateStatus(), model.osName()), "Not checked"));
    // The dot belongs to the later parts and the separator is only a space: type A with hardware B
    // and no model number gives "A · B", with nothing trailing.
    rows.push_back(fact("Product Type", joined({text(identity.productType), prefixed(QString::fromUtf8("\u00B7 "),
                                                                                       identity.hardwareModel),
                                                prefixed(QString::fromUtf8("\u00B7 "), identity.modelNumber)},
                                               " ")));
    rows.push_back(identifier(model, "Serial Number", identity.serialNumber));
    rows.push_back(identifier(model, "UDID", identity.udid));
    rows.push_back(identifier(model, "ECID", identity.ecid));
    rows.push_back(identifier(model, "Wi-Fi Address", identity.wifiAddress));
    rows.push_back(identifier(model, "Bluetooth Address", identity.bluetoothAddress));
    rows.push_back(fact("Region", joined({text(identity.regionInfo), text(identity.timeZone)}, middleDot)));
    return rows;
}

std::vector<OverviewRow> cellularRows(const AppModel& model, DeviceCore::Date)
{
    const DeviceCore::CellularInfo& cellular = model.overview()->cellular;
    std::vector<OverviewRow> rows;
    // With no lines the loop below adds nothing, so this row stands in for them; the SIM row still
    // follows.
    if (cellular.lines.empty())
        rows.push_back(secondaryText("Carrier", "No carrier"));
    for (std::size_t index = 0; index < cellular.lines.size(); ++index) {
        const auto& line = cellular.lines[index];
        QString suffix;
        // Numbers appear only when there are two or more lines, to keep the labels distinct: a
        // single line gives "Carrier", two give "Carrier 1" and "Carrier 2".
        if (cellular.lines.size() >= 2)
            suffix = " " + lineNumber(line.slot, index);
        rows.push_back(fact("Carrier" + suffix, text(line.carrier)));
        rows.push_back(fact("Carrier Settings" + suffix, prefixed("Version ", line.settingsVersion)));
        std::optional<QString> code;
        // The country part decides whether there is a code at all: 310 with no network part gives
        // "310-? (MCC-MNC)", while a network part alone is left as not reported.
        if (line.mcc)
            code = QString::fromStdString(*line.mcc) + "-" + (line.mnc ? QString::fromStdString(*line.mnc) : "?")
                   + " (MCC-MNC)";
        rows.push_back(fact("Network Code" + suffix, code));
    }
    rows.push_back(fact("SIM", DeviceFactTexts::simText(cellular.simStatus, cellular.physicalSIMInserted,
                                                         cellular.firstLineIsESIM)));
    return rows;
}

// Has its own test for a missing battery, and so does not depend on the check in sections.
std::vector<OverviewRow> powerRows(const AppModel& model, DeviceCore::Date)
{
    if (!model.battery())
        return {};
    const DeviceCore::BatteryHealth& battery = *model.battery();
    const QString word = device(model);
    std::vector<OverviewRow> rows;
    std::optional<QString> charger;
    // Three outcomes: unreported stays none, unplugged says so, and plugged in shows the charger's
    // details or just "Connected" when there are none.
    if (battery.externalConnected)
        charger = *battery.externalConnected
                      ? (battery.charger ? DeviceFactTexts::chargerText(*battery.charger) : QString("Connected"))
                      : QString("Not connected");
    rows.push_back(fact("Charger", charger));
    const bool connected = battery.externalConnected.value_or(false);
    // With 18500 from the charger and 4200 used by an iPhone, the row reads "18.5 W, iPhone using
    // 4.2 W". Without a charger reading the load gets a row of its own, and with neither figure no
    // row is added.
    if (connected && battery.powerInMilliwatts) {
        QString value = watts(*battery.powerInMilliwatts);
        if (battery.deviceLoadMilliwatts)
            value += ", " + word + " using " + watts(*battery.deviceLoadMilliwatts);
        rows.push_back(fact("From the Charger", value));
    } else if (battery.deviceLoadMilliwatts) {
        rows.push_back(fact(word + " Using", watts(*battery.deviceLoadMilliwatts)));
    }
    rows.push_back(fact("Battery", DeviceFactTexts::batteryFlowText(battery)));
    if (battery.charger)
        if (auto hold = DeviceFactTexts::chargingHoldText(*battery.charger))
            rows.push_back(fact("Charging", hold));
    const auto toFull = DeviceFactTexts::minutesText(battery.timeRemainingMinutes);
    const auto toEmpty = DeviceFactTexts::minutesText(battery.minutesToEmpty);
    // Only one estimate can show: time to full while charging, time to empty otherwise. A missing
    // estimate leaves the row out instead of marking it as not reported.
    if (battery.isCharging.value_or(false)) {
        if (toFull)
            rows.push_back(fact("Time to Full", *toFull + " (the battery gauge's estimate)"));
    } else if (battery.externalConnected == false && toEmpty) {
        // An unreported connection is not equal to false, so the time to empty needs the device to
        // have said that it is unplugged.
        rows.push_back(fact("Time to Empty", *toEmpty + " at the current draw (the battery gauge's estimate)"));
    }
    std::optional<QString> now;
    std::optional<QString> full;
    if (const auto remaining = counted(battery.remainingCapacity))
        now = grouped(*remaining) + " mAh now";
    if (const auto capacity = counted(battery.fullChargeCapacity))
        full = grouped(*capacity) + " mAh when full";
    // Either half can stand alone; the row reads as not reported only when both are missing or
    // negative.
    rows.push_back(fact("Charge", joined({now, full}, middleDot)));
    std::optional<QString> volts;
    std::optional<QString> degrees;
    if (const auto millivolts = counted(battery.voltageMillivolts))
        volts = QString::asprintf("%.2f V", *millivolts / 1000.0);
    // A reading that is not a number is no reading.
    if (battery.temperatureCelsius && std::isfinite(*battery.temperatureCelsius))
        degrees = QString::asprintf("%.1f \u00B0C", *battery.temperatureCelsius);
    rows.push_back(fact("Voltage, Temperature", joined({volts, degrees}, middleDot)));
    return rows;
}

std::vector<OverviewRow> connectionRows(const AppModel& model, DeviceCore::Date)
{
    std::vector<OverviewRow> rows;
    const auto& info = model.deviceInfo();
    // Each link other than "Wi-Fi" is shown as USB; only missing device info reads as not
    // reported.
    rows.push_back(fact("Connected By", info ? std::optional<QString>(info->link == "Wi-Fi" ? "Wi-Fi" : "USB")
                                             : std::nullopt));
    rows.push_back(fact("Wi-Fi Sync",
                        yesNo(model.wifiSyncEnabled(), "On (seen over Wi-Fi when on the same network)", "Off")));
    // These three rows are left out entirely until the management details are there, whereas a
    // detail missing inside them shows as not reported.
    if (const auto& management = model.details().management) {
        rows.push_back(fact("Deleting Apps",
                            yesNo(management->appDeletionBlocked, "Not allowed (Screen Time or a profile)", "Allowed")));
        rows.push_back(fact("Installing Apps",
                            yesNo(management->appInstallBlocked, "Not allowed (Screen Time or a profile)", "Allowed")));
        rows.push_back(fact("Management", management->isManaged() ? std::optional<QString>(managementText(*management))
                                                                  : std::nullopt));
    }
    // The summary is made from the app rows, hence the absent text that points to a scan.
    rows.push_back(fact("Apple Accounts", text(AppAccounts::summary(model.allRows())), "Appears after a scan"));
    rows.push_back(secondaryText("Wi-Fi Network", "iOS hides the network name (it sends \"SSID Redacted\")"));
    rows.push_back(secondaryText("Bluetooth Devices", "iOS doesn't share paired or connected devices over USB"));
    // Added for an iPhone only. A count of 0 reads "None paired", while a missing or negative one
    // reads as not reported.
    if (info && info->deviceClass == "iPhone") {
        const auto watches = counted(model.details().pairedWatches);
        std::optional<QString> paired;
        if (watches)
            paired = *watches == 0 ? QString("None paired") : QString::number(*watches) + " paired";
        rows.push_back(fact("Apple Watch", paired));
    }
    return rows;
}

std::vector<OverviewRow> backupRows(const AppModel& model, DeviceCore::Date now)
{
    const DeviceCore::DeviceOverview::Backups& backups = model.overview()->backups;
    std::vector<OverviewRow> rows;
    // A row is added even when the date is missing, which is passed on to BackupRow::describe. The
    // two dates and the warning share one now, so they are judged against the same moment.
    const auto backup = [&](const QString& label, const std::optional<DeviceCore::Date>& date) {
        OverviewRow row;
        row.kind = OverviewRow::Kind::backup;
        row.backup = BackupRow::describe(label, date, now);
        rows.push_back(row);
    };
    backup("Latest iCloud Backup", backups.lastCloud);
    rows.push_back(fact("iCloud Backup", yesNo(backups.cloudEnabled, "On", "Off")));
    backup("Latest Computer Backup", backups.lastLocal);
    rows.push_back(fact("Encrypted Computer Backups", yesNo(backups.localEncrypted, "Yes", "No")));
    // The warning goes last and has no label: its text sits in the fact's value, beside the
    // symbol.
    if (auto warning = backupWarning(backups, model.deviceWord(), now)) {
        OverviewRow row;
        row.kind = OverviewRow::Kind::warning;
        row.fact.value = *warning;
        row.symbol = "exclamationmark.triangle.fill";
        rows.push_back(row);
    }
    return rows;
}

std::vector<OverviewRow> storageRows(const AppModel& model, DeviceCore::Date)
{
    std::vector<OverviewRow> rows;
    // The reference points into the vector, and the next item call may move the rows. Finish
    // setting a row's fields before adding another one.
    const auto item = [&](OverviewRow::Kind kind, const QString& text = {}) -> OverviewRow& {
        OverviewRow row;
        row.kind = kind;
        row.fact.value = text;
        rows.push_back(row);
        return rows.back();
    };
    const std::optional<StorageUsage> usage = model.storageUsage();
    // Without capacities there is nothing to draw a bar from, so the note is the whole section,
    // links included.
    if (!usage) {
        item(OverviewRow::Kind::note, "The " + device(model) + " did not report its storage capacities.");
        return rows;
    }
    // The bar, the legend and the reconciliation get the same usage value, so their figures agree.
    item(OverviewRow::Kind::usageBar).usage = usage;
    item(OverviewRow::Kind::legend).usage = usage;
    OverviewRow& reconciliation = item(OverviewRow::Kind::reconciliation);
    reconciliation.usage = usage;
    // Marked as reading only while no categories are there yet; a later read leaves the ones
    // already held in view.
    reconciliation.reading = model.isReadingStorageDetails() && !model.details().storageCategories;
    OverviewRow& freeUp = item(OverviewRow::Kind::link, "What a computer can't measure, and how to free up space");
    freeUp.symbol = "arrow.down.to.line.circle";
    freeUp.link = OverviewRow::Link::freeUpSpace;
    if (!usage->appsMeasured)
        item(OverviewRow::Kind::note, "Apps and App Data appear once the scan has measured sizes.");
    const std::vector<AppRow> sharing = AppFilters::apply(AppFilter::sharesFiles, model.allRows());
    // The link appears only when at least one app shares files, and its label is worked out from
    // this same filtered list.
    if (!sharing.empty()) {
        OverviewRow& shared = item(OverviewRow::Kind::link, sharedFilesLabel(sharing));
        shared.symbol = "folder.badge.gearshape";
        shared.link = OverviewRow::Link::sharedFiles;
    }
    return rows;
}

// The order here is the order of the sections on the page. An empty result means there is no
// overview yet, which also protects the builders that dereference it.
std::vector<OverviewSection> sections(const AppModel& model, DeviceCore::Date now)
{
    if (!model.overview())
        return {};
    const auto& cellular = model.overview()->cellular;
    std::vector<OverviewSection> shown;
    shown.push_back({"About", aboutRows(model, now)});
    shown.push_back({"Tech Info", techInfoRows(model, now)});
    // Either sign is enough: a device that reports cellular but has no line still gets the
    // section, with "No carrier" in it.
    if (cellular.hasCellular.value_or(false) || !cellular.lines.empty())
        shown.push_back({"Cellular", cellularRows(model, now)});
    if (model.battery())
        shown.push_back({"Power", powerRows(model, now)});
    shown.push_back({"Connections", connectionRows(model, now)});
    shown.push_back({"Backups", backupRows(model, now)});
    shown.push_back({"Storage", storageRows(model, now)});
    return shown;
}

} // namespace OverviewRows
} // namespace Sorrelby
