/*
 * Checks how the app's stores react when something other than a good regular file stands where
 * they read. A table pairs each kind of stored file with a function that writes it through its
 * store and one that reads it back, and a second table lists what is put in its place. The
 * parameterized test crosses the two: write, prove readable, remove, substitute, read again. Reads
 * that might hang on a pipe go through a watchdog that reports the wait and then frees the blocked
 * thread. A last test covers stores that read, change and rewrite a file.
 */
#include "SorrelbyApp/model/core/UserDefaults.h"
#include "SorrelbyApp/model/stores/DeletionHistory.h"
#include "SorrelbyApp/model/stores/DeviceHealthStore.h"
#include "SorrelbyApp/model/stores/HomeScreenSnapshots.h"
#include "SorrelbyApp/model/stores/IconStore.h"
#include "SorrelbyApp/model/stores/ScanStore.h"

#include "AppStoreMetadata/StoreCache.h"

#include "SorrelbyApp/model/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace Sorrelby {
namespace {

using namespace StoreTest;

constexpr const char* udid = "UDID-1";

// Encodes a real 4 by 4 picture, so that the icon and wallpaper cases hand their store a valid
// PNG.
DeviceCore::Bytes png()
{
    QImage image(QSize(4, 4), QImage::Format_RGBA8888);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes into the byte array it points to, so the array is declared first and
    // outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return DeviceCore::Bytes(bytes.begin(), bytes.end());
}

// One file a store reads: where it lies under the root, how the store writes a good one there, how big
// the store lets it be, and whether the store read something from it.
struct StoreFile {
    const char* name;
    // Relative to the root. It has to name exactly the file that writeGood produces, because the
    // test reads, removes and replaces that path itself.
    fs::path file;
    // The largest size that still counts as readable; the test builds a file of this size plus one
    // byte.
    std::size_t maximumBytes;
    std::function<void(const fs::path& root)> writeGood;
    // Reports false for an unreadable file instead of throwing, so entries whose store throws on
    // load catch the exception themselves.
    std::function<bool(const fs::path& root)> reads;
};

// Each entry builds a new store object for writing and another for reading, so what is read back
// has to come from the disk and not from the memory of the object that wrote it.
std::vector<StoreFile> storeFiles()
{
    const fs::path device = udid;
    // Shared by the path, the writer and the reader of the saved scan, since the file name is
    // derived from this time; different times would make them look at different files.
    const auto scanTime = date("2024-05-01T09:30:00Z");
    const auto state = DeviceCore::HomeScreenState(DeviceCore::Bytes{'b', 'p', 'l', 'i', 's', 't'});
    return {
        {"deletion history", "deletions.json", DeletionHistory::maximumFileBytes,
         [](const fs::path& root) {
             DeletionHistory(root / "deletions.json")
                 .append(DeletionRecord(date("2024-05-01T09:30:00Z"), udid, "Phone", "com.example.a", "A",
                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, true));
         },
         [](const fs::path& root) { return !DeletionHistory(root / "deletions.json").load().empty(); }},
        {"device details", device / "details.json", DeviceHealthStore::maximumFileBytes,
         [](const fs::path& root) { DeviceHealthStore(root).updateDetails(udid, [](auto& d) { d.pairedWatches = 2; }); },
         [](const fs::path& root) { return DeviceHealthStore(root).details(udid).pairedWatches == 2; }},
        {"last Home Screen", device / "homescreen.plist", DeviceHealthStore::maximumFileBytes,
         [state](const fs::path& root) { DeviceHealthStore(root).saveLastHomeScreen(state, std::nullopt, udid); },
         [](const fs::path& root) { return DeviceHealthStore(root).lastHomeScreen(udid).has_value(); }},
        {"saved scan", device / (ScanStore::fileNameStamp(scanTime) + ".json"), ScanStore::maximumFileBytes,
         [scanTime](const fs::path& root) { ScanStore(root, 5).save(inventory(udid, scanTime, 3)); },
         [scanTime](const fs::path& root) {
             try {
                 // The record is put together by hand rather than taken from a listing, so the
                 // load is tried on this very path whatever stands there. Three apps were saved,
                 // and three must come back.
                 return ScanStore(root, 5).load(ScanRecord{root / udid / (ScanStore::fileNameStamp(scanTime) + ".json"), scanTime})
                            .apps.size() == 3;
             } catch (const std::exception&) {
                 return false;
             }
         }},
        {"layout copy", device / "2024-05-01T09-30-00Z.plist", HomeScreenSnapshots::maximumFileBytes,
         [state](const fs::path& root) { HomeScreenSnapshots(root).save(state, udid, date("2024-05-01T09:30:00Z")); },
         [](const fs::path& root) {
             // Here a load that returns at all counts as read; the content of the copy is not
             // compared.
             try {
                 HomeScreenSnapshots(root).load({root / udid / "2024-05-01T09-30-00Z.plist", {}});
                 return true;
             } catch (const std::exception&) {
                 return false;
             }
         }},
        {"icon", device / "com.example.a.png", IconStore::maximumFileBytes,
         [](const fs::path& root) {
             IconStore icons(root);
             // Each new icon store is told the device before it is used, because the files under
             // test lie in that device's folder.
             icons.activate(udid);
             icons.store({{"com.example.a", png()}}, {});
         },
         [](const fs::path& root) {
             IconStore icons(root);
             icons.activate(udid);
             return icons.image("com.example.a").has_value();
         }},
        {"icon index", device / "index.json", IconStore::maximumFileBytes,
         [](const fs::path& root) {
             IconStore icons(root);
             icons.activate(udid);
             icons.store({{"com.example.a", png()}}, {});
         },
         [](const fs::path& root) {
             IconStore icons(root);
             icons.activate(udid);
             // Looks at the count of cached icons rather than at a picture, since here only the
             // index is replaced and the icon file beside it stays good.
             return icons.cachedCount() == 1;
         }},
        {"wallpaper", device / "wallpaper.png", IconStore::maximumFileBytes,
         [](const fs::path& root) {
             IconStore icons(root);
             icons.activate(udid);
             icons.storeWallpaper(png());
         },
         [](const fs::path& root) {
             IconStore icons(root);
             icons.activate(udid);
             return icons.wallpaper().has_value();
         }},
        {"store listing", "us_com.example.a.json", AppStoreMetadata::StoreCache::maximumEntryBytes,
         [](const fs::path& root) { AppStoreMetadata::StoreCache(root).store({"com.example.a", "us", date("2024-05-01T09:30:00Z"), {}}); },
         [](const fs::path& root) { return AppStoreMetadata::StoreCache(root).entry("com.example.a", "us").has_value(); }},
        {"settings", "defaults.json", UserDefaults::maximumFileBytes,
         [](const fs::path& root) { UserDefaults(root / "defaults.json", {}).set("key", true); },
         [](const fs::path& root) { return UserDefaults(root / "defaults.json", {}).contains("key"); }},
    };
}

// GoogleTest finds this by the argument's type and uses it to show the parameter; without it the
// output would hold the raw bytes of the struct.
void PrintTo(const StoreFile& file, std::ostream* out) { *out << file.name; }

// Runs `work` on a thread of its own. When it is still running after a second it waits for a writer of one
// of the pipes: that fails the test, and opening the pipes for writing lets it go on.
bool withoutWaiting(const std::function<bool()>& work, const std::vector<fs::path>& pipes)
{
    // The destructor of a future from std::async waits for its thread, so leaving early would not
    // escape a blocked read; the thread has to be released first.
    auto running = std::async(std::launch::async, work);
    if (running.wait_for(std::chrono::seconds(1)) == std::future_status::timeout) {
        ADD_FAILURE() << "waits for a writer of a pipe";
        // A non-blocking open for writing fails while nobody has the pipe open for reading, so it
        // succeeds just when a reader is there. Closing at once gives that reader an end of file.
        // The attempt repeats every 50 milliseconds, because the work may go on to block on
        // another pipe or on the same one again.
        while (running.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout)
            for (const fs::path& pipe : pipes)
                if (const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
                    ::close(writer);
    }
    // Also passes on an exception that the work threw on its thread.
    return running.get();
}

// What may stand at a store file's place instead of the file, made from the good file's bytes, and whether
// the store reads it.
struct Stand {
    const char* name;
    // Called with the place already empty and its folder present. The good file must not exceed
    // the limit, or the padding length would wrap around: with a limit of 100 and a good file of
    // 40 bytes, 61 spaces are added to make 101.
    std::function<void(const fs::path& file, const std::string& good, std::size_t maximumBytes)> make;
    // False unless an entry says otherwise, which only the link to a good file does.
    bool reads = false;
};

std::vector<Stand> stands()
{
    return {
        {"a pipe", [](const fs::path& file, const std::string&, std::size_t) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a link to a good file",
         [](const fs::path& file, const std::string& good, std::size_t) {
             const fs::path real = file.parent_path() / "elsewhere";
             write(real, good);
             fs::create_symlink(real, file);
         },
         true},
        {"a link to a pipe",
         [](const fs::path& file, const std::string&, std::size_t) {
             const fs::path pipe = file.parent_path() / "pipe";
             // A failed assertion in here leaves just this lambda, not the test that called it.
             ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
             fs::create_symlink(pipe, file);
         }},
        // The same kind of file as /dev/zero, which would never end.
        {"a link to a device", [](const fs::path& file, const std::string&, std::size_t) { fs::create_symlink("/dev/null", file); }},
        {"a folder", [](const fs::path& file, const std::string&, std::size_t) { fs::create_directories(file / "inside"); }},
        {"a good file one byte over the limit",
         [](const fs::path& file, const std::string& good, std::size_t maximumBytes) {
             // Trailing spaces keep JSON valid and are ignored after a PNG's end.
             write(file, good + std::string(maximumBytes + 1 - good.size(), ' '));
         }},
    };
}

class StoreFileKindsTest : public testing::TestWithParam<StoreFile> {};

// Only a regular file of acceptable size is read, also through a link (as it always was); anything else
// counts as unreadable, is never waited for and never removed.
TEST_P(StoreFileKindsTest, OnlyARegularFileWithinTheLimitIsRead)
{
    const StoreFile& store = GetParam();
    for (const Stand& stand : stands()) {
        SCOPED_TRACE(stand.name);
        // A new folder for each stand, so the "elsewhere" and "pipe" helpers of one never meet
        // those of another.
        Folder folder;
        const fs::path root = folder.path();
        const fs::path file = root / store.file;
        store.writeGood(root);
        // Without this check a wrong path or a broken writer would look like a correct refusal
        // later on.
        ASSERT_TRUE(store.reads(root)) << "the good file";
        const std::string good = contents(file);
        // The bytes are taken before this, and the name must be free afterwards, since making a
        // pipe or a link fails where something already exists.
        fs::remove(file);
        stand.make(file, good, store.maximumBytes);

        // Both places where a stand may have put a pipe are given; one that does not exist merely
        // fails to open.
        EXPECT_EQ(withoutWaiting([&] { return store.reads(root); }, {file, file.parent_path() / "pipe"}), stand.reads);
        struct stat status {};
        // Looks at the entry itself and not through a link, so a link that was replaced or removed
        // cannot hide behind its target.
        EXPECT_EQ(::lstat(file.c_str(), &status), 0) << "it is still there";
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreFileKindsTest, testing::ValuesIn(storeFiles()),
                         [](const testing::TestParamInfo<StoreFile>& info) {
                             // GoogleTest does not allow spaces in test names, so "last Home
                             // Screen" becomes "lastHomeScreen".
                             std::string name = info.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

// A store that reads, changes and writes a file keeps whatever stood there beside it, and never waits.
TEST(StoreFileKindsTest, AWriteOverAPipeKeepsItAside)
{
    Folder folder;
    const fs::path root = folder.path();
    ASSERT_EQ(::mkfifo((root / "deletions.json").c_str(), 0600), 0);
    // The pipe below needs its device folder to exist, as no store has written there yet.
    fs::create_directories(root / udid);
    ASSERT_EQ(::mkfifo((root / udid / "details.json").c_str(), 0600), 0);
    // The result is not needed: a wait is recorded as a failure inside the helper.
    withoutWaiting(
        [&] {
            DeletionHistory(root / "deletions.json")
                .append(DeletionRecord(date("2024-05-01T09:30:00Z"), udid, "Phone", "com.example.a", "A",
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, true));
            DeviceHealthStore(root).updateDetails(udid, [](auto& d) { d.pairedWatches = 1; });
            return true;
        },
        {root / "deletions.json", root / udid / "details.json"});
    // The pipe counted as an empty history, so the appended record is the only one. These reads
    // run without the watchdog, because regular files should have taken the pipes' places by now.
    EXPECT_EQ(DeletionHistory(root / "deletions.json").load().size(), 1u);
    EXPECT_EQ(DeviceHealthStore(root).details(udid).pairedWatches, 1);
    // Checks the type without following links: the pipe itself was set aside under the new name.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(root / "deletions.json.unreadable")));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(root / udid / "details.json.unreadable")));
}

} // namespace
} // namespace Sorrelby
