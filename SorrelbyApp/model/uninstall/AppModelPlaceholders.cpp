/*
 * Deletes the Home Screen icons of apps that aren't downloaded, in two steps.
 * requestDeleteNotDownloaded filters the given IDs into a pending request and notes the session
 * and device it was made for. confirmDeleteNotDownloaded takes that request, checks that it still
 * fits, raises the deleting flag and starts deleteNotDownloadedRun. The run deletes one icon after
 * another, reads the Home Screen back to see which are gone, then lowers the flag and shows a
 * summary.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include <algorithm>
#include <set>

namespace Sorrelby {

using DeviceCore::DeviceError;
using DeviceCore::DeviceSession;
using DeviceCore::HomeScreenState;
using DeviceCore::Result;
using DeviceCore::UninstallPolicy;

void AppModel::requestDeleteNotDownloaded(const std::vector<std::string>& bundleIDs)
{
    if (!m_connectionState.isReady() || m_scanPhase != ScanPhase::idle || isUninstalling() || m_isDeletingPlaceholders ||
        m_isWritingHomeScreen)
        return;
    if (m_homeScreenMoveCount != 0) {
        setHomeScreenApplyMessage("Apply or discard your Home Screen changes first; deleting these icons reads the " +
                                  deviceWord() + "'s layout again.");
        return;
    }
    const std::optional<DeviceCore::HomeScreenLayout> layout = homeScreen();
    if (!layout)
        return;
    std::vector<PlaceholderDeleteRequest::Item> items;
    std::set<std::string> taken;
    for (const std::string& bundleID : bundleIDs) {
        // Skips IDs that are no such icon and repeats of one already taken, so an icon is listed
        // once.
        if (homeScreenKind(bundleID) != HomeScreenItemKind::notDownloaded || !taken.insert(bundleID).second)
            continue;
        items.push_back({bundleID, layout->name(bundleID).value_or(bundleID)});
    }
    if (items.empty()) {
        setHomeScreenApplyMessage("Only icons of apps that aren't downloaded can be deleted this way.");
        return;
    }
    PlaceholderDeleteRequest request(std::move(items));
    // The id is read before the request is moved away on the next line.
    m_placeholderAccepted = AcceptedFor{request.id, m_session, m_deviceInfo ? m_deviceInfo->udid : std::string()};
    setPendingPlaceholderDelete(std::move(request));
}

void AppModel::confirmDeleteNotDownloaded(const PlaceholderDeleteRequest& shown)
{
    // The caller may hand in the pending request itself, which the next line clears.
    const PlaceholderDeleteRequest request = shown;
    setPendingPlaceholderDelete(std::nullopt);
    if (deletionBlocked()) {
        setHomeScreenApplyMessage("The " + deviceWord() + " isn't allowing apps to be deleted (Screen Time or a profile).");
        return;
    }
    // The request was made for this very session and device; after a switch it is dropped. Nor does it
    // start while the Home Screen is being written, whose write would bring the icons back.
    if (!stillAcceptedFor(m_placeholderAccepted, request.id) || m_isDeletingPlaceholders || m_isWritingHomeScreen)
        return;
    // Raised before the run starts, so a second request or confirmation is turned away from here
    // on.
    setIsDeletingPlaceholders(true);
    QPointer<AppModel> self(this);
    // The run keeps the session it was confirmed with, so its deletions stay with that device even
    // if the model moves to another. Arguments are passed by value because the coroutine can
    // outlive this call.
    spawn([self, request, session = m_session](TaskHandle) { return deleteNotDownloadedRun(self, request, session); });
}

QCoro::Task<> AppModel::deleteNotDownloadedRun(QPointer<AppModel> model, PlaceholderDeleteRequest request,
                                               std::shared_ptr<DeviceSession> session)
{
    if (!model)
        co_return;
    std::vector<std::string> failures;
    for (const PlaceholderDeleteRequest::Item& item : request.items) {
        const std::string bundleID = item.id;
        auto remove = [session, bundleID](auto done) {
            session->deleteNotDownloadedApp(bundleID, UninstallPolicy::anyUserApp(), {}, std::move(done));
        };
        Result<void> removed = co_await awaitCompletion<void>(remove);
        // The model can be destroyed during a wait, so the pointer is tested again after each one;
        // a run without its model ends and leaves the remaining icons alone.
        if (!model)
            co_return;
        if (removed.ok())
            continue;
        const DeviceError error = removed.error();
        failures.push_back(item.name + ": " + error.guidance());
        // After a lost connection or a cancellation the rest isn't tried; other errors are noted
        // and the loop goes on. Either way the read-back below still runs.
        if (error.kind() == DeviceError::Kind::disconnected || error.kind() == DeviceError::Kind::cancelled)
            break;
    }

    // Success is judged by the Home Screen read back, once.
    auto read = [session](auto done) { session->homeScreenState(std::move(done)); };
    Result<HomeScreenState> state = co_await awaitCompletion<HomeScreenState>(read);
    if (!model)
        co_return;
    std::vector<std::string> names;
    std::vector<std::string> stillThere;
    for (const PlaceholderDeleteRequest::Item& item : request.items)
        names.push_back(item.name);
    if (state.ok()) {
        const std::vector<std::string> ids = state->layout().allBundleIDs();
        const std::set<std::string> present(ids.begin(), ids.end());
        std::vector<std::string> gone;
        for (const PlaceholderDeleteRequest::Item& item : request.items) {
            // An icon whose deletion reported an error but is absent here still counts as gone.
            if (present.count(item.id))
                stillThere.push_back(item.name);
            else
                gone.push_back(item.id);
        }
        // One device's Home Screen never replaces another's; the same device shown through a session made
        // since takes it. Unapplied edits keep their moves but lose the icons the device took away.
        const std::string& udid = session->device().udid;
        if (model->m_session == session || (!udid.empty() && model->m_selectedUDID == udid)) {
            model->setHomeScreenState(*state);
            model->dropHomeScreenIcons(gone);
        }
    }
    // Reached on every path where the model still exists, failed deletions included, so the flag
    // doesn't stay raised.
    model->setIsDeletingPlaceholders(false);
    // When the read-back failed stillThere is empty too, so state.ok() goes along to tell that
    // case apart.
    model->setHomeScreenApplyMessage(
        placeholderDeletionSummary(names, stillThere, failures, state.ok(), model->deviceWord()));
}

} // namespace Sorrelby
