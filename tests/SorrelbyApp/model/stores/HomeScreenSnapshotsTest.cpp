/*
 * Exercises the folder of saved Home Screen layouts: each save writes one file per device, named
 * by its UTC second, and listings give the newest first. The date of a listed copy comes from the
 * file's modification time, not from its name, so the tests set those times by hand to control
 * order and pruning. A device keeps at most fifty copies, and the save that exceeds this drops the
 * oldest. Saving and loading report failures by throwing, while listing and removing quietly
 * accept missing folders.
 */
#include "SorrelbyApp/model/stores/HomeScreenSnapshots.h"

#include "SorrelbyApp/model/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace Sorrelby {
namespace {

using namespace StoreTest;
using DeviceCore::Date;

// The bytes need not be a real plist for these tests, so any text will do to tell copies apart.
DeviceCore::HomeScreenState state(const std::string& text)
{
    return DeviceCore::HomeScreenState(DeviceCore::Bytes(text.begin(), text.end()));
}

// Sets access and modification time together, in whole seconds; the fraction of `when` is cut off.
// A failed ASSERT leaves only this helper, so the calling test goes on.
void setModified(const fs::path& file, Date when)
{
    const double unix = when.unixSeconds();
    const timespec times[2] = {{static_cast<time_t>(unix), 0}, {static_cast<time_t>(unix), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

struct SnapshotsTest : testing::Test {
    Folder folder;
    fs::path root = folder.path() / "HomeScreenLayouts";
    HomeScreenSnapshots snapshots{root};
    fs::path device = root / "U1";
};

TEST_F(SnapshotsTest, ACopyIsTheStatesBytesUnderItsUTCStamp)
{
    const Date when = date("2026-03-05T14:07:09Z").adding(0.5);
    const auto saved = snapshots.save(state("bplist00 icon state"), "U1", when);
    EXPECT_EQ(saved.url, device / "2026-03-05T14-07-09Z.plist");
    // The returned date keeps the half second that the file name can't show.
    EXPECT_EQ(saved.date, when);
    EXPECT_EQ(contents(saved.url), "bplist00 icon state");
    EXPECT_EQ(snapshots.load(saved), state("bplist00 icon state"));
    const auto listed = snapshots.list("U1");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id(), saved.url); // dated by the file, not by the name
    EXPECT_EQ(HomeScreenSnapshots::fileNameStamp(date("2026-03-05T14:07:09Z")), "2026-03-05T14-07-09Z");
}

// The three saves fall in the same second, so all want the same name. The suffix counts from 2 and
// stands before the extension, and the first file is left untouched.
TEST_F(SnapshotsTest, ASecondCopyWithinOneSecondGetsASuffixInsteadOfReplacingTheFirst)
{
    const Date when = date("2026-03-05T14:07:09Z");
    snapshots.save(state("first"), "U1", when);
    const auto second = snapshots.save(state("second"), "U1", when.adding(0.3));
    const auto third = snapshots.save(state("third"), "U1", when.adding(0.6));
    EXPECT_EQ(second.url.filename(), "2026-03-05T14-07-09Z-2.plist");
    EXPECT_EQ(third.url.filename(), "2026-03-05T14-07-09Z-3.plist");
    EXPECT_EQ(contents(device / "2026-03-05T14-07-09Z.plist"), "first");
    EXPECT_EQ(snapshots.list("U1").size(), 3u);
}

// Copy i is named i minutes after the base but dated i minutes before it. Copy 49 thus has the
// latest name and the oldest date, and it is the one to go. The copy saved last keeps its real
// write time and is the newest.
TEST_F(SnapshotsTest, TheFiftyFirstCopyPrunesTheOldestByModificationDate)
{
    const Date base = date("2020-01-01T00:00:00Z");
    for (int i = 0; i < 50; ++i) {
        const auto saved = snapshots.save(state("copy " + std::to_string(i)), "U1", base.adding(i * 60.0));
        // Modification dates that run against the names: the name decides nothing.
        setModified(saved.url, base.adding(-i * 60.0));
    }
    write(device / "notes.txt", "kept");
    write(device / "old.PLIST", "kept");
    // Dated well before any copy, this file would be pruned first if it counted. Its upper-case
    // extension keeps it out of both the count and the pruning.
    setModified(device / "old.PLIST", base.adding(-1e6));
    const auto newest = snapshots.save(state("copy 50"), "U1", base.adding(50 * 60.0));
    const auto listed = snapshots.list("U1");
    ASSERT_EQ(listed.size(), 50u);
    EXPECT_EQ(listed.front().url, newest.url);
    EXPECT_FALSE(fs::exists(device / ("2020-01-01T00-49-00Z.plist"))); // the oldest by its file date
    EXPECT_TRUE(fs::exists(device / ("2020-01-01T00-00-00Z.plist")));
    EXPECT_TRUE(fs::exists(device / "notes.txt"));
    EXPECT_TRUE(fs::exists(device / "old.PLIST"));
    for (std::size_t i = 1; i + 1 < listed.size(); ++i)
        EXPECT_GE(listed[i].date, listed[i + 1].date);
}

TEST_F(SnapshotsTest, ACopyWithoutAReadableDateSortsLastAndGoesFirst)
{
    const Date base = date("2026-01-01T00:00:00Z");
    fs::create_directories(device);
    // The link points to nothing, so its modification time can't be read. It still counts as a
    // copy and takes the distant past as its date.
    fs::create_symlink(folder.path() / "nowhere", device / "dangling.plist");
    // 49 copies and the link make exactly fifty, so nothing is pruned until the next save.
    for (int i = 0; i < 49; ++i)
        setModified(snapshots.save(state("x"), "U1", base.adding(i * 60.0)).url, base.adding(i * 60.0));
    auto listed = snapshots.list("U1");
    ASSERT_EQ(listed.size(), 50u);
    EXPECT_EQ(listed.back().url, device / "dangling.plist");
    EXPECT_EQ(listed.back().date, Date::distantPast());
    snapshots.save(state("newest"), "U1", base.adding(3600));
    listed = snapshots.list("U1");
    EXPECT_EQ(listed.size(), 50u);
    // `symlink_status` looks at the link itself. A plain `exists` follows it to the missing target
    // and would say false even if the link were still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(device / "dangling.plist")));
}

TEST_F(SnapshotsTest, ListingsRemovalsAndFailures)
{
    EXPECT_TRUE(snapshots.list("U1").empty());
    snapshots.remove("U1"); // no folder: nothing happens
    snapshots.save(state("a"), "U1", Date::now());
    snapshots.save(state("b"), "U2", Date::now());
    snapshots.remove("U1");
    EXPECT_TRUE(snapshots.list("U1").empty());
    EXPECT_EQ(snapshots.list("U2").size(), 1u);
    snapshots.removeAll();
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(snapshots.list("U2").empty());
    snapshots.save(state("c"), "U2", Date::now()); // the folders come back
    EXPECT_EQ(snapshots.list("U2").size(), 1u);

    EXPECT_THROW(snapshots.load({device / "gone.plist", Date::now()}), fs::filesystem_error);
    // A plain file stands where the device folder belongs, so the folder can't be made and the
    // save must throw.
    write(root / "U3", "a file where the folder goes");
    EXPECT_THROW(snapshots.save(state("x"), "U3", Date::now()), fs::filesystem_error);
    EXPECT_EQ(HomeScreenSnapshots::defaultRoot("com.varnholt.sorrelby").filename(), "HomeScreenLayouts");
}

TEST_F(SnapshotsTest, AUDIDThatMayNotNameAFolderTouchesNothing)
{
    snapshots.save(state("a"), "U1", Date::now());
    write(folder.path() / "beside.plist", "beside");
    for (const std::string& udid : unsafeUDIDs()) {
        // A save has to hand back a copy, so a bad name throws here, whereas listing gives nothing
        // and removing does nothing.
        EXPECT_THROW(snapshots.save(state("x"), udid, Date::now()), fs::filesystem_error) << udid;
        EXPECT_TRUE(snapshots.list(udid).empty()) << udid;
        snapshots.remove(udid);
    }
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"HomeScreenLayouts", "beside.plist"}));
    EXPECT_EQ(names(root), std::vector<std::string>{"U1"});
    EXPECT_EQ(snapshots.list("U1").size(), 1u);
}

} // namespace
} // namespace Sorrelby
