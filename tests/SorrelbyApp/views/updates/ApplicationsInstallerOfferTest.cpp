/*
 * Runs the offer to add the program to the application menu against a temporary folder, with each
 * dialog answered by a script instead of a person. The fixture's surroundings replace the
 * environment, the folders, the dialog loop and the file manager, so a test states its answers,
 * calls the offer and then reads the recorded dialogs and the files on disk. Settings live in a
 * file under the same folder and carry over from one offer to the next until a test deletes them.
 * The cases cover when the offer appears, what accepting it writes, how failures are reported and
 * that a queued offer waits for the event loop.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/updates/ApplicationsInstaller.h"

#include "SorrelbyApp/model/core/UserDefaults.h"
#include "SorrelbyApp/model/updates/DesktopEntry.h"

#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;
namespace Installer = ApplicationsInstaller;

// One dialog as the user saw it, and the answer the test gives.
struct Seen {
    QString text;
    QString informative;
    std::vector<QString> buttons;
    // Empty when the dialog had no check box at all, which is how the failure alert differs from
    // the offer.
    std::optional<QString> checkBox;
};

// A file that can't be opened reads as an empty string.
std::string fileText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns an empty string only for a silent success. The shell appends the exit status to the
// merged output, so a warning with status 0 is returned as a complaint too, and a missing
// validator shows up as a nonzero status.
std::string validation(const fs::path& file)
{
    std::string output;
    FILE* pipe = ::popen(("desktop-file-validate '" + file.string() + "' 2>&1; echo \"exit $?\"").c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    if (pipe)
        ::pclose(pipe);
    return output == "exit 0\n" ? std::string() : output;
}

// The members are initialized in order of declaration: root needs folder and menu needs root, so
// keep them in this sequence.
class OfferTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    fs::path root{folder.path().toStdString()};
    fs::path menu = root / "data" / "applications";
    std::vector<Seen> seen;
    // Per dialog, in order: the button to press and whether to tick "Don't ask again".
    std::vector<std::pair<QString, bool>> answers;
    // Folders the installer asked to open, recorded here so no file manager starts.
    std::vector<QUrl> openedFolders;
    // Names of the variables that count as set; the real environment isn't consulted by this hook.
    std::vector<std::string> environment;

    // The hooks capture the fixture, so the result must not be used after the test ends. Fields
    // such as the environment are read when a hook is called, not when this is built.
    Installer::OfferSurroundings surroundings(fs::path executable)
    {
        Installer::OfferSurroundings s;
        s.executable = std::move(executable);
        s.environmentHas = [this](std::string_view name) {
            return std::find(environment.begin(), environment.end(), name) != environment.end();
        };
        s.temporaryFolder = root / "tmp";
        // A folder passed in takes the place of the test's menu folder.
        s.menuFolders = [this](const fs::path& moveFolder) { return std::vector<fs::path>{moveFolder.empty() ? menu : moveFolder}; };
        s.iconFolder = root / "data" / "icons" / "hicolor" / "scalable" / "apps";
        s.desktopFile = fileText(SORRELBY_DESKTOP_FILE);
        s.iconSVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"/>)";
        // Stands in for showing the dialog: records it first, then plays the next answer. The
        // failure alert comes through here as well, so an offer that fails adds two entries to
        // seen and uses up two answers.
        s.run = [this](QMessageBox& box) {
            Seen one{box.text(), box.informativeText(), {}, std::nullopt};
            for (QAbstractButton* button : box.buttons())
                one.buttons.push_back(button->text());
            if (box.checkBox())
                one.checkBox = box.checkBox()->text();
            seen.push_back(one);
            // Without an answer the dialog is recorded and left with no button pressed.
            if (answers.empty())
                return;
            const auto [title, tick] = answers.front();
            answers.erase(answers.begin());
            // Ticked before the click, so the state is already in place when the button's handlers
            // run.
            if (box.checkBox())
                box.checkBox()->setChecked(tick);
            // A title that matches no button presses nothing, so a misspelt answer acts like no
            // answer.
            for (QAbstractButton* button : box.buttons())
                if (button->text() == title)
                    button->click();
        };
        s.openFolder = [this](const QUrl& url) { openedFolders.push_back(url); };
        return s;
    }

    // Each call builds a new object over the same file, so a value stored through one object
    // reaches a later one by way of the disk. The arguments play the part of the command line.
    std::shared_ptr<UserDefaults> defaults(std::vector<std::string> arguments = {"sorrelby"})
    {
        return std::make_shared<UserDefaults>(root / "config" / "defaults.json", std::move(arguments));
    }

    // Only a path; the tests never create this file or its folder.
    fs::path downloaded() const { return root / "Downloads" / "sorrelby"; }
};

TEST_F(OfferTest, TheDialogSaysWhereTheCopyRunsFrom)
{
    EXPECT_EQ(Installer::offerText(InstallLocation::other, "Downloads"),
              "Sorrelby is running from Downloads. In your application menu it's easy to find. Sorrelby will add "
              "itself there; this copy stays where it is.");
    EXPECT_EQ(Installer::offerText(InstallLocation::diskImage, "usb"),
              "Sorrelby is running from a removable drive, so the menu entry works only while the drive is attached. "
              "Copy Sorrelby to this computer first, or add it anyway.");
    EXPECT_EQ(Installer::offerText(InstallLocation::translocated, "tmp"),
              "Sorrelby is running from a temporary folder that the system may empty, and the menu entry would then "
              "stop working. Move Sorrelby to a folder of its own first, or add it anyway.");

    Installer::offerIfNeeded(*defaults(), surroundings(downloaded()));
    // This path lies under the temporary folder given in surroundings, which makes it
    // translocated; the text names the parent folder, here "x".
    Installer::offerIfNeeded(*defaults(), surroundings(root / "tmp" / "x" / "sorrelby"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Add Sorrelby to your application menu?");
    EXPECT_EQ(seen[0].informative, Installer::offerText(InstallLocation::other, "Downloads"));
    EXPECT_EQ(seen[0].buttons, (std::vector<QString>{"Add to Application Menu", "Not Now"}));
    EXPECT_EQ(seen[0].checkBox, "Don't ask again");
    EXPECT_EQ(seen[1].informative, Installer::offerText(InstallLocation::translocated, "x"));
}

TEST_F(OfferTest, QuietLaunchesAndDontAskSilenceItUnlessForcedAndInTheMenuNothingIsOffered)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        bool dontAsk;
        bool inMenu;
        bool offered;
    };
    // The force argument outweighs the quiet arguments and the stored refusal, but not an existing
    // menu entry or a program under /usr. For example, "told not to ask" expects no dialog, and
    // the same setting with the force argument expects one.
    const Case cases[] = {
        {"plain", {"sorrelby"}, {}, false, false, true},
        {"no tips", {"sorrelby", "-SorrelbyNoTips"}, {}, false, false, false},
        {"start page", {"sorrelby", "-SorrelbyStartPage", "apps"}, {}, false, false, false},
        {"test variable", {"sorrelby"}, {"XCTestConfigurationFilePath"}, false, false, false},
        {"told not to ask", {"sorrelby"}, {}, true, false, false},
        {"forced though quiet", {"sorrelby", "-SorrelbyNoTips", "-SorrelbyOfferMove", "YES"}, {}, false, false, true},
        {"forced though told not to", {"sorrelby", "-SorrelbyOfferMove", "YES"}, {}, true, false, true},
        {"forced but in the menu", {"sorrelby", "-SorrelbyOfferMove", "YES"}, {}, false, true, false},
        {"under /usr", {"sorrelby", "-SorrelbyOfferMove", "YES"}, {}, false, false, false},
    };
    for (const Case& c : cases) {
        seen.clear();
        environment = c.environment;
        // Settings and menu entries from the previous row would otherwise decide this one.
        fs::remove_all(root / "config");
        auto settings = defaults(c.arguments);
        if (c.dontAsk)
            settings->set(std::string(Installer::dontAskKey), true);
        fs::remove_all(menu);
        // The row's name selects the path here, so renaming that row would quietly test the
        // downloaded copy instead.
        fs::path executable = std::string(c.name) == "under /usr" ? fs::path("/usr/bin/sorrelby") : downloaded();
        if (c.inMenu) {
            fs::create_directories(menu);
            // The stream is a temporary that closes at the end of the statement, so the entry is
            // complete on disk before the offer looks for it.
            std::ofstream(menu / "com.varnholt.sorrelby.desktop")
                << DesktopEntry::withProgram(fileText(SORRELBY_DESKTOP_FILE), executable.string(), "com.varnholt.sorrelby");
        }
        Installer::offerIfNeeded(*settings, surroundings(executable));
        EXPECT_EQ(seen.size(), c.offered ? 1u : 0u) << c.name;
    }
}

TEST_F(OfferTest, DontAskAgainIsKeptWithEitherButton)
{
    for (const QString button : {"Not Now", "Add to Application Menu"}) {
        fs::remove_all(root / "config");
        answers = {{button, true}};
        Installer::offerIfNeeded(*defaults(), surroundings(downloaded()));
        // Read through a new object, so this checks the saved file and not memory.
        EXPECT_TRUE(defaults()->boolValue(std::string(Installer::dontAskKey))) << button.toStdString();
    }
    // Unticked, nothing is stored and Not Now writes nothing.
    fs::remove_all(root / "config");
    // The round above that pressed Add may have left an entry and an icon; without this the last
    // check couldn't tell what Not Now wrote.
    fs::remove_all(root / "data");
    answers = {{"Not Now", false}};
    Installer::offerIfNeeded(*defaults(), surroundings(downloaded()));
    // Asks whether the key is present, since a stored false would pass a plain value check.
    EXPECT_FALSE(defaults()->contains(std::string(Installer::dontAskKey)));
    EXPECT_FALSE(fs::exists(menu));
}

TEST_F(OfferTest, AddingWritesAValidEntryThatRunsThisCopyAndTheNextLaunchIsInTheMenu)
{
    // Spaces, double quotes and dollar signs all need quoting in an Exec line, so this path
    // survives only if the escaping is right.
    const fs::path executable = root / "My \"Apps\" $HOME 100" / "sorrelby";
    fs::create_directories(executable.parent_path());
    answers = {{"Add to Application Menu", false}};
    Installer::offerIfNeeded(*defaults(), surroundings(executable));
    ASSERT_EQ(seen.size(), 1u) << "a failure alert followed";

    const fs::path entry = menu / "com.varnholt.sorrelby.desktop";
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_EQ(validation(entry), "");
    const auto exec = DesktopEntry::value(fileText(entry), "Exec");
    ASSERT_TRUE(exec);
    // The order matters: the general string escapes come off first, and only then is the line
    // split by the Exec quoting rules.
    const auto program = DesktopEntry::parseExec(DesktopEntry::unescapeString(*exec));
    ASSERT_TRUE(program && !program->empty());
    EXPECT_EQ(program->front(), executable.string());
    EXPECT_EQ(DesktopEntry::value(fileText(entry), "Icon"), "com.varnholt.sorrelby");
    EXPECT_TRUE(fs::exists(root / "data" / "icons" / "hicolor" / "scalable" / "apps" / "com.varnholt.sorrelby.svg"));

    // The next launch finds itself in the menu and asks nothing, even when forced.
    Installer::offerIfNeeded(*defaults({"sorrelby", "-SorrelbyOfferMove", "YES"}), surroundings(executable));
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(OfferTest, AFolderThatCannotBeWrittenGivesTheFailureAlertAndLeavesNothingBehind)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    // The folder must exist before it loses write permission. The permission is restored ahead of
    // the first assertion, so an early return can't leave it read-only.
    fs::create_directories(menu);
    ::chmod(menu.c_str(), 0555);
    answers = {{"Add to Application Menu", false}, {"Show in File Manager", false}};
    Installer::offerIfNeeded(*defaults(), surroundings(downloaded()));
    ::chmod(menu.c_str(), 0755);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, "Sorrelby couldn't add itself to the application menu");
    EXPECT_TRUE(seen[1].informative.endsWith("\n\nIt's still running from where it was."))
        << seen[1].informative.toStdString();
    // Longer than the fixed ending, so some reason precedes it; its wording isn't pinned.
    EXPECT_GT(seen[1].informative.size(), QString("\n\nIt's still running from where it was.").size());
    EXPECT_EQ(seen[1].buttons, (std::vector<QString>{"Show in File Manager", "OK"}));
    EXPECT_FALSE(seen[1].checkBox);
    EXPECT_TRUE(fs::is_empty(menu));
    // The folder shown is the one holding the program, not the menu folder that refused the write.
    EXPECT_EQ(openedFolders, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(downloaded().parent_path().string()))});
}

// The same failure for any user, root too: a folder stands where the entry goes, so it can't be put in place.
TEST_F(OfferTest, AnEntryThatCannotBePutInPlaceGivesTheFailureAlertAndLeavesNoTemporaryFile)
{
    // A file can't be renamed over a directory, and the child inside keeps a plain remove from
    // clearing the way.
    const fs::path blocker = menu / "com.varnholt.sorrelby.desktop";
    fs::create_directories(blocker / "kept");
    answers = {{"Add to Application Menu", false}, {"OK", false}};
    Installer::offerIfNeeded(*defaults(), surroundings(downloaded()));

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, "Sorrelby couldn't add itself to the application menu");
    EXPECT_TRUE(seen[1].informative.endsWith("\n\nIt's still running from where it was."))
        << seen[1].informative.toStdString();
    EXPECT_GT(seen[1].informative.size(), QString("\n\nIt's still running from where it was.").size());
    // The blocker must be the only item left, which rules out a half-written file beside it.
    std::vector<fs::path> left;
    for (const auto& item : fs::directory_iterator(menu))
        left.push_back(item.path());
    EXPECT_EQ(left, std::vector<fs::path>{blocker});
    EXPECT_TRUE(fs::exists(blocker / "kept"));
    EXPECT_TRUE(openedFolders.empty());
}

// An entry for a path with "%" is right by the rules, but menus built on GLib refuse it and it never shows:
// the alert says so instead and nothing is written, so the offer comes again.
TEST_F(OfferTest, APathWithAPercentSignGivesTheFailureAlertAndWritesNothing)
{
    const fs::path executable = root / "100% Apps" / "sorrelby";
    fs::create_directories(executable.parent_path());
    answers = {{"Add to Application Menu", false}, {"OK", false}};
    Installer::offerIfNeeded(*defaults(), surroundings(executable));

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, "Sorrelby couldn't add itself to the application menu");
    EXPECT_EQ(seen[1].informative, "Sorrelby's path can't be written into a menu entry.\n\nIt's still running from where it was.");
    // Neither folder exists, so the path was refused before anything was created, the icon
    // included.
    EXPECT_FALSE(fs::exists(menu));
    EXPECT_FALSE(fs::exists(root / "data" / "icons"));

    // The answers are used up, so this dialog is only recorded. It has to be the offer again, as
    // no entry and no refusal were stored.
    Installer::offerIfNeeded(*defaults(), surroundings(executable));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].text, "Add Sorrelby to your application menu?");
}

TEST_F(OfferTest, TheQueuedOfferWaitsForTheEventLoop)
{
    int made = 0;
    // The surroundings are built by a callback, and the counter shows when that happens: not
    // during the queueing call, then once from the event loop. The counter is captured by
    // reference, so the pump below must run the offer before this test returns.
    Installer::queueOffer(defaults(), [this, &made] {
        ++made;
        return surroundings(downloaded());
    });
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(made, 1);
}

} // namespace
} // namespace Sorrelby
