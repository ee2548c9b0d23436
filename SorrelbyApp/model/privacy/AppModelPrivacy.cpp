/*
 * Keeps a list of apps per device for the owner to go through, and brings in App Privacy Report
 * files. The list is stored as bundle IDs in the defaults and joined with the current rows when it
 * is shown. A report is read by readPrivacyReport and then stored and shown by applyPrivacyReport,
 * either directly through importPrivacyReport or in a task begun by startPrivacyReportImport. For
 * the task, m_privacyImportTask marks the newest import, and an older one drops its result.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/core/DeviceAwait.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/privacy/PrivacySteps.h"

#include "DeviceCore/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Sorrelby {

namespace {

// The UDID follows the prefix, so every device has its own list.
constexpr const char* checklistKeyPrefix = "privacy.checklist.";
constexpr double checklistToastSeconds = 9;
constexpr double reportToastSeconds = 9;

} // namespace

std::vector<std::string> AppModel::privacyChecklist() const
{
    return m_selectedUDID ? storedTexts(checklistKeyPrefix + *m_selectedUDID) : std::vector<std::string>{};
}

void AppModel::addToPrivacyChecklist(const std::set<std::string>& bundleIDs)
{
    if (!m_selectedUDID)
        return;
    // The apps already listed keep their order; new ones go to the end.
    std::vector<std::string> list = privacyChecklist();
    const std::size_t before = list.size();
    // Pointers into m_allRows avoid copying rows. They hold because nothing here changes m_allRows
    // while they are used.
    std::vector<const AppRow*> rows;
    for (const AppRow& row : m_allRows)
        if (bundleIDs.count(row.bundleID()))
            rows.push_back(&row);
    // Sorts just the apps being added, highest reach first, with ties in the order of m_allRows.
    // The list as a whole is not sorted again.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const AppRow* a, const AppRow* b) { return PrivacySteps::reach(*a) > PrivacySteps::reach(*b); });
    // Tested against the list as it grows, so a repeated row is added once. With A listed, adding
    // A and B gives A, B and an added count of 1.
    for (const AppRow* row : rows)
        if (std::find(list.begin(), list.end(), row->bundleID()) == list.end())
            list.push_back(row->bundleID());
    m_defaults->set(checklistKeyPrefix + *m_selectedUDID, DefaultsValue::strings(list));
    setChecklistTick(m_checklistTick + 1);
    const std::size_t added = list.size() - before;
    if (added == 0)
        return;
    const std::string message = "Added " + std::to_string(added) + (added == 1 ? " app" : " apps") +
                                " to the Privacy Checklist: your list of apps to tighten up on the " + deviceWord() +
                                ", with where to look in Settings for each.";
    // On the insights page the toast goes without the button that opens the checklist.
    if (m_page == Page::insights)
        showToast(message, Toast::Style::success, std::nullopt, std::nullopt, checklistToastSeconds);
    else
        showToast(message, Toast::Style::success, "Open the Checklist", Toast::Action::openPrivacyChecklist(),
                  checklistToastSeconds);
}

void AppModel::removeFromPrivacyChecklist(const std::set<std::string>& bundleIDs)
{
    if (!m_selectedUDID)
        return;
    std::vector<std::string> list = privacyChecklist();
    // IDs that aren't on the list are ignored. The list is stored and the tick raised even if
    // nothing was removed.
    std::erase_if(list, [&](const std::string& bundleID) { return bundleIDs.count(bundleID) > 0; });
    m_defaults->set(checklistKeyPrefix + *m_selectedUDID, DefaultsValue::strings(list));
    setChecklistTick(m_checklistTick + 1);
}

std::vector<AppRow> AppModel::privacyChecklistRows() const
{
    std::vector<AppRow> rows;
    // An app without a current row is skipped here but stays in the stored list, so it shows again
    // once it has a row.
    for (const std::string& bundleID : privacyChecklist())
        if (const auto found = m_rowsByID.find(bundleID); found != m_rowsByID.end())
            rows.push_back(found->second);
    return rows;
}

// Touches no model state, which lets the import task run it off the main thread. The import time
// is passed in for the same reason.
PrivacyReport AppModel::readPrivacyReport(const std::filesystem::path& file, DeviceCore::Date importedAt)
{
    std::error_code error;
    // Only a regular file of a report's size is read: a folder, a pipe or a device is never opened, so
    // nothing waits, and a large video dropped by mistake is not read into memory.
    const auto bytes = DeviceCore::readRegularFile(file, privacyReportMaximumBytes, error);
    if (!bytes) {
        // The wrong kind of file or one too large means it is no report. Other errors keep their
        // code, so the message can name the cause.
        if (error == std::errc::is_a_directory || error == std::errc::invalid_argument ||
            error == std::errc::file_too_large)
            throw PrivacyReport::ImportError::notAReport();
        throw std::filesystem::filesystem_error("couldn't read the file", file, error);
    }
    return PrivacyReport::parse(*bytes, importedAt);
}

void AppModel::applyPrivacyReport(const PrivacyReport& report, const std::string& udid)
{
    // The report is shown even if it couldn't be saved, in which case it lasts until the app
    // closes.
    const bool saved = m_healthStore->savePrivacyReport(report, udid);
    setPrivacyReport(report);
    if (!saved)
        showToast("The App Privacy Report couldn't be saved, so import it again after Sorrelby restarts.",
                  Toast::Style::problem, std::nullopt, std::nullopt, reportToastSeconds);
}

PrivacyReport AppModel::importPrivacyReport(const std::filesystem::path& file)
{
    // Runs on the caller's thread and throws to the caller. Having no device selected is reported
    // with the same error as a wrong file.
    if (!m_selectedUDID)
        throw PrivacyReport::ImportError::notAReport();
    const std::string udid = *m_selectedUDID;
    PrivacyReport report = readPrivacyReport(file, m_clock->now());
    applyPrivacyReport(report, udid);
    return report;
}

void AppModel::startPrivacyReportImport(const std::filesystem::path& file)
{
    // A new import replaces the running one. Cancelling alone is not relied on: the older task
    // also compares its handle with m_privacyImportTask.
    if (m_privacyImportTask)
        m_privacyImportTask->cancel();
    QPointer<AppModel> self(this);
    setIsImportingPrivacyReport(true);
    // The device is fixed when the import starts, so a change of selection can be noticed when it
    // finishes.
    setPrivacyImportTask(spawn([self, file, udid = m_selectedUDID](TaskHandle handle) {
        return privacyImportRun(self, file, udid, std::move(handle));
    }));
}

QCoro::Task<> AppModel::privacyImportRun(QPointer<AppModel> model, std::filesystem::path file,
                                         std::optional<std::string> udid, TaskHandle handle)
{
    if (!model || handle.isCancelled())
        co_return;
    std::optional<PrivacyReport> report;
    std::optional<std::string> failure;
    if (!udid) {
        failure = PrivacyReport::ImportError::notAReport().errorDescription();
    } else {
        // Stamped on the model's clock, which only the main thread reads.
        auto work = [file, importedAt = model->m_clock->now()](std::stop_token) {
            return readPrivacyReport(file, importedAt);
        };
        // std::exception has to be caught last: filesystem_error derives from it, and its error
        // code would otherwise be lost.
        try {
            report = co_await runOffMainThread(work, handle);
        } catch (const PrivacyReport::ImportError& error) {
            failure = error.errorDescription();
        } catch (const std::filesystem::filesystem_error& error) {
            failure = "The file couldn't be read: " + error.code().message() + ".";
        } catch (const std::exception& error) {
            failure = std::string("The file couldn't be read: ") + error.what() + ".";
        }
    }
    // Superseded: the later import reports, and nothing of this one is kept.
    if (!model || handle.isCancelled() || model->m_privacyImportTask != handle)
        co_return;
    // Cleared before the signals go out, so that an import started by a handler isn't wiped
    // afterwards.
    model->setPrivacyImportTask(std::nullopt);
    model->setIsImportingPrivacyReport(false);
    // Comes before the device check, so a failure is reported even if another device is selected
    // by now.
    if (failure) {
        emit model->privacyReportImportFailed(*failure);
        co_return;
    }
    // Another device is shown by now (or none): the report is not stored for one no longer in view.
    if (model->m_selectedUDID != udid)
        co_return;
    // Both have values here: a missing UDID or a failed read would have set `failure` and returned
    // above.
    model->applyPrivacyReport(*report, *udid);
    emit model->privacyReportImported();
}

void AppModel::removePrivacyReport()
{
    if (!m_selectedUDID)
        return;
    // Removed from the store and from the model, otherwise the report would stay in one of them.
    m_healthStore->savePrivacyReport(std::nullopt, *m_selectedUDID);
    setPrivacyReport(std::nullopt);
}

std::optional<PrivacyReport::Match> AppModel::privacyReportMatch() const
{
    // No report gives an empty result, which differs from a report that matches none of the
    // installed apps.
    if (!m_privacyReport)
        return std::nullopt;
    std::set<std::string> installed;
    for (const DeviceCore::InstalledApp& app : m_apps)
        installed.insert(app.bundleID);
    return m_privacyReport->match(installed);
}

} // namespace Sorrelby
