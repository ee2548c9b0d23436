/*
 * Tests two kinds of work on an app's documents: copying them into a new folder, and deleting a
 * list of entries. For a copy, the app's names become one folder name, which is joined to the
 * chosen folder and numbered while something already stands there; the run then carries progress,
 * and its closing note depends on finished and error together. A deletion run adds up the bytes of
 * its entries and is tied to the session it was built with.
 */
#include "SorrelbyApp/model/documents/DocumentDeletionRun.h"
#include "SorrelbyApp/model/documents/DocumentExportRun.h"

#include "DeviceCore/transport/LiveTransport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include <QTemporaryDir>

using namespace Sorrelby;
using DeviceCore::InstalledApp;
using Entry = DeviceCore::DeviceSession::DocumentEntry;

namespace {

// The default bundle ID is the fallback seen in the expected names: a refused display name without
// a bundle name ends as "com.example.app Documents".
InstalledApp app(std::optional<std::string> displayName, std::optional<std::string> bundleName = {},
                 std::string bundleID = "com.example.app")
{
    InstalledApp result;
    result.bundleID = std::move(bundleID);
    result.displayName = std::move(displayName);
    result.bundleName = std::move(bundleName);
    return result;
}

AppRow row(std::optional<std::string> displayName)
{
    return AppRow(app(std::move(displayName)), std::nullopt, std::nullopt, std::nullopt);
}

} // namespace

TEST(DocumentExportRun, StartsWithNothingCopied)
{
    const DocumentExportRun run(row("Notes"), "/home/me/Notes Documents");
    EXPECT_FALSE(run.id.isNull());
    EXPECT_EQ(run.destination, "/home/me/Notes Documents");
    EXPECT_EQ(run.files, 0);
    EXPECT_EQ(run.bytes, 0);
    EXPECT_EQ(run.skipped, 0);
    EXPECT_EQ(run.current, "");
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.error, std::nullopt);
    EXPECT_EQ(run.row.bundleID(), "com.example.app");
    // Equal arguments still give different ids, so an id stands for one run and not for its
    // contents.
    EXPECT_NE(DocumentExportRun(row("Notes"), "/x").id, DocumentExportRun(row("Notes"), "/x").id);
}

