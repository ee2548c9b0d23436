/*
 * Tests how the app reports the space its stored data takes and how it clears a folder. Each test
 * builds small files of known size under a temporary support and cache folder, then compares the
 * measured or freed byte counts with the sums. Links to larger files outside show whether a walk
 * strays beyond the folder. The kinds' texts and flags are checked against a table.
 */
#include "SorrelbyApp/model/stores/StoredData.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;
using Kind = StoredDataItem::Kind;

// The stream is a temporary that closes at the end of its statement, so the full size is on disk
// before anything is measured.
void write(const fs::path& file, std::size_t bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
}

class StoredDataTest : public ::testing::Test {
protected:
    // The members are initialized in this order and each path builds on the one before. The folder
    // is removed with the fixture, after the test.
    QTemporaryDir folder;
    fs::path root{folder.path().toStdString()};
    // Neither this nor the cache folder is created here; a test that writes nothing sees them
    // missing.
    fs::path support = root / "support";
    fs::path caches = root / "caches";

    // Uses the kind's number as an index, which relies on measure() returning the items in kind
    // order. Each call measures again, so it sees the files as they are now.
    StoredDataItem item(Kind kind) { return StoredData::measure(support, caches).at(static_cast<std::size_t>(kind)); }
};

TEST_F(StoredDataTest, AFreshInstallationHasEveryKindEmptyInKindOrder)
{
    const auto items = StoredData::measure(support, caches);
    // Fatal, because the loop uses the same index on both lists.
    ASSERT_EQ(items.size(), StoredDataItem::allKinds().size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].kind, StoredDataItem::allKinds()[i]);
        EXPECT_EQ(items[i].bytes, 0);
        EXPECT_EQ(items[i].files, 0);
    }
    EXPECT_FALSE(fs::exists(support)); // measuring makes nothing
}

TEST_F(StoredDataTest, KindsHaveTheirTextsAndClearingRules)
{
    const struct {
        Kind kind;
        const char* raw;
        const char* title;
        const char* detail;
        // The flags are independent: layout copies and exports may be cleared without being
        // caches.
        bool canClear, isCache;
    } cases[] = {
        {Kind::scans, "scans", "Saved scans",
         "Every scan of each device, so Insights can say what changed. Thinned out automatically (see Automatic cleanup).",
         false, false},
        {Kind::layouts, "layouts", "Home Screen layout copies",
         "A copy of the Home Screen saved before every change Sorrelby writes, so Restore can undo it.", true, false},
        {Kind::readings, "readings", "Readings and reports",
         "Screen time, battery, storage details, crash reports and the privacy report. The devices don't keep these "
         "for long, so Sorrelby keeps them; Forget Device removes one device's.",
         false, false},
        {Kind::history, "history", "Deletion history", "The apps you removed with Sorrelby.", false, false},
        {Kind::exports, "exports", "Exported lists", "Reinstall lists and pages Sorrelby wrote to share with a device.",
         true, false},
        {Kind::iconCache, "iconCache", "Icons and wallpapers", "Copied from the devices; fetched again on the next scan.",
         true, true},
        {Kind::storeCache, "storeCache", "App Store details", "Store listings, kept up to a week; fetched again as needed.",
         true, true},
    };
    // Makes a kind without a row here fail the test.
    ASSERT_EQ(std::size(cases), StoredDataItem::allKinds().size());
    for (const auto& c : cases) {
        const StoredDataItem item{c.kind, 0, 0};
        EXPECT_EQ(StoredDataItem::rawValue(c.kind), c.raw);
        EXPECT_EQ(StoredDataItem::fromRawValue(c.raw), c.kind);
        EXPECT_EQ(item.title(), c.title);
        EXPECT_EQ(item.detail(), c.detail);
        EXPECT_EQ(item.canClear(), c.canClear) << c.raw;
        EXPECT_EQ(item.isCache(), c.isCache) << c.raw;
    }
    // The lookup is case-sensitive, and an unknown name gives no kind instead of a default.
    EXPECT_EQ(StoredDataItem::fromRawValue("Scans"), std::nullopt);
    EXPECT_EQ(StoredDataItem::fromRawValue("systemCache"), std::nullopt);
}

