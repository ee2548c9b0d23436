#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceManagerAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include <algorithm>

namespace Sorrelby {

using DeviceCore::ConnectionState;
using DeviceCore::DeviceIdentity;
using DeviceCore::DeviceSession;
using DeviceCore::USBMuxDevice;

namespace {

constexpr const char* reinstallTickedPrefix = "reinstall.ticked.";

} // namespace

void AppModel::clearShownDevice()
{
    resetScanState();
    setCachedScanDate(std::nullopt);
    setOfflineScanDate(std::nullopt);
    // The previous session is only let go of; nothing is sent to it.
    setSession(nullptr);
    setDeviceInfo(std::nullopt);
    setOverview(std::nullopt);
    setBattery(std::nullopt);
    setUsageSummary(std::nullopt);
    setUsageReportAvailability(DeviceCore::AppUsageReport::Availability::unknown);
    setBatteryReadings({});
    setStabilityEvents({});
    setPrivacyReport(std::nullopt);
    setPrivacyStepsRow(std::nullopt);
    setTrialMessage(std::nullopt);
    setCameraRoll(std::nullopt);
    setCameraRollMessage(std::nullopt);
    // A listing still running for the device left behind must not keep the next one from being read.
    setIsReadingCameraRoll(false);
    cancelDeviceWork();
    setDetails(DeviceDetailsSnapshot());
    setWifiSyncEnabled(std::nullopt);
    setOverviewError(std::nullopt);
    setHomeScreenMetrics(std::nullopt);
    setHomeScreenState(std::nullopt);
    setEditedHomeScreen(std::nullopt);
    setHomeScreenMoveCount(0);
    setHomeScreenSelection(std::nullopt);
    setSelectedWidgetID(std::nullopt);
    setOpenFolder(std::nullopt);
    // No sheet, request or sentence of one device reaches the next; a write still running for the old
    // device no longer counts as running.
    setPendingNewFolder(std::nullopt);
    setPendingFolderRename(std::nullopt);
    setShowHomeScreenApply(false);
    setShowAddWidget(false);
    setHomeScreenApplyMessage(std::nullopt);
    setIsWritingHomeScreen(false);
    setHighlightedBundleID(std::nullopt);
    m_iconStore->deactivate();
    setApps({});
    setStore({});
    setSelection({});
    setLastScan(std::nullopt);
    // What is kept per device is shown again only for the device it belongs to; clearing it here
    // changes nothing stored.
    loadTray(std::nullopt);
    setReinstallTicked({});
    setHomeScreenSnapshots({});
    setScanRecords({});
    setComparisonScan(std::nullopt);
    setComparisonInventory(std::nullopt);
    setDocumentSizes({});
    setDocuments({});
    setDocumentChildren({});
    setDocumentsLoading({});
    setDocumentsError({});
    setExpandedDocumentFolders({});
    setSelectedDocuments({});
    m_documentReads.clear();
    setDocumentsRow(std::nullopt);
    // A deletion offered for this device must not be confirmed against the next; a running or finished
    // one stays for its sheet.
    if (m_documentDeletion && !m_documentDeletion->confirmed)
        setDocumentDeletion(std::nullopt);
}

QCoro::Task<> AppModel::connect(std::optional<std::string> udid)
{
    return connectOf(QPointer<AppModel>(this), std::move(udid));
}

void AppModel::select(std::optional<std::string> udid)
{
    QPointer<AppModel> self(this);
    spawn([self, udid](TaskHandle) { return connectOf(self, udid); });
}

void AppModel::retryConnection()
{
    std::optional<std::string> udid = m_selectedUDID;
    if (!udid && !m_devices.empty())
        udid = m_devices.front().udid;
    select(std::move(udid));
}

QCoro::Task<> AppModel::connectOf(QPointer<AppModel> model, std::optional<std::string> udid)
{
    if (!model)
        co_return;
    model->clearShownDevice();
    model->setSelectedUDID(udid);
    std::optional<USBMuxDevice> entry;
    if (udid) {
        const auto found = std::find_if(model->m_devices.begin(), model->m_devices.end(),
                                        [&](const USBMuxDevice& device) { return device.udid == *udid; });
        if (found != model->m_devices.end())
            entry = *found;
    }
    if (!entry) {
        model->setConnectionState(ConnectionState::disconnected());
        co_return;
    }

    model->setConnectionState(ConnectionState::connecting());
    const std::shared_ptr<DeviceSession> session = model->m_manager->session(*entry);
    model->setSession(session);
    ConnectionState state = co_await DeviceWork::connect(session);
    // Another attempt, a detach or a reset has replaced this session: its answer is not ours to show.
    if (!model || model->m_session != session)
        co_return;

    model->setConnectionState(state);
    if (state.failure()) {
        auto reached = model->m_reached;
        if (reached.erase(*udid))
            model->setReached(std::move(reached));
        co_return;
    }
    const DeviceCore::DeviceInfo* ready = state.readyInfo();
    if (!ready)
        co_return; // locked or untrusted: published only; a pairing event connects again
    const DeviceCore::DeviceInfo info = *ready;

    model->setDeviceInfo(info);
    model->setOfflineScanDate(std::nullopt);
    DeviceIdentity identity;
    identity.udid = info.udid;
    identity.name = info.name;
    identity.productType = info.productType;
    identity.deviceClass = info.deviceClass;
    model->rememberIdentity(std::move(identity));
    if (entry->connectionType != "USB" && entry->networkAddress)
        model->rememberAddresses({*entry->networkAddress}, *udid, std::nullopt);
    {
        auto messages = model->m_reachMessage;
        if (messages.erase(*udid))
            model->setReachMessage(std::move(messages));
    }
    model->loadTray(*udid);
    model->m_iconStore->activate(*udid);
    model->setHomeScreenSnapshots(model->m_snapshots->list(*udid));
    {
        std::vector<ScanRecord> records;
        ScanStore& scans = *model->m_scanStore;
        const ScanStore::Held held = scans.holdLock();
        if (const auto folder = scans.deviceFolder(*udid))
            records = scans.records(*folder, held);
        model->setScanRecords(std::move(records));
    }
    model->loadComparisonInventory(model->m_scanRecords.empty() ? std::nullopt
                                                                : std::optional<ScanRecord>(model->m_scanRecords.front()));
    {
        const std::vector<std::string> ticked = model->stringArraySetting(reinstallTickedPrefix + *udid);
        model->setReinstallTicked(std::set<std::string>(ticked.begin(), ticked.end()));
    }
    co_await model->loadCachedHealth(*udid);
    if (!model || model->m_session != session)
        co_return;
    model->loadHomeScreenLargeIcons(*udid);
    model->loadDocumentSizes(*udid);
    model->showCachedScan(*udid);

    // After each read the sequence goes on only while this session is still the model's.
    co_await model->refreshOverview();
    if (!model || model->m_session != session)
        co_return;
    co_await model->refreshHealth();
    if (!model || model->m_session != session)
        co_return;
    model->refreshOSFeed();
    model->watchAppChanges();
    model->scan();
}

QCoro::Task<> AppModel::refreshOverview()
{
    return refreshOverviewOf(QPointer<AppModel>(this));
}

QCoro::Task<> AppModel::refreshOverviewOf(QPointer<AppModel> model)
{
    if (!model || !model->m_session)
        co_return;
    // The answer belongs to this session's device: it is dropped once another session has taken over.
    const std::shared_ptr<DeviceSession> session = model->m_session;
    const std::optional<std::string> udid =
        model->m_deviceInfo ? std::optional<std::string>(model->m_deviceInfo->udid) : std::nullopt;
    DeviceCore::Result<DeviceCore::DeviceOverview> overview = co_await DeviceWork::overview(session);
    if (!model || model->m_session != session)
        co_return;
    if (!overview.ok()) {
        model->setOverviewError(overview.error().guidance());
        co_return;
    }
    model->setOverview(*overview);
    model->setOverviewError(std::nullopt);
    model->setLastLightRefresh(model->m_clock->now());
    if (udid) {
        const DeviceCore::DeviceOverview read = *overview;
        model->m_healthStore->updateDetails(*udid, [&read](DeviceDetailsSnapshot& details) { details.lastOverview = read; });
    }
}

void AppModel::loadComparisonInventory(std::optional<ScanRecord> record)
{
    std::optional<DeviceCore::AppInventory> inventory;
    if (record) {
        try {
            inventory = m_scanStore->load(*record);
        } catch (const std::exception&) {
        }
    }
    setComparisonScan(std::move(record));
    setComparisonInventory(std::move(inventory));
}

} // namespace Sorrelby