// The first usable of display name, bundle name and bundle ID wins, then the word App. Slashes,
// control characters and broken UTF-8 become hyphens, and white space at both ends goes. A result
// that is empty or starts with a dot is refused, which is why "../../evil" falls through to the
// bundle ID.
TEST(DocumentExportRun, TheFolderNameIsOneSafeComponent)
{
    // " Documents" takes 10 of the 255 bytes a name may have, which leaves 245 for the app's part,
    // so 300 letters are cut to 245.
    const std::string longName(300, 'n');
    const std::string umlauts = std::string(244, 'u') + "\xC3\xBC"; // the two-byte letter would pass 245
    struct Case {
        InstalledApp app;
        std::string expected;
    };
    // In the last case 244 letters, a space and a two-byte letter make 247 bytes; the cut at 245
    // leaves the space at the end, and it is trimmed too. The NUL case passes its length because a
    // plain literal would stop at the NUL.
    const std::vector<Case> cases{
        {app("Notes", "NotesBundle"), "Notes Documents"},
        {app(std::nullopt, "NotesBundle"), "NotesBundle Documents"},
        {app(std::nullopt, std::nullopt, "com.example.notes"), "com.example.notes Documents"},
        {app("AC/DC"), "AC-DC Documents"},
        {app("../../evil"), "com.example.app Documents"},
        {app("."), "com.example.app Documents"},
        {app(".."), "com.example.app Documents"},
        {app(""), "com.example.app Documents"},
        {app(".hidden"), "com.example.app Documents"},
        {app("  Spaced  \t"), "Spaced Documents"},
        {app(std::string("Nul\0Byte", 8)), "Nul-Byte Documents"},
        {app("Tab\tand\nline\x7f"), "Tab-and-line- Documents"},
        {app("Ctrl\xC2\x85" "x\xC2\x85"), "Ctrl-x Documents"}, // a C1 control inside; at the end it is white space
        {app("Caf\xC3\xA9 \xF0\x9F\x8E\xB5"), "Caf\xC3\xA9 \xF0\x9F\x8E\xB5 Documents"},
        {app("Broken\xFF"), "Broken- Documents"},
        {app("\xE2\x80\x83" "Em space\xE2\x80\x83"), "Em space Documents"},
        {app(" / "), "- Documents"},
        {app("..", std::nullopt, "../.."), "App Documents"},
        {app("", std::nullopt, ".bundle"), "App Documents"},
        {app("", std::nullopt, "a/b"), "a-b Documents"},
        {app(longName), std::string(245, 'n') + " Documents"},
        {app(umlauts), std::string(244, 'u') + " Documents"},
        {app(std::string(244, 'u') + " \xC3\xBC"), std::string(244, 'u') + " Documents"},
    };
    for (const auto& [input, expected] : cases) {
        const std::string name = exportFolderName(input);
        EXPECT_EQ(name, expected) << input.displayName.value_or("(none)");
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
}

TEST(DocumentExportRun, TheDestinationLiesDirectlyInsideTheChosenFolder)
{
    // A std::filesystem path with a trailing separator compares unequal to this one, though both
    // name the same folder, so a comparison of parents has to allow for that.
    const std::filesystem::path chosen = "/home/me/Exports";
    for (const char* name : {"AC/DC", "../../evil", ".", "", "Notes"}) {
        const auto destination = exportDestination(chosen, app(name));
        ASSERT_TRUE(destination) << name;
        EXPECT_EQ(destination->parent_path(), chosen) << name;
    }
    EXPECT_EQ(exportDestination(chosen, app("Notes")), chosen / "Notes Documents");
    // The chosen folder may be named with a trailing separator.
    EXPECT_EQ(exportDestination("/home/me/Exports/", app("AC/DC")), chosen / "AC-DC Documents");
    EXPECT_EQ(exportDestination("/", app("Notes")), "/Notes Documents");
}

TEST(DocumentExportRun, ANumberedFolderNameStaysWithinTheLimit)
{
    EXPECT_EQ(exportFolderName(app("Notes"), 1), "Notes Documents");
    EXPECT_EQ(exportFolderName(app("Notes"), 2), "Notes Documents 2");
    EXPECT_EQ(exportFolderName(app("Notes"), 9999), "Notes Documents 9999");
    const std::string numbered = exportFolderName(app(std::string(300, 'n')), 9999);
    // The number shortens the app's part and is not cut off itself: 240 bytes plus 15 for "
    // Documents 9999" make 255.
    EXPECT_EQ(numbered, std::string(240, 'n') + " Documents 9999");
    EXPECT_EQ(exportDestination("/home/me", app("AC/DC"), 3), "/home/me/AC-DC Documents 3");
}

// Whatever stands at a name takes it: a folder, a file, a link that leads nowhere.
TEST(DocumentExportRun, ANewDestinationTakesTheFirstFreeNumber)
{
    QTemporaryDir scratch;
    const std::filesystem::path chosen = scratch.path().toStdString();
    EXPECT_EQ(newExportDestination(chosen, app("Notes")), chosen / "Notes Documents");
    std::filesystem::create_directory(chosen / "Notes Documents");
    EXPECT_EQ(newExportDestination(chosen, app("Notes")), chosen / "Notes Documents 2");
    // The link's target does not exist, so a test that follows links, as std::filesystem::exists
    // does, would call this name free.
    std::filesystem::create_symlink(chosen / "nowhere", chosen / "Notes Documents 2");
    std::ofstream(chosen / "Notes Documents 3") << "a file";
    EXPECT_EQ(newExportDestination(chosen, app("Notes")), chosen / "Notes Documents 4");
    EXPECT_EQ(newExportDestination(chosen, app("Other")), chosen / "Other Documents");
    EXPECT_EQ(newExportDestination(chosen, app("AC/DC")), chosen / "AC-DC Documents");
}

TEST(DocumentExportRun, OnlyASuccessfulEndSaysWhereTheCopyIs)
{
    DocumentExportRun run(row("Notes"), "/home/me/Notes Documents 2");
    EXPECT_EQ(run.savedNote(), std::nullopt);
    run.finished = true;
    EXPECT_EQ(run.savedNote(), "Saved in the new folder \u201CNotes Documents 2\u201D.");
    // The run stays finished here, so the error alone has to withhold the note.
    run.error = "Cancelled.";
    EXPECT_EQ(run.savedNote(), std::nullopt);
}

TEST(DocumentDeletionRun, CountsWhatItFreesOnceAndSaturates)
{
    // The second path begins with the text of the first, yet the file does not lie in that folder,
    // so both sizes count: 120 + 7 = 127.
    const Entry folder{"a", "/Documents/a", true, 120, std::nullopt};
    const Entry file{"ab", "/Documents/ab", false, 7, std::nullopt};
    DocumentDeletionRun run(row("Notes"), {folder, file});
    EXPECT_FALSE(run.id.isNull());
    EXPECT_FALSE(run.confirmed);
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.error, std::nullopt);
    EXPECT_EQ(run.bytes(), 127);
    EXPECT_EQ(DocumentDeletionRun(row("Notes"), {}).bytes(), 0);

    // Two sizes of max - 3 overflow a signed 64-bit sum, which is undefined in C++, so the total
    // has to stop at the maximum. The -50 after them must not pull it down again.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() - 3;
    const DocumentDeletionRun absurd(row("Notes"), {Entry{"x", "/Documents/x", false, huge, std::nullopt},
                                                    Entry{"y", "/Documents/y", false, huge, std::nullopt},
                                                    Entry{"z", "/Documents/z", false, -50, std::nullopt}});
    EXPECT_EQ(absurd.bytes(), std::numeric_limits<std::int64_t>::max());
}

TEST(DocumentDeletionRun, BelongsToTheSessionItWasOfferedFor)
{
    // Sessions that are never connected: only their identity counts here.
    const auto transport = std::make_shared<DeviceCore::LiveTransport>("/nonexistent/usbmuxd");
    // Both sessions come from the same empty device and the same transport, so nothing but the
    // identity of the objects tells them apart.
    auto session = DeviceCore::DeviceSession::make(DeviceCore::USBMuxDevice{}, transport);
    auto other = DeviceCore::DeviceSession::make(DeviceCore::USBMuxDevice{}, transport);
    DocumentDeletionRun run(row("Notes"), {}, session);
    EXPECT_TRUE(run.isFor(session));
    EXPECT_FALSE(run.isFor(other));
    EXPECT_FALSE(run.isFor(nullptr));
    EXPECT_FALSE(DocumentDeletionRun(row("Notes"), {}).isFor(session));
    DocumentDeletionRun copy = run;
    EXPECT_EQ(copy, run);
    copy.confirmed = true;
    EXPECT_NE(copy, run);
    // After the test drops its own pointer, the run still must not match a different session.
    session.reset();
    EXPECT_FALSE(run.isFor(other));
}