TEST_F(StoredDataTest, MeasuresRegularFilesHiddenOnesIncludedAndNeverFollowsLinks)
{
    write(support / "Scans" / "udid" / "a.json", 100);
    // Counted although hidden: 100 + 7 gives the 107 bytes in 2 files expected below.
    write(support / "Scans" / ".hidden", 7);
    fs::create_directories(support / "Scans" / "empty" / "deeper");
    // Large enough to be unmistakable: if either link were followed, the total would jump by 10000
    // bytes.
    write(root / "elsewhere" / "big", 10'000);
    fs::create_directory_symlink(root / "elsewhere", support / "Scans" / "linked");
    fs::create_symlink(root / "elsewhere" / "big", support / "Scans" / "file-link");
    write(support / "deletions.json", 33);
    write(caches / "Icons" / "udid" / "x.png", 5);
    write(caches / "StoreLookup" / "US" / "y.json", 6);
    write(caches / "icons" / "not-ours", 1000); // only the exact names count

    EXPECT_EQ(item(Kind::scans).bytes, 107);
    EXPECT_EQ(item(Kind::scans).files, 2);
    EXPECT_EQ(item(Kind::history).bytes, 33);
    EXPECT_EQ(item(Kind::history).files, 1);
    EXPECT_EQ(item(Kind::iconCache).bytes, 5);
    EXPECT_EQ(item(Kind::storeCache).bytes, 6);
    EXPECT_EQ(StoredData::size(support / "Scans" / "empty"), (StoredData::Size{0, 0}));
    // A missing folder measures as zero and is not an error.
    EXPECT_EQ(StoredData::size(root / "missing"), (StoredData::Size{0, 0}));
}

TEST_F(StoredDataTest, ClearingEmptiesTheFolderKeepsItAndReportsWhatWasFreed)
{
    write(support / "Exports" / "list.csv", 40);
    write(support / "Exports" / "pages" / "index.html", 60);
    // The 500 bytes lie outside, so the freed total stays 40 + 60 = 100 if the link is not
    // followed.
    write(root / "outside" / "keep", 500);
    fs::create_directory_symlink(root / "outside", support / "Exports" / "link");

    EXPECT_EQ(StoredData::clearContents(support / "Exports"), 100);
    EXPECT_TRUE(fs::is_directory(support / "Exports"));
    EXPECT_TRUE(fs::is_empty(support / "Exports"));
    EXPECT_TRUE(fs::exists(root / "outside" / "keep")); // the link went, not what it pointed to

    // Clearing a missing folder frees nothing and does not create it.
    EXPECT_EQ(StoredData::clearContents(root / "missing"), 0);
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(StoredDataTest, AnEntryThatCannotBeRemovedIsSkippedAndNotCountedAsFreed)
{
    // Root may delete despite missing write permission, so the locked folder would not hold its
    // file.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    write(support / "Exports" / "free.csv", 40);
    write(support / "Exports" / "locked" / "stuck.csv", 25);
    // Removing a file takes write permission on its folder, not on the file, so this is what keeps
    // stuck.csv in place.
    fs::permissions(support / "Exports" / "locked", fs::perms::owner_write, fs::perm_options::remove);

    // Of the 65 bytes present only the 40 that really went are reported; the 25 locked ones are
    // not.
    EXPECT_EQ(StoredData::clearContents(support / "Exports"), 40);
    EXPECT_TRUE(fs::exists(support / "Exports" / "locked" / "stuck.csv"));
    EXPECT_FALSE(fs::exists(support / "Exports" / "free.csv"));
    // Gives the permission back so that the temporary folder can be deleted after the test.
    fs::permissions(support / "Exports" / "locked", fs::perms::owner_write, fs::perm_options::add);
}

} // namespace
} // namespace Sorrelby
