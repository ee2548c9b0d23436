/*
 * Exercises the on-disk cache, which keeps one JSON file per storefront and bundle identifier in a
 * single folder. store writes an entry and entry reads it back, but only if the key inside the
 * file matches the one asked for, since different identifiers can share a file name. fileURL gives
 * the tests the path, so they can plant raw bytes or compare what was written. A failed store is
 * silent and keeps the old file, whereas an unusable folder makes the constructor or removeAll
 * throw.
 */
#include "AppStoreMetadata/StoreCache.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using AppStoreMetadata::StoreCache;
using AppStoreMetadata::StoreCacheEntry;
using AppStoreMetadata::StoreListing;
using AppStoreMetadata::Testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, just like an empty one.
std::string read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller goes on.
void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The iterator also lists names starting with a dot, so hidden temporary files left in the folder
// would be noticed.
std::set<std::string> names(const fs::path& folder)
{
    std::set<std::string> result;
    for (const auto& item : fs::directory_iterator(folder))
        result.insert(item.path().filename().string());
    return result;
}

StoreListing listing(const std::string& bundleID)
{
    StoreListing l;
    l.bundleID = bundleID;
    l.trackID = 7;
    l.name = "Seven";
    l.storefront = "US";
    l.storeURL = "https://apps.example.com/app/id7";
    l.releaseDate = DeviceCore::Date::parseISO8601("2021-06-07T08:09:10Z");
    return l;
}

} // namespace

TEST(StoreCacheTest, FileNamesFollowTheStorefrontAndTheCleanedIdentifier)
{
    TemporaryFolder folder;
    StoreCache cache(folder.path() / "StoreLookup");
    // The name is the lower-cased storefront, an underscore, the cleaned identifier and ".json".
    // Letters of any script, dots, hyphens and underscores stay; other characters become one
    // underscore each. The emoji is four bytes in UTF-8 but gives a single underscore, so
    // characters are counted, not bytes. For ".." the parts are "us_", ".." and ".json", hence
    // three dots in a row.
    const struct {
        const char* bundleID;
        const char* storefront;
        const char* name;
    } cases[] = {
        {"com.example.app+1", "US", "us_com.example.app_1.json"},
        {"com.example.app", "us", "us_com.example.app.json"},
        {"com/example/app", "US", "us_com_example_app.json"},
        {"com/example", "US", "us_com_example.json"},
        {"com+example", "US", "us_com_example.json"},
        {"com.caf\u00e9.app", "FR", "fr_com.caf\u00e9.app.json"},
        {"com.cafe\u0301.app", "FR", "fr_com.cafe\u0301.app.json"}, // the accent stays with its letter
        {"com.\u6f22\u5b57_x-y", "JP", "jp_com.\u6f22\u5b57_x-y.json"},
        {"a b\U0001F600", "GB", "gb_a_b_.json"},
        {"..", "US", "us_...json"},
        {"x", "../..", ".._.._x.json"}, // a storefront cannot leave the folder either
    };
    for (const auto& c : cases) {
        const fs::path file = cache.fileURL(c.bundleID, c.storefront);
        EXPECT_EQ(file.filename().string(), c.name) << c.bundleID;
        // An unreplaced slash would have made a deeper path and changed the parent.
        EXPECT_EQ(file.parent_path(), cache.directory()) << c.bundleID;
    }
}

TEST(StoreCacheTest, EntriesRoundTripInWholeSecondsAsCompactSortedJSON)
{
    TemporaryFolder folder;
    StoreCache cache(folder.path() / "a" / "b" / "StoreLookup"); // parents are created
    const DeviceCore::Date at = DeviceCore::Date::parseISO8601("2024-05-01T12:00:00Z")->adding(0.9);

    // An entry without a listing records that the lookup found nothing. Its JSON has no listing
    // key at all, and it reads back as an entry with an empty listing, which differs from having
    // no entry.
    const StoreCacheEntry miss{"com.example.app+1", "US", at, std::nullopt};
    cache.store(miss);
    EXPECT_EQ(read(cache.fileURL("com.example.app+1", "US")),
              R"({"bundleID":"com.example.app+1","fetchedAt":"2024-05-01T12:00:00Z","storefront":"US"})");
    const auto readMiss = cache.entry("com.example.app+1", "us");
    ASSERT_TRUE(readMiss);
    EXPECT_EQ(readMiss->fetchedAt, at.wholeSeconds()); // rounded down, never into the future
    EXPECT_EQ(readMiss->listing, std::nullopt);

    const StoreCacheEntry hit{"com.example.seven", "US", at, listing("com.example.seven")};
    cache.store(hit);
    const std::string bytes = read(cache.fileURL("com.example.seven", "US"));
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    // The keys come in sorted order, and an empty description is still written out.
    EXPECT_NE(bytes.find(R"("fetchedAt":"2024-05-01T12:00:00Z","listing":{"bundleID":"com.example.seven","description":"")"),
              std::string::npos)
        << bytes;
    // The fraction of a second is the one thing lost on the way: 12:00:00.9 comes back as
    // 12:00:00.
    auto expected = hit;
    expected.fetchedAt = at.wholeSeconds();
    EXPECT_EQ(cache.entry("com.example.seven", "US"), expected);
    EXPECT_EQ(cache.count(), 2);

    // Storing again replaces the file whole.
    StoreCacheEntry later = miss;
    later.fetchedAt = at.adding(60);
    cache.store(later);
    EXPECT_EQ(cache.entry("com.example.app+1", "US")->fetchedAt, later.fetchedAt.wholeSeconds());
    EXPECT_EQ(names(cache.directory()).size(), 2u); // no temporary file left behind
}

