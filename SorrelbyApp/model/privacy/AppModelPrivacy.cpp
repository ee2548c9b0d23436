#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/privacy/PrivacySteps.h"

#include "DeviceCore/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace Sorrelby {

namespace {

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
    std::vector<std::string> list = privacyChecklist();
    const std::size_t before = list.size();
    std::vector<const AppRow*> rows;
    for (const AppRow& row : m_allRows)
        if (bundleIDs.count(row.bundleID()))
            rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const AppRow* a, const AppRow* b) { return PrivacySteps::reach(*a) > PrivacySteps::reach(*b); });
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
    std::erase_if(list, [&](const std::string& bundleID) { return bundleIDs.count(bundleID) > 0; });
    m_defaults->set(checklistKeyPrefix + *m_selectedUDID, DefaultsValue::strings(list));
    setChecklistTick(m_checklistTick + 1);
}

std::vector<AppRow> AppModel::privacyChecklistRows() const
{
    std::vector<AppRow> rows;
    for (const std::string& bundleID : privacyChecklist())
        if (const auto found = m_rowsByID.find(bundleID); found != m_rowsByID.end())
            rows.push_back(found->second);
    return rows;
}

PrivacyReport AppModel::importPrivacyReport(const std::filesystem::path& file)
{
    if (!m_selectedUDID)
        throw PrivacyReport::ImportError::notAReport();
    const std::string udid = *m_selectedUDID;
    std::error_code error;
    // Only a regular file of a report's size is read: a folder, a pipe or a device is never opened, so
    // nothing waits, and a large video dropped by mistake is not read into memory.
    const auto bytes = DeviceCore::readRegularFile(file, privacyReportMaximumBytes, error);
    if (!bytes) {
        if (error == std::errc::is_a_directory || error == std::errc::invalid_argument ||
            error == std::errc::file_too_large)
            throw PrivacyReport::ImportError::notAReport();
        throw std::filesystem::filesystem_error("couldn't read the file", file, error);
    }
    PrivacyReport report = PrivacyReport::parse(*bytes, m_clock->now());
    const bool saved = m_healthStore->savePrivacyReport(report, udid);
    setPrivacyReport(report);
    if (!saved)
        showToast("The App Privacy Report couldn't be saved, so import it again after Sorrelby restarts.",
                  Toast::Style::problem, std::nullopt, std::nullopt, reportToastSeconds);
    return report;
}

void AppModel::removePrivacyReport()
{
    if (!m_selectedUDID)
        return;
    m_healthStore->savePrivacyReport(std::nullopt, *m_selectedUDID);
    setPrivacyReport(std::nullopt);
}

std::optional<PrivacyReport::Match> AppModel::privacyReportMatch() const
{
    if (!m_privacyReport)
        return std::nullopt;
    std::set<std::string> installed;
    for (const DeviceCore::InstalledApp& app : m_apps)
        installed.insert(app.bundleID);
    return m_privacyReport->match(installed);
}

} // namespace Sorrelby
