#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/DeviceManagerAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/health/CachedHealth.h"

#include <algorithm>
#include <filesystem>

namespace Sorrelby {

using DeviceCore::ConnectionState;
using DeviceCore::DeviceError;
using DeviceCore::DeviceSession;
using DeviceCore::ManagementInfo;
using DeviceCore::Result;
using DeviceCore::UninstallPolicy;
using DeviceCore::UninstallProgress;

namespace {

constexpr const char* trayPrefix = "tray.";
constexpr double refusalToastSeconds = 6;
constexpr double clearHistoryToastSeconds = 9;

bool isSettled(const UninstallRun::Status& status)
{
    return std::holds_alternative<UninstallRun::Done>(status) || std::holds_alternative<UninstallRun::Failed>(status);
}

// A removal that failed this way has left the session without its connection.
bool lostTheConnection(const DeviceError& error)
{
    return error.kind() == DeviceError::Kind::disconnected || error.kind() == DeviceError::Kind::timedOut;
}

} // namespace

void AppModel::requestUninstall(const std::set<std::string>& bundleIDs, UninstallRequest::Origin origin)
{
    std::vector<AppRow> rows;
    for (const AppRow& row : m_allRows)
        if (bundleIDs.count(row.id()))
            rows.push_back(row);
    // Largest first; apps with no known size (-1) last, equal ones in row order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const AppRow& a, const AppRow& b) { return a.totalSizeSort() > b.totalSizeSort(); });
    if (rows.empty() || !m_connectionState.isReady() || m_scanPhase != ScanPhase::idle || isUninstalling())
        return;
    UninstallRequest request(rows, UninstallPolicy::anyUserApp(), origin);
    m_uninstallAccepted = AcceptedFor{request.id, m_session, m_deviceInfo ? m_deviceInfo->udid : std::string()};
    setPendingUninstall(std::move(request));
    refreshManagement();
}

void AppModel::refreshManagement()
{
    if (!m_session || !m_deviceInfo)
        return;
    QPointer<AppModel> self(this);
    spawn([self, session = m_session, udid = m_deviceInfo->udid](TaskHandle) {
        return refreshManagementOf(self, session, udid);
    });
}

QCoro::Task<> AppModel::refreshManagementOf(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session,
                                            std::string udid)
{
    if (!model)
        co_return;
    auto fetch = [session](auto done) { session->managementInfo(std::move(done)); };
    Result<ManagementInfo> fetched = co_await awaitCompletion<ManagementInfo>(fetch);
    // An answer for a device the owner has left, or a failure, stores nothing; nor does a record that
    // holds nothing, which the device answers when it could read nothing.
    if (!model || !fetched.ok() || model->m_session != session || !holdsFacts(*fetched))
        co_return;
    const ManagementInfo management = *fetched;
    model->m_healthStore->updateDetails(udid, [&](DeviceDetailsSnapshot& details) { details.management = management; });
    model->setDetails(model->m_healthStore->details(udid));
}

bool AppModel::stillAcceptedFor(const std::optional<AcceptedFor>& accepted, const QUuid& request) const
{
    // The request was accepted for this very session and device, and nothing has started since that a
    // removal must not overlap.
    return accepted && accepted->request == request && m_session && accepted->session.lock() == m_session &&
           m_connectionState.isReady() && m_deviceInfo && m_deviceInfo->udid == accepted->udid &&
           m_scanPhase == ScanPhase::idle && !isUninstalling();
}

void AppModel::closeUninstallConfirmations()
{
    setPendingUninstall(std::nullopt);
    setFinalConfirmation(std::nullopt);
}

void AppModel::proceed(const UninstallRequest& shown)
{
    // The caller may hand in the pending request itself, which the next line clears.
    const UninstallRequest request = shown;
    setPendingUninstall(std::nullopt);
    if (!stillAcceptedFor(m_uninstallAccepted, request.id)) {
        closeUninstallConfirmations();
        sayNothingRemoved(request.id);
        return;
    }
    if (!request.requiresFinalConfirmation())
        confirmUninstall(request);
    else
        setFinalConfirmation(request);
}

void AppModel::confirmUninstall(const UninstallRequest& shown)
{
    const UninstallRequest request = shown; // it may be one of the two that close now
    closeUninstallConfirmations();
    if (!stillAcceptedFor(m_uninstallAccepted, request.id)) {
        sayNothingRemoved(request.id);
        return;
    }
    if (deletionBlocked()) {
        // The owner has confirmed; say why nothing happens.
        showToast("This " + deviceWord() + " doesn't allow deleting apps right now, so nothing would be removed.",
                  Toast::Style::problem, std::nullopt, std::nullopt, refusalToastSeconds);
        return;
    }
    std::vector<AppRow> rows;
    for (const UninstallRequest::Item& item : request.allowed())
        rows.push_back(item.row);
    if (rows.empty())
        return;
    m_uninstallAccepted.reset();
    UninstallRun run(rows);
    const QUuid runID = run.id;
    setUninstallRun(std::move(run));
    // Every deletion is recorded under the device the run started on, whatever happens meanwhile.
    const std::string udid = m_deviceInfo ? m_deviceInfo->udid : m_selectedUDID.value_or(std::string());
    const std::string deviceName = m_deviceInfo ? m_deviceInfo->name : deviceWord();
    m_uninstallRunUDID = udid;
    QPointer<AppModel> self(this);
    spawn([self, runID, rows, session = m_session, udid, deviceName](TaskHandle) {
        return runUninstall(self, runID, rows, session, udid, deviceName);
    });
}

QCoro::Task<> AppModel::runUninstall(QPointer<AppModel> model, QUuid runID, std::vector<AppRow> rows,
                                     std::shared_ptr<DeviceSession> session, std::string udid, std::string deviceName)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!model)
            co_return;
        model->setUninstallStatus(runID, i, UninstallRun::Running{"Removing\u2026"});
        const std::string bundleID = rows[i].id();
        DeviceSession::UninstallProgressCallback progress = model->uninstallProgressCallback(runID, i);
        auto remove = [session, bundleID, progress](auto done) {
            session->uninstall(bundleID, UninstallPolicy::anyUserApp(), progress, std::move(done));
        };
        Result<void> removed = co_await awaitCompletion<void>(remove);
        if (!model)
            co_return;
        if (removed.ok()) {
            model->setUninstallStatus(runID, i, UninstallRun::Done{removedBytes(rows[i].app())});
            model->appRemoved(rows[i], session, udid, deviceName);
            continue;
        }
        const DeviceError error = removed.error();
        model->setUninstallStatus(runID, i, UninstallRun::Failed{error.guidance()});
        const auto skipTheRest = [&] {
            for (std::size_t later = i + 1; later < rows.size(); ++later)
                model->setUninstallStatus(runID, later, UninstallRun::Failed{"Skipped"});
        };
        if (error.kind() == DeviceError::Kind::cancelled) {
            skipTheRest();
            break;
        }
        if (!lostTheConnection(error))
            continue;
        // One closed installation_proxy connection or one removal the device did not answer in time says
        // nothing of the cable: the session's connection is made again, for the next app and for what the
        // window shows. Only a device that can't be reached again is gone.
        const bool more = i + 1 < rows.size();
        if (!more && model->m_session != session)
            break;
        const ConnectionState state = co_await DeviceWork::connect(session);
        if (!model)
            co_return;
        if (state.isReady())
            continue;
        skipTheRest();
        // Only the device the run removes from is shown so, never one chosen since.
        if (model->m_session == session) {
            model->setConnectionState(state.isDisconnected() ? ConnectionState::disconnected() : state);
            if (state.isDisconnected())
                model->setDeviceInfo(std::nullopt);
        }
        break;
    }
    if (model)
        model->finishUninstallRun(runID);
}

