/*
 * Builds a check-up of one device as titled sections of label, value and status, and renders it as
 * a web page. make passes its inputs to one builder per section and collects the results; the
 * builders share no state, so each can be changed alone. Values are worded as plain text while
 * building, and html escapes them when it writes the page. A status is decided together with its
 * value and only becomes a coloured mark in html.
 */
#include "SorrelbyApp/model/dashboard/CheckUpReport.h"

#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/model/health/BackupAge.h"
#include "SorrelbyApp/model/sharing/PhonePage.h"
#include "SorrelbyApp/model/text/ByteText.h"
#include "SorrelbyApp/model/text/VersionText.h"

#include "AppStoreMetadata/LookupResponse.h"
#include "DeviceCore/models/PlistReading.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace Sorrelby {

namespace {

using Line = CheckUpReport::Line;
using Status = CheckUpReport::Status;
using Segment = StorageUsage::Segment;

// Keeps a line in the table when its value is missing; lines that make no sense without a value
// are left out instead.
constexpr const char* notReported = "Not reported";

std::string bytes(std::int64_t count)
{
    return ByteText::formatter().string(count);
}

// A segment missing from the map counts as 0 bytes, so callers can't tell it from an empty one.
std::int64_t segment(const StorageUsage& storage, Segment which)
{
    const auto found = storage.bytes.find(which);
    return found == storage.bytes.end() ? 0 : found->second;
}

// The sizes come from the device, which may report absurd ones: sums saturate.
using DeviceCore::PlistReading::addSizes;

std::int64_t appAndData(const DeviceCore::InstalledApp& app)
{
    return addSizes(app.appSize.value_or(0), app.dataSize.value_or(0));
}

// Stops at the limit without a hint that names were dropped, so the caller has to say so: A, B and
// C with a limit of 2 give "A, B".
std::string joined(const std::vector<std::string>& parts, std::size_t limit)
{
    std::string text;
    for (std::size_t i = 0; i < std::min(limit, parts.size()); ++i)
        text += (i ? ", " : "") + parts[i];
    return text;
}

// Without an overview an empty identity stands in, so the model, version and capacity lines remain
// and read "Not reported".
CheckUpReport::Section deviceSection(const std::optional<DeviceCore::DeviceOverview>& overview,
                                     const DeviceDetailsSnapshot& details, const std::string& osName,
                                     bool includeIdentifiers, const DateText& dates)
{
    const DeviceCore::DeviceOverview::Identity identity = overview ? overview->identity : DeviceCore::DeviceOverview::Identity{};
    CheckUpReport::Section section{"Device", {}};
    section.lines.push_back({"Model", identity.marketingName.value_or(identity.productType.value_or(notReported)), Status::info});
    std::string version = identity.productVersion.value_or("");
    // The space is added only after a version: "17.5" with build "21F79" gives "17.5 (21F79)", the
    // build alone "(21F79)".
    if (identity.buildVersion)
        version += (version.empty() ? "" : " ") + ("(" + *identity.buildVersion + ")");
    section.lines.push_back({osName + " version", version.empty() ? notReported : version, Status::info});
    const std::optional<std::int64_t> capacity = overview ? overview->storage.totalDiskCapacity : std::nullopt;
    section.lines.push_back({"Capacity", capacity ? bytes(*capacity) : notReported, Status::info});
    // The line depends on the restore text; a setup date without it is not shown.
    if (details.setup)
        if (const std::optional<std::string> restore = details.setup->restoreText()) {
            std::string value = *restore;
            if (details.setup->setupFinished)
                value += ", " + dates.mediumDate(*details.setup->setupFinished);
            section.lines.push_back({"Set up", value, Status::info});
        }
    // Left out here rather than in html, so without the flag the report itself doesn't hold these
    // lines. A missing serial number is shown as not reported, a missing IMEI has no line.
    if (includeIdentifiers) {
        section.lines.push_back({"Serial number", identity.serialNumber.value_or(notReported), Status::info});
        if (identity.imei)
            section.lines.push_back({"IMEI", *identity.imei, Status::info});
    }
    return section;
}

CheckUpReport::Section storageSection(const StorageUsage& storage, const DeviceDetailsSnapshot& details,
                                      const std::vector<AppRow>& rows)
{
    CheckUpReport::Section section{"Storage", {}};
    const std::int64_t available = segment(storage, Segment::available);
    // The divisor is at least 1, so a total of 0 can't divide by zero. 3 GB free of 64 GB is about
    // 0.047 and asks for attention; 4 GB is 0.0625 and good.
    const double share = static_cast<double>(available) / static_cast<double>(std::max<std::int64_t>(storage.total, 1));
    section.lines.push_back({"Free now", bytes(available), share < 0.05 ? Status::attention : Status::good});
    // A zero or negative amount leaves the line out.
    if (storage.reportedPurgeable >= 1)
        section.lines.push_back({"iOS can clear by itself", bytes(storage.reportedPurgeable), Status::info});
    section.lines.push_back(
        {"Used by installed apps", bytes(addSizes(segment(storage, Segment::apps), segment(storage, Segment::data))), Status::info});
    // A negative photo size from the device is no size: the line is left out as for a missing one.
    if (details.storageCategories && details.storageCategories->photos && *details.storageCategories->photos >= 0)
        section.lines.push_back({"Photo library", bytes(*details.storageCategories->photos), Status::info});

    // Pointers are sorted so that the caller's rows stay untouched and uncopied. They point into
    // `rows` and must not outlive this call.
    std::vector<const AppRow*> bySize;
    for (const AppRow& row : rows)
        bySize.push_back(&row);
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const AppRow* a, const AppRow* b) { return a->totalSizeSort() > b->totalSizeSort(); });
    std::vector<std::string> largest;
    // The first five are picked before unmeasured apps are skipped, and a skipped one is not
    // replaced, so fewer than five may be named.
    for (std::size_t i = 0; i < std::min<std::size_t>(5, bySize.size()); ++i) {
        const DeviceCore::InstalledApp& app = bySize[i]->app();
        if (app.appSize || app.dataSize)
            largest.push_back(app.name() + " " + bytes(appAndData(app)));
    }
    if (!largest.empty())
        section.lines.push_back({"Largest apps", joined(largest, largest.size()), Status::info});
    return section;
}

