#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace Sorrelby {

// Where the running copy of Sorrelby lies, as far as the offer to add it to the application menu cares.
enum class InstallLocation {
    applications, // already in the menu as this copy, or installed under /usr
    diskImage,    // on a removable drive
    translocated, // in the temporary folder, which the system may empty
    other,
};

namespace InstallLocations {

struct Surroundings {
    // Folders whose entries make up the application menu, the one Sorrelby writes to first.
    std::vector<std::filesystem::path> menuFolders;
    // The file name of the entry Sorrelby writes ("com.varnholt.sorrelby.desktop").
    std::string entryName;
    std::filesystem::path temporaryFolder;
};

// `applications` when a menu folder already holds our entry and its Exec runs `executable`, or when the
// executable lies under /usr/; then `translocated` under the temporary folder; `diskImage` under /media/,
// /run/media/ or /mnt/; `other` otherwise. Paths are compared after "." and ".." are resolved.
InstallLocation classify(const std::filesystem::path& executable, const Surroundings& surroundings);

// The folder Sorrelby writes its entry to (`moveFolder` when set, else $XDG_DATA_HOME/applications),
// followed by the applications folders of $XDG_DATA_DIRS.
std::vector<std::filesystem::path> menuFolders(const std::filesystem::path& moveFolder = {});

// The system's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temporaryFolder();

} // namespace InstallLocations
} // namespace Sorrelby
