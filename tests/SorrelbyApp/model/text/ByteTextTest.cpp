/*
 * Checks the two text formatters for sizes and usage times against tables of inputs and exact
 * outputs. Sizes round to the nearest unit step, while durations are cut down, so the edge values
 * on both sides of a switch matter most. A further test asks for the size formatter from several
 * threads and expects one shared object.
 */
#include "SorrelbyApp/model/text/ByteText.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

namespace Sorrelby {
namespace {

TEST(ByteTextTest, WordsCountsTheSameWayEverywhere)
{
    // Rounding can carry a value into the next unit: 999'499 stays "999 KB", but 999'500 would
    // round to 1000 KB and becomes "1 MB". KB has no decimals, MB has up to one and GB up to two.
    const struct {
        std::optional<std::int64_t> bytes;
        const char* text;
    } cases[] = {
        {std::nullopt, "n/a"},
        {0, "Zero KB"},
        {1, "1 KB"},
        {499, "1 KB"},
        {1'000, "1 KB"},
        {1'499, "1 KB"},
        {1'500, "2 KB"},
        {12'345, "12 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'049'999, "1 MB"},
        {1'050'000, "1.1 MB"},
        {1'500'000, "1.5 MB"},
        {12'345'678, "12.3 MB"},
        {999'949'999, "999.9 MB"},
        {999'950'000, "1 GB"},
        {1'000'000'000, "1 GB"},
        {1'005'000'000, "1.01 GB"},
        {1'250'000'000, "1.25 GB"},
        {2'500'000'000, "2.5 GB"},
        {64'000'000'000, "64 GB"},
        {1'234'567'890'123, "1,234.57 GB"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036.85 GB"},
        {-1'500'000, "-1.5 MB"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036.85 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes ? std::to_string(*c.bytes) : "absent");
        EXPECT_EQ(ByteText::string(c.bytes), c.text);
    }
}

TEST(ByteTextTest, OneFormatterIsSharedByEveryThread)
{
    // Sized before the threads start, so each thread writes its own slot and the vector never
    // reallocates under them.
    std::vector<const ByteCountFormatter*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &ByteText::formatter(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto* formatter : seen)
        EXPECT_EQ(formatter, &ByteText::formatter());
}

TEST(UsageTextTest, CutsToMinutesAndHours)
{
    // Seconds are dropped, not rounded: 7'199 is 1h 59m. Zero has its own text, and -5 reads like
    // a part of a minute.
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0m"},       {1, "<1m"},      {59, "<1m"},       {-5, "<1m"},      {60, "1m"},
        {119, "1m"},     {3'599, "59m"},  {3'600, "1h 0m"},  {3'660, "1h 1m"}, {3'900, "1h 5m"},
        {7'500, "2h 5m"}, {7'199, "1h 59m"}, {360'000, "100h 0m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageText::duration(c.seconds), c.text) << c.seconds;
}

} // namespace
} // namespace Sorrelby
