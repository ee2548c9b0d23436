/*
 * Checks DeletionHistory on files in a temporary folder: the exact JSON it writes, what it accepts
 * when reading, and what happens to neighbouring files and to failed saves. The records from
 * notes() and bare() mark the two extremes, one with every optional value and one with none.
 * Reading and writing fail differently: load() answers unusable content with an empty list, while
 * append() and removeAll() throw when they cannot save.
 */
#include "SorrelbyApp/model/stores/DeletionHistory.h"

#include "SorrelbyApp/model/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Sorrelby {
namespace {

using namespace StoreTest;

// The date carries an extra 0.75 seconds, to show that the file drops fractions.
DeletionRecord notes()
{
    DeletionRecord record(date("2026-12-12T15:08:21Z").adding(0.75), "00008030-001A", "Anna's iPhone",
                          "com.example.notes", "Notes Plus", 123456789, 5000, "Productivity",
                          "https://apps.apple.com/app/id987654321", true);
    // Each new record gets an id of its own, so a fixed one is needed to compare the file's text.
    // It is given in lower case here and written in upper case.
    record.id = QUuid("{de305d54-75b4-431b-adb2-eb6b9e546014}");
    return record;
}

DeletionRecord bare()
{
    // The four missing values leave their keys out of the file altogether, while the empty UDID is
    // still written as an empty string.
    DeletionRecord record(date("2026-12-13T08:00:00Z"), "", "iPhone", "com.example.gone", "com.example.gone",
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
    record.id = QUuid("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
    return record;
}

TEST(DeletionHistoryTest, TheFileIsAnIndentedArrayWithSortedKeys)
{
    Folder folder;
    DeletionHistory history(folder.path() / "com.varnholt.sorrelby" / "deletions.json");
    // Neither the file nor its parent folder exists yet: loading gives an empty list, and the
    // first append creates both.
    EXPECT_TRUE(history.load().empty());
    history.append(notes());
    history.append(bare());
    EXPECT_EQ(contents(history.fileURL()), R"([
  {
    "appSize": 123456789,
    "bundleID": "com.example.notes",
    "dataSize": 5000,
    "date": "2026-12-12T15:08:21Z",
    "deviceName": "Anna's iPhone",
    "deviceUDID": "00008030-001A",
    "genre": "Productivity",
    "id": "DE305D54-75B4-431B-ADB2-EB6B9E546014",
    "name": "Notes Plus",
    "storeURL": "https://apps.apple.com/app/id987654321",
    "wasListed": true
  },
  {
    "bundleID": "com.example.gone",
    "date": "2026-12-13T08:00:00Z",
    "deviceName": "iPhone",
    "deviceUDID": "",
    "id": "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
    "name": "com.example.gone",
    "wasListed": false
  }
])");
    DeletionRecord expected = notes();
    // The file keeps whole seconds, so 15:08:21.75 comes back as 15:08:21, cut off rather than
    // rounded up.
    expected.date = expected.date.wholeSeconds();
    EXPECT_EQ(history.load(), (std::vector<DeletionRecord>{expected, bare()}));
}

TEST(DeletionHistoryTest, AppendsKeepTheirOrderAndAClearLeavesAnEmptyArray)
{
    Folder folder;
    DeletionHistory history(folder.path() / "a" / "deletions.json");
    // Clearing a history that was never written still creates the folder and a file holding an
    // empty array.
    history.removeAll();
    EXPECT_EQ(contents(history.fileURL()), "[]");
    std::vector<DeletionRecord> appended;
    for (int i = 0; i < 3; ++i) {
        // The dates lie on whole seconds, so the records survive the round trip unchanged,
        // generated ids included.
        appended.push_back(DeletionRecord(date("2026-01-01T00:00:00Z").adding(i), "U", "P", "com.x" + std::to_string(i),
                                          "X", i, std::nullopt, std::nullopt, std::nullopt, false));
        history.append(appended.back());
    }
    EXPECT_EQ(history.load(), appended);
    EXPECT_NE(appended[0].id, appended[1].id);
    // A UUID text has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(appended[0].idText().size(), 36u);
    EXPECT_EQ(appended[0].idText(), QString::fromStdString(appended[0].idText()).toUpper().toStdString());
    history.removeAll();
    EXPECT_TRUE(history.load().empty());
    EXPECT_EQ(DeletionHistory::defaultURL("com.varnholt.sorrelby").filename(), "deletions.json");
}

// Clearing the history takes with it the temporary files that killed writes left beside it (this
// version's, and earlier ones' randomly named once they are old), and nothing else.
TEST(DeletionHistoryTest, AClearRemovesTheTemporaryFilesOfKilledWrites)
{
    Folder folder;
    DeletionHistory history(folder.path() / "deletions.json");
    history.append(bare());
    for (const char* name : {".deletions.json.tmp", ".deletions.json.a1B2c3", ".deletions.json.Zz9Yy8", ".other.json.tmp"}) {
        write(folder.path() / name, "[");
        // Two hours of age make the randomly named files count as old; fresh ones would not be
        // removed.
        fs::last_write_time(folder.path() / name, fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    history.removeAll();
    // The other file's temporary stays, because its name does not begin with that of this history.
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{".other.json.tmp", "deletions.json"}));
    EXPECT_TRUE(history.load().empty());
}

TEST(DeletionHistoryTest, TotalSize)
{
    DeletionRecord record = bare();
    // With neither size known there is no total, which is not the same as zero. One known size
    // stands alone, and two are added: 5 + 7 = 12.
    EXPECT_FALSE(record.totalSize());
    record.dataSize = 7;
    EXPECT_EQ(record.totalSize(), 7);
    record.dataSize.reset();
    record.appSize = 5;
    EXPECT_EQ(record.totalSize(), 5);
    record.dataSize = 7;
    EXPECT_EQ(record.totalSize(), 12);
    // Adding 7 to the largest value would overflow, so the total stops at INT64_MAX.
    record.appSize = INT64_MAX;
    EXPECT_EQ(record.totalSize(), INT64_MAX);
}

TEST(DeletionHistoryTest, ReadingIsStrictAboutRequiredKeysAndTolerantAboutOptionalOnes)
{
    // This holds the shared keys without braces and without wasListed, so that each case can
    // complete or spoil the record.
    const std::string base =
        R"("id":"DE305D54-75B4-431B-ADB2-EB6B9E546014","date":"2026-12-12T15:08:21Z","deviceUDID":"U",)"
        R"("deviceName":"P","bundleID":"com.x","name":"X")";
    struct Case {
        std::string text;
        std::size_t records;
    };
    // Some cases repeat a key that the base already has, and the added value is the one under
    // test. A single bad element costs the whole file: the case ending in 7 holds one good record
    // and still loads none. Optional keys may be null, but a value of the wrong type, such as a
    // size given as text, is refused.
    const Case cases[] = {
        {"[{" + base + R"(,"wasListed":true,"genre":null,"appSize":null,"extra":[1]}])", 1},
        {"[{" + base + R"(,"wasListed":true,"id":"de305d54-75b4-431b-adb2-eb6b9e546014"}])", 1},
        {"[{" + base + "}]", 0}, // no wasListed
        {"[{" + base + R"(,"wasListed":"yes"}])", 0},
        {"[{" + base + R"(,"wasListed":true,"appSize":"12"}])", 0},
        {"[{" + base + R"(,"wasListed":true,"date":"2026-12-12T15:08:21.5Z"}])", 0},
        {"[{" + base + R"(,"wasListed":true,"id":"not-a-uuid"}])", 0},
        {"[{" + base + R"(,"wasListed":true}, 7])", 0},
        {"{}", 0},
        {"[", 0},
    };
    Folder folder;
    DeletionHistory history(folder.path() / "deletions.json");
    for (const Case& c : cases) {
        write(history.fileURL(), c.text);
        EXPECT_EQ(history.load().size(), c.records) << c.text;
    }
    // A null genre must read as missing, not as an empty text.
    write(history.fileURL(), "[{" + base + R"(,"wasListed":true,"genre":null}])");
    EXPECT_FALSE(history.load().at(0).genre);
}

TEST(DeletionHistoryTest, AnAppendOverADamagedFileKeepsItAside)
{
    Folder folder;
    DeletionHistory history(folder.path() / "deletions.json");
    write(history.fileURL(), R"([{"id":"torn)");
    // The damaged content cannot be read as a list, so the new history starts with this record
    // alone, and the old bytes move unchanged to the file ending in ".unreadable".
    history.append(bare());
    EXPECT_EQ(history.load(), std::vector<DeletionRecord>{bare()});
    EXPECT_EQ(contents(folder.path() / "deletions.json.unreadable"), R"([{"id":"torn)");
}

TEST(DeletionHistoryTest, AFailedSaveThrowsAndLeavesTheOldFile)
{
    Folder folder;
    DeletionHistory history(folder.path() / "deletions.json");
    history.append(bare());
    const std::string before = contents(history.fileURL());
    // A folder where the file's parent should be fails even for root.
    write(folder.path() / "blocked", "a file");
    DeletionHistory blocked(folder.path() / "blocked" / "deletions.json");
    EXPECT_THROW(blocked.append(bare()), fs::filesystem_error);
    EXPECT_THROW(blocked.removeAll(), fs::filesystem_error);
    // Here the target path itself is a folder with something in it, which a file cannot replace.
    // The save must throw and leave that folder as it was.
    fs::create_directories(folder.path() / "inside" / "deletions.json" / "x");
    DeletionHistory taken(folder.path() / "inside" / "deletions.json");
    EXPECT_THROW(taken.append(bare()), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(folder.path() / "inside" / "deletions.json" / "x"));
    EXPECT_EQ(contents(history.fileURL()), before);
}

} // namespace
} // namespace Sorrelby
