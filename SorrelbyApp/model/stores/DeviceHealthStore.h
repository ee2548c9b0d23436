#pragma once
#include "SorrelbyApp/model/health/BatteryReading.h"
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"
#include "SorrelbyApp/model/privacy/PrivacyReport.h"
#include "SorrelbyApp/model/stores/StoreFiles.h"
#include "SorrelbyApp/model/text/Calendar.h"

#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/homescreen/HomeScreenWidget.h"
#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/StabilityReport.h"
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Sorrelby {

// The per-device health files, root/<UDID>/..., and the widget catalogue of all devices beside them.
// Nothing fails towards the caller: a missing, unreadable or undecodable file reads as the operation's
// empty answer, and a failed write leaves the old file. Every operation holds the store's one lock from
// its first file access to its last, so each read-change-write is indivisible; the lock is not re-entrant.
class DeviceHealthStore {
public:
    // "usage.json": the report names merged so far and every usage event merged, in merge order.
    struct UsageFile {
        std::vector<std::string> processed;
        std::vector<DeviceCore::AppUsageEvent> events;
        bool operator==(const UsageFile&) const = default;
    };
    // "stability.json": likewise for crash and diagnostic reports.
    struct StabilityFile {
        std::vector<std::string> processed;
        std::vector<DeviceCore::StabilityEvent> events;
        bool operator==(const StabilityFile&) const = default;
    };
    // One report file copied from the device.
    struct ReportFile {
        std::string name;
        DeviceCore::Bytes data;
    };
    // The last Home Screen read from the device, its bytes unparsed, with the grid metrics when readable.
    struct SavedHomeScreen {
        DeviceCore::HomeScreenState state;
        std::optional<DeviceCore::HomeScreenMetrics> metrics;
        bool operator==(const SavedHomeScreen&) const = default;
    };

    // Any of its files larger than this reads as unreadable (years of usage events fit many times over).
    static constexpr std::size_t maximumFileBytes = 32 * StoreFiles::mebibyte;

    // <user data folder>/<appBundleID>/Health; creates nothing.
    static std::filesystem::path defaultRoot(const std::string& appBundleID);

    explicit DeviceHealthStore(std::filesystem::path root);
    DeviceHealthStore(const DeviceHealthStore&) = delete;
    DeviceHealthStore& operator=(const DeviceHealthStore&) = delete;

    const std::filesystem::path& root() const { return m_root; }

    // Usage reports.
    std::set<std::string> processedReports(const std::string& udid);
    std::vector<DeviceCore::AppUsageEvent> usageEvents(const std::string& udid);
    // Merges the reports not yet processed; one event is kept per app, start and end. Writes the file even
    // when nothing was new.
    void addUsageReports(const std::vector<ReportFile>& reports, const std::string& udid);

    // Crash and diagnostic reports; every event of a new report is appended.
    std::set<std::string> processedStabilityReports(const std::string& udid);
    std::vector<DeviceCore::StabilityEvent> stabilityEvents(const std::string& udid);
    void addStabilityReports(const std::vector<ReportFile>& reports, const std::string& udid);

    // The imported App Privacy Report; saving none deletes it. False when the report could not be written
    // (a UDID that may not name a folder, a failed write, a document larger than the store reads back); a
    // delete always counts as done.
    std::optional<PrivacyReport> privacyReport(const std::string& udid);
    bool savePrivacyReport(const std::optional<PrivacyReport>& report, const std::string& udid);

    // The last Home Screen; without metrics an earlier metrics file stays.
    void saveLastHomeScreen(const DeviceCore::HomeScreenState& state,
                            const std::optional<DeviceCore::HomeScreenMetrics>& metrics, const std::string& udid);
    std::optional<SavedHomeScreen> lastHomeScreen(const std::string& udid);

    // Adds the widgets not yet in the catalogue (sorted by container, kind and grid size, after the earlier
    // ones) and returns the whole catalogue; writes nothing when nothing is new.
    std::vector<DeviceCore::WidgetSpec> recordWidgets(const std::vector<DeviceCore::WidgetSpec>& specs);
    std::vector<DeviceCore::WidgetSpec> widgetCatalog();

    // The device details; the empty snapshot when unreadable.
    DeviceDetailsSnapshot details(const std::string& udid);
    // Reads the snapshot (empty when unreadable), lets `change` modify it and writes it back. `change` runs
    // under the lock and must not call the store.
    void updateDetails(const std::string& udid, const std::function<void(DeviceDetailsSnapshot&)>& change);

    // The battery readings, oldest first.
    std::vector<BatteryReading> batteryReadings(const std::string& udid);
    // Records the reading of `now`'s calendar day, replacing an earlier one of that day; nothing when a
    // capacity is missing or below 1.
    void recordBattery(const DeviceCore::BatteryHealth& health, const std::string& udid, DeviceCore::Date now,
                       const Calendar& calendar = Calendar::current());

    // Deletes the device's whole folder; the widget catalogue stays.
    void remove(const std::string& udid);

    // The health figure of a battery, at most 100; none when a capacity is missing or below 1.
    static std::optional<double> healthPercent(const DeviceCore::BatteryHealth& health);

private:
    std::optional<std::filesystem::path> file(const std::string& udid, const char* name) const;

    const std::filesystem::path m_root;
    StoreFiles::StoreLock m_lock;
};

void to_json(nlohmann::json& json, const DeviceHealthStore::UsageFile& file);
void from_json(const nlohmann::json& json, DeviceHealthStore::UsageFile& file);
void to_json(nlohmann::json& json, const DeviceHealthStore::StabilityFile& file);
void from_json(const nlohmann::json& json, DeviceHealthStore::StabilityFile& file);

} // namespace Sorrelby
