/*
 * Exercises three small pieces of display logic: the age of a backup, the division of a disk into
 * coloured segments, and the masking of identifiers. Most of it concerns StorageUsage, which takes
 * reported capacities and measured sizes and must give segments that are never negative and add up
 * to the disk's capacity. The tests start with plausible figures and go on to missing,
 * contradictory, extreme and negative ones. The expected numbers follow from a few subtractions
 * and one scaling step, so a change to the arithmetic shows up in several tests at once.
 */
#include "SorrelbyApp/model/health/BackupAge.h"
#include "SorrelbyApp/model/health/StorageUsage.h"
#include "SorrelbyApp/model/text/Masking.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <numeric>

namespace Sorrelby {
namespace {

using DeviceCore::Date;
using Segment = StorageUsage::Segment;
constexpr std::int64_t GB = 1'000'000'000;

// Age is counted in full periods of 24 hours, rounded down: 30 hours give 1 and 7.9 days give 7.
// The limit of 7 passed below is inclusive, so 7 is still recent and 8 is stale. A backup dated in
// the future counts as 0 days and not as a negative age.
TEST(BackupAgeTest, AgesAndTheirTexts)
{
    const Date now{800000000};
    const double hour = 3600, day = 86400;
    struct Case {
        std::optional<Date> backup;
        BackupAge age;
        const char* text;
    };
    const std::vector<Case> cases{
        {std::nullopt, BackupAge::never(), "Never"},
        {now.adding(-2 * hour), BackupAge::recent(0), "Today"},
        {now.adding(-30 * hour), BackupAge::recent(1), "Yesterday"},
        {now.adding(-7 * day), BackupAge::recent(7), "7 days ago"},
        {now.adding(-7.9 * day), BackupAge::recent(7), "7 days ago"},
        {now.adding(-8 * day), BackupAge::stale(8), "8 days ago"},
        {now.adding(2 * day), BackupAge::recent(0), "Today"},
        {Date::distantPast(), BackupAge::stale(739744), "739744 days ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const BackupAge age = BackupAge::of(c.backup, now, 7);
        EXPECT_EQ(age, c.age);
        EXPECT_EQ(age.text(), c.text);
    }
}

// An empty optional stands for a figure the device did not report. The last two arguments are
// easily swapped: the third is the space free right now, the fourth also includes what can be
// purged, and their difference is the purgeable space.
DeviceCore::DeviceOverview::Storage storage(std::optional<std::int64_t> total, std::optional<std::int64_t> data,
                                            std::optional<std::int64_t> amountAvailable,
                                            std::optional<std::int64_t> totalAvailable)
{
    DeviceCore::DeviceOverview::Storage s;
    s.totalDiskCapacity = total;
    s.totalDataCapacity = data;
    s.amountDataAvailable = amountAvailable;
    s.totalDataAvailable = totalAvailable;
    return s;
}

// Adds in plain 64 bits, which is enough for the 128 GB devices it is used on. The test with
// figures near the limit of the type adds in 128 bits instead.
std::int64_t sum(const StorageUsage& usage)
{
    std::int64_t total = 0;
    for (const auto& [segment, bytes] : usage.bytes)
        total += bytes;
    return total;
}

// System is 128 - 120 = 8 GB. In use are 120 - 40 = 80 GB, of which 30 + 10 + 5 + 15 = 60 are
// measured. The remaining 20 go first to purgeable, up to the reported 50 - 40 = 10, and what is
// left, 10, is other.
TEST(StorageUsageTest, The128GBDevice)
{
    const auto phone = storage(128 * GB, 120 * GB, 40 * GB, 50 * GB);
    auto usage = StorageUsage::compute(phone, 30 * GB, 10 * GB, 5 * GB, 15 * GB);
    ASSERT_TRUE(usage);
    EXPECT_FALSE(usage->scaled);
    EXPECT_TRUE(usage->appsMeasured);
    EXPECT_EQ(usage->bytes, (std::map<Segment, std::int64_t>{{Segment::system, 8 * GB},
                                                             {Segment::apps, 30 * GB},
                                                             {Segment::data, 10 * GB},
                                                             {Segment::builtIn, 5 * GB},
                                                             {Segment::photos, 15 * GB},
                                                             {Segment::other, 10 * GB},
                                                             {Segment::purgeable, 10 * GB},
                                                             {Segment::available, 40 * GB}}));
    EXPECT_EQ(sum(*usage), 128 * GB);
    EXPECT_EQ(usage->reportedPurgeable, 10 * GB);
    EXPECT_EQ(usage->availableWithPurgeable(), 50 * GB);
    // The share is of the whole disk, 128 GB, and not of the data capacity of 120.
    EXPECT_DOUBLE_EQ(usage->fraction(Segment::apps), 30.0 / 128.0);

    // Measured parts larger than the space in use (120 GB against 80 GB) are scaled by two thirds.
    auto scaled = StorageUsage::compute(phone, 70 * GB, 30 * GB, 5 * GB, 15 * GB);
    ASSERT_TRUE(scaled);
    EXPECT_TRUE(scaled->scaled);
    const double factor = 80.0 / 120.0;
    // The cast cuts off the fraction, as the expected scaling does: 70 GB become 46,666,666,666
    // bytes.
    EXPECT_EQ(scaled->bytes[Segment::apps], static_cast<std::int64_t>(70.0 * GB * factor));
    EXPECT_EQ(scaled->bytes[Segment::data], 20 * GB);
    EXPECT_EQ(scaled->bytes[Segment::builtIn], static_cast<std::int64_t>(5.0 * GB * factor));
    EXPECT_EQ(scaled->bytes[Segment::photos], 10 * GB);
    // Each of the four parts can lose less than one byte by rounding down. These bytes must land
    // in purgeable or other, or the segments would no longer add up to the disk.
    const std::int64_t lost = scaled->bytes[Segment::purgeable] + scaled->bytes[Segment::other];
    EXPECT_GE(lost, 0);
    EXPECT_LE(lost, 4);
    EXPECT_EQ(sum(*scaled), 128 * GB);
}

TEST(StorageUsageTest, MissingAndOddFigures)
{
    // Only the total available: nothing is purgeable, the unmeasured rest is "other".
    auto onlyTotal = StorageUsage::compute(storage(128 * GB, 120 * GB, std::nullopt, 50 * GB), 30 * GB, 10 * GB, 0, 0);
    ASSERT_TRUE(onlyTotal);
    EXPECT_EQ(onlyTotal->reportedPurgeable, 0);
    EXPECT_EQ(onlyTotal->bytes[Segment::purgeable], 0);
    EXPECT_EQ(onlyTotal->bytes[Segment::other], 30 * GB);
    EXPECT_EQ(onlyTotal->bytes[Segment::available], 50 * GB);

    // No app or data sizes: those segments are 0 and not shown; a bar with nothing free still ends with it.
    auto unmeasured = StorageUsage::compute(storage(128 * GB, 120 * GB, 0, 0), std::nullopt, std::nullopt, 0, 0);
    ASSERT_TRUE(unmeasured);
    EXPECT_FALSE(unmeasured->appsMeasured);
    EXPECT_EQ(unmeasured->shownSegments(), (std::vector<Segment>{Segment::system, Segment::other, Segment::available}));
    // A size of 0 is a measurement, unlike a missing one, so the apps count as measured although
    // their segment is just as empty.
    auto zeroApps = StorageUsage::compute(storage(128 * GB, 120 * GB, 0, 0), 0, std::nullopt, 0, 0);
    EXPECT_TRUE(zeroApps->appsMeasured);

    // More available than the data capacity.
    auto roomy = StorageUsage::compute(storage(128 * GB, 120 * GB, 130 * GB, 130 * GB), 1 * GB, 0, 0, 0);
    ASSERT_TRUE(roomy);
    EXPECT_EQ(roomy->bytes[Segment::available], 120 * GB);
    EXPECT_TRUE(roomy->scaled);
    EXPECT_EQ(roomy->bytes[Segment::apps], 0);

    // A capacity of zero, below zero or missing gives no result, as does a missing data capacity
    // or the lack of both free figures. One free figure is enough, as shown above.
    for (const auto& none : {storage(0, 120 * GB, 1, 1), storage(-5, 120 * GB, 1, 1), storage(std::nullopt, 1, 1, 1),
                             storage(128 * GB, std::nullopt, 1, 1), storage(128 * GB, 120 * GB, std::nullopt, std::nullopt)})
        EXPECT_FALSE(StorageUsage::compute(none, 1, 1, 1, 1));
}

TEST(StorageUsageTest, ExtremeFiguresSaturateInsteadOfOverflowing)
{
    // The sums of the measured parts here overflow 64 bits when computed plainly (the sanitizer would stop it).
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // With a data capacity of 0 the whole disk is system and free space is capped at 0. The total
    // available, 0, is below the space free now, so purgeable becomes 0 and not a negative number.
    auto usage = StorageUsage::compute(storage(most, 0, most, 0), most, most, most, most);
    ASSERT_TRUE(usage);
    EXPECT_TRUE(usage->scaled);
    EXPECT_EQ(usage->bytes, (std::map<Segment, std::int64_t>{{Segment::system, most},
                                                             {Segment::apps, 0},
                                                             {Segment::data, 0},
                                                             {Segment::builtIn, 0},
                                                             {Segment::photos, 0},
                                                             {Segment::other, 0},
                                                             {Segment::purgeable, 0},
                                                             {Segment::available, 0}}));
    EXPECT_EQ(usage->reportedPurgeable, 0);
    // The four parts together are four times the space in use: each is scaled to a quarter of it, and the
    // three bytes the rounding leaves are purgeable.
    auto full = StorageUsage::compute(storage(most, most, 0, most), most, most, most, most);
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->scaled);
    EXPECT_EQ(full->reportedPurgeable, most);
    EXPECT_EQ(full->bytes[Segment::apps], most / 4);
    EXPECT_EQ(full->bytes[Segment::other], 0);
    EXPECT_EQ(full->bytes[Segment::purgeable], 3);
}

TEST(StorageUsageTest, AbsurdFiguresStillAddUpToTheCapacity)
{
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t quarter = most / 4; // most = 4 × quarter + 3
    // Four of these make 2^64 + 4, which wraps to 4 in 64 bits. A wrapped sum would look smaller
    // than the space in use, and the parts would not be scaled at all.
    constexpr std::int64_t huge = (std::int64_t{1} << 62) + 1;
    struct Case {
        const char* name;
        DeviceCore::DeviceOverview::Storage storage;
        std::array<std::int64_t, 4> parts; // apps, data, built-in, photos
        // system, apps, data, built-in, photos, other, purgeable, available
        std::array<std::int64_t, 8> segments;
    };
    // In the first row the built-in part must become exactly most - 1, which a double cannot hold,
    // so the scaling has to be exact. In the fourth, the data capacity of 200 GB is cut to the
    // disk's 128: 78 are in use, 10 are apps, 10 purgeable and 58 other. In the last, the 3 bytes
    // left by rounding go to other, since no purgeable space was reported to take them.
    const std::vector<Case> cases{
        {"the largest data capacity, one byte free and a built-in app as large", storage(most, most, 1, 1),
         {0, 0, most, 0}, {0, 0, 0, most - 1, 0, 0, 0, 1}},
        {"the same on a 256 GB disk", storage(256 * GB, most, 1, 1), {0, 0, most, 0},
         {0, 0, 0, 256 * GB - 1, 0, 0, 0, 1}},
        {"every part at 2^62+1 on a 256 GB phone", storage(256 * GB, 256 * GB, 156 * GB, 156 * GB),
         {huge, huge, huge, huge}, {0, 25 * GB, 25 * GB, 25 * GB, 25 * GB, 0, 0, 156 * GB}},
        {"a data capacity beyond the disk", storage(128 * GB, 200 * GB, 50 * GB, 60 * GB), {10 * GB, 0, 0, 0},
         {0, 10 * GB, 0, 0, 0, 58 * GB, 10 * GB, 50 * GB}},
        {"a free figure at the largest value", storage(256 * GB, 250 * GB, most, most), {GB, GB, 0, 0},
         {6 * GB, 0, 0, 0, 0, 0, 0, 250 * GB}},
        {"every figure at the largest value", storage(most, most, most, most), {most, most, most, most},
         {0, 0, 0, 0, 0, 0, 0, most}},
        {"purgeable at the largest value", storage(256 * GB, 256 * GB, 0, most), {0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 256 * GB, 0}},
        {"every part at the largest value and nothing free", storage(most, most, 0, 0), {most, most, most, most},
         {0, quarter, quarter, quarter, quarter, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto usage = StorageUsage::compute(c.storage, c.parts[0], c.parts[1], c.parts[2], c.parts[3]);
        ASSERT_TRUE(usage);
        // Wider than the segments, so that a wrong result near the type's limit cannot wrap around
        // to the right total.
        __int128 total = 0;
        for (const Segment segment : StorageSegments::allCases()) {
            const std::int64_t bytes = usage->bytes.at(segment);
            EXPECT_EQ(bytes, c.segments[static_cast<std::size_t>(segment)]) << StorageSegments::rawValue(segment);
            EXPECT_GE(bytes, 0) << StorageSegments::rawValue(segment);
            total += bytes;
        }
        EXPECT_TRUE(total == usage->total);
        // The disk's capacity is passed on as reported; it is the other figures that give way to
        // it.
        EXPECT_EQ(usage->total, *c.storage.totalDiskCapacity);
    }
}

TEST(StorageUsageTest, NegativeFiguresCountAsNotReported)
{
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* name;
        DeviceCore::DeviceOverview::Storage storage;
        std::optional<std::int64_t> appBytes;
        std::optional<std::int64_t> photoBytes;
        std::int64_t available;
        std::int64_t reportedPurgeable;
        std::int64_t availableWithPurgeable;
        std::int64_t apps;
        std::int64_t photos;
    };
    // In the first row the free figure of -1 is dropped and the total of 50 GB is used, as if it
    // were missing. In the second the total is dropped, so purgeable is 0; subtracting 40 GB from
    // the smallest value would overflow. In the third the parts of -30 GB and -1 count as 0, while
    // the purgeable 50 - 40 = 10 GB stay.
    const std::vector<Case> cases{
        {"negative free space without purgeable", storage(128 * GB, 120 * GB, -1, 50 * GB), 30 * GB, 0,
         50 * GB, 0, 50 * GB, 30 * GB, 0},
        {"negative free space with purgeable", storage(128 * GB, 120 * GB, 40 * GB, least), 30 * GB, 0,
         40 * GB, 0, 40 * GB, 30 * GB, 0},
        {"negative measured parts", storage(128 * GB, 120 * GB, 40 * GB, 50 * GB), -30 * GB, -1, 40 * GB, 10 * GB,
         50 * GB, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto usage = StorageUsage::compute(c.storage, c.appBytes, 0, 0, c.photoBytes);
        ASSERT_TRUE(usage);
        EXPECT_EQ(usage->bytes[Segment::available], c.available);
        EXPECT_EQ(usage->reportedPurgeable, c.reportedPurgeable);
        EXPECT_EQ(usage->availableWithPurgeable(), c.availableWithPurgeable);
        EXPECT_EQ(usage->bytes[Segment::apps], c.apps);
        EXPECT_EQ(usage->bytes[Segment::photos], c.photos);
        // A negative size counts as 0 bytes but still as a measurement: what matters is that a
        // value was given.
        EXPECT_TRUE(usage->appsMeasured);
        for (const auto& [segment, bytes] : usage->bytes)
            EXPECT_GE(bytes, 0) << StorageSegments::rawValue(segment);
        EXPECT_EQ(sum(*usage), 128 * GB);
    }

    // Without a usable capacity or any usable free figure there is nothing to draw.
    for (const auto& none : {storage(128 * GB, -1, 40 * GB, 50 * GB), storage(128 * GB, least, 40 * GB, least),
                             storage(128 * GB, 120 * GB, -1, -1), storage(128 * GB, 120 * GB, std::nullopt, -1)})
        EXPECT_FALSE(StorageUsage::compute(none, 1, 1, 1, 1));
}

// Titles are for display and differ from the raw values: builtIn is found by its exact spelling,
// and a different case finds nothing.
TEST(StorageUsageTest, SegmentNames)
{
    ASSERT_EQ(StorageSegments::allCases().size(), 8u);
    EXPECT_EQ(StorageSegments::title(Segment::data), "App Data");
    EXPECT_EQ(StorageSegments::title(Segment::available), "Free");
    EXPECT_EQ(StorageSegments::fromRawValue("builtIn"), Segment::builtIn);
    EXPECT_FALSE(StorageSegments::fromRawValue("BuiltIn"));
}

TEST(MaskingTest, ShowsTheLastFourCharactersAsAReaderCountsThem)
{
    const std::string bullets = "\u2022\u2022\u2022\u2022 ";
    // Four bullets of three bytes each and a space. The check fails if the compiler did not encode
    // the literal as UTF-8, which the comparisons below rely on.
    EXPECT_EQ(bullets.size(), 13u);
    struct Case {
        std::optional<std::string> value;
        std::string masked;
    };
    // The prefix is four bullets whatever the length: "ABC" follows it whole, and of twelve
    // characters the last four remain. Missing and empty values read the same. In the last row the
    // four characters are the flag, "1", the family and the accented "e", and only "+49 " is
    // hidden; counting bytes or code points would cut the family apart. The escape \U takes
    // exactly eight digits, so the "e" after it is a letter of its own.
    const std::vector<Case> cases{
        {std::nullopt, "Not reported"},
        {"", "Not reported"},
        {"ABC", bullets + "ABC"},
        {"ABCDEFGH1234", bullets + "1234"},
        // Flags and a family emoji are one character each; "e" with a combining accent too.
        {"+49 \U0001F1E9\U0001F1EA1\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301", bullets + "\U0001F1E9\U0001F1EA1\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Masking::mask(c.value), c.masked) << c.value.value_or("<none>");
}

} // namespace
} // namespace Sorrelby
