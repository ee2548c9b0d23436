/*
 * Drives a device scan as one coroutine that lists the apps, reads the Home Screen, measures sizes
 * and looks up store details, writing each stage's results to the model. A ScanRun carries the
 * token and session that identify the scan, and a run whose token or session is no longer the
 * model's must not touch the scan state. A Stop marks the run and breaks off device work, and the
 * coroutine then ends at its next check. Ends with a living model go through finishScan, which
 * returns the phase to idle so that another scan can start; failures pass through scanFailed
 * first. Document sizes are measured in a task of their own, which the scan starts but does not
 * wait for.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/DeviceManagerAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "AppStoreMetadata/StoreCache.h"
#include "AppStoreMetadata/StoreLookupService.h"
#include "AppStoreMetadata/Timing.h"

#include <algorithm>
#include <set>

namespace Sorrelby {

using DeviceCore::ConnectionState;
using DeviceCore::DeviceError;
using DeviceCore::DeviceSession;
using DeviceCore::InstalledApp;
using DeviceCore::Result;
using DeviceCore::ScanProgress;

namespace {

// A time-out is not counted as a loss; scanFailed gives it a connection state of its own.
bool isConnectionLoss(const DeviceError& error)
{
    return error.kind() == DeviceError::Kind::disconnected || error.kind() == DeviceError::Kind::notConnected;
}

} // namespace

void AppModel::scan()
{
    // A phase other than idle means a scan is under way, so a second request is dropped, not
    // queued.
    if (!m_session || !m_connectionState.isReady() || m_scanPhase != ScanPhase::idle)
        return;
    if (uninstallRunUnfinished()) {
        // Held back, not lost: the run's end starts it.
        m_scanAfterRun = m_session;
        return;
    }
    setLastError(std::nullopt);
    // The fresh token makes any earlier run stale: runIsCurrent turns false for it and its
    // progress callbacks fall silent.
    setScanToken(QUuid::createUuid());
    auto run = std::make_shared<ScanRun>();
    run->token = m_scanToken;
    run->session = m_session;
    m_scanRun = run;
    // A QPointer turns null when the model is destroyed, which lets the coroutine notice this
    // after a wait; a captured raw pointer would dangle.
    QPointer<AppModel> self(this);
    setScanTask(spawn([self, run](TaskHandle handle) { return scanRunOf(self, run, std::move(handle)); }));
}

void AppModel::scanNow(const std::string& udid)
{
    // Scans at once only when the device is selected and ready. A selected device that is not
    // ready is connected first, and any other device becomes the selection, keeping the open page
    // except that the page for all devices gives way to Apps.
    if (m_selectedUDID == udid && m_session && m_connectionState.isReady()) {
        scan();
        return;
    }
    if (m_selectedUDID == udid) {
        QPointer<AppModel> self(this);
        spawn([self, udid](TaskHandle) { return connectOf(self, udid); });
        return;
    }
    setSidebarSelection(SidebarItem(udid, m_page == Page::allDevices ? Page::apps : m_page));
}

void AppModel::cancelScan()
{
    if (!m_scanTask)
        return;
    // The run tests the flag at every step, so a Stop between two device calls is not lost; only a
    // listing or measuring under way has device work to break off.
    if (m_scanRun && runIsCurrent(*m_scanRun)) {
        // Set before the session is cancelled, so that whatever the cancel sets off already finds
        // the run stopped.
        m_scanRun->cancelled = true;
        if (m_scanRun->deviceWorkRuns)
            m_scanRun->session->cancel();
    }
    m_scanTask->cancel();
}

bool AppModel::scanIsCurrent(const QUuid& token, const std::shared_ptr<DeviceSession>& session) const
{
    // Both must match: a replaced session makes a run stale even when no newer scan has drawn a
    // token.
    return m_scanToken == token && m_session.get() == session.get();
}

bool AppModel::runIsCurrent(const ScanRun& run) const
{
    return scanIsCurrent(run.token, run.session);
}

void AppModel::finishScan(const ScanRun& run)
{
    // A stale run ending late would otherwise set a newer scan's phase to idle and wipe its
    // progress.
    if (!runIsCurrent(run))
        return;
    setScanPhase(ScanPhase::idle);
    setScanProgress(std::nullopt);
    setStoreProgress(std::nullopt);
    setIconProgress(std::nullopt);
}

std::function<void(const ScanProgress&)> AppModel::deliverScanProgress(QUuid token)
{
    QPointer<AppModel> self(this);
    return [self, token](const ScanProgress& progress) {
        // The callback may outlive both the model and its scan, so it tests for each before
        // writing.
        if (self && self->m_scanToken == token)
            self->setScanProgress(progress);
    };
}

std::function<void(const std::pair<int, int>&)> AppModel::deliverIconProgress(QUuid token)
{
    QPointer<AppModel> self(this);
    return [self, token](const std::pair<int, int>& progress) {
        // A report of a superseded scan would show its numbers in the newer scan's line.
        if (!self || self->m_scanToken != token)
            return;
        // Every report notifies, equal or not.
        self->m_iconProgress = IconProgress{progress.first, progress.second};
        Q_EMIT self->iconProgressChanged();
    };
}

// The arguments are taken by value because they must live in the coroutine's frame across the
// waits; the shared run also stays valid after m_scanRun moves on to a newer one.
QCoro::Task<> AppModel::scanRunOf(QPointer<AppModel> model, std::shared_ptr<ScanRun> run, TaskHandle handle)
{
    if (!model)
        co_return;
    const std::shared_ptr<DeviceSession> session = run->session;
    // Tests the model first, since it may have been destroyed during the wait just before. False
    // means the run must stop writing results and end.
    const auto checkpoint = [&model, &run] { return model && !run->cancelled && model->runIsCurrent(*run); };

    // Listing.
    model->setScanPhase(ScanPhase::listing);
    std::function<void(const ScanProgress&)> onProgress = model->deliverScanProgress(run->token);
    auto list = [session](auto progress, auto done) { session->listApps(std::move(progress), std::move(done)); };
    // Tells cancelScan that there is device work to break off. It is cleared right after the wait,
    // before any return, so a later Stop does not cancel the session for nothing.
    run->deviceWorkRuns = true;
    Result<std::vector<InstalledApp>> listed =
        co_await awaitCompletion<std::vector<InstalledApp>, ScanProgress>(list, onProgress, handle);
    run->deviceWorkRuns = false;
    if (!model)
        co_return;
    // The error is handled before the checkpoint because a stopped listing normally returns as
    // cancelled and needs the reconnect below. The checkpoint then catches a Stop that came too
    // late to keep the listing from succeeding.
    if (!listed.ok()) {
        const DeviceError error = listed.error();
        if (error.kind() == DeviceError::Kind::cancelled && model->runIsCurrent(*run))
            spawnQuietReconnect(model, session);
        model->scanFailed(*run, error);
        co_return;
    }
    if (!checkpoint()) {
        model->finishScan(*run);
        co_return;
    }
    const std::vector<InstalledApp> listing = *listed;
    // While m_cachedScanDate is set, the rows on view are handed to carryOverSizes along with the
    // new listing; the date is cleared once measuring has replaced them.
    if (!model->m_cachedScanDate)
        model->setApps(listing);
    else
        model->setApps(carryOverSizes(listing, model->m_apps));

    // Icons.
    model->setScanPhase(ScanPhase::icons);
    // Yields an error only when the whole scan must end. Other trouble with the Home Screen comes
    // back empty, as does a stopped run, so the checkpoint below is still needed.
    std::optional<DeviceError> iconsFailure = co_await readHomeScreenForScan(model, run, listing, handle);
    if (!model)
        co_return;
    if (iconsFailure) {
        model->scanFailed(*run, *iconsFailure);
        co_return;
    }
    if (!checkpoint()) {
        model->finishScan(*run);
        co_return;
    }

    // Measuring, of the plain listing.
    model->setScanPhase(ScanPhase::measuring);
    auto measure = [session, listing](auto progress, auto done) {
        session->measureSizes(listing, std::move(progress), std::move(done));
    };
    run->deviceWorkRuns = true;
    Result<std::vector<InstalledApp>> measured =
        co_await awaitCompletion<std::vector<InstalledApp>, ScanProgress>(measure, onProgress, handle);
    run->deviceWorkRuns = false;
    if (!model)
        co_return;
    if (!measured.ok()) {
        const DeviceError error = measured.error();
        if (error.kind() == DeviceError::Kind::cancelled && model->runIsCurrent(*run))
            spawnQuietReconnect(model, session);
        model->scanFailed(*run, error);
        co_return;
    }
    if (!checkpoint()) {
        model->finishScan(*run);
        co_return;
    }
    model->setApps(*measured);
    // The device's own list from now on: its saved scans no longer predate what an ended run removed, so
    // they are shown as they are (an app installed again since stays listed).
    if (model->m_deviceInfo && model->m_deviceInfo->udid == model->m_uninstallRunUDID &&
        !model->uninstallRunUnfinished())
        model->m_uninstallRunUDID.clear();
    model->setCachedScanDate(std::nullopt);
    // A finished measuring earns the next connection loss its one automatic reconnect again.
    model->setReconnectedAfterFailure(false);
    // Must come before saveScan, which stamps the saved inventory with m_lastScan. Likewise
    // setApps comes before pruneTray, which drops tray entries that are no longer among m_apps.
    model->setLastScan(model->m_clock->now());
    model->pruneTray();
    model->saveScan();
    model->measureDocumentSizes();

    // Between the two refreshes only the model's existence is tested; a Stop during either takes
    // effect at the checkpoint after the second.
    co_await model->refreshOverview();
    if (!model)
        co_return;
    co_await model->refreshHealth();
    if (!checkpoint()) {
        if (model)
            model->finishScan(*run);
        co_return;
    }

    // Enriching: the store lookup ends early when the scan is stopped.
    model->setScanPhase(ScanPhase::enriching);
    co_await model->refreshStore(handle);
    // No checkpoint is needed here, since finishScan itself ignores a stale run.
    if (model)
        model->finishScan(*run);
}

void AppModel::spawnQuietReconnect(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session)
{
    spawn([model, session](TaskHandle) { return quietReconnect(model, session); });
}

QCoro::Task<> AppModel::quietReconnect(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session)
{
    // Cancelling a listing or measuring drops the session's connection; it is made again without the
    // steps that follow a new connection, so that the device stays usable after a Stop.
    const ConnectionState state = co_await DeviceWork::connect(session);
    // The user may have moved to another device during the wait; its connection state must not be
    // overwritten with this one's.
    if (!model || model->m_session != session)
        co_return;
    // Only a failed reconnect is written. A successful one leaves the model's state as it was, so
    // the break does not show.
    if (!state.isReady())
        model->setConnectionState(state);
}

void AppModel::scanFailed(const ScanRun& run, const DeviceError& error)
{
    if (!runIsCurrent(run)) {
        finishScan(run);
        return;
    }
    // Tries one silent reconnect, provided the device is still in the device list. An unplugged
    // device that has left the list, or a second loss before a measuring has finished, is reported
    // as an error instead.
    if (isConnectionLoss(error) && !m_reconnectedAfterFailure && m_selectedUDID &&
        std::any_of(m_devices.begin(), m_devices.end(),
                    [&](const DeviceCore::USBMuxDevice& device) { return device.udid == *m_selectedUDID; })) {
        // Set before the reconnect starts, so that a failure following it cannot set off another
        // round.
        setReconnectedAfterFailure(true);
        reconnectAfterScanFailure();
        finishScan(run);
        return;
    }
    // A cancelled scan is the result of a Stop, not something to report as an error.
    if (error.kind() != DeviceError::Kind::cancelled)
        setLastError(error);
    if (isConnectionLoss(error)) {
        setConnectionState(ConnectionState::disconnected());
        // A lost connection also clears the device info, while a time-out below keeps it and only
        // marks the connection as failed.
        setDeviceInfo(std::nullopt);
    } else if (error.kind() == DeviceError::Kind::timedOut) {
        setConnectionState(ConnectionState::failed(DeviceError::timedOut()));
    }
    finishScan(run);
}

void AppModel::reconnectAfterScanFailure()
{
    QPointer<AppModel> self(this);
    // The identifier is captured now, so a change of selection before the task runs does not
    // redirect the reconnect.
    spawn([self, udid = m_selectedUDID](TaskHandle) { return connectOf(self, udid); });
}

void AppModel::pruneTray()
{
    std::set<std::string> installed;
    for (const auto& app : m_apps)
        installed.insert(app.bundleID);
    std::vector<std::string> kept;
    for (const auto& bundleID : m_tray)
        if (installed.count(bundleID))
            kept.push_back(bundleID);
    // The kept list only ever leaves entries out, so equal sizes mean nothing was removed and the
    // tray need not be set or saved.
    if (kept.size() == m_tray.size())
        return;
    setTray(std::move(kept));
    saveTray();
}

void AppModel::measureDocumentSizes()
{
    if (!m_session || !m_connectionState.isReady() || !m_deviceInfo)
        return;
    std::vector<std::string> bundleIDs;
    // An app that does not say whether it supports file sharing counts as not supporting it.
    for (const auto& app : m_apps)
        if (app.supportsFileSharing.value_or(false))
            bundleIDs.push_back(app.bundleID);
    // Cancelled before the new task takes its place, so that two measurings do not run side by
    // side.
    if (m_documentsMeasureTask)
        m_documentsMeasureTask->cancel();
    QPointer<AppModel> self(this);
    // Held weakly so that a waiting measuring does not keep a replaced session alive.
    std::weak_ptr<DeviceSession> session = m_session;
    setDocumentsMeasureTask(spawn([self, session, udid = m_deviceInfo->udid, bundleIDs](TaskHandle handle) {
        return runDocumentSizes(self, session, udid, bundleIDs, std::move(handle));
    }));
}

QCoro::Task<> AppModel::runDocumentSizes(QPointer<AppModel> model, std::weak_ptr<DeviceSession> weakSession,
                                         std::string udid, std::vector<std::string> bundleIDs, TaskHandle handle)
{
    // The sizes belong to the session and device the measuring started with, checked after every wait.
    const auto stillOurs = [&] {
        const std::shared_ptr<DeviceSession> session = weakSession.lock();
        return !handle.isCancelled() && model && session && model->m_session == session && model->m_deviceInfo &&
               model->m_deviceInfo->udid == udid;
    };
    for (const auto& bundleID : bundleIDs) {
        if (!stillOurs())
            co_return;
        // Cannot be null: stillOurs has just locked it and there is no wait in between. The strong
        // reference lasts for this one app's measuring.
        const std::shared_ptr<DeviceSession> session = weakSession.lock();
        auto start = [session, bundleID](auto done) { session->documentsSize(bundleID, std::move(done)); };
        Result<std::int64_t> size = co_await awaitCompletion<std::int64_t>(start, handle);
        if (!stillOurs())
            co_return;
        // One app that cannot be measured is skipped; the others still get their sizes.
        if (!size.ok())
            continue;
        // Stored and saved app by app, so a measuring that is cut short keeps the sizes it has
        // already read.
        std::map<std::string, std::int64_t> sizes = model->m_documentSizes;
        sizes[bundleID] = *size;
        model->setDocumentSizes(std::move(sizes));
        // Under the device measured: stillOurs has just checked that it is the connected one.
        model->saveDocumentSizes();
    }
}

std::string AppModel::statusLine() const
{
    const auto completed = [this] { return std::to_string(m_scanProgress ? m_scanProgress->completed : 0); };
    switch (m_scanPhase) {
    case ScanPhase::idle:
        if (m_apps.empty())
            return {};
        return std::to_string(m_apps.size()) + " apps \u00B7 " + ByteText::string(totalAppBytes()) + " in apps \u00B7 " +
               ByteText::string(totalDataBytes()) + " in data";
    case ScanPhase::listing:
        return "Listing apps\u2026 " + completed();
    case ScanPhase::icons:
        if (!m_iconProgress)
            return "Reading the Home Screen\u2026";
        return "Fetching icons from the " + deviceWord() + "\u2026 " + std::to_string(m_iconProgress->done) + "/" +
               std::to_string(m_iconProgress->total);
    case ScanPhase::measuring: {
        // Falls back to the number of rows when no total was reported: 7 completed among 120 apps
        // reads "7/120".
        const std::int64_t total = m_scanProgress && m_scanProgress->total ? *m_scanProgress->total
                                                                            : static_cast<std::int64_t>(m_apps.size());
        return "Measuring sizes\u2026 " + completed() + "/" + std::to_string(total);
    }
    case ScanPhase::enriching:
        if (!m_storeProgress)
            return "Fetching store details\u2026";
        return "Fetching store details\u2026 " + std::to_string(m_storeProgress->resolved) + "/" +
               std::to_string(m_storeProgress->total);
    }
    return {};
}

QCoro::Task<std::map<std::string, AppStoreMetadata::StoreLookupResult>>
AppModel::storeResults(std::vector<InstalledApp> apps)
{
    using Results = std::map<std::string, AppStoreMetadata::StoreLookupResult>;
    if (apps.empty())
        co_return Results{};
    std::optional<std::string> phoneStorefront;
    // The first app with a storefront code decides for the whole lookup; with none, the service's
    // storefront function is given an empty value.
    for (const auto& app : apps) {
        if (app.store && app.store->storefrontCountryCode) {
            phoneStorefront = app.store->storefrontCountryCode;
            break;
        }
    }
    std::vector<std::string> bundleIDs;
    bundleIDs.reserve(apps.size());
    for (const auto& app : apps)
        bundleIDs.push_back(app.bundleID);
    // The captures are copied out of the model here, before the work leaves the main thread, so
    // the worker never touches the model.
    auto work = [directory = m_storeCacheDirectory, client = m_storeClient,
                 storefront = AppStoreMetadata::StoreLookupService::storefront(phoneStorefront),
                 bundleIDs](std::stop_token stop) {
        std::shared_ptr<AppStoreMetadata::StoreCache> cache;
        try {
            cache = std::make_shared<AppStoreMetadata::StoreCache>(directory);
        } catch (const std::exception&) {
            // A cache that cannot be opened yields no store results instead of an error, so the
            // caller carries on without them.
            return Results{};
        }
        AppStoreMetadata::StoreLookupService service(AppStoreMetadata::StoreLookupService::Configuration(storefront),
                                                     cache, client, AppStoreMetadata::systemNow,
                                                     AppStoreMetadata::interruptibleSleep);
        return service.lookup(bundleIDs, {}, stop);
    };
    Results results = co_await runOffMainThread(work);
    co_return results;
}

} // namespace Sorrelby
