/*
 * Turns the model's current readings and the files in its stores into lists for display, and
 * remembers which page to open on. Attention items are computed on demand from members already in
 * memory. The device summaries need file reads, so refreshDeviceSummaries copies the identities
 * and connected devices, summarizeRun hands them to summarize on a worker, and the finished list
 * is published back on the model. m_deviceSummariesTask names the current run, and a run that no
 * longer matches it publishes nothing. allDeviceSummaries takes the same route without a task, on
 * the caller's thread.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/apps/SensitiveApps.h"
#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/health/BackupAge.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "DeviceCore/models/PlistReading.h"

#include <algorithm>
#include <cmath>
#include <set>

// What the start, dashboard and all-devices pages show, worked out from what the model and its stores hold.
namespace Sorrelby {

namespace {

// Used here just to tell whether data is stored under the key; its content is not read.
constexpr const char* identitiesKey = "devices.identities";
constexpr const char* launchPageKey = "launch.page";

} // namespace

bool AppModel::deletionBlocked() const
{
    return m_details.deletionBlocked();
}

// Items appear in the order of the checks below, so a new check's place in the code is its place
// in the list. A reading the model doesn't hold adds nothing, except that an overview without an
// iCloud date counts as never backed up.
std::vector<AppModel::AttentionItem> AppModel::attentionItems() const
{
    std::vector<AttentionItem> items;
    const DeviceCore::Date now = m_clock->now();
    if (m_overview) {
        const std::optional<DeviceCore::Date>& lastCloud = m_overview->backups.lastCloud;
        if (!lastCloud) {
            items.push_back({"exclamationmark.icloud", "Never backed up to iCloud", Page::overview});
        } else {
            // A device may report any date; the age saturates rather than wrapping round.
            const int days = BackupAge::of(lastCloud, now, 7).days;
            // A backup 7 days old adds nothing; one of 8 days gives "iCloud backup is 8 days old".
            if (days >= 8)
                items.push_back({"exclamationmark.icloud", "iCloud backup is " + std::to_string(days) + " days old",
                                 Page::overview});
        }
        const DeviceCore::DeviceOverview::Storage& storage = m_overview->storage;
        const std::optional<std::int64_t> free =
            storage.amountDataAvailable ? storage.amountDataAvailable : storage.totalDataAvailable;
        const std::optional<std::int64_t> capacity = storage.totalDataCapacity;
        // The capacity check keeps zero or negative values out of the division. With 6 GB free of
        // 128 GB the share is about 0.047, so the item appears; 7 GB gives about 0.055 and none.
        if (free && capacity && *capacity >= 1 &&
            static_cast<double>(*free) / static_cast<double>(*capacity) < 0.05)
            items.push_back({"externaldrive.badge.exclamationmark",
                             "Only " + ByteText::formatter().string(*free) + " free", Page::freeUpSpace});
    }
    if (m_battery && m_battery->designCapacity && m_battery->fullChargeCapacity && *m_battery->designCapacity >= 1 &&
        *m_battery->fullChargeCapacity >= 1) {
        // The unrounded percentage is tested and the rounded one is shown: 2370 of 3000 gives 79
        // and an item, 2400 gives 80 and none.
        const double percent = static_cast<double>(*m_battery->fullChargeCapacity) /
                               static_cast<double>(*m_battery->designCapacity) * 100;
        if (percent < 80)
            items.push_back({"battery.25percent",
                             "Battery health " + std::to_string(std::lround(percent)) + "%: Apple suggests a service",
                             Page::checkUp});
    }
    const OSUpdateStatus update = osUpdateStatus();
    if (const auto* available = update.availableValue())
        items.push_back({"arrow.down.circle", osName() + " " + available->latest + " is available", Page::dashboard});
    if (deletionBlocked())
        items.push_back({"lock", "Deleting apps is turned off on this " + deviceWord(), Page::overview});
    return items;
}

std::optional<DeviceCore::AppInventory> AppModel::latestInventory(const std::string& udid) const
{
    return newestInventory(*m_scanStore, udid);
}

// Takes the front record, so it relies on the store listing the newest scan first. It uses no
// model state, which lets summarize call it on a worker.
std::optional<DeviceCore::AppInventory> AppModel::newestInventory(ScanStore& scans, const std::string& udid)
{
    const std::vector<ScanRecord> records = scans.list(udid);
    if (records.empty())
        return std::nullopt;
    // A scan that can't be loaded counts as no scan; older records are not tried in its place.
    try {
        return scans.load(records.front());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reads the stores before returning, so the caller waits for every known device's files.
std::vector<AppModel::DeviceSummary> AppModel::allDeviceSummaries() const
{
    std::set<std::string> online;
    for (const DeviceCore::USBMuxDevice& device : m_devices)
        online.insert(device.udid);
    std::vector<DeviceCore::DeviceIdentity> identities;
    for (const auto& [udid, identity] : m_identities)
        identities.push_back(identity);
    return summarize(std::move(identities), online, *m_scanStore, *m_healthStore);
}

void AppModel::refreshDeviceSummaries()
{
    std::set<std::string> online;
    for (const DeviceCore::USBMuxDevice& device : m_devices)
        online.insert(device.udid);
    std::vector<DeviceCore::DeviceIdentity> identities;
    for (const auto& [udid, identity] : m_identities)
        identities.push_back(identity);
    // Cancelled before its handle is replaced below; afterwards the old run could no longer be
    // reached from here.
    if (m_deviceSummariesTask)
        m_deviceSummariesTask->cancel();
    // Empties itself when the model is destroyed, so the run can notice instead of using a
    // dangling pointer.
    QPointer<AppModel> self(this);
    setDeviceSummariesTask(spawn([self, identities = std::move(identities), online = std::move(online)](TaskHandle handle) {
        return summarizeRun(self, identities, online, std::move(handle));
    }));
}

// The parameters are taken by value because a coroutine keeps them in its own frame; references
// into the spawning lambda could dangle once it is gone. The model is checked again after the
// wait, since it may have been destroyed meanwhile.
QCoro::Task<> AppModel::summarizeRun(QPointer<AppModel> model, std::vector<DeviceCore::DeviceIdentity> identities,
                                     std::set<std::string> online, TaskHandle handle)
{
    if (!model || handle.isCancelled())
        co_return;
    // Every run reads the files afresh; only the stores, which guard their own files, go to the worker.
    auto work = [identities = std::move(identities), online = std::move(online), scans = model->m_scanStore,
                 health = model->m_healthStore](std::stop_token stop) {
        return summarize(identities, online, *scans, *health, stop);
    };
    std::vector<DeviceSummary> summaries = co_await runOffMainThread(work, handle);
    // A later run superseded this one: its list is the one to show.
    if (!model || handle.isCancelled() || model->m_deviceSummariesTask != handle)
        co_return;
    // A device forgotten while the files were read stays forgotten.
    std::erase_if(summaries, [&](const DeviceSummary& summary) { return !model->m_identities.contains(summary.id()); });
    // The list is set before the task is cleared, so whoever reacts to the task's end already
    // finds the new list.
    model->setDeviceSummaries(std::move(summaries));
    model->setDeviceSummariesTask(std::nullopt);
}

// Works only on its arguments and touches no model member, so it may run off the main thread. The
// identities come by value because they are sorted and moved from. A stop request is noticed
// between devices and yields a partial list, which summarizeRun drops for a cancelled run.
std::vector<AppModel::DeviceSummary> AppModel::summarize(std::vector<DeviceCore::DeviceIdentity> identities,
                                                         const std::set<std::string>& online, ScanStore& scans,
                                                         DeviceHealthStore& health, std::stop_token stop)
{
    // Most recently seen first; a device without a date sorts last, and ties keep the order they
    // came in.
    std::stable_sort(identities.begin(), identities.end(), [](const auto& a, const auto& b) {
        return a.lastSeen.value_or(DeviceCore::Date::distantPast()) > b.lastSeen.value_or(DeviceCore::Date::distantPast());
    });

    std::vector<DeviceSummary> summaries;
    for (DeviceCore::DeviceIdentity& identity : identities) {
        if (stop.stop_requested())
            break;
        DeviceSummary summary;
        summary.online = online.contains(identity.udid);
        summary.overview = health.details(identity.udid).lastOverview;
        const std::vector<BatteryReading> readings = health.batteryReadings(identity.udid);
        if (!readings.empty()) {
            summary.batteryHealth = readings.back().healthPercent;
            summary.batteryRead = readings.back().date;
        }
        // Last minus first, so a falling battery gives a negative trend: 92 then 89 gives -3. A
        // single reading leaves the trend unset.
        if (readings.size() >= 2)
            summary.batteryTrend = readings.back().healthPercent - readings.front().healthPercent;
        if (const std::optional<DeviceCore::AppInventory> inventory = newestInventory(scans, identity.udid)) {
            DeviceSummary::Scan scan;
            scan.date = inventory->scannedAt;
            scan.apps = static_cast<int>(inventory->apps.size());
            scan.bytes = DeviceCore::PlistReading::addSizes(inventory->totalAppBytes(), inventory->totalDataBytes());
            for (const DeviceCore::InstalledApp& app : inventory->apps) {
                const std::optional<std::string> genre = app.store ? app.store->genre : std::nullopt;
                if (SensitiveApps::classify(app.bundleID, app.name(), genre))
                    ++scan.flagged;
            }
            summary.scan = scan;
        }
        // Moved only now, because the lookups above still need its udid.
        summary.identity = std::move(identity);
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

// A stored page wins, and any stored value but "start" gives false. With nothing stored, existing
// identities data selects the dashboard and its absence the start page.
bool AppModel::opensOnStart() const
{
    const std::optional<std::string> stored = m_defaults->string(launchPageKey);
    const std::string page = stored ? *stored : m_defaults->data(identitiesKey) ? "dashboard" : "start";
    return page == "start";
}

void AppModel::setOpensOnStart(bool value)
{
    m_defaults->set(launchPageKey, value ? "start" : "dashboard");
    // The choice lives in the defaults, not in a member; the tick takes a new value on each call,
    // even when the same page is stored again.
    setStartTick(m_startTick + 1);
}

} // namespace Sorrelby
