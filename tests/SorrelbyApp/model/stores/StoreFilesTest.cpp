#include "SorrelbyApp/model/stores/StoreFiles.h"

#include "DeviceCore/files/AtomicFile.h"

#include "SorrelbyApp/model/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Sorrelby {
namespace {

using namespace StoreTest;

TEST(StoreFilesTest, OnlyShortPlainUDIDsBecomePathComponents)
{
    const std::vector<std::string> safe{"00008030-001A2B3C4D5E6F70", "a", "ABCDEF0123456789abcdef0123456789abcdef01",
                                        std::string(64, 'f')};
    for (const std::string& udid : safe)
        EXPECT_TRUE(StoreFiles::isSafeUDID(udid)) << udid;
    for (const std::string& udid : unsafeUDIDs()) {
        EXPECT_FALSE(StoreFiles::isSafeUDID(udid)) << udid;
        EXPECT_FALSE(StoreFiles::deviceFolder("/root", udid));
    }
    EXPECT_EQ(StoreFiles::deviceFolder("/root", "abc-1"), fs::path("/root/abc-1"));
}

TEST(StoreFilesTest, IconFileNames)
{
    EXPECT_EQ(StoreFiles::iconFileName("com.example.notes"), "com.example.notes.png");
    EXPECT_EQ(StoreFiles::iconFileName("a/b/../c"), "a_b_.._c.png");
    EXPECT_EQ(StoreFiles::iconFileName(std::string(246, 'x')), std::string(246, 'x') + ".png"); // 250 bytes
    EXPECT_FALSE(StoreFiles::iconFileName(std::string(247, 'x')));
    EXPECT_FALSE(StoreFiles::iconFileName(std::string("a\0b", 3)));
}

// An icon never takes the name of one of the folder's own files; the names that would, and those that
// start as the changed ones do, get a "~" in front, so no two identifiers share a name through it.
TEST(StoreFilesTest, IconFileNamesNeverTakeTheFoldersOwnNames)
{
    const struct {
        std::string bundleID;
        std::optional<std::string> name;
    } cases[] = {
        {"wallpaper", "~wallpaper.png"},
        {"WallPaper", "~WallPaper.png"},
        {"~wallpaper", "~~wallpaper.png"},
        {"~", "~~.png"},
        {"a~b", "a~b.png"},
        {"index.json", "index.json.png"},
        {"wallpaper.png", "wallpaper.png.png"},
        {"~" + std::string(245, 'x'), std::nullopt}, // 251 bytes with its "~"
        {"~" + std::string(244, 'x'), "~~" + std::string(244, 'x') + ".png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreFiles::iconFileName(c.bundleID), c.name) << c.bundleID;
}

TEST(StoreFilesTest, ADamagedFileIsKeptOnceBesideItself)
{
    Folder folder;
    const fs::path file = folder.path() / "usage.json";
    StoreFiles::keepUnreadable(file); // nothing there: nothing kept
    EXPECT_TRUE(names(folder.path()).empty());

    write(file, "{first");
    StoreFiles::keepUnreadable(file);
    // The stores replace files by renaming a new one over them, which leaves the kept name alone.
    ASSERT_TRUE(DeviceCore::writeFileAtomically(file, "{second"));
    StoreFiles::keepUnreadable(file);
    EXPECT_EQ(contents(folder.path() / "usage.json.unreadable"), "{first");
    EXPECT_EQ(contents(file), "{second");
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"usage.json", "usage.json.unreadable"}));
}

TEST(StoreFilesTest, AFileThatCannotBeReadReadsAsNone)
{
    Folder folder;
    EXPECT_FALSE(StoreFiles::readFile(folder.path() / "missing", 10));
    EXPECT_THROW(StoreFiles::readFileOrThrow(folder.path() / "missing", 10), fs::filesystem_error);
    EXPECT_FALSE(StoreFiles::readFile(folder.path(), 10)); // a folder
    write(folder.path() / "x", std::string("a\0b", 3));
    EXPECT_EQ(StoreFiles::readFile(folder.path() / "x", 3), std::string("a\0b", 3));
    EXPECT_FALSE(StoreFiles::readFile(folder.path() / "x", 2)); // over the limit
    EXPECT_THROW(StoreFiles::readFileOrThrow(folder.path() / "x", 2), fs::filesystem_error);
}

TEST(StoreFilesTest, TheLockRefusesReentryInsteadOfDeadlocking)
{
    StoreFiles::StoreLock lock;
    StoreFiles::Held held(lock);
    EXPECT_TRUE(lock.heldByThisThread());
    EXPECT_THROW(StoreFiles::Held again(lock), std::logic_error);
    held.unlock();
    EXPECT_FALSE(lock.heldByThisThread());
    StoreFiles::Held later(lock);
    EXPECT_TRUE(later.owns_lock());
}

TEST(StoreFilesTest, DefaultFoldersLieUnderTheUsersDataAndCacheFolders)
{
    // The test main points both at a temporary folder.
    EXPECT_EQ(StoreFiles::supportFolder("com.varnholt.sorrelby"),
              fs::path(std::getenv("XDG_DATA_HOME")) / "com.varnholt.sorrelby");
    EXPECT_EQ(StoreFiles::cachesFolder("com.varnholt.sorrelby"),
              fs::path(std::getenv("XDG_CACHE_HOME")) / "com.varnholt.sorrelby");
}

} // namespace
} // namespace Sorrelby