TEST(StoreCacheTest, AnEntryAnswersOnlyForItsOwnKey)
{
    TemporaryFolder folder;
    StoreCache cache(folder.path());
    // The slash and the plus both become underscores, so both identifiers lead to
    // us_com_example.json. Only the identifier stored inside the file tells them apart.
    cache.store({"com/example", "US", DeviceCore::Date{1000}, listing("com/example")});
    ASSERT_TRUE(cache.entry("com/example", "US"));
    // Same file name, another app: never answered with the other app's listing.
    EXPECT_EQ(cache.fileURL("com+example", "US"), cache.fileURL("com/example", "US"));
    EXPECT_EQ(cache.entry("com+example", "US"), std::nullopt);
    EXPECT_EQ(cache.entry("com/example", "GB"), std::nullopt);
    // The storefront's letter case does not matter.
    EXPECT_TRUE(cache.entry("com/example", "us"));
}

TEST(StoreCacheTest, UnreadableEntriesAreNoneAndStayInPlace)
{
    TemporaryFolder folder;
    StoreCache cache(folder.path());
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty object", "{}"},
        {"not JSON", "not json at all"},
        {"empty file", ""},
        {"bad date", R"({"bundleID":"a","fetchedAt":"2024-05-01","storefront":"US"})"},
        {"bad listing", R"({"bundleID":"a","fetchedAt":"2024-05-01T12:00:00Z","listing":{"name":1},"storefront":"US"})"},
    };
    // Each case overwrites the same file. Besides returning nothing, entry must leave the bytes
    // alone, neither deleting nor repairing them.
    for (const auto& c : cases) {
        const fs::path file = cache.fileURL("a", "US");
        write(file, c.bytes);
        EXPECT_EQ(cache.entry("a", "US"), std::nullopt) << c.what;
        EXPECT_EQ(read(file), c.bytes) << c.what;
    }
    // An explicit null listing means the same as a missing key: a valid entry with no listing.
    write(cache.fileURL("a", "US"), R"({"bundleID":"a","fetchedAt":"2024-05-01T12:00:00Z","listing":null,"storefront":"US"})");
    ASSERT_TRUE(cache.entry("a", "US"));
    EXPECT_EQ(cache.entry("a", "US")->listing, std::nullopt);
    EXPECT_EQ(cache.entry("missing", "US"), std::nullopt);
}

TEST(StoreCacheTest, AFailedWriteLeavesTheOldFile)
{
    {
        TemporaryFolder folder;
        StoreCache cache(folder.path());
        const std::string tooLong(300, 'a'); // no file system takes a name this long
        EXPECT_NO_THROW(cache.store({tooLong, "US", DeviceCore::Date{1000}, std::nullopt}));
        EXPECT_EQ(cache.entry(tooLong, "US"), std::nullopt);
        EXPECT_EQ(cache.count(), 0);

        // An entry that cannot be encoded writes nothing: the old file stays as it was.
        cache.store({"a", "US", DeviceCore::Date{1000}, std::nullopt});
        const std::string old = read(cache.fileURL("a", "US"));
        StoreListing broken = listing("a");
        // The bytes 0xff and 0xfe never occur in UTF-8, so this name cannot be encoded as JSON
        // text.
        broken.name = "\xff\xfe";
        EXPECT_NO_THROW(cache.store({"a", "US", DeviceCore::Date{2000}, broken}));
        EXPECT_EQ(read(cache.fileURL("a", "US")), old);
    }
    // Root may write regardless of the mode bits, so the rest would prove nothing. The checks
    // above sit in their own block and have already run for every user.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    TemporaryFolder folder;
    StoreCache cache(folder.path());
    cache.store({"a", "US", DeviceCore::Date{1000}, std::nullopt});
    const std::string before = read(cache.fileURL("a", "US"));
    // Without write permission the folder takes no new or renamed files, while the existing file
    // could still be overwritten in place. Unchanged bytes therefore also show that store does not
    // write directly into the old file.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    cache.store({"a", "US", DeviceCore::Date{2000}, listing("a")});
    // Restored before the check, because files in the folder cannot be deleted without write
    // permission on it.
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(read(cache.fileURL("a", "US")), before);
}