// Three outcomes: a full section from the current battery values, a single line from the last
// stored reading when those are unusable, or no section when there are no readings either. The
// readings are expected oldest first, as front and back serve as first and last.
std::optional<CheckUpReport::Section> batterySection(const std::optional<DeviceCore::BatteryHealth>& battery,
                                                     const std::vector<BatteryReading>& readings,
                                                     const std::optional<std::string>& productType,
                                                     const DateText& dates, const QLocale& locale)
{
    CheckUpReport::Section section{"Battery", {}};
    // Both capacities must be at least 1: the design value is the divisor, and a full charge of 0
    // or less is treated as no reading.
    if (battery && battery->designCapacity && battery->fullChargeCapacity && *battery->designCapacity >= 1 &&
        *battery->fullChargeCapacity >= 1) {
        const double health =
            static_cast<double>(*battery->fullChargeCapacity) / static_cast<double>(*battery->designCapacity) * 100;
        // A battery can hold more than its design value: 3100 of 3000 is 103.3 and shows as 100%,
        // while the raw numbers stay visible in the brackets. The cap also keeps an absurd ratio
        // away from lround.
        const long shown = health < 100 ? std::lround(health) : 100;
        section.lines.push_back({"Health",
                                 std::to_string(shown) + "% of new (" + std::to_string(*battery->fullChargeCapacity) +
                                     " of " + std::to_string(*battery->designCapacity) + " mAh)",
                                 health < 80 ? Status::attention : Status::good});
        if (battery->cycleCount) {
            std::string value = std::to_string(*battery->cycleCount);
            // The bracket is added only for models ratedCycles knows; others show the bare count.
            if (const std::optional<int> rated = CheckUpReport::ratedCycles(productType))
                value += " (Apple designs this model to keep 80% after " + locale.toString(*rated).toStdString() + ")";
            section.lines.push_back({"Charge cycles", value, Status::info});
        }
        // Spans the whole stored history: a first reading of 91.5 and a last of 88.2 give "-3.3
        // points". One reading has nothing to be compared with.
        if (readings.size() >= 2) {
            const double change = readings.back().healthPercent - readings.front().healthPercent;
            section.lines.push_back({"Since " + dates.mediumDate(readings.front().date),
                                     QString::asprintf("%.1f points", change).toStdString(), Status::info});
        }
        // Tests the same unrounded value as the status of the Health line, so the two agree.
        if (health < 80)
            section.lines.push_back({"Service", "Below 80%: Apple suggests a battery service", Status::attention});
        return section;
    }
    if (readings.empty())
        return std::nullopt;
    // An old reading below 80 still asks for attention, but a better one is only information: it
    // doesn't prove the battery is good today.
    const BatteryReading& last = readings.back();
    section.lines.push_back({"Health",
                             std::to_string(std::lround(last.healthPercent)) + "% when last read (" +
                                 dates.mediumDate(last.date) + ")",
                             last.healthPercent < 80 ? Status::attention : Status::info});
    return section;
}

