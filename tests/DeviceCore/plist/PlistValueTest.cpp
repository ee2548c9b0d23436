/*
 * Checks the value types the codecs are built on, without encoding anything. Plist is tested for
 * keeping its kinds apart and for converting to int64 only when the number fits. PlistDictionary
 * is tested for order and comparison, and PlistKey for keeping its text through copies and moves.
 * The UTF-8 helpers are tested for refusing or replacing invalid sequences wherever they fall.
 */
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/plist/UTF8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DeviceCore;

TEST(PlistValueTest, KindsAreTestedPrecisely)
{
    EXPECT_TRUE(Plist(true).isBoolean());
    EXPECT_FALSE(Plist(true).isNumber());
    EXPECT_FALSE(Plist(1).isBoolean());
    EXPECT_TRUE(Plist(1).isNumber());
    EXPECT_TRUE(Plist(1.5).isNumber());
    EXPECT_TRUE(Plist("x").isString());
    EXPECT_EQ(Plist(std::numeric_limits<std::uint64_t>::max()).unsignedInteger(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(Plist(std::numeric_limits<std::uint64_t>::max()).isUnsignedInteger());
    EXPECT_FALSE(Plist(static_cast<std::uint64_t>(5)).isUnsignedInteger()); // small values are plain integers
    // Small unsigned input is stored like any integer, so a value compares the same whichever C++
    // type it came from.
    EXPECT_EQ(Plist(static_cast<std::uint64_t>(5)), Plist(5));
    EXPECT_FALSE(Plist(1) == Plist(1.0)); // integers and reals stay apart
}

TEST(PlistValueTest, AsInt64TruncatesFiniteRealsInRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Plist value;
        std::optional<std::int64_t> expected;
    };
    // The edges are not symmetric: 9223372036854775808.0 is 2^63, one past the int64 maximum, and
    // is refused, while its negative is exactly the minimum and converts. Fractions are cut
    // towards zero, so -2.9 gives -2. Booleans and numeric strings do not convert.
    const Case cases[] = {
        {Plist(42), 42},
        {Plist(2.9), 2},
        {Plist(-2.9), -2},
        {Plist(std::nan("")), std::nullopt},
        {Plist(inf), std::nullopt},
        {Plist(-inf), std::nullopt},
        {Plist(9223372036854775808.0), std::nullopt},
        {Plist(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min()},
        {Plist(std::numeric_limits<std::uint64_t>::max()), std::nullopt},
        {Plist(true), std::nullopt},
        {Plist("7"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.asInt64(), c.expected);
}

TEST(PlistValueTest, DictionaryKeepsOrderAndComparesDeeply)
{
    PlistDictionary a{{"b", 1}, {"a", PlistArray{Plist("x"), Plist(PlistDictionary{{"k", true}})}}};
    a.set("b", 2); // keeps its place
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a.entries()[0].key, "b");
    EXPECT_EQ(*a.find("b"), Plist(2));
    // The same entries in the other order: equality looks at keys and values, not at places.
    PlistDictionary b{{"a", PlistArray{Plist("x"), Plist(PlistDictionary{{"k", true}})}}, {"b", 2}};
    EXPECT_EQ(a, b);
    // A change two levels down has to make the whole dictionaries unequal.
    b["a"].array()->at(1).dictionary()->set("k", false);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.erase("a"));
    EXPECT_FALSE(a.contains("a"));
}

TEST(PlistValueTest, InvalidUTF8IsReplaced)
{
    EXPECT_EQ(sanitizeUTF8("ok \xF0\x9F\x98\x80"), "ok \xF0\x9F\x98\x80");
    EXPECT_EQ(sanitizeUTF8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Each of the three bytes gets its own replacement character, not one for the whole sequence.
    EXPECT_EQ(sanitizeUTF8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate
    EXPECT_EQ(sanitizeUTF8("\xC3"), "\xEF\xBF\xBD");
    // An overlong form of the zero character, which UTF-8 forbids.
    EXPECT_FALSE(isValidUTF8("\xC0\x80"));

    // Wherever a sequence falls within the eight-byte words of the text, after ASCII and before it.
    for (std::size_t before = 0; before < 20; ++before) {
        // Lengths 0 to 19 put the sequence at every offset of an eight-byte word at least twice,
        // including across a word's end.
        const std::string ascii(before, 'a');
        EXPECT_TRUE(isValidUTF8(ascii + "\xC3\xA9" + ascii)) << before;
        EXPECT_FALSE(isValidUTF8(ascii + "\xFF" + ascii)) << before;
        EXPECT_FALSE(isValidUTF8(ascii + "\xC3")) << before;
        EXPECT_FALSE(isValidUTF8(ascii + "\xE2\x82" + ascii)) << before;
        EXPECT_EQ(sanitizeUTF8(ascii + "\x80" + ascii), ascii + "\xEF\xBF\xBD" + ascii) << before;
    }
}

TEST(PlistValueTest, KeysKeepTheirTextThroughCopiesAndMoves)
{
    // Around the length where a key stops fitting inline, and one far beyond it.
    const std::string texts[] = {"", "a", std::string(PlistKey::inlineCapacity, 'i'),
                                 std::string(PlistKey::inlineCapacity + 1, 's'), std::string(300, 'l')};
    // All 25 pairs are tried, so each assignment below runs between keys of like and unlike
    // storage in both directions.
    for (const std::string& first : texts) {
        for (const std::string& second : texts) {
            PlistKey key(first);
            EXPECT_EQ(key, first);
            EXPECT_EQ(key.size(), first.size());
            PlistKey copy(key);
            PlistKey other(second);
            other = copy; // over a key of the other kind
            EXPECT_EQ(other, first);
            PlistKey moved(std::move(copy));
            EXPECT_EQ(moved, first);
            other = std::move(moved);
            EXPECT_EQ(other, first);
            other = second;
            EXPECT_EQ(other, second);
            // The copies have been moved from and overwritten by now; the source key must still
            // hold its own text.
            EXPECT_EQ(key, first) << "a copy changed the key it came from";
            EXPECT_EQ(key == other, first == second);
            EXPECT_EQ(key < other, first < second);
            // Assigning a key to itself must not release the text before it has been copied.
            PlistKey& self = key;
            key = self;
            EXPECT_EQ(key.str(), first);
        }
    }
    // An empty view may point nowhere at all.
    EXPECT_EQ(PlistKey(std::string_view()), "");
}

TEST(PlistValueTest, KeysCopiedFromALongKeyShareItsText)
{
    const PlistKey key(std::string(40, 'k'));
    PlistDictionary dictionary;
    dictionary.appendUnchecked(key, 1);
    PlistDictionary copy = dictionary;
    // Equal pointers prove that the copied dictionary uses the same characters as the first key
    // and holds no second copy.
    EXPECT_EQ(copy.entries()[0].key.data(), key.data());
    // Dropping one of the holders must leave the text alive for the rest.
    dictionary = PlistDictionary();
    EXPECT_EQ(copy.entries()[0].key, std::string(40, 'k'));
}