DeviceSession::UninstallProgressCallback AppModel::uninstallProgressCallback(QUuid runID, std::size_t index)
{
    QPointer<AppModel> self(this);
    return [self, runID, index](const UninstallProgress& progress) {
        std::string text = uninstallProgressText(progress);
        postToMainThread([self, runID, index, text = std::move(text)]() {
            if (!self || !self->m_uninstallRun || self->m_uninstallRun->id != runID ||
                index >= self->m_uninstallRun->items.size() ||
                !std::holds_alternative<UninstallRun::Running>(self->m_uninstallRun->items[index].status))
                return;
            self->setUninstallStatus(runID, index, UninstallRun::Running{text});
        });
    };
}

void AppModel::setUninstallStatus(const QUuid& runID, std::size_t index, UninstallRun::Status status)
{
    if (!m_uninstallRun || m_uninstallRun->id != runID || index >= m_uninstallRun->items.size())
        return;
    // A status moves forward only: nothing leaves done or failed, nothing returns to waiting.
    const UninstallRun::Status& current = m_uninstallRun->items[index].status;
    if (isSettled(current) || std::holds_alternative<UninstallRun::Waiting>(status))
        return;
    UninstallRun run = *m_uninstallRun;
    run.items[index].status = std::move(status);
    setUninstallRun(std::move(run));
}

void AppModel::finishUninstallRun(const QUuid& runID)
{
    if (!m_uninstallRun || m_uninstallRun->id != runID || m_uninstallRun->isFinished)
        return;
    UninstallRun run = *m_uninstallRun;
    run.isFinished = true;
    setUninstallRun(std::move(run));
    // A scan the run held back (a device connected meanwhile) starts now, for the session still shown.
    const std::shared_ptr<DeviceSession> waiting = m_scanAfterRun.lock();
    m_scanAfterRun.reset();
    if (waiting && waiting == m_session)
        scan();
}

