/*
 * Decides whether the running copy should be offered a menu entry, and writes that entry together
 * with its icon. The decision functions work from their arguments alone and touch no files.
 * userMenuEntry gathers the texts and target folders into a MenuEntry, which addToApplicationMenu
 * turns into two files, with the entry's contents built by DesktopEntry::withProgram. A step that
 * fails throws, and the steps after it do not run.
 */
#include "SorrelbyApp/model/updates/ApplicationsInstaller.h"

#include "SorrelbyApp/model/updates/DesktopEntry.h"

#include "DeviceCore/files/AtomicFile.h"
#include "DeviceCore/plist/UTF8.h"

#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace Sorrelby::ApplicationsInstaller {

namespace {

namespace fs = std::filesystem;

// A folder that already exists is no error, so adding the entry a second time passes here.
void makeFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error("The folder " + folder.string() + " couldn't be made: " + error.message() + ".");
}

void write(const fs::path& file, std::string_view bytes)
{
    std::error_code error;
    // The result decides, not the error code: a failure may leave the code unset, and the message
    // then says "unknown error".
    if (!DeviceCore::writeFileAtomically(file, bytes, 0644, error))
        throw std::runtime_error("The file " + file.string() + " couldn't be written: " +
                                 (error ? error.message() : std::string("unknown error")) + ".");
}

} // namespace

bool shouldOffer(InstallLocation location, bool isShippingBuild, bool dontAsk, bool quietLaunch, bool forced)
{
    // Comes before `forced`, so a copy already in the menu gets no offer even when one is forced.
    if (location == InstallLocation::applications)
        return false;
    return forced || (isShippingBuild && !dontAsk && !quietLaunch);
}

bool isQuietLaunch(bool startPageSet, const std::vector<std::string>& arguments,
                   const std::function<bool(std::string_view name)>& environmentHas)
{
    if (startPageSet)
        return true;
    if (std::find(arguments.begin(), arguments.end(), noTipsArgument) != arguments.end())
        return true;
    // An empty function counts as a variable that is not set; calling it would throw
    // std::bad_function_call.
    return environmentHas && environmentHas(testEnvironmentVariable);
}

MenuEntry userMenuEntry(std::string executable, std::string desktopFile, std::string iconSVG,
                        const fs::path& moveFolder)
{
    const fs::path data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    MenuEntry entry;
    entry.executable = std::move(executable);
    entry.desktopFile = std::move(desktopFile);
    entry.iconSVG = std::move(iconSVG);
    // `moveFolder` redirects the entry only; the icon still goes to the user's data folder.
    entry.menuFolder = moveFolder.empty() ? data / "applications" : moveFolder;
    entry.iconFolder = data / "icons" / "hicolor" / "scalable" / "apps";
    return entry;
}

void addToApplicationMenu(const MenuEntry& entry)
{
    // Desktop entries are UTF-8 throughout; a path that is not cannot be written into one. A "%" is written
    // as the rules say ("%%"), but menus built on GLib refuse such an entry and never show it.
    if (entry.executable.empty() || !DeviceCore::isValidUTF8(entry.executable) ||
        entry.executable.find('%') != std::string::npos)
        throw std::runtime_error("Sorrelby's path can't be written into a menu entry.");
    const std::string contents = DesktopEntry::withProgram(entry.desktopFile, entry.executable, iconName);

    // The icon first, so the entry never names a missing one.
    makeFolder(entry.iconFolder);
    // The file is named after the same `iconName` that went into the Icon key, because the theme
    // lookup finds an icon by its name.
    write(entry.iconFolder / (std::string(iconName) + ".svg"), entry.iconSVG);
    makeFolder(entry.menuFolder);
    write(entry.menuFolder / std::string(entryName), contents);
}

} // namespace Sorrelby::ApplicationsInstaller
