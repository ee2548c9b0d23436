/*
 * Runs the export and the deletion of an app's documents as coroutines that report into a run
 * object held by the model. Each stores its run first, then spawns a coroutine with its own shared
 * pointer to the device session and a QPointer to the model, which is tested again after each wait
 * because the model may be gone. Progress and results find their run by its ID, so a late answer
 * cannot alter a newer run. A deletion takes two steps, request and confirmation; an export's
 * folder may first come from the folder chooser.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Sorrelby {

using DeviceCore::DeviceSession;
using DeviceCore::InstalledApp;
using DeviceCore::Result;

namespace {

// One report of the copy: what has been copied so far and the file concerned.
using ExportReport = std::pair<DeviceSession::ExportSummary, std::string>;

// Whether `path` is `folder` itself or lies below it.
bool within(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

} // namespace

// A deletion that still awaits confirmation does not count, since nothing has been sent to the
// device for it.
bool AppModel::hasUnfinishedRun() const
{
    return isUninstalling() || (m_exportRun && !m_exportRun->finished) ||
           (m_documentDeletion && m_documentDeletion->confirmed && !m_documentDeletion->finished);
}

// Applies `change` to a copy and stores that through the setter. A report for a run that was
// dismissed or replaced is dropped here, so callers need not check.
void AppModel::updateExportRun(const QUuid& runID, const std::function<void(DocumentExportRun&)>& change)
{
    if (!m_exportRun || m_exportRun->id != runID)
        return;
    DocumentExportRun run = *m_exportRun;
    change(run);
    setExportRun(std::move(run));
}

void AppModel::updateDocumentDeletion(const QUuid& runID, const std::function<void(DocumentDeletionRun&)>& change)
{
    if (!m_documentDeletion || m_documentDeletion->id != runID)
        return;
    DocumentDeletionRun run = *m_documentDeletion;
    change(run);
    setDocumentDeletion(std::move(run));
}

void AppModel::exportDocuments(const AppRow& row, const std::filesystem::path& folder)
{
    // One export at a time: a second would share the first one's sheet.
    if (!m_session || isUninstalling() || (m_exportRun && !m_exportRun->finished))
        return;
    // The owner chose a folder: a refusal ends a run with its sentence rather than doing nothing.
    const auto refuse = [&](const DeviceCore::DeviceError& error) {
        DocumentExportRun refused(row, folder);
        refused.error = error.guidance();
        refused.finished = true;
        setExportRun(std::move(refused));
    };
    // This check comes first, so that an empty answer from `newExportDestination` below can be
    // reported as a folder that already exists.
    if (!exportDestination(folder, row.app())) {
        refuse(DeviceCore::DeviceError::protocolFailure("refusing to export outside the chosen folder: " +
                                                        (folder / exportFolderName(row.app())).string()));
        return;
    }
    // Never into a folder that is there already: it holds the owner's files, perhaps edited since an
    // earlier export, which the copy would replace.
    const std::optional<std::filesystem::path> destination = newExportDestination(folder, row.app());
    if (!destination) {
        refuse(DeviceCore::DeviceError::localFile((folder / exportFolderName(row.app(), lastExportFolderNumber)).string(),
                                                  std::generic_category().message(EEXIST)));
        return;
    }
    DocumentExportRun run(row, *destination);
    const QUuid runID = run.id;
    // The run must be in place before the coroutine starts, or `updateExportRun` would find no
    // matching ID and drop its reports.
    setExportRun(std::move(run));
    QPointer<AppModel> self(this);
    spawn([self, session = m_session, runID, row, destination = *destination](TaskHandle) {
        return runExport(self, session, runID, row, destination);
    });
}

// The parameters are taken by value: the coroutine's frame then owns them across the wait,
// whatever becomes of the row or the lambda that started it.
QCoro::Task<> AppModel::runExport(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session, QUuid runID,
                                  AppRow row, std::filesystem::path destination)
{
    if (!model)
        co_return;
    const std::string bundleID = row.bundleID();
    auto copy = [session, bundleID, destination](std::function<void(const ExportReport&)> report, auto done) {
        DeviceSession::ExportProgressCallback progress = [report](const DeviceSession::ExportSummary& summary,
                                                                  const std::string& name) {
            report(ExportReport(summary, name));
        };
        session->exportDocuments(bundleID, destination, std::move(progress), std::move(done));
    };
    // Reports can arrive after the model is gone, so each one tests the pointer. The figures are
    // running totals and replace the earlier ones; they are not added up.
    std::function<void(const ExportReport&)> onReport = [model, runID](const ExportReport& report) {
        if (!model)
            return;
        model->updateExportRun(runID, [&](DocumentExportRun& run) {
            run.files = report.first.files;
            run.bytes = report.first.bytes;
            run.current = report.second;
        });
    };
    Result<DeviceSession::ExportSummary> copied =
        co_await awaitCompletion<DeviceSession::ExportSummary, ExportReport>(copy, onReport);
    if (!model)
        co_return;
    if (copied.ok()) {
        const DeviceSession::ExportSummary summary = *copied;
        // The final summary overwrites the last progress figures, and only here is the number of
        // skipped files filled in.
        model->updateExportRun(runID, [&](DocumentExportRun& run) {
            run.files = summary.files;
            run.bytes = summary.bytes;
            run.skipped = static_cast<int>(summary.skipped.size());
            run.finished = true;
        });
    } else {
        const std::string guidance = copied.error().guidance();
        // The error is stored before `finished` is set, so the run never shows as finished without
        // its reason.
        model->updateExportRun(runID, [&](DocumentExportRun& run) { run.error = guidance; });
        model->updateExportRun(runID, [](DocumentExportRun& run) { run.finished = true; });
    }
}

void AppModel::chooseDocumentsExportFolder(const AppRow& row)
{
    if (!m_folderChooser)
        return;
    QPointer<AppModel> self(this);
    spawn([self, row](TaskHandle) { return chooseExportFolderFor(self, row); });
}

QCoro::Task<> AppModel::chooseExportFolderFor(QPointer<AppModel> model, AppRow row)
{
    // Tested again although the caller has checked: the coroutine has its own weak view of the
    // model and relies on nothing from before it was spawned.
    if (!model || !model->m_folderChooser)
        co_return;
    FolderChooser::Request request;
    request.acceptLabel = "Export Here";
    request.message = "Choose where to save the documents from " + row.name() + ". A folder named \u201C" +
                      exportFolderName(row.app()) + "\u201D is created inside.";
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty())
        request.startFolder = std::filesystem::path(desktop.toStdString());
    // This copy keeps the chooser alive through the wait even if the model is destroyed meanwhile.
    const std::shared_ptr<FolderChooser> chooser = model->m_folderChooser;
    const std::optional<std::filesystem::path> folder = co_await chooser->chooseFolder(request);
    // A relative answer would land wherever the program happens to run.
    if (!model || !folder || !folder->is_absolute())
        co_return;
    model->exportDocuments(row, *folder);
}

// A running export stays: without its run, its reports would be lost and the one-at-a-time check
// in `exportDocuments` would let a second one start.
void AppModel::dismissExportRun()
{
    if (m_exportRun && m_exportRun->finished)
        setExportRun(std::nullopt);
}

void AppModel::requestDocumentDeletion(const AppRow& row)
{
    const std::vector<DocumentEntry> ticked = tickedDocuments(row.bundleID());
    // A ticked folder stands for everything in it; "/" keeps "/Documents/ab" apart from "/Documents/a".
    std::vector<DocumentEntry> entries;
    // With the folder "/Documents/a" ticked along with "/Documents/a/x" and "/Documents/ab", the
    // first and the last remain. The test for unequal paths keeps a folder from covering itself,
    // which would drop it.
    for (const DocumentEntry& entry : ticked) {
        const bool covered = std::any_of(ticked.begin(), ticked.end(), [&](const DocumentEntry& folder) {
            return folder.isDirectory && entry.path != folder.path && within(entry.path, folder.path);
        });
        if (!covered)
            entries.push_back(entry);
    }
    if (entries.empty() || !m_connectionState.isReady() || isUninstalling())
        return;
    // A running deletion is not replaced: its end would have no run to show.
    if (m_documentDeletion && m_documentDeletion->confirmed && !m_documentDeletion->finished)
        return;
    // An unconfirmed or finished run is replaced. The new one remembers the session, so that the
    // confirmation can tell whether the device is still the same.
    setDocumentDeletion(DocumentDeletionRun(row, std::move(entries), m_session));
}

bool AppModel::documentsSessionIsCurrent(const std::shared_ptr<DeviceSession>& session) const
{
    // The null test matters: without a device both pointers could be null and would compare equal.
    return session && m_session == session && m_connectionState.isReady();
}

void AppModel::confirmDocumentDeletion()
{
    // `confirmed` stays set after the run ends, so a second confirmation can neither start the
    // deletion twice nor repeat it.
    if (!m_session || !m_documentDeletion || m_documentDeletion->confirmed)
        return;
    // Only on the device, and over the connection, that the owner saw the entries of.
    if (!m_documentDeletion->isFor(m_session) || !m_connectionState.isReady())
        return;
    // The coroutine works on this copy, so the entries to delete are fixed at the moment of
    // confirmation.
    DocumentDeletionRun run = *m_documentDeletion;
    run.confirmed = true;
    setDocumentDeletion(run);
    QPointer<AppModel> self(this);
    spawn([self, session = m_session, run](TaskHandle) { return runDocumentDeletion(self, session, run); });
}

// The stored listing is erased first, so that if the new read fails, `showDocuments` finds none
// and reads again.
void AppModel::reloadDocuments(const AppRow& row)
{
    DocumentEntries documents = m_documents;
    documents.erase(row.bundleID());
    setDocuments(std::move(documents));
    loadDocuments(row);
}

// Deletes the entries, then brings ticks, listing and app size up to date. If the device has
// changed meanwhile, only the run itself is updated, as the rest of the model now describes
// something else.
QCoro::Task<> AppModel::runDocumentDeletion(QPointer<AppModel> model, std::shared_ptr<DeviceSession> session,
                                            DocumentDeletionRun run)
{
    if (!model)
        co_return;
    const std::string bundleID = run.row.bundleID();
    std::vector<std::string> paths;
    for (const DocumentEntry& entry : run.entries)
        paths.push_back(entry.path);
    auto remove = [session, bundleID, paths](auto done) { session->deleteDocuments(bundleID, paths, std::move(done)); };
    Result<void> removed = co_await awaitCompletion<void>(remove);
    if (!model)
        co_return;

    if (!removed.ok()) {
        const std::string guidance = removed.error().guidance();
        model->updateDocumentDeletion(run.id, [&](DocumentDeletionRun& shown) { shown.error = guidance; });
        // The ticks stay; the listing read again shows what is left.
        if (model->documentsSessionIsCurrent(session))
            model->reloadDocuments(run.row);
        model->updateDocumentDeletion(run.id, [](DocumentDeletionRun& shown) { shown.finished = true; });
        co_return;
    }

    if (model->documentsSessionIsCurrent(session)) {
        std::set<std::string> selected = model->m_selectedDocuments;
        // Both sides carry the bundle ID, so `within` works on whole keys: deleting "/Documents/a"
        // of com.x removes the ticks "com.x|/Documents/a" and "com.x|/Documents/a/b", but not
        // "com.x|/Documents/ab" or another app's.
        std::erase_if(selected, [&](const std::string& key) {
            return std::any_of(paths.begin(), paths.end(),
                               [&](const std::string& path) { return within(key, folderKey(bundleID, path)); });
        });
        model->setSelectedDocuments(std::move(selected));
        model->reloadDocuments(run.row);

        // The app may have left the list while the deletion ran; then there is nothing to measure.
        const auto listed = std::find_if(model->m_apps.begin(), model->m_apps.end(),
                                         [&](const InstalledApp& app) { return app.bundleID == bundleID; });
        if (listed != model->m_apps.end()) {
            const InstalledApp app = *listed;
            auto measure = [session, app](auto done) {
                session->measureSizes(std::vector<InstalledApp>{app}, {}, std::move(done));
            };
            Result<std::vector<InstalledApp>> measured = co_await awaitCompletion<std::vector<InstalledApp>>(measure);
            if (!model)
                co_return;
            // A failed or empty measuring changes nothing and is not reported.
            if (measured.ok() && !measured->empty() && model->documentsSessionIsCurrent(session)) {
                const InstalledApp fresh = measured->front();
                // The list is taken afresh after the wait, so changes made to other apps during
                // the measuring are kept.
                std::vector<InstalledApp> apps = model->m_apps;
                for (InstalledApp& each : apps)
                    if (each.bundleID == fresh.bundleID)
                        each = fresh;
                model->setApps(std::move(apps));
            }
        }
    }
    // Set last, so `hasUnfinishedRun` stays true and the run cannot be dismissed until the
    // measuring is over too.
    model->updateDocumentDeletion(run.id, [](DocumentDeletionRun& shown) { shown.finished = true; });
}

// Withdraws an unconfirmed request or clears a finished run; a deletion under way keeps its run so
// that its outcome can be shown.
void AppModel::dismissDocumentDeletion()
{
    if (m_documentDeletion && m_documentDeletion->confirmed && !m_documentDeletion->finished)
        return;
    setDocumentDeletion(std::nullopt);
}

} // namespace Sorrelby