CheckUpReport::Section backupsSection(const DeviceCore::DeviceOverview& overview)
{
    // Measured against the clock on purpose: the report's own date may be any moment.
    const DeviceCore::Date clock = DeviceCore::Date::now();
    const DeviceCore::DeviceOverview::Backups& backups = overview.backups;
    const BackupAge cloud = BackupAge::of(backups.lastCloud, clock, 7);
    // Compared with false rather than negated, so that a missing setting isn't shown as off.
    const bool off = backups.cloudEnabled == false;
    CheckUpReport::Section section{"Backups", {}};
    // Good needs both a recent backup and iCloud backup not being off; a recent backup with the
    // setting off still asks for attention, as no further ones are to be expected.
    section.lines.push_back({"iCloud", cloud.text() + (off ? " (off)" : ""),
                             off || cloud.kind != BackupAge::Kind::recent ? Status::attention : Status::good});
    // Stays information at any age, so a missing local backup raises no warning.
    section.lines.push_back({"This computer", BackupAge::of(backups.lastLocal, clock, 7).text(), Status::info});
    return section;
}

// Goes over the rows once to gather names and to learn whether permission texts were recorded; the
// lines are then written from what was gathered.
CheckUpReport::Section appsSection(const std::vector<AppRow>& rows, const DeviceDetailsSnapshot& details)
{
    CheckUpReport::Section section{"Apps", {}};
    section.lines.push_back({"Installed", std::to_string(rows.size()), Status::info});

    std::vector<std::string> flagged;
    std::vector<std::string> notListed;
    bool purposesRecorded = false;
    for (const AppRow& row : rows) {
        if (row.sensitive())
            flagged.push_back(row.app().name());
        // Only an explicit notListed answer counts. A row without a store result, or with another
        // kind of result, is passed over.
        if (row.store() && row.store()->kind() == AppStoreMetadata::StoreLookupResult::Kind::notListed)
            notListed.push_back(row.app().name());
        purposesRecorded = purposesRecorded || row.app().permissionPurposes.has_value();
    }
    std::string think = flagged.empty() ? "None" : joined(flagged, 6);
    // Matches the limit of 6 above: nine flagged apps give six names and ", and 3 more", six give
    // no ending. Change both numbers together.
    if (flagged.size() >= 7)
        think += ", and " + std::to_string(flagged.size() - 6) + " more";
    section.lines.push_back({"Think twice before deleting", think, Status::info});
    // The full count comes first, so it stays right when names are cut: eight apps give "8: " and
    // six names.
    section.lines.push_back({"Not in the App Store anymore",
                             notListed.empty() ? "None" : std::to_string(notListed.size()) + ": " + joined(notListed, 6),
                             notListed.empty() ? Status::good : Status::attention});

    if (details.management) {
        // Has three states: true asks for attention, false reads "Allowed", and an empty value
        // reads "Not reported". Without management details both lines of this block are left out.
        const std::optional<bool> blocked = details.management->appDeletionBlocked;
        if (blocked == true)
            section.lines.push_back({"Deleting apps", "Not allowed (Screen Time or a profile)", Status::attention});
        else
            section.lines.push_back({"Deleting apps", blocked ? "Allowed" : notReported, Status::info});
        const std::optional<bool> managed = details.management->isManaged();
        section.lines.push_back(
            {"Managed by an organization", managed ? (*managed ? "Yes" : "No") : notReported, Status::info});
    }
    // One row with recorded purposes is enough. Without any, a count of 0 would look like a
    // finding although nothing had been recorded, so both lines are left out.
    if (purposesRecorded) {
        const auto apps = [&](AppFilter filter) {
            const std::size_t count = AppFilters::apply(filter, rows).size();
            return std::to_string(count) + (count == 1 ? " app" : " apps");
        };
        section.lines.push_back({"Can use location in the background", apps(AppFilter::backgroundLocation), Status::info});
        section.lines.push_back({"Can ask to track you", apps(AppFilter::tracking), Status::info});
    }
    return section;
}

