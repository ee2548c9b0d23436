/*
 * Runs AppModel's actions on stored data against files on disk and checks the toast, the change
 * tick and what is left afterwards. The fixture's save() writes scans, aged by the virtual clock,
 * into the same store the model reads; a test then deletes, thins or clears and compares message()
 * with the expected sentence. The sizes in those sentences come from scanInventory(), so they have
 * to be read before the action removes the scans. Two tests make a deletion fail on purpose and
 * skip themselves where the system does not allow that.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"
#include "SorrelbyApp/model/ModelWorld.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Sorrelby {
namespace {

constexpr const char* phoneUDID = "00008120-000A11CE0001";
constexpr const char* padUDID = "00008103-000CA7000003";
// Seconds in a day. Ages given to save() are in seconds, while deleteScans() takes its limit in
// days.
constexpr double day = 86400;

// Keeps a file from being deleted, even by the superuser, while it lives: the file system's immutable flag.
class Undeletable {
public:
    // A failure does not throw; the test has to ask isSet() and skip if the flag could not be set.
    explicit Undeletable(std::filesystem::path path) : m_path(std::move(path)) { m_set = setFlag(true); }
    // Clears the flag only if this object set it. Left in place, it would keep the test's folder
    // from being removed.
    ~Undeletable()
    {
        if (m_set)
            setFlag(false);
    }
    // A copy would clear the flag when it ends, while the original still counts on it.
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    bool isSet() const { return m_set; }

private:
    bool setFlag(bool on) const
    {
        // Read-only access is enough for the flag calls, and an immutable file cannot be opened
        // for writing, so clearing the flag depends on it.
        const int file = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            return false;
        int flags = 0;
        // The set call replaces all flags at once, so the current ones are read first and only the
        // immutable bit is changed. Either call may fail, for lack of privilege or of file system
        // support, and the result is then false.
        bool done = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(file);
        return done;
    }

    std::filesystem::path m_path;
    bool m_set = false;
};

class StoredDataActionsTest : public ModelTest::ModelFixture {
protected:
    void SetUp() override
    {
        // Both folders lie below the test's own root, so a clear works on files the test made. A
        // test that builds a new model has to set them again.
        model->setStoredDataFolders({world.root / "data", world.root / "cache"});
        // The store thins on every save by the system's clock, months away from the virtual one: saving
        // under "everything" keeps the history a test lays out.
        model->setScanRetentionPreset(ScanRetention::Preset::everything);
    }
    // Ages are counted from the virtual clock, so a scan can be placed exactly on a limit without
    // real time moving it past.
    double now() const { return world.clock->now().secondsSince2001; }
    ScanRecord save(const std::string& udid, double age)
    {
        return ModelTest::saveScan(*world.scanStore, udid, now() - age, {ModelTest::app("com.example.a", 10, 1)});
    }
    // Without a toast this is empty, so a comparison with an expected sentence fails instead of
    // reading a missing value.
    std::string message() const { return model->toast() ? model->toast()->message : std::string(); }
    std::string bytes(std::int64_t count) const { return ByteText::string(count); }
};

TEST_F(StoredDataActionsTest, DeletingChosenOrOlderScansSaysWhatWasFreed)
{
    save(phoneUDID, 20 * day);
    save(phoneUDID, 10 * day);
    save(phoneUDID, 1 * day);
    model->setSelectedUDID(phoneUDID);
    // The inventory runs from newest to oldest: scans[0] is 1 day old, scans[1] 10 days and
    // scans[2] 20 days.
    auto scans = model->scanInventory(phoneUDID);
    ASSERT_EQ(scans.size(), 3u);

    const int tick = model->storedDataTick();
    model->deleteScans({scans[2]});
    EXPECT_EQ(message(), "Deleted 1 saved scan, freeing " + bytes(scans[2].bytes) + ".");
    EXPECT_EQ(model->storedDataTick(), tick + 1);
    EXPECT_EQ(model->scanRecords().size(), 2u);
    EXPECT_EQ(model->toast()->style, Toast::Style::success);

    // Older than 5 days: only the 10-day scan (the newest is always kept).
    model->deleteScans(phoneUDID, 5);
    EXPECT_EQ(message(), "Deleted 1 saved scan, freeing " + bytes(scans[1].bytes) + ".");
    const int after = model->storedDataTick();
    // Only the 1-day scan is left, so the same call now finds nothing. It still answers with a
    // toast, but must not raise the tick.
    model->deleteScans(phoneUDID, 5);
    EXPECT_EQ(message(), "There are no saved scans older than that.");
    EXPECT_EQ(model->storedDataTick(), after) << "no change, no tick";

    // Nothing asked for: nothing at all.
    model->dismissToast();
    model->deleteScans(std::vector<ScanInfo>{});
    EXPECT_FALSE(model->toast());
}

TEST_F(StoredDataActionsTest, AScanAtTheCutOffIsNotOlder)
{
    // This scan is 7 * 86400 = 604800 seconds old, exactly the limit of 7 days. The comparison is
    // strict, so it stays.
    save(phoneUDID, 7 * day);
    save(phoneUDID, 0);
    model->deleteScans(phoneUDID, 7);
    EXPECT_EQ(message(), "There are no saved scans older than that.");
    EXPECT_EQ(world.scanStore->list(phoneUDID).size(), 2u);
}

TEST_F(StoredDataActionsTest, ThinningReportsWhatTheSettingDropped)
{
    // Three scans on one day ten days ago and one now.
    save(phoneUDID, 0);
    // The scans lie a minute apart, at 864000, 864060 and 864120 seconds of age. They must share a
    // calendar day for the standard rule to drop two of them.
    for (int minute = 0; minute < 3; ++minute)
        save(phoneUDID, 10 * day + minute * 60);
    model->thinScansNow();
    EXPECT_EQ(message(), "Nothing to thin out: every saved scan is one the setting keeps.");

    // The standard rule keeps one scan of that day.
    model->setScanRetentionPreset(ScanRetention::Preset::standard);
    const auto sum = [&] {
        std::int64_t total = 0;
        for (const auto& scan : model->scanInventory(phoneUDID))
            total += scan.bytes;
        return total;
    };
    // The freed size is the total before minus the total after, so the test need not know which of
    // the three scans was kept.
    const std::int64_t before = sum();
    model->thinScansNow();
    EXPECT_EQ(model->scanInventory(phoneUDID).size(), 2u);
    EXPECT_EQ(message(), "Thinned out 2 saved scans, freeing " + bytes(before - sum()) + ".");
}

TEST_F(StoredDataActionsTest, DeletingADevicesHistoryNamesItAndClearsAStaleComparison)
{
    // The identity is stored before the model is made again, so that the new model knows the
    // device by name.
    ModelTest::storeIdentities(world.stored(), {ModelTest::identity(phoneUDID, "Kim's iPhone")});
    model = world.make();
    model->setStoredDataFolders({world.root / "data", world.root / "cache"});
    save(phoneUDID, 2 * day);
    const ScanRecord compared = save(phoneUDID, day);
    model->setSelectedUDID(phoneUDID);
    // The comparison must really be loaded first, or finding it gone after the deletion would
    // prove nothing.
    model->loadComparisonInventory(compared);
    ASSERT_TRUE(model->comparisonInventory());
    std::int64_t sum = 0;
    for (const auto& scan : model->scanInventory(phoneUDID))
        sum += scan.bytes;

    model->deleteAllScans(phoneUDID);
    EXPECT_EQ(message(), "Deleted every saved scan of Kim's iPhone, freeing " + bytes(sum) +
                             ". The next scan starts the history again.");
    EXPECT_TRUE(model->scanRecords().empty());
    EXPECT_FALSE(model->comparisonScan());
    EXPECT_FALSE(model->comparisonInventory());

    // No identity was stored for this device, so the sentence falls back to "that device".
    // Searching backwards from position 0 tests only how the message begins.
    save(padUDID, day);
    model->deleteAllScans(padUDID);
    EXPECT_TRUE(message().rfind("Deleted every saved scan of that device, freeing ", 0) == 0) << message();
}

TEST_F(StoredDataActionsTest, AHistoryThatCannotGoIsReportedAsAProblem)
{
    save(phoneUDID, day);
    const std::filesystem::path folder = world.scanStore->root() / phoneUDID;
    // Removing a file needs write permission on its folder, not on the file itself, so this blocks
    // the deletion for an ordinary user.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    model->deleteAllScans(phoneUDID);
    std::error_code ignored;
    // Write permission returns before any check can end the test, so the folder can be cleaned up.
    // The error code keeps this from throwing if the folder is gone.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                 ignored);
    // An empty list means the deletion went through despite the missing permission, as it does for
    // the superuser.
    if (world.scanStore->list(phoneUDID).empty())
        GTEST_SKIP() << "this user may delete anything";
    EXPECT_EQ(message(), "Couldn't delete every saved scan of that device.");
    EXPECT_EQ(model->toast()->style, Toast::Style::problem);
}

// A scan the file system will not give up is neither counted nor reported as freed, and a history that
// could not go entirely is told as a problem.
TEST_F(StoredDataActionsTest, AScanThatCannotGoIsNeitherCountedNorFreed)
{
    // The stuck scan is much larger than the other, so that counting it would show in the message.
    std::vector<DeviceCore::InstalledApp> many;
    for (int index = 0; index < 300; ++index)
        many.push_back(ModelTest::app("com.example.app" + std::to_string(index), 10, 1));
    const ScanRecord stuck = ModelTest::saveScan(*world.scanStore, phoneUDID, now() - 3 * day, many);
    save(phoneUDID, 2 * day);
    save(phoneUDID, day);
    model->setSelectedUDID(phoneUDID);
    // The flag goes on after the scan is written and comes off when the test body ends, even
    // through a failed assertion or a skip.
    const Undeletable refusing(stuck.url);
    if (!refusing.isSet())
        GTEST_SKIP() << "no immutable flag for this user or file system";
    const auto scans = model->scanInventory(phoneUDID);
    ASSERT_EQ(scans.size(), 3u);
    ASSERT_EQ(scans[2].record.url, stuck.url);

    // The 2-day scan goes and the stuck 3-day one stays, so the message must count one scan and
    // only its bytes.
    model->deleteScans({scans[1], scans[2]});
    EXPECT_EQ(message(), "Deleted 1 saved scan, freeing " + bytes(scans[1].bytes) + ".");

    model->deleteAllScans(phoneUDID);
    EXPECT_EQ(message(), "Couldn't delete every saved scan of that device.");
    EXPECT_EQ(model->toast()->style, Toast::Style::problem);
    EXPECT_TRUE(std::any_of(model->scanRecords().begin(), model->scanRecords().end(),
                            [&](const ScanRecord& record) { return record.url == stuck.url; }))
        << "the list shows what is left";
}

TEST_F(StoredDataActionsTest, ClearingAKindSaysItInLowerCase)
{
    const std::filesystem::path cache = world.root / "cache" / "StoreLookup";
    std::filesystem::create_directories(cache);
    // The temporary stream closes at the end of this statement, so all 1234 bytes are on disk
    // before the clear measures them.
    std::ofstream(cache / "entry.json") << std::string(1234, 'x');
    model->clearStoredData(StoredDataItem::Kind::storeCache);
    EXPECT_EQ(message(), "Cleared app store details, freeing " + bytes(1234) + ".");
    EXPECT_TRUE(std::filesystem::is_empty(cache));

    model->dismissToast();
    const int tick = model->storedDataTick();
    // Scans are not cleared through this call: it gives no toast and no tick.
    model->clearStoredData(StoredDataItem::Kind::scans);
    EXPECT_FALSE(model->toast());
    EXPECT_EQ(model->storedDataTick(), tick);
}

TEST_F(StoredDataActionsTest, TheScanRateIsTheBusiestDevicesPerDay)
{
    // Without any scans the rate is 1.0, not zero.
    EXPECT_EQ(model->recentScansPerDay(), 1.0);
    model->setScanRetentionPreset(ScanRetention::Preset::everything);
    // These 21 scans all fall within about 20 hours and give 21 / 7 = 3.0 a day. Adding the other
    // device's scans would give more, so the busiest device alone decides.
    for (int i = 0; i < 21; ++i)
        save(phoneUDID, i * 3600 + 60);
    for (int i = 0; i < 3; ++i)
        save(padUDID, i * 3600 + 60);
    save(padUDID, 8 * day);
    EXPECT_EQ(model->recentScansPerDay(), 3.0);
    // The scans are removed in the store, behind the model's back, so the next rate must come from
    // the store's present content. Three recent scans over seven days are about 0.43, which is
    // raised to 1.0.
    world.scanStore->remove(phoneUDID);
    save(phoneUDID, 60);
    EXPECT_EQ(model->recentScansPerDay(), 1.0);
    ASSERT_EQ(model->devicesWithScans().size(), 2u);
    EXPECT_EQ(model->devicesWithScans().front().udid, padUDID);
    // A device without a stored identity is listed under its UDID.
    EXPECT_EQ(model->devicesWithScans().front().name, padUDID);
}

} // namespace
} // namespace Sorrelby
