/*
 * Covers reading a version text into numbers and ordering two such texts. Comparison gives no
 * order when either text can't be read, so the strictness shown in the first table decides what
 * the second can compare.
 */
#include "SorrelbyApp/model/text/VersionText.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using VersionText::Order;

TEST(VersionTextTest, ReadsDottedNumbersOnly)
{
    using Parts = std::vector<std::int64_t>;
    // Every part between dots must be a plain run of digits that fits 64 bits; one bad part
    // rejects the whole text. Leading zeros are dropped, so "007" reads as 7.
    const struct {
        std::string_view text;
        std::optional<Parts> parts;
    } cases[] = {
        {"1.10", Parts{1, 10}},
        {" \t17.5.1\t ", Parts{17, 5, 1}}, // spaces and tabs trimmed
        {"007", Parts{7}},
        {"9223372036854775807", Parts{9223372036854775807}},
        {"9223372036854775808", std::nullopt}, // beyond 64 bits
        {"1..2", std::nullopt},
        {"1.", std::nullopt},
        {".1", std::nullopt},
        {"", std::nullopt},
        {"1.2b", std::nullopt},
        {"2.0b1", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"1 .2", std::nullopt},
        {"1.2\n", std::nullopt},            // line breaks are not trimmed
        {"\xd9\xa1.\xd9\xa2", std::nullopt}, // Arabic-Indic digits are no decimal integer here
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionText::parts(c.text), c.parts) << c.text;
}

TEST(VersionTextTest, ComparesNumberByNumberWithMissingNumbersAsZero)
{
    // Parts compare as numbers, not as text: "1.2" comes before "1.10" because 2 < 10. "2" is
    // filled up to 2.0.0 and so equals it.
    const struct {
        std::string_view first, second;
        std::optional<Order> order;
    } cases[] = {
        {"1.2", "1.10", Order::ascending},
        {"1.10", "1.9", Order::descending},
        {"2", "2.0.0", Order::same},
        {"1.01", "1.1", Order::same},
        {"1.2.1", "1.2", Order::descending},
        {"1.2b", "1.2", std::nullopt},
        {"1.2", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionText::compare(c.first, c.second), c.order) << c.first << " vs " << c.second;
}

} // namespace
} // namespace Sorrelby