// `usage` gives only the dates; which apps count as unopened is decided by the filter from the
// rows. Both should therefore describe the same period of watching.
CheckUpReport::Section useSection(const UsageSummary& usage, const std::vector<AppRow>& rows, const DateText& dates)
{
    const std::vector<AppRow> unopened = AppFilters::apply(AppFilter::notOpened, rows);
    using DeviceCore::PlistReading::countedSize;
    std::int64_t total = 0;
    // Missing sizes must not spoil the sum, so each passes through countedSize first, and both
    // additions saturate.
    for (const AppRow& row : unopened)
        total = addSizes(total, addSizes(countedSize(row.app().appSize), countedSize(row.app().dataSize)));
    return {"Use",
            {{"Watched", dates.mediumDate(usage.observedFrom) + " to " + dates.mediumDate(usage.observedTo), Status::info},
             {"Not opened while watched", std::to_string(unopened.size()) + " apps, " + bytes(total), Status::info}}};
}

} // namespace

// The order of the calls is the order on the page. Device and Apps are always present; Storage,
// Backups and Use need their input, and Battery decides for itself by returning nothing. `now` is
// only stored as the time the report was made.
CheckUpReport CheckUpReport::make(const std::string& name, const std::optional<DeviceCore::DeviceOverview>& overview,
                                  const std::optional<DeviceCore::BatteryHealth>& battery,
                                  const std::vector<BatteryReading>& readings, const DeviceDetailsSnapshot& details,
                                  const std::vector<AppRow>& rows, const std::optional<UsageSummary>& usage,
                                  const std::optional<StorageUsage>& storage, const std::string& osName,
                                  bool includeIdentifiers, DeviceCore::Date now, const DateText& dates,
                                  const QLocale& locale)
{
    CheckUpReport report;
    report.title = "Check-up: " + name;
    report.made = now;
    report.sections.push_back(deviceSection(overview, details, osName, includeIdentifiers, dates));
    if (storage)
        report.sections.push_back(storageSection(*storage, details, rows));
    const std::optional<std::string> productType = overview ? overview->identity.productType : std::nullopt;
    if (std::optional<Section> section = batterySection(battery, readings, productType, dates, locale))
        report.sections.push_back(std::move(*section));
    if (overview)
        report.sections.push_back(backupsSection(*overview));
    report.sections.push_back(appsSection(rows, details));
    if (usage)
        report.sections.push_back(useSection(*usage, rows, dates));
    return report;
}

