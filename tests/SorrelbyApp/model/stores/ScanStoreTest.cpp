/*
 * Runs ScanStore against real temporary folders, where each device has a folder named by its UDID
 * and each scan is a JSON file named by its time. Saving writes the file and then thins that
 * folder by the store's retention rule; listing takes dates from file names alone, and loading is
 * the step that reads the content. The tests also cover files that are not scans, UDIDs that must
 * not become paths, and the lock that listing, pruning and the lower-level calls share. The last
 * test runs these operations from four threads at once.
 */
#include "SorrelbyApp/model/stores/ScanStore.h"

#include "SorrelbyApp/model/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Sorrelby {
namespace {

using namespace StoreTest;
using DeviceCore::Date;

TEST(ScanStoreTest, FileNamesCarryTheScanTime)
{
    struct Case {
        const char* name;
        std::optional<const char*> date;
    };
    // After the last extension is removed, the name must have exactly 19 characters: a date, one
    // arbitrary character and a time with hyphens or colons. Characters are counted, not bytes, so
    // the two-byte separator passes. The date must also exist: month 13, 29 February 2023 and hour
    // 24 are refused.
    const Case cases[] = {
        {"2024-05-01T09-30-00.json", "2024-05-01T09:30:00Z"},
        {"2024-05-01_09-30-00.json", "2024-05-01T09:30:00Z"}, // the 11th character is not looked at
        {"2024-05-01 09-30-00.json", "2024-05-01T09:30:00Z"},
        {"2024-05-01\xC3\xA9" "09-30-00.json", "2024-05-01T09:30:00Z"}, // one character, two bytes
        {"2024-05-01T09:30:00.json", "2024-05-01T09:30:00Z"},
        {"2024-05-01T09-30-00", "2024-05-01T09:30:00Z"}, // the extension is the listing's business
        {"2024-05-01T09-30-0.json", std::nullopt},       // 18 characters
        {"2024-05-01T09-30-001.json", std::nullopt},
        {"2024-05-01T09-30-00Z.json", std::nullopt},
        {"2024-05-01T09-30-00.backup.json", std::nullopt},
        {"2024-13-01T09-30-00.json", std::nullopt},
        {"2023-02-29T09-30-00.json", std::nullopt},
        {"2024-05-01T24-00-00.json", std::nullopt},
        {"2024/05/01T09-30-00.json", std::nullopt},
        {"inventory.json", std::nullopt},
        {".2024-05-01T09-30-00.json", std::nullopt},
    };
    for (const Case& c : cases) {
        // Nothing is created under this path, so the record has to come from the name alone.
        const auto record = ScanRecord::fromFileURL(fs::path("/scans/U1") / c.name);
        if (c.date) {
            ASSERT_TRUE(record) << c.name;
            EXPECT_EQ(record->date, date(*c.date)) << c.name;
            EXPECT_EQ(record->url, fs::path("/scans/U1") / c.name);
        } else {
            EXPECT_FALSE(record) << c.name;
        }
    }
}

TEST(ScanStoreTest, ListingKeepsExactlyTheScanFilesNewestFirstAndPruningLeavesTheRestAlone)
{
    Folder root;
    ScanStore store(root.path(), ScanRetention::everything());
    const fs::path device = root.path() / "U1";
    // Three of these are scans: the two from 1 May and the one from 2 May. The others fail by an
    // upper-case extension, a leading dot, a missing or different extension, or a name that is no
    // date.
    const std::vector<std::string> files{
        "2024-05-01T09-30-00.json", "2024-05-02T10-00-00.json", "notes.txt",
        "2024-05-03T08-00-00.JSON", "inventory.json",           "2024-05-01_09-30-00.json",
        ".2024-05-04T08-00-00.json", ".2024-05-05T08-00-00.json.Ab12Cd", "2024-05-06T08-00-00",
        "2024-05-07T08-00-00.json.tmp"};
    for (const auto& name : files)
        write(device / name, "{}");

    // Equal dates keep the folder's order.
    std::vector<fs::path> firstOfMay;
    // The store's order for equal dates is compared with a separate walk of the same folder. This
    // relies on the folder staying unchanged between the two walks.
    for (const auto& entry : fs::directory_iterator(device)) {
        const auto name = entry.path().filename().string();
        if (name == "2024-05-01T09-30-00.json" || name == "2024-05-01_09-30-00.json")
            firstOfMay.push_back(entry.path());
    }
    const std::vector<ScanRecord> expected{{device / "2024-05-02T10-00-00.json", date("2024-05-02T10:00:00Z")},
                                           {firstOfMay[0], date("2024-05-01T09:30:00Z")},
                                           {firstOfMay[1], date("2024-05-01T09:30:00Z")}};
    EXPECT_EQ(store.list("U1"), expected);

    EXPECT_EQ(store.prune("U1", date("2024-06-01T00:00:00Z")), 0);
    store.setRetention(ScanRetention::newest(1));
    // The 2 May scan is the newest and stays; both scans of 1 May go. Later rounds must find
    // nothing more to delete.
    EXPECT_EQ(store.prune("U1", date("2024-06-01T00:00:00Z")), 2);
    for (int round = 0; round < 10; ++round)
        EXPECT_EQ(store.prune("U1", date("2024-06-01T00:00:00Z")), 0);
    std::vector<std::string> left = files;
    // The prefix matches just the two pruned scans, so all the files that are not scans must still
    // be there.
    std::erase_if(left, [](const std::string& name) { return name.starts_with("2024-05-01"); });
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names(device), left);
}

