/*
 * Turns the model's reinstall list into text and names the exported files. reinstallListContent()
 * picks the format, fetching icons only for HTML, and writeReinstallListPage() passes that HTML to
 * ExportFiles for writing. The file names are built from fixed words around the device's name,
 * with the name shortened first so that the ending survives the length limit.
 */
#include "SorrelbyApp/model/AppModel.h"

#include "SorrelbyApp/model/sharing/ExportFiles.h"

#include <QDir>

#include <system_error>

namespace Sorrelby {

namespace {

constexpr int inlineIconSide = 64;

std::string listTitle(const std::string& deviceWord)
{
    return "Apps to install on a new " + deviceWord;
}

// The device's name, or "iPhone" without one, cut (never inside a character) so that a name holding it
// and `rest` more bytes keeps its ending when made safe for the disk.
std::string deviceInName(const std::optional<DeviceCore::DeviceInfo>& info, std::size_t rest)
{
    // Checked before subtracting because the sizes are unsigned: a rest above the limit would wrap
    // round to a huge room instead of 0.
    const std::size_t room = ExportFiles::longestFileName > rest ? ExportFiles::longestFileName - rest : 0;
    return ExportFiles::shortened(info ? info->name : "iPhone", room);
}

} // namespace

std::string AppModel::reinstallListContent(ReinstallListFormat format) const
{
    const ReinstallList list = reinstallList();
    switch (format) {
    case ReinstallListFormat::html:
        return list.html(m_reinstallTicked, iconDataURIs(list));
    case ReinstallListFormat::markdown:
        return list.markdown(m_reinstallTicked);
    case ReinstallListFormat::csv:
        break;
    }
    // The CSV is made without the ticks that the other two formats receive.
    return list.csv();
}

std::map<std::string, std::string> AppModel::iconDataURIs(const ReinstallList& list) const
{
    std::map<std::string, std::string> icons;
    // An entry without an icon is left out of the map rather than given an empty text.
    for (const auto& entry : list.entries())
        if (const auto uri = m_iconStore->inlineDataURI(entry.bundleID, inlineIconSide))
            icons[entry.bundleID] = uri->toStdString();
    return icons;
}

std::string AppModel::reinstallListFileName(ReinstallListFormat format) const
{
    const std::string before = listTitle(deviceWord()) + " (";
    const std::string after = ")." + ReinstallListFormats::fileExtension(format);
    // safeFileName() cuts from the end, so an overlong name would lose its extension. For "iPhone"
    // and a three-letter extension, 33 + 5 bytes are taken and the device's name may use 162.
    return ExportFiles::safeFileName(before + deviceInName(m_deviceInfo, before.size() + after.size()) + after);
}

std::string AppModel::appListFileName(const DateText& dates) const
{
    const std::string after = " apps " + dates.dayStamp(m_clock->now()) + ".csv";
    return ExportFiles::safeFileName(deviceInName(m_deviceInfo, after.size()) + after);
}

std::string AppModel::reinstallListPageName() const
{
    // Holds neither date nor device name, so a later page for the same device word replaces the
    // earlier one in that folder.
    return ExportFiles::safeFileName(listTitle(deviceWord()) + ".html");
}

std::optional<std::filesystem::path> AppModel::writeReinstallListPage(const std::optional<std::filesystem::path>& folder) const
{
    const std::string html = reinstallListContent(ReinstallListFormat::html);
    // Without a folder the shorter overload chooses the default one, and gives none if there isn't
    // any.
    return folder ? ExportFiles::writeExportFile(html, reinstallListPageName(), *folder)
                  : ExportFiles::writeExportFile(html, reinstallListPageName());
}

std::string AppModel::reinstallListPrintTitle(const ReinstallList& list)
{
    return listTitle(list.family);
}

std::optional<std::filesystem::path> AppModel::iCloudDriveFolder(const std::filesystem::path& home)
{
    const std::filesystem::path folder = home / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
    // With an error code, is_directory reports a failed lookup as false instead of throwing, so it
    // ends as no folder.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return folder;
    return std::nullopt;
}

std::optional<std::filesystem::path> AppModel::iCloudDriveFolder()
{
    return iCloudDriveFolder(QDir::homePath().toStdString());
}

} // namespace Sorrelby
