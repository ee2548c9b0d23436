/*
 * Works out where the running copy lies by comparing its path with existing menu entries and a few
 * known folders. classify takes the folders and names as arguments, which menuFolders and
 * temporaryFolder can supply from the system. Both sides of a comparison are brought into one
 * textual form first, without following symbolic links. An entry that can't be read or parsed
 * counts as no match, not as an error.
 */
#include "SorrelbyApp/model/updates/InstallLocation.h"

#include "SorrelbyApp/model/updates/DesktopEntry.h"

#include <QDir>
#include <QStandardPaths>

#include <fstream>
#include <iterator>

namespace Sorrelby::InstallLocations {

namespace {

namespace fs = std::filesystem;

// An absolute, lexically normal path without a trailing separator.
std::string normal(const fs::path& path)
{
    std::error_code ignored;
    fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ignored);
    std::string text = absolute.lexically_normal().string();
    // lexically_normal keeps a trailing separator, which would make "/opt/app/" differ from
    // "/opt/app". The root "/" itself is left alone.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isUnder(const std::string& path, std::string folder)
{
    if (folder.empty())
        return false;
    // The added separator keeps "/usrlocal/app" from counting as under "/usr". The folder itself
    // is not under itself.
    if (folder.back() != '/')
        folder += '/';
    return path.starts_with(folder);
}

// Entries are small; anything larger than this is no entry of ours.
constexpr std::uintmax_t maximumEntry = 1024 * 1024;

bool entryRuns(const fs::path& file, const std::string& executable)
{
    std::error_code error;
    const auto size = fs::file_size(file, error);
    // A missing entry, the usual case for most folders, ends here through `error`; the size is
    // tested before the whole file is read into memory.
    if (error || size > maximumEntry || !fs::is_regular_file(file, error))
        return false;
    std::ifstream stream(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const auto exec = DesktopEntry::value(text, "Exec");
    if (!exec)
        return false;
    // A bare program name is found along PATH when the entry is opened, so it names some other copy.
    const auto arguments = DesktopEntry::parseExec(*exec);
    return arguments && fs::path(arguments->front()).is_absolute() && normal(arguments->front()) == executable;
}

} // namespace

InstallLocation classify(const fs::path& executable, const Surroundings& surroundings)
{
    const std::string path = normal(executable);
    // The menu comes first, so a copy in the temporary folder or on a drive still counts as
    // `applications` once an entry runs it.
    for (const fs::path& folder : surroundings.menuFolders)
        if (!folder.empty() && !surroundings.entryName.empty() && entryRuns(folder / surroundings.entryName, path))
            return InstallLocation::applications;
    if (isUnder(path, "/usr"))
        return InstallLocation::applications;
    // Tested before the removable folders, so a temporary folder that lies under /mnt gives
    // `translocated`.
    if (!surroundings.temporaryFolder.empty() && isUnder(path, normal(surroundings.temporaryFolder)))
        return InstallLocation::translocated;
    for (const char* removable : {"/media", "/run/media", "/mnt"})
        if (isUnder(path, removable))
            return InstallLocation::diskImage;
    return InstallLocation::other;
}

std::vector<fs::path> menuFolders(const fs::path& moveFolder)
{
    std::vector<fs::path> folders;
    const QStringList standard = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    if (!moveFolder.empty())
        folders.push_back(moveFolder);
    // Qt lists the user's writable folder first. A `moveFolder` takes its place, so index 0 is
    // skipped then and the system's folders still follow.
    for (qsizetype i = 0; i < standard.size(); ++i)
        if (i > 0 || moveFolder.empty())
            folders.emplace_back(standard[i].toStdString());
    return folders;
}

fs::path temporaryFolder() { return QDir::tempPath().toStdString(); }

} // namespace Sorrelby::InstallLocations