TEST(ScanStoreTest, AFolderThatIsMissingOrNoFolderListsAsEmpty)
{
    Folder root;
    // A plain number as the second argument means the newest that many scans. The Scans folder
    // does not exist yet, and reading must cope with that.
    ScanStore store(root.path() / "Scans", 5);
    EXPECT_TRUE(store.list("U1").empty());
    EXPECT_TRUE(store.udids().empty());
    EXPECT_TRUE(store.inventory("U1").empty());
    EXPECT_EQ(store.prune("U1", Date::now()), 0);
    write(root.path() / "Scans" / "U2", "not a folder");
    EXPECT_TRUE(store.list("U2").empty());
    EXPECT_EQ(store.prune("U2", Date::now()), 0);
}

TEST(ScanStoreTest, SaveWritesOneLineWithSortedKeysAndNoNulls)
{
    Folder root;
    ScanStore store(root.path(), 50);
    // The 0 asks for a scan without apps, so the one added below is the only one in the expected
    // text. The fraction of a second shows where precision is lost: the returned record keeps it,
    // while the file name and the JSON drop it.
    DeviceCore::AppInventory scan = inventory("U1", date("2024-05-01T12:30:45Z").adding(0.678), 0);
    scan.device.name = "P";
    DeviceCore::InstalledApp app;
    app.bundleID = "com.example.a";
    app.displayName = "A";
    scan.apps.push_back(app);

    const ScanRecord saved = store.save(scan);
    EXPECT_EQ(saved.url, root.path() / "U1" / "2024-05-01T12-30-45.json");
    EXPECT_EQ(saved.date, scan.scannedAt); // with its fraction
    // This fixes the exact stored form: keys in alphabetical order, no spaces, and unset optional
    // fields left out.
    EXPECT_EQ(contents(saved.url),
              R"({"apps":[{"bundleID":"com.example.a","displayName":"A"}],"device":{"link":"USB","name":"P",)"
              R"("productType":"iPhone15,2","productVersion":"17.5","udid":"U1"},"scannedAt":"2024-05-01T12:30:45Z"})");
    const auto listed = store.list("U1");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].url, saved.url);
    EXPECT_EQ(listed[0].date, date("2024-05-01T12:30:45Z")); // whole seconds

    const DeviceCore::AppInventory loaded = store.load(listed[0]);
    EXPECT_EQ(loaded.apps, scan.apps);
    EXPECT_FALSE(loaded.apps[0].appSize); // absent, not null
    EXPECT_EQ(loaded.scannedAt, date("2024-05-01T12:30:45Z"));
    EXPECT_EQ(ScanStore::fileNameStamp(date("2024-05-01T12:30:45Z")), "2024-05-01T12-30-45");
}

TEST(ScanStoreTest, TwoSavesWithinOneSecondShareTheFileAndTheLaterWins)
{
    Folder root;
    ScanStore store(root.path(), 50);
    store.save(inventory("U1", date("2024-05-01T12:30:45Z").adding(0.1), 3));
    // Fractions are cut, not rounded: 45.1 and 45.9 seconds both give a name ending in 12-30-45,
    // so this save replaces the first file.
    store.save(inventory("U1", date("2024-05-01T12:30:45Z").adding(0.9), 0));
    const auto listed = store.list("U1");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(store.load(listed[0]).apps.empty());
    EXPECT_NE(contents(listed[0].url).find(R"("apps":[])"), std::string::npos);
}

TEST(ScanStoreTest, SaveThinsTheDeviceFolderByItsRule)
{
    Folder root;
    ScanStore store(root.path(), 2);
    const Date now = Date::now();
    // Saved oldest first and a minute apart, so each scan gets its own file name. With a limit of
    // 2, the final save must leave now and one minute before it.
    for (int i = 5; i >= 1; --i)
        store.save(inventory("U1", now.adding(-i * 60.0)));
    write(root.path() / "U1" / "notes.txt", "kept");
    store.save(inventory("U1", now));
    const auto listed = store.list("U1");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].date, now.wholeSeconds());
    EXPECT_EQ(listed[1].date, now.adding(-60).wholeSeconds());
    EXPECT_TRUE(fs::exists(root.path() / "U1" / "notes.txt"));
}

