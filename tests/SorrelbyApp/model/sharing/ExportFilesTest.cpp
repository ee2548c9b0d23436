/*
 * Checks how a proposed file name is cleaned and how an export is written under the cleaned name
 * into a folder of its own. writeExportFile returns the path it wrote, or nothing when the name or
 * the folder can't be used, and writing the same name again replaces the file. The last test looks
 * at where the default folder lies.
 */
#include "SorrelbyApp/model/sharing/ExportFiles.h"

#include "SorrelbyApp/model/stores/StoreFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace Sorrelby {
namespace {

TEST(ExportFilesTest, SafeFileNames)
{
    // Dots and spaces at the front are dropped, and each slash or control character becomes one
    // hyphen, so "../../etc/passwd" loses its first two dots and keeps the later ones. The string
    // with a NUL inside is given its length of 12, since it would otherwise end after the "a".
    const struct {
        std::string proposed;
        std::string safe;
    } cases[] = {
        {"Apps from A/B.html", "Apps from A-B.html"},
        {std::string("a\0b\n\tc\x7F.html", 12), "a-b--c-.html"},
        {"../../etc/passwd", "-..-etc-passwd"},
        {" . .hidden.html", "hidden.html"},
        {"...", ""},
        {"Caf\u00E9 \u2014 steps.html", "Caf\u00E9 \u2014 steps.html"},
        {std::string(250, 'x'), std::string(200, 'x')},
        // 199 bytes and then a two-byte letter: the letter goes whole.
        {std::string(199, 'x') + "\u00E9", std::string(199, 'x')},
        // Controls beyond ASCII, and the marks that turn text around so a name hides its real ending.
        {"a\u0085b\u009Fc.html", "a-b-c.html"},
        {"Anna\u202Elmth.exe).md", "Anna-lmth.exe).md"},
        {"a\u2066b\u2069\u200Fc\u2028d.csv", "a-b--c-d.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportFiles::safeFileName(c.proposed), c.safe) << c.proposed;
}

TEST(ExportFilesTest, CopiesGoIntoAPrivateFolderAndReplaceEachOther)
{
    QTemporaryDir root;
    // Neither "support" nor "Exports" exists yet, so the write has to create both levels.
    const std::filesystem::path folder = std::filesystem::path(root.path().toStdString()) / "support" / "Exports";
    const auto first = ExportFiles::writeExportFile("one \u00E9", "Apps from A/B.html", folder);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, folder / "Apps from A-B.html");
    const auto second = ExportFiles::writeExportFile("two", "Apps from A/B.html", folder);
    ASSERT_EQ(second, first);
    EXPECT_EQ(StoreFiles::readFile(*first, 1024), "two");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file is left";
    // The mask leaves just the ordinary permission bits, and of those only the owner's may be set.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    EXPECT_FALSE(ExportFiles::writeExportFile("x", "...", folder)) << "a name with nothing left";
    // A device's name need not be valid UTF-8; the path given back is the file that was written.
    const auto odd = ExportFiles::writeExportFile("odd", "Apps from \xFF\xFE.html", folder);
    ASSERT_TRUE(odd);
    EXPECT_EQ(StoreFiles::readFile(*odd, 1024), "odd");
    // A plain file blocks the export both when it stands in the folder's own place and when it
    // stands where a parent folder should be.
    const std::filesystem::path blocked = std::filesystem::path(root.path().toStdString()) / "blocked";
    std::ofstream(blocked) << "a file where the folder goes";
    EXPECT_FALSE(ExportFiles::writeExportFile("x", "a.html", blocked));
    EXPECT_FALSE(ExportFiles::writeExportFile("x", "a.html", blocked / "Exports"));
}

TEST(ExportFilesTest, TheDefaultFolderIsTheApplicationsOwn)
{
    const auto folder = ExportFiles::defaultFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->filename(), "Exports");
    EXPECT_NE(folder->string().find("com.varnholt.sorrelby"), std::string::npos);
    EXPECT_FALSE(folder->string().starts_with("/tmp/com.varnholt.sorrelby"));
}

} // namespace
} // namespace Sorrelby
