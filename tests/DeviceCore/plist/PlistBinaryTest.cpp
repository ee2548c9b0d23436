/*
 * Pins the exact bytes the binary plist writer produces and checks that the reader takes them
 * back, along with valid forms the writer does not choose itself. A file here is an eight-byte
 * magic, the objects, a table of their offsets and a 32-byte trailer that says how to read the
 * table. The XML reader joins in for the test of shared keys.
 */
#include "DeviceCore/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <limits>
#include <span>

using namespace DeviceCore;

namespace {

Bytes withHeader(std::initializer_list<std::uint8_t> body)
{
    Bytes bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    bytes.insert(bytes.end(), body);
    return bytes;
}

// Writes the highest byte first, so 0x1234 in two bytes is 12 34. Bytes of the value above the
// given size are dropped, so the size must be large enough for it.
void putBE(Bytes& bytes, std::uint64_t value, unsigned size)
{
    for (unsigned i = size; i-- > 0;)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Objects laid one after another, an offset table of one-byte offsets and the trailer.
Bytes assemble(const std::vector<Bytes>& objects, std::uint64_t top = 0, unsigned refSize = 1)
{
    Bytes bytes = withHeader({});
    std::vector<std::uint64_t> offsets;
    for (const Bytes& object : objects) {
        offsets.push_back(bytes.size());
        bytes.insert(bytes.end(), object.begin(), object.end());
    }
    const std::uint64_t table = bytes.size();
    // Offsets are two bytes wide, which must agree with the 2 written into the trailer below.
    for (auto offset : offsets)
        putBE(bytes, offset, 2);
    bytes.insert(bytes.end(), 6, 0);
    bytes.push_back(2);
    // This only declares the width of references. The objects arrive as finished bytes, so the
    // caller must have written their references at that same width.
    bytes.push_back(static_cast<std::uint8_t>(refSize));
    putBE(bytes, objects.size(), 8);
    putBE(bytes, top, 8);
    putBE(bytes, table, 8);
    return bytes;
}

} // namespace

TEST(PlistBinaryTest, WritesTheSmallestForm)
{
    // {"a": 1, "b": "a"}: the shared string "a" is written once; one-byte widths throughout.
    const Bytes expected = withHeader({
        0xD2, 0x01, 0x02, 0x03, 0x01, // dict of two: keys 1, 2; values 3, 1
        0x51, 'a',                    // 1
        0x51, 'b',                    // 2
        0x10, 0x01,                   // 3
        0x08, 0x0D, 0x0F, 0x11,       // offset table
        0, 0, 0, 0, 0, 0, 1, 1,       // trailer: offset size 1, reference size 1
        0, 0, 0, 0, 0, 0, 0, 4,       // four objects
        0, 0, 0, 0, 0, 0, 0, 0,       // top object 0
        0, 0, 0, 0, 0, 0, 0, 0x13,    // offset table at 19
    });
    // The offsets follow from the sizes: the dictionary starts at 8 and takes 5 bytes, so the next
    // objects start at 13, 15 and 17, and the table at 19.
    EXPECT_EQ(PlistBinary::encode(Plist(PlistDictionary{{"a", 1}, {"b", "a"}})), expected);
}

TEST(PlistBinaryTest, ScalarEncodings)
{
    struct Case {
        Plist value;
        Bytes object; // the single object's bytes
    };
    // Integers from zero up take the smallest of 1, 2, 4 or 8 bytes. -1 takes all 8, and a value
    // above the signed range takes 16, so that it cannot be read as negative.
    const Case cases[] = {
        {Plist(false), {0x08}},
        {Plist(true), {0x09}},
        {Plist(0), {0x10, 0x00}},
        {Plist(255), {0x10, 0xFF}},
        {Plist(256), {0x11, 0x01, 0x00}},
        {Plist(65536), {0x12, 0x00, 0x01, 0x00, 0x00}},
        {Plist(4294967296LL), {0x13, 0, 0, 0, 1, 0, 0, 0, 0}},
        {Plist(-1), {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {Plist(18446744073709551615ULL),
         {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {Plist(1.0), {0x23, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {Plist(Date{1.0}), {0x33, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {Plist(Bytes{7}), {0x41, 0x07}},
        {Plist("\xC3\xA9"), {0x61, 0x00, 0xE9}},                                       // é as UTF-16BE
        {Plist("\xF0\x9F\x98\x80"), {0x62, 0xD8, 0x3D, 0xDE, 0x00}},                   // a surrogate pair
        {Plist("0123456789abcdef"), {0x5F, 0x10, 0x10, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b',
                                     'c', 'd', 'e', 'f'}},                              // count as an integer
    };
    for (const auto& c : cases) {
        const Bytes bytes = PlistBinary::encode(c.value);
        // Eight bytes of magic come before the object, and at least one offset byte and the
        // 32-byte trailer after it, which makes the 33.
        ASSERT_GE(bytes.size(), 8 + c.object.size() + 33);
        EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 8 + static_cast<std::ptrdiff_t>(c.object.size())), c.object);
        EXPECT_EQ(PlistBinary::decode(bytes), c.value);
    }
}

TEST(PlistBinaryTest, WidthsGrowWithTheValue)
{
    Plist many{PlistArray{}};
    // With the array itself this makes 301 objects, more than a one-byte reference can number.
    for (int i = 0; i < 300; ++i)
        many.array()->emplace_back(i);
    const Bytes wide = PlistBinary::encode(many);
    // The trailer is the last 32 bytes and opens with six zeros, so the offset width is 26 from
    // the end and the reference width 25.
    EXPECT_EQ(wide[wide.size() - 25], 2); // references
    EXPECT_EQ(wide[wide.size() - 26], 2); // offsets
    EXPECT_EQ(PlistBinary::decode(wide), many);

    PlistArray elements;
    // The data pushes what follows it past offset 65535, so offsets grow to four bytes, while
    // three objects still need only one-byte references.
    elements.emplace_back(Bytes(70000, 1));
    elements.emplace_back(1);
    const Plist big(std::move(elements));
    const Bytes far = PlistBinary::encode(big);
    EXPECT_EQ(far[far.size() - 26], 4);
    EXPECT_EQ(far[far.size() - 25], 1);
    EXPECT_EQ(PlistBinary::decode(far), big);
}

TEST(PlistBinaryTest, ReadsWhatOtherWritersProduce)
{
    // A 4-byte real, a negative 16-byte integer, an ASCII key and a UTF-16 key, a repeated key, 2-byte refs.
    const Bytes bytes = assemble({
        {0xD3, 0, 1, 0, 2, 0, 1, 0, 3, 0, 4, 0, 5},
        {0x51, 'k'},
        {0x61, 0x00, 0xE9},
        {0x22, 0x3F, 0xC0, 0x00, 0x00},
        {0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
        {0x10, 0x05},
    }, 0, 2);
    // The dictionary's keys are objects 1, 2 and 1 again, and its values 3, 4 and 5. "k" is
    // therefore first 1.5 and then 5.
    const Plist value = PlistBinary::decode(bytes);
    ASSERT_TRUE(value.isDictionary());
    ASSERT_EQ(value.dictionary()->size(), 2u);
    EXPECT_EQ(*value.get("k"), Plist(5)); // last wins
    EXPECT_EQ(*value.get("\xC3\xA9"), Plist(-2));
    // 16-byte forms: above the signed range, and out of any 64-bit range.
    EXPECT_EQ(PlistBinary::decode(assemble({{0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}})),
              Plist(9223372036854775808ULL));
    EXPECT_EQ(PlistBinary::decode(assemble({{0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}})), Plist(3));
    // The upper eight bytes hold 1, which makes the value 2^64, one more than the largest unsigned
    // 64-bit integer.
    EXPECT_THROW(PlistBinary::decode(assemble({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}})), PlistError);
    EXPECT_EQ(PlistBinary::decode(assemble({{0x22, 0x3F, 0xC0, 0x00, 0x00}})), Plist(1.5));
}

TEST(PlistBinaryTest, LargeDictionaryWithRepeatedKeys)
{
    PlistDictionary dictionary;
    // Each key goes in twice, with i and with i + 2000. After decoding, "k1" keeps its first place
    // at index 1 but has the later value, 2001.
    for (int i = 0; i < 4000; ++i)
        dictionary.appendUnchecked("k" + std::to_string(i % 2000), Plist(i));
    const Plist decoded = PlistBinary::decode(PlistBinary::encode(Plist(dictionary)));
    ASSERT_EQ(decoded.dictionary()->size(), 2000u);
    EXPECT_EQ(decoded.dictionary()->entries()[1].key, "k1");
    EXPECT_EQ(*decoded.get("k1"), Plist(2001));
}

TEST(PlistBinaryTest, RefusesStringsThatAreNotUTF8)
{
    // The byte FF never occurs in UTF-8, and ED A0 80 spells a lone surrogate, which UTF-8
    // forbids. Keys are held to the same rule as values.
    EXPECT_THROW(PlistBinary::encode(Plist("bad \xFF")), PlistError);
    EXPECT_THROW(PlistBinary::encode(Plist(PlistDictionary{{"\xED\xA0\x80", 1}})), PlistError);
}

TEST(PlistBinaryTest, DecodedDictionariesShareTheirLongKeysWithBothReaders)
{
    const std::string longKey = "aKeyLongerThanAnyHeldInline";
    PlistArray items;
    for (int i = 0; i < 50; ++i)
        items.push_back(Plist(PlistDictionary{{longKey, i}, {"short", i}, {longKey + "\xC3\xA9", "é"}}));
    // A key whose value brings many keys of its own, read while the key is held.
    PlistDictionary inner;
    for (int i = 0; i < 300; ++i)
        inner.appendUnchecked(longKey + std::to_string(i), i);
    // This item copies the inner dictionary and the next one moves it away, so the two lines
    // cannot change places.
    items.push_back(Plist(PlistDictionary{{longKey, inner}}));
    items.push_back(Plist(PlistDictionary{{longKey + "!", std::move(inner)}, {"short", 1}}));
    const Plist original{std::move(items)};
    const std::string xml = PlistXML::encode(original);
    const struct {
        const char* reader;
        Plist decoded;
    } cases[] = {
        {"binary", PlistBinary::decode(PlistBinary::encode(original))},
        {"xml", PlistXML::decode(xml)},
    };
    for (const auto& c : cases) {
        // The checks below reach into the array and its dictionaries without testing for null, so
        // a wrong result has to stop the test here.
        ASSERT_EQ(c.decoded, original) << c.reader;
        const PlistArray& decoded = *c.decoded.array();
        const PlistKey& first = decoded.front().dictionary()->entries()[0].key;
        EXPECT_TRUE(first.isShared()) << c.reader;
        // Equal data pointers show that the items hold one key between them and not equal copies.
        // Only the first 50 items have this same first key in the same shape.
        for (const Plist& item : std::span(decoded).first(50))
            EXPECT_EQ(item.dictionary()->entries()[0].key.data(), first.data()) << c.reader;
        // A part kept alone keeps its keys when the rest goes.
        Plist kept;
        {
            // The copy is gone at the closing brace, so the kept item must own a share of its long
            // keys and not merely point into the whole.
            Plist whole = c.decoded;
            kept = whole.array()->back();
        }
        EXPECT_EQ(kept, original.array()->back()) << c.reader;
    }
}
