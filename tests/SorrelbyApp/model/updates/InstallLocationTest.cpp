/*
 * Checks how the place of an executable is classified and which menu folders are searched for its
 * entry. An entry that runs this very copy decides first, then the path itself is judged against
 * the system, temporary and removable folders. Most inputs are passed in as Surroundings, so the
 * path tables need no real files, while the entry tests write small desktop files into a temporary
 * folder. The menu folder test reads and changes the process environment and needs XDG_DATA_HOME
 * to be set.
 */
#include "SorrelbyApp/model/updates/InstallLocation.h"

#include "SorrelbyApp/model/updates/DesktopEntry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;

// Entries are recognised by this file name; one under another name isn't considered, even if it
// runs the same program.
constexpr const char* entryName = "com.varnholt.sorrelby.desktop";

// The Exec text goes into the file as given, so callers do their own quoting.
void writeEntry(const fs::path& folder, const std::string& exec)
{
    fs::create_directories(folder);
    std::ofstream(folder / entryName) << "[Desktop Entry]\nType=Application\nName=Sorrelby\nExec=" << exec << "\n";
}

TEST(InstallLocationTest, ClassifiesByWhereTheExecutableLies)
{
    // With no menu folders to search, the path alone decides.
    const InstallLocations::Surroundings plain{{}, entryName, "/tmp"};
    // Dots are resolved before comparing: /opt/../usr/bin counts as /usr/bin, while /usr/../home/u
    // is not under /usr. Folders match by whole names, which is why /usrx, /mediaplayer and
    // /tmpfiles are all classed as other.
    const struct {
        const char* path;
        InstallLocation location;
    } cases[] = {
        {"/usr/bin/sorrelby", InstallLocation::applications},
        {"/usr/local/bin/sorrelby", InstallLocation::applications},
        {"/opt/../usr/bin/sorrelby", InstallLocation::applications},
        {"/usr/../home/u/sorrelby", InstallLocation::other},
        {"/usrx/bin/sorrelby", InstallLocation::other},
        {"/media/u/USB/sorrelby", InstallLocation::diskImage},
        {"/run/media/u/USB/sorrelby", InstallLocation::diskImage},
        {"/mnt/stick/sorrelby", InstallLocation::diskImage},
        {"/mediaplayer/sorrelby", InstallLocation::other},
        {"/tmp/sorrelby", InstallLocation::translocated},
        {"/tmp/./x/../sorrelby", InstallLocation::translocated},
        {"/tmpfiles/sorrelby", InstallLocation::other},
        {"/home/u/Downloads/sorrelby", InstallLocation::other},
        {"/home/u/Applications/sorrelby", InstallLocation::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstallLocations::classify(c.path, plain), c.location) << c.path;

    // The temporary folder is tested before the removable drives.
    EXPECT_EQ(InstallLocations::classify("/media/u/tmp/sorrelby", {{}, entryName, "/media/u/tmp"}),
              InstallLocation::translocated);
}

TEST(InstallLocationTest, AnEntryThatRunsThisCopyMeansItIsInTheMenu)
{
    QTemporaryDir root;
    const fs::path base = root.path().toStdString();
    const fs::path user = base / "user", system = base / "system", other = base / "other";
    const std::string executable = "/home/u/Down loads/sorrelby";
    // The detour through ".." shows that paths are compared after normalising, not as text. The
    // quotes are needed for the space in the folder name.
    writeEntry(user, "\"/home/u/Down loads/../Down loads/sorrelby\" %U");
    writeEntry(system, "\"/home/u/elsewhere/sorrelby\"");
    fs::create_directories(other);
    // Runs the right program under the wrong file name, for the case that must not count.
    std::ofstream(other / "another.desktop") << "[Desktop Entry]\nExec=\"/home/u/Down loads/sorrelby\"\n";

    const struct {
        const char* name;
        std::vector<fs::path> folders;
        std::string executable;
        InstallLocation location;
    } cases[] = {
        {"the user's entry runs it", {user, system}, executable, InstallLocation::applications},
        {"a system entry runs it", {other, user}, executable, InstallLocation::applications},
        {"an entry for another copy", {system}, executable, InstallLocation::other},
        {"another entry's name", {other}, executable, InstallLocation::other},
        {"the entry wins over the temporary folder", {base / "tmp-entry"}, "/tmp/sorrelby", InstallLocation::applications},
        {"no folders", {}, executable, InstallLocation::other},
    };
    // The table above holds just the folder's path, so writing the entry now is early enough.
    writeEntry(base / "tmp-entry", "/tmp/sorrelby");
    for (const auto& c : cases)
        EXPECT_EQ(InstallLocations::classify(c.executable, {c.folders, entryName, "/tmp"}), c.location) << c.name;

    // A bare program name is looked up along PATH when the entry is opened, so it names another copy, even
    // when this one was started from its own folder.
    writeEntry(base / "bare", "sorrelby %U");
    // The current folder belongs to the whole process, so it is kept here and put back after the
    // check.
    const fs::path started = fs::current_path();
    // Resolved against this folder, the bare name would give base/sorrelby, exactly the path being
    // classified. The result must still be other.
    fs::current_path(base);
    EXPECT_EQ(InstallLocations::classify(base / "sorrelby", {{base / "bare"}, entryName, "/nonexistent"}),
              InstallLocation::other);
    fs::current_path(started);

    // An entry that is a folder, unreadable or without Exec says nothing.
    fs::create_directories(base / "odd" / entryName);
    // Here a folder bears the entry's name; the answer has to fall back to the path without an
    // exception.
    EXPECT_EQ(InstallLocations::classify(executable, {{base / "odd"}, entryName, "/tmp"}), InstallLocation::other);
}

TEST(InstallLocationTest, MenuFoldersFollowTheDesktopsDataFolders)
{
    const fs::path data = std::getenv("XDG_DATA_HOME");
    // The user's own folder is expected first, then these two in the order given, each with
    // "applications" added.
    setenv("XDG_DATA_DIRS", "/srv/share:/usr/share", 1);
    EXPECT_EQ(InstallLocations::menuFolders(),
              (std::vector<fs::path>{data / "applications", "/srv/share/applications", "/usr/share/applications"}));
    // The argument replaces the user's folder as it stands; the system folders still follow.
    EXPECT_EQ(InstallLocations::menuFolders("/home/u/menu"),
              (std::vector<fs::path>{"/home/u/menu", "/srv/share/applications", "/usr/share/applications"}));
    // Keeps the changed variable from reaching later tests in the same process.
    unsetenv("XDG_DATA_DIRS");
}

} // namespace
} // namespace Sorrelby
