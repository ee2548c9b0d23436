/*
 * Checks the installer that offers and writes a desktop menu entry, against real files in
 * temporary folders. The pure decisions, whether to offer and whether a launch is quiet, are run
 * from tables with their inputs passed in. The writing tests fill a MenuEntry, call
 * addToApplicationMenu, then read the result back through DesktopEntry and InstallLocations, so
 * the written entry must also be understood by the code that later looks for it. Failure tests
 * check both the message and what is left on disk. The last test needs XDG_DATA_HOME in the
 * environment.
 */
#include "SorrelbyApp/model/updates/ApplicationsInstaller.h"

#include "SorrelbyApp/model/updates/DesktopEntry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;
using Location = InstallLocation;

// Exec and TryExec hold a bare program name and not a path, so a test can tell that the installer
// put the real path in. The Comment line must come through unchanged.
const std::string shellEntry = "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Sorrelby\n"
                               "GenericName=Device Manager\n"
                               "Comment=Look after an iPhone or iPad\n"
                               "Exec=sorrelby\n"
                               "TryExec=sorrelby\n"
                               "Icon=com.varnholt.sorrelby\n"
                               "Terminal=false\n"
                               "Categories=Utility;\n";
const std::string icon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><circle cx="8" cy="8" r="7"/></svg>)";