TEST(ScanStoreTest, DevicesSizesDeletionAndRemoval)
{
    Folder root;
    ScanStore store(root.path(), 50);
    // B-2 is saved first, so the sorted result of udids() cannot come from the order of saving.
    const ScanRecord b = store.save(inventory("B-2", date("2024-05-02T00:00:00Z"), 4));
    const ScanRecord a1 = store.save(inventory("A-1", date("2024-05-01T00:00:00Z"), 1));
    const ScanRecord a2 = store.save(inventory("A-1", date("2024-05-03T00:00:00Z"), 2));
    // Neither a plain file in the root nor a folder whose name is not acceptable as a UDID may be
    // reported as a device.
    write(root.path() / "stray.json", "{}");
    fs::create_directories(root.path() / "not a udid");
    write(root.path() / "A-1" / "notes.txt", "x");
    EXPECT_EQ(store.udids(), (std::vector<std::string>{"A-1", "B-2"}));

    const auto sizes = store.inventory("A-1");
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].record.url, a2.url);
    EXPECT_EQ(sizes[0].bytes, static_cast<std::int64_t>(fs::file_size(a2.url)));
    EXPECT_EQ(sizes[1].bytes, static_cast<std::int64_t>(fs::file_size(a1.url)));
    EXPECT_EQ(sizes[0].date(), date("2024-05-03T00:00:00Z"));
    EXPECT_NE((ScanInfo{sizes[0].record, 1}), (ScanInfo{sizes[0].record, 2}));

    const ScanRecord gone{root.path() / "A-1" / "2020-01-01T00-00-00.json", date("2020-01-01T00:00:00Z")};
    // The count covers files really removed: a1 and b, from two devices, but not the one that
    // never existed.
    EXPECT_EQ(store.delete_({a1, gone, b}), 2);
    EXPECT_EQ(store.list("A-1").size(), 1u);
    EXPECT_TRUE(store.list("B-2").empty());

    // Removing a device takes its whole folder, including notes.txt, which pruning would have left
    // alone.
    store.remove("A-1");
    EXPECT_FALSE(fs::exists(root.path() / "A-1"));
    EXPECT_TRUE(fs::exists(root.path() / "stray.json"));
    store.remove("A-1"); // nothing left: nothing happens
}

TEST(ScanStoreTest, AUDIDThatMayNotNameAFolderTouchesNothing)
{
    Folder base;
    // The root sits one level down so that a UDID such as ../x would lead to a real folder outside
    // it. That folder holds two valid scans and the limit is 1, so an escaping prune would delete
    // one and be noticed below.
    const fs::path root = base.path() / "Scans";
    ScanStore store(root, 1);
    store.save(inventory("U1", date("2024-05-01T00:00:00Z")));
    write(base.path() / "beside.txt", "beside");
    write(base.path() / "x" / "2024-05-01T09-30-00.json", "{}");
    write(base.path() / "x" / "2024-05-02T09-30-00.json", "{}");
    for (const std::string& udid : unsafeUDIDs()) {
        // Saving must report the refusal, because the caller would otherwise believe the scan was
        // stored. The reading and deleting calls treat such a UDID as a device with no scans.
        EXPECT_THROW(store.save(inventory(udid, date("2024-05-03T00:00:00Z"))), fs::filesystem_error) << udid;
        EXPECT_TRUE(store.list(udid).empty()) << udid;
        EXPECT_TRUE(store.inventory(udid).empty()) << udid;
        EXPECT_EQ(store.prune(udid, date("2024-06-01T00:00:00Z")), 0) << udid;
        store.remove(udid);
    }
    EXPECT_TRUE(store.list("../x").empty());
    EXPECT_EQ(names(base.path()), (std::vector<std::string>{"Scans", "beside.txt", "x"}));
    EXPECT_EQ(names(base.path() / "x").size(), 2u);
    EXPECT_EQ(store.list("U1").size(), 1u);
    EXPECT_EQ(names(root), std::vector<std::string>{"U1"});
}

TEST(ScanStoreTest, LoadThrowsItsReadAndDecodeErrors)
{
    Folder root;
    ScanStore store(root.path(), 5);
    EXPECT_THROW(store.load({root.path() / "U1" / "2024-05-01T00-00-00.json", Date()}), fs::filesystem_error);
    // Valid JSON, but without the device entry, so decoding fails. The file is still listed,
    // because listing looks at the name and not at the content; the cut-off JSON below relies on
    // the same.
    write(root.path() / "U1" / "2024-05-01T00-00-00.json", R"({"apps":[],"scannedAt":"2024-05-01T00:00:00Z"})");
    EXPECT_THROW(store.load(store.list("U1").at(0)), std::exception);
    write(root.path() / "U1" / "2024-05-01T00-00-00.json", R"({"apps":[],)");
    EXPECT_THROW(store.load(store.list("U1").at(0)), std::exception);
}