TEST(StoreCacheTest, RemoveAllDeletesOnlyJSONFilesAndCountFollows)
{
    TemporaryFolder folder;
    StoreCache cache(folder.path());
    // With what killed writes left: this version's temporary files and earlier ones' randomly named.
    for (const char* name : {"us_a.json", "gb_b.json", "notes.txt", "x.JSON", ".us_a.json.tmp", ".gb_b.json.x1Y2z3"}) {
        write(folder.path() / name, "{}");
        // Set two hours back, so that the temporary names stand for old leftovers and not for a
        // write still under way.
        fs::last_write_time(folder.path() / name, fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    // Only us_a.json and gb_b.json count: the extension is matched by case, and the hidden
    // temporary files are left out.
    EXPECT_EQ(cache.count(), 2);
    cache.removeAll();
    // The hidden temporary files are gone too, although count did not include them.
    EXPECT_EQ(names(folder.path()), (std::set<std::string>{"notes.txt", "x.JSON"}));
    EXPECT_EQ(cache.count(), 0);

    // With the folder itself gone, count reports zero but removeAll throws.
    fs::remove_all(folder.path());
    EXPECT_EQ(cache.count(), 0);
    EXPECT_THROW(cache.removeAll(), fs::filesystem_error);
}

TEST(StoreCacheTest, TheFolderMustBeAFolder)
{
    TemporaryFolder folder;
    // A regular file can neither serve as the cache folder nor have a folder created below it.
    write(folder.path() / "plain", "x");
    EXPECT_THROW(StoreCache(folder.path() / "plain"), fs::filesystem_error);
    EXPECT_THROW(StoreCache(folder.path() / "plain" / "below"), fs::filesystem_error);
    EXPECT_NO_THROW(StoreCache{folder.path()}); // an existing folder is fine
}

TEST(StoreCacheTest, DefaultFolderIsUnderTheUserCacheFolder)
{
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // Copied because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("XDG_CACHE_HOME", "/var/tmp/cachehome", 1);
    EXPECT_EQ(StoreCache::defaultDirectory("com.varnholt.sorrelby"),
              fs::path("/var/tmp/cachehome/com.varnholt.sorrelby/StoreLookup"));
    // Working out the default path must not create anything on disk.
    EXPECT_FALSE(fs::exists("/var/tmp/cachehome/com.varnholt.sorrelby"));
    const char* home = std::getenv("HOME");
    // An empty variable is treated like an unset one, so the path falls back to .cache in the home
    // folder.
    setenv("XDG_CACHE_HOME", "", 1);
    if (home && *home) {
        EXPECT_EQ(StoreCache::defaultDirectory("x"), fs::path(home) / ".cache" / "x" / "StoreLookup");
    }
    // Puts the environment back for later tests, keeping unset distinct from empty.
    if (saved)
        setenv("XDG_CACHE_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

TEST(StoreCacheTest, ConcurrentWritersKeepEveryFileWhole)
{
    TemporaryFolder folder;
    StoreCache first(folder.path());
    StoreCache second(folder.path()); // another lock on the same folder
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            // Odd threads store a listing through first, even ones an entry without a listing
            // through second. The two forms differ in length, so a mixture of both would not read
            // back as a valid entry.
            StoreCache& cache = t % 2 ? first : second;
            for (int i = 0; i < 50; ++i)
                cache.store({"shared", "US", DeviceCore::Date{static_cast<double>(i)}, t % 2 ? std::optional(listing("shared")) : std::nullopt});
        });
    }
    // The result is ignored, since a read before the first finished write rightly finds nothing.
    for (int i = 0; i < 200; ++i)
        first.entry("shared", "US"); // must never crash or see a torn file as a different key
    for (auto& writer : writers)
        writer.join();
    // Whichever writer came last, the file must be readable, and the single name shows that no
    // temporary file remains.
    EXPECT_TRUE(first.entry("shared", "US"));
    EXPECT_EQ(names(folder.path()).size(), 1u);
}