void AppModel::sayNothingRemoved(const QUuid& request)
{
    // The other reasons (another device, a lost connection) show in the window; a scan that started
    // meanwhile does not.
    const std::optional<AcceptedFor>& accepted = m_uninstallAccepted;
    if (!accepted || accepted->request != request || m_scanPhase == ScanPhase::idle || !m_session ||
        accepted->session.lock() != m_session)
        return;
    showToast("A scan of this " + deviceWord() + " started meanwhile, so nothing was removed. Try again when it has "
              "finished.",
              Toast::Style::problem, std::nullopt, std::nullopt, refusalToastSeconds);
}

void AppModel::appRemoved(const AppRow& row, const std::shared_ptr<DeviceSession>& session, const std::string& udid,
                          const std::string& deviceName)
{
    const std::string bundleID = row.id();
    // The run's device is shown also through a session made since (a switch away and back).
    if (m_session == session || (!udid.empty() && m_selectedUDID == udid)) {
        takeOutOfShown(bundleID);
    } else if (m_trayUDID && *m_trayUDID == udid) {
        // The bin shown is still that device's.
        removeFromTray(bundleID);
    } else if (!udid.empty()) {
        // The model shows another device now: only the removed app's own device's stored bin changes.
        std::vector<std::string> stored = storedTexts(trayPrefix + udid);
        if (std::erase(stored, bundleID))
            m_defaults->set(trayPrefix + udid, DefaultsValue::strings(stored));
    }
    recordDeletion(row, udid, deviceName);
}

void AppModel::takeOutOfShown(const std::string& bundleID)
{
    std::vector<DeviceCore::InstalledApp> apps = m_apps;
    const std::size_t listed =
        std::erase_if(apps, [&](const DeviceCore::InstalledApp& app) { return app.bundleID == bundleID; });
    setApps(std::move(apps));
    dropStoreResult(bundleID, listed);
    std::set<std::string> selection = m_selection;
    selection.erase(bundleID);
    setSelection(std::move(selection));
    removeFromTray(bundleID);
    dropHomeScreenIcons({bundleID});
}

void AppModel::forgetRemovedByRun(const std::string& udid)
{
    if (!m_uninstallRun || udid.empty() || m_uninstallRunUDID != udid)
        return;
    std::vector<std::string> removed;
    for (const UninstallRun::Item& item : m_uninstallRun->items)
        if (std::holds_alternative<UninstallRun::Done>(item.status))
            removed.push_back(item.id());
    for (const std::string& bundleID : removed)
        takeOutOfShown(bundleID);
}

void AppModel::dropHomeScreenIcons(const std::vector<std::string>& bundleIDs)
{
    const auto without = [&](const DeviceCore::HomeScreenState& state) {
        DeviceCore::HomeScreenState result = state;
        try {
            for (const std::string& bundleID : bundleIDs)
                result = result.removingApp(bundleID);
        } catch (const std::exception&) {
            return state;
        }
        return result;
    };
    if (m_homeScreenState)
        setHomeScreenState(without(*m_homeScreenState));
    if (m_editedHomeScreen)
        setEditedHomeScreen(without(*m_editedHomeScreen));
}

void AppModel::recordDeletion(const AppRow& row, const std::string& udid, const std::string& deviceName)
{
    const DeviceCore::InstalledApp& app = row.app();
    const AppStoreMetadata::StoreListing* listing = row.listing();
    std::optional<std::string> genre;
    if (listing && listing->primaryGenre)
        genre = listing->primaryGenre;
    else if (app.store)
        genre = app.store->genre;
    DeletionRecord record(m_clock->now(), udid, deviceName, app.bundleID,
                          app.displayName ? *app.displayName : app.bundleName ? *app.bundleName : app.bundleID,
                          app.appSize, app.dataSize, genre, listing ? listing->storeURL : std::nullopt,
                          listing != nullptr);
    std::vector<DeletionRecord> records = m_deletionRecords;
    records.push_back(record);
    setDeletionRecords(std::move(records));
    try {
        m_history->append(record);
    } catch (const std::exception&) {
        // The record stays in the list shown; the file keeps what it had.
    }
}

void AppModel::dismissUninstallRun()
{
    if (m_uninstallRun && m_uninstallRun->isFinished)
        setUninstallRun(std::nullopt);
}

void AppModel::clearHistory()
{
    try {
        m_history->removeAll();
    } catch (const std::filesystem::filesystem_error& error) {
        // The file still holds the records, so the list shown keeps them too.
        showToast("Couldn't clear the deletion history: " + error.code().message(), Toast::Style::problem,
                  std::nullopt, std::nullopt, clearHistoryToastSeconds);
        return;
    } catch (const std::exception& error) {
        showToast(std::string("Couldn't clear the deletion history: ") + error.what(), Toast::Style::problem,
                  std::nullopt, std::nullopt, clearHistoryToastSeconds);
        return;
    }
    setDeletionRecords({});
}

} // namespace Sorrelby