TEST(ScanStoreTest, RetentionAndTheLockProof)
{
    Folder root;
    ScanStore store(root.path(), 50);
    EXPECT_EQ(store.retention(), ScanRetention::newest(50));
    store.modifyRetention([](ScanRetention& rule) { rule = ScanRetention::light(); });
    EXPECT_EQ(store.retention(), ScanRetention::light());

    write(root.path() / "U1" / "2024-05-01T09-30-00.json", "{}");
    {
        // Held is the proof that the caller has this store's lock; records and pruneFolder ask for
        // it instead of locking themselves. The inner scope releases it before the rest of the
        // test.
        ScanStore::Held held = store.holdLock();
        ASSERT_TRUE(store.deviceFolder("U1"));
        EXPECT_EQ(store.records(*store.deviceFolder("U1"), held).size(), 1u);
        // The scan is 14.5 hours old, inside the 2 days in which the light rule keeps everything.
        EXPECT_EQ(store.pruneFolder(*store.deviceFolder("U1"), date("2024-05-02T00:00:00Z"), held), 0);
        // Asking again on the same thread would deadlock a plain lock: it is refused instead.
        EXPECT_THROW(store.list("U1"), std::logic_error);
        EXPECT_THROW(store.holdLock(), std::logic_error);
    }
    ScanStore other(root.path(), 50);
    // The other store uses the same root, yet its proof is refused: a proof belongs to one store
    // object, not to a folder. An empty Held is refused as well.
    ScanStore::Held foreign = other.holdLock();
    EXPECT_THROW(store.records(root.path() / "U1", foreign), std::logic_error);
    EXPECT_THROW(store.records(root.path() / "U1", ScanStore::Held()), std::logic_error);
    EXPECT_FALSE(store.deviceFolder(".."));
    EXPECT_EQ(ScanStore::defaultRoot("com.varnholt.sorrelby").filename(), "Scans");
}

TEST(ScanStoreTest, FourThreadsSavingAndPruningKeepEveryFileWhole)
{
    Folder root;
    ScanStore store(root.path(), 6);
    const Date base = date("2024-05-01T00:00:00Z");
    std::atomic<bool> stop = false;
    std::atomic<int> saves = 0;
    std::atomic<int> tornReads = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run. An exception that leaves this function would end the whole test program, so
        // a failing save or prune cannot go unnoticed.
        threads.emplace_back([&, t] {
            for (int k = 0; !stop.load(); ++k) {
                // Four seconds per round plus the thread number gives each save its own second:
                // thread 1 in round 2 writes base + 9. No two saves share a file, and the varying
                // app count changes the file size.
                store.save(inventory("U1", base.adding(k * 4 + t), 50 + k % 7));
                ++saves;
                if (k % 3 == t % 3)
                    store.prune("U1", base.adding(k * 4), Calendar("UTC", 1));
                for (const ScanRecord& record : store.list("U1")) {
                    // The lock is not held between list and load, so another thread may delete the
                    // file in the meantime. That handler has to come first, since filesystem_error
                    // is itself a std::exception; any other error counts as a half-written file.
                    try {
                        store.load(record);
                    } catch (const fs::filesystem_error&) {
                        // Thinned away since the listing: the reader treats it as missing.
                    } catch (const std::exception&) {
                        ++tornReads;
                    }
                }
                // One thread changes the limit, between 4 and 7, while the others save and prune
                // under it.
                if (t == 0 && k % 5 == 0)
                    store.modifyRetention([k](ScanRetention& rule) { rule = ScanRetention::newest(4 + k % 4); });
            }
        });
    }
    // At least 300 ms and enough saves to mix the operations; a loaded machine gets longer, up to 10 s.
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(300) ||
           (saves.load() < 40 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    // All threads must have ended before the folder is examined. From here on nothing prunes, so a
    // file missing between list and load is now a failure too.
    for (auto& thread : threads)
        thread.join();
    EXPECT_GT(saves.load(), 8);
    EXPECT_EQ(tornReads.load(), 0);
    const auto listed = store.list("U1");
    EXPECT_FALSE(listed.empty());
    for (const ScanRecord& record : listed)
        EXPECT_NO_THROW(store.load(record)) << record.url;
    for (const std::string& name : names(root.path() / "U1"))
        EXPECT_FALSE(name.starts_with(".")) << name; // no temporary file left behind
}

} // namespace
} // namespace Sorrelby
