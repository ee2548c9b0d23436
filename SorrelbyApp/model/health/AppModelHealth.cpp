#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/DeviceManagerAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/health/CachedHealth.h"

#include "DeviceCore/models/PlistReading.h"

#include <algorithm>
#include <limits>

// The facts refresh after connecting and after every scan, the reload of the cached health, and the
// figures worked out from them.
namespace Sorrelby {

using DeviceCore::DeviceSession;
using DeviceCore::Result;

namespace {

std::vector<DeviceHealthStore::ReportFile> storeReports(const std::vector<DeviceSession::ReportFile>& files)
{
    std::vector<DeviceHealthStore::ReportFile> reports;
    reports.reserve(files.size());
    for (const auto& file : files)
        reports.push_back({file.name, file.data});
    return reports;
}

} // namespace

QCoro::Task<> AppModel::refreshHealth()
{
    return refreshHealthOf(QPointer<AppModel>(this));
}

QCoro::Task<> AppModel::refreshHealthOf(QPointer<AppModel> model)
{
    if (!model || !model->m_session || !model->m_deviceInfo)
        co_return;
    // Every read goes to this session and every file to this device; after each wait the refresh goes on
    // only while the session is still the model's, so nothing of one device reaches another.
    const std::shared_ptr<DeviceSession> session = model->m_session;
    const std::string udid = model->m_deviceInfo->udid;
    const std::shared_ptr<DeviceHealthStore> store = model->m_healthStore;
    const auto current = [&] { return model && model->m_session == session; };

    // Battery.
    Result<std::optional<DeviceCore::BatteryHealth>> battery = co_await DeviceWork::batteryHealth(session);
    if (!current())
        co_return;
    if (battery.ok() && *battery) {
        const DeviceCore::BatteryHealth health = **battery;
        model->setBattery(health);
        store->recordBattery(health, udid, model->m_clock->now());
    }

    // Usage reports: the files the usage history is read from and merged into stay off the main thread.
    auto readKnownUsage = [store, udid](std::stop_token) { return store->processedReports(udid); };
    std::set<std::string> knownUsage = co_await runOffMainThread(std::move(readKnownUsage));
    if (!current())
        co_return;
    Result<std::vector<DeviceSession::ReportFile>> usage = co_await DeviceWork::newUsageReports(session, knownUsage);
    if (!current())
        co_return;
    if (usage.ok() && !usage->empty()) {
        auto merge = [store, udid, reports = storeReports(*usage)](std::stop_token) { store->addUsageReports(reports, udid); };
        co_await runOffMainThread(std::move(merge));
        if (!current())
            co_return;
    }

    // Whether usage reports are produced at all.
    Result<std::vector<std::string>> names = co_await DeviceWork::crashReportNames(session);
    if (!current())
        co_return;
    if (names.ok())
        model->setUsageReportAvailability(DeviceCore::AppUsageReport::availability(*names));

    // Stability reports.
    auto readKnownStability = [store, udid](std::stop_token) { return store->processedStabilityReports(udid); };
    std::set<std::string> knownStability = co_await runOffMainThread(std::move(readKnownStability));
    if (!current())
        co_return;
    Result<std::vector<DeviceSession::ReportFile>> stability =
        co_await DeviceWork::newStabilityReports(session, knownStability);
    if (!current())
        co_return;
    if (stability.ok() && !stability->empty()) {
        auto merge = [store, udid, reports = storeReports(*stability)](std::stop_token) {
            store->addStabilityReports(reports, udid);
        };
        co_await runOffMainThread(std::move(merge));
        if (!current())
            co_return;
    }

    co_await model->loadCachedHealth(udid);
    if (!current())
        co_return;
    model->refreshDetails();
}

QCoro::Task<> AppModel::loadCachedHealth(std::string udid)
{
    return loadCachedHealthOf(QPointer<AppModel>(this), std::move(udid));
}

QCoro::Task<> AppModel::loadCachedHealthOf(QPointer<AppModel> model, std::string udid)
{
    if (!model)
        co_return;
    const std::shared_ptr<DeviceHealthStore> store = model->m_healthStore;
    auto read = [store, udid](std::stop_token) { return readCachedHealth(*store, udid); };
    CachedHealth health = co_await runOffMainThread(std::move(read));
    // Shown only for the device it was read for.
    if (!model || model->m_selectedUDID != udid)
        co_return;
    model->setBatteryReadings(std::move(health.batteryReadings));
    model->setUsageSummary(std::move(health.usageSummary));
    model->setDetails(std::move(health.details));
    model->setStabilityEvents(std::move(health.stabilityEvents));
    model->setPrivacyReport(std::move(health.privacyReport));
}

std::optional<StorageUsage> AppModel::storageUsage() const
{
    if (!m_overview)
        return std::nullopt;
    std::optional<std::int64_t> appBytes;
    std::optional<std::int64_t> dataBytes;
    if (!m_apps.empty()) {
        appBytes = totalAppBytes();
        dataBytes = totalDataBytes();
    }
    // A negative size from the device is no size at all; it must not eat into the other segments.
    const auto bytes = [](std::int64_t figure) { return std::max<std::int64_t>(figure, 0); };
    std::int64_t builtInBytes = 0;
    if (m_details.builtInApps)
        for (const auto& app : *m_details.builtInApps)
            builtInBytes = DeviceCore::PlistReading::addSizes(
                builtInBytes, DeviceCore::PlistReading::addSizes(bytes(app.appSize), bytes(app.dataSize)));
    std::int64_t photoBytes = 0;
    if (m_details.storageCategories && m_details.storageCategories->photos)
        photoBytes = bytes(*m_details.storageCategories->photos);
    return StorageUsage::compute(m_overview->storage, appBytes, dataBytes, builtInBytes, photoBytes);
}

std::optional<AppModel::WatchedSpan> AppModel::stabilityWatched() const
{
    std::optional<WatchedSpan> span;
    for (const auto& event : m_stabilityEvents) {
        if (!(event.date > DeviceCore::Date::distantPast()))
            continue;
        if (!span) {
            span = WatchedSpan{event.date, event.date};
            continue;
        }
        span->from = std::min(span->from, event.date);
        span->to = std::max(span->to, event.date);
    }
    return span;
}

} // namespace Sorrelby