// A file that can't be opened reads as an empty string, since the stream iterator then equals the
// end iterator at once.
std::string contents(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Sorted because directory iteration has no fixed order. With the error_code overload a folder
// that can't be opened gives an empty list instead of an exception.
std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

// desktop-file-validate's verdict: empty when the file passes without a word.
std::string validation(const fs::path& file)
{
    std::string output;
    // Standard error is merged in and the exit status is echoed as a last line, so a silent pass
    // reads exactly "exit 0\n". A warning with status 0 still counts as a complaint. The path sits
    // in single quotes and so must contain none itself.
    FILE* pipe = ::popen(("desktop-file-validate '" + file.string() + "' 2>&1; echo \"exit $?\"").c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    if (pipe)
        ::pclose(pipe);
    return output == "exit 0\n" ? std::string() : output;
}

TEST(ApplicationsInstallerTest, OffersOnlyOutsideTheMenuAsTheFlagsSay)
{
    // The first three rows are offered for their location alone; the next four each change one
    // input of the first row and lose the offer. The last row shows that being in the menu already
    // beats even the forced flag.
    const struct {
        Location location;
        bool shipping, dontAsk, quiet, forced, offered;
    } cases[] = {
        {Location::other, true, false, false, false, true},
        {Location::diskImage, true, false, false, false, true},
        {Location::translocated, true, false, false, false, true},
        {Location::applications, true, false, false, false, false},
        {Location::other, false, false, false, false, false},
        {Location::other, true, true, false, false, false},
        {Location::other, true, false, true, false, false},
        {Location::other, true, true, true, true, true},   // forced beats quiet and don't-ask
        {Location::other, false, false, false, true, true}, // and a build that isn't shipping
        {Location::applications, true, false, false, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationsInstaller::shouldOffer(c.location, c.shipping, c.dontAsk, c.quiet, c.forced), c.offered)
            << static_cast<int>(c.location) << c.shipping << c.dontAsk << c.quiet << c.forced;
}

TEST(ApplicationsInstallerTest, AQuietLaunchIsTestedInOrder)
{
    // Records which variables the code asks for, so the cases can check that the environment is
    // consulted last, not just that the answer is right.
    std::vector<std::string> asked;
    bool variableSet = false;
    const auto environment = [&](std::string_view name) {
        asked.emplace_back(name);
        return variableSet;
    };
    // In the first two rows the variable is set but must not be asked for, as the start page or
    // the argument has already settled it. The third row shows that an argument has to match
    // whole: neither "-SorrelbyNoTips=1" nor "--SorrelbyNoTips" makes the launch quiet.
    const struct {
        bool startPage;
        std::vector<std::string> arguments;
        bool variable;
        bool quiet;
        bool environmentAsked;
    } cases[] = {
        {true, {}, true, true, false},
        {false, {"sorrelby", "-SorrelbyNoTips"}, true, true, false},
        {false, {"sorrelby", "-SorrelbyNoTips=1", "--SorrelbyNoTips"}, false, false, true},
        {false, {"sorrelby"}, true, true, true},
        {false, {}, false, false, true},
    };
    for (const auto& c : cases) {
        // The lambda holds both variables by reference, so they are set afresh before each call.
        asked.clear();
        variableSet = c.variable;
        EXPECT_EQ(ApplicationsInstaller::isQuietLaunch(c.startPage, c.arguments, environment), c.quiet);
        EXPECT_EQ(asked, c.environmentAsked ? std::vector<std::string>{"XCTestConfigurationFilePath"}
                                            : std::vector<std::string>{});
    }
}

TEST(ApplicationsInstallerTest, AddingWritesAValidEntryThatRunsThisCopyAndItsIcon)
{
    QTemporaryDir root;
    const fs::path base = root.path().toStdString();
    // Spaces, quotes, a dollar sign and backticks all need care in an Exec value. A percent sign
    // is left out because the installer refuses such paths, as the failure test shows. No program
    // has to exist at this path.
    const std::string executable = base.string() + "/My Apps/100 \"new\" $HOME/`x`/sorrelby";
    ApplicationsInstaller::MenuEntry entry;
    entry.executable = executable;
    entry.desktopFile = shellEntry;
    entry.iconSVG = icon;
    entry.menuFolder = base / "share" / "applications";
    entry.iconFolder = base / "share" / "icons" / "hicolor" / "scalable" / "apps";
    // QTemporaryDir normally lies under the system's temporary folder, which would classify the
    // copy as translocated. Naming a folder that doesn't exist keeps that rule out of play.
    const InstallLocations::Surroundings surroundings{{entry.menuFolder}, std::string(ApplicationsInstaller::entryName), "/nonexistent-temporary"};
    // Fixes the state before the entry exists, so the change to applications further down can only
    // come from the entry.
    ASSERT_EQ(InstallLocations::classify(executable, surroundings), Location::other);

    ApplicationsInstaller::addToApplicationMenu(entry);

    // Spelled out instead of using entryName, so that a change of the constant is noticed here.
    const fs::path written = entry.menuFolder / "com.varnholt.sorrelby.desktop";
    EXPECT_EQ(validation(written), "");
    const std::string file = contents(written);
    const auto exec = DesktopEntry::value(file, "Exec");
    ASSERT_TRUE(exec);
    // Compared after parsing, so the test requires one argument equal to the path, whatever
    // escaping carried it.
    EXPECT_EQ(DesktopEntry::parseExec(*exec), std::vector<std::string>{executable});
    EXPECT_EQ(DesktopEntry::value(file, "Icon"), "com.varnholt.sorrelby");
    EXPECT_EQ(DesktopEntry::value(file, "Comment"), "Look after an iPhone or iPad");
    EXPECT_EQ(contents(entry.iconFolder / "com.varnholt.sorrelby.svg"), icon);
    // The exact listings also prove that no temporary file stays beside the entry or the icon.
    EXPECT_EQ(names(entry.menuFolder), std::vector<std::string>{"com.varnholt.sorrelby.desktop"});
    EXPECT_EQ(names(entry.iconFolder), std::vector<std::string>{"com.varnholt.sorrelby.svg"});

    // The next launch finds itself in the menu and is not asked again.
    EXPECT_EQ(InstallLocations::classify(executable, surroundings), Location::applications);
    // Adding again replaces the entry whole.
    ApplicationsInstaller::addToApplicationMenu(entry);
    EXPECT_EQ(contents(written), file);
}

TEST(ApplicationsInstallerTest, AFailureSaysWhatAndLeavesNothingBehind)
{
    QTemporaryDir root;
    const fs::path base = root.path().toStdString();
    ApplicationsInstaller::MenuEntry entry;
    entry.executable = "/home/u/sorrelby";
    entry.desktopFile = shellEntry;
    entry.iconSVG = icon;
    entry.iconFolder = base / "icons";

    // A file where the folder should be fails even for root.
    std::ofstream(base / "blocked") << "x";
    // The parent "blocked" is a regular file, so making a folder below it gives the system's "Not
    // a directory", which ends the expected message.
    entry.menuFolder = base / "blocked" / "applications";
    try {
        ApplicationsInstaller::addToApplicationMenu(entry);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "The folder " + entry.menuFolder.string() + " couldn't be made: Not a directory.");
    }

    // A folder where the entry goes fails the rename; the temporary file is removed.
    entry.menuFolder = base / "menu";
    // A regular file can't be renamed over a directory, so this fails at the last step of writing
    // the entry.
    fs::create_directories(entry.menuFolder / "com.varnholt.sorrelby.desktop" / "inside");
    EXPECT_THROW(ApplicationsInstaller::addToApplicationMenu(entry), std::runtime_error);
    EXPECT_EQ(names(entry.menuFolder), std::vector<std::string>{"com.varnholt.sorrelby.desktop"});

    // A read-only folder (root may write anyway, so this part needs an ordinary user).
    if (::geteuid() != 0) {
        entry.menuFolder = base / "readonly";
        fs::create_directories(entry.menuFolder);
        ::chmod(entry.menuFolder.c_str(), 0555);
        EXPECT_THROW(ApplicationsInstaller::addToApplicationMenu(entry), std::runtime_error);
        // Mode 0555 forbids writing but still allows listing, so an empty list here means an empty
        // folder and not one that couldn't be read. The mode is then restored so that the
        // temporary folder can be cleared away.
        EXPECT_TRUE(names(entry.menuFolder).empty());
        ::chmod(entry.menuFolder.c_str(), 0755);
    }

    // A path that is not UTF-8 can't go into an entry at all, and one with "%" would give an entry that
    // menus built on GLib refuse: neither writes anything.
    for (const std::string executable : {"/home/u/\xff/sorrelby", "/home/u/100% new/sorrelby", "/home/u/%U/sorrelby",
                                         "/home/u/sorrelby%"}) {
        // Neither folder has been created before. If one exists afterwards, the installer made it
        // before it had checked the path.
        entry.menuFolder = base / "fresh";
        entry.iconFolder = base / "fresh-icons";
        entry.executable = executable;
        try {
            ApplicationsInstaller::addToApplicationMenu(entry);
            ADD_FAILURE() << "no failure for " << executable;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Sorrelby's path can't be written into a menu entry.") << executable;
        }
        EXPECT_FALSE(fs::exists(entry.menuFolder)) << executable;
        EXPECT_FALSE(fs::exists(entry.iconFolder)) << executable;
    }
}

TEST(ApplicationsInstallerTest, TheUsersFoldersComeFromTheDesktopsDataFolder)
{
    // Building a path needs a non-null string, so whatever runs this test has to set the variable.
    const fs::path data = std::getenv("XDG_DATA_HOME");
    const auto standard = ApplicationsInstaller::userMenuEntry("/s", shellEntry, icon);
    EXPECT_EQ(standard.menuFolder, data / "applications");
    EXPECT_EQ(standard.iconFolder, data / "icons/hicolor/scalable/apps");
    // The optional last argument is used as the menu folder itself, with no "applications" added.
    EXPECT_EQ(ApplicationsInstaller::userMenuEntry("/s", shellEntry, icon, "/home/u/menu").menuFolder, "/home/u/menu");
}

} // namespace
} // namespace Sorrelby