// The result turns on the two numbers in the product type: "iPhone15,4" has major 15 and minor 4
// and gives 1000, "iPhone15,3" gives 500, and any major above 15 gives 1000. A type without a
// readable major gives nothing, so batterySection leaves out the rating.
std::optional<int> CheckUpReport::ratedCycles(const std::optional<std::string>& productType)
{
    if (!productType || !productType->starts_with("iPhone"))
        return std::nullopt;
    const auto pieces = [](std::string_view text) { return VersionText::nonEmptyPieces(text, ','); };
    // 6 is the length of "iPhone"; the prefix test above makes sure substr stays in range. The
    // views point into the caller's string, which outlives them.
    const std::vector<std::string_view> afterWord = pieces(std::string_view(*productType).substr(6));
    if (afterWord.empty())
        return std::nullopt;
    const std::optional<std::int64_t> major = AppStoreMetadata::LookupResponse::parseDecimal(afterWord.front());
    if (!major)
        return std::nullopt;
    // Split from the whole type, so that without a comma the last piece is the whole word, such as
    // "iPhone15", which is no number. The minor is then empty and the major alone decides below.
    const std::vector<std::string_view> whole = pieces(*productType);
    const std::optional<std::int64_t> minor =
        whole.empty() ? std::nullopt : AppStoreMetadata::LookupResponse::parseDecimal(whole.back());
    if (minor)
        return *major > 15 || (*major == 15 && *minor > 3) ? 1000 : 500;
    return *major > 15 ? 1000 : 500;
}

// Text taken from the report passes through PhonePage::escape, since app and device names may
// contain markup characters. A new field must do the same; only fixed text goes in as it is.
std::string CheckUpReport::html(const DateText& dates) const
{
    // The class names warn, ok and intro are used in the markup below and must be kept in step
    // with it.
    static const char* const styles =
        "body{font:15px -apple-system,system-ui,sans-serif;margin:28px;color:#111;max-width:760px}\n"
        "@media (prefers-color-scheme:dark){body{background:#000;color:#eee}}\n"
        "h1{font-size:24px}h2{font-size:17px;margin-top:22px;border-bottom:1px solid #8884;padding-bottom:4px}\n"
        "table{border-collapse:collapse;width:100%}th{text-align:left;font-weight:500;color:#666;width:38%;"
        "padding:4px 10px 4px 0;vertical-align:top}\n"
        "td{padding:4px 0}.warn{color:#d97706}.ok{color:#16a34a}.intro{color:#666}\n"
        "footer{margin-top:28px;font-size:12px;color:#888}";
    const std::string heading = PhonePage::escape(title);
    std::string page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width, initial-scale=1\">\n<title>" +
                       heading + "</title>\n<style>" + styles + "</style></head><body><h1>" + heading +
                       "</h1><p class=intro>Made " + PhonePage::escape(dates.longDateShortTime(made)) +
                       " by Sorrelby from what the device reported.</p>";
    for (const Section& section : sections) {
        page += "<h2>" + PhonePage::escape(section.title) + "</h2><table>";
        for (const Line& line : section.lines) {
            page += "<tr><th>" + PhonePage::escape(line.label) + "</th><td>";
            // Info lines get no mark, so a dot always carries a judgement.
            if (line.status == Status::good)
                page += "<span class=ok>\u25CF</span> ";
            else if (line.status == Status::attention)
                page += "<span class=warn>\u25CF</span> ";
            page += PhonePage::escape(line.value) + "</td></tr>";
        }
        page += "</table>";
    }
    page += "\n<footer>Sorrelby reads these from the device over USB or Wi-Fi; nothing is sent anywhere. Not shown "
            "because iOS doesn't share them with a computer: Find My status, Screen Time, battery use per app."
            "</footer></body></html>";
    return page;
}

} // namespace Sorrelby
