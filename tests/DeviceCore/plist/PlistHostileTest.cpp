// Hostile input: every reader gives PlistError, never a crash, a hang or a huge allocation.
#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/plist/PlistCodecDetail.h"
#include "PlistSamples.h"

#include <gtest/gtest.h>

using namespace DeviceCore;

namespace {

void putBE(Bytes& bytes, std::uint64_t value, unsigned size)
{
    for (unsigned i = size; i-- > 0;)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Layout {
    std::vector<Bytes> objects;
    unsigned offsetSize = 2;
    unsigned refSize = 1;
    std::uint64_t top = 0;
    std::optional<std::uint64_t> count = std::nullopt; // the trailer's object count, when not the real one
    std::optional<std::uint64_t> tableOffset = std::nullopt; // the trailer's table offset, when not the real one
    std::vector<std::uint64_t> offsetOverrides = {};
};

Bytes assemble(const Layout& layout)
{
    Bytes bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (const Bytes& object : layout.objects) {
        offsets.push_back(bytes.size());
        bytes.insert(bytes.end(), object.begin(), object.end());
    }
    for (std::size_t i = 0; i < layout.offsetOverrides.size(); ++i)
        offsets[i] = layout.offsetOverrides[i];
    const std::uint64_t table = bytes.size();
    for (auto offset : offsets)
        putBE(bytes, offset, layout.offsetSize);
    bytes.insert(bytes.end(), 6, 0);
    bytes.push_back(static_cast<std::uint8_t>(layout.offsetSize));
    bytes.push_back(static_cast<std::uint8_t>(layout.refSize));
    putBE(bytes, layout.count.value_or(layout.objects.size()), 8);
    putBE(bytes, layout.top, 8);
    putBE(bytes, layout.tableOffset.value_or(table), 8);
    return bytes;
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(PlistHostileTest, EveryTruncationOfABinaryPlistIsAnError)
{
    const Bytes whole = PlistBinary::encode(PlistSamples::iconState(1, 6));
    for (std::size_t length = 0; length < whole.size(); ++length) {
        // Cut at the end (losing the trailer) and with the trailer kept but the body cut short.
        EXPECT_THROW(PlistBinary::decode(std::span(whole.data(), length)), PlistError) << length;
        if (length + 32 < whole.size()) {
            Bytes shortened(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            shortened.insert(shortened.end(), whole.end() - 32, whole.end());
            EXPECT_THROW(PlistBinary::decode(shortened), PlistError) << length;
        }
    }
}

TEST(PlistHostileTest, MalformedBinaryStructuresAreErrors)
{
    const Bytes array1 = {0xA1, 0x00};
    struct Case {
        const char* name;
        Layout layout;
    };
    const Case cases[] = {
        {"self reference", {{array1}}},
        {"indirect cycle", {{{0xA1, 0x01}, {0xD1, 0x02, 0x00}, {0x51, 'k'}}}},
        {"reference past the objects", {{{0xA1, 0x05}}}},
        {"top object past the objects", {{{0x09}}, 2, 1, 3}},
        {"zero objects", {{{0x09}}, 2, 1, 0, 0}},
        {"object count beyond the table", {{{0x09}}, 2, 1, 0, 1000}},
        {"huge object count", {{{0x09}}, 2, 1, 0, ~0ull}},
        {"table offset past the data", {{{0x09}}, 2, 1, 0, std::nullopt, 100000}},
        {"table offset inside the header", {{{0x09}}, 2, 1, 0, std::nullopt, 3}},
        {"offset size 0", {{{0x09}}, 0}},
        {"reference size 9", {{{0x09}}, 2, 9}},
        {"offset into the header", {{{0x09}}, 2, 1, 0, std::nullopt, std::nullopt, {2}}},
        {"offset into the table", {{{0x09}}, 2, 1, 0, std::nullopt, std::nullopt, {9}}},
        {"array count beyond the data", {{{0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}},
        {"negative count", {{{0x5F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}},
        {"count that is not an integer", {{{0x5F, 0x23, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"string past the table", {{{0x5E, 'a'}}}},
        {"unicode string past the table", {{{0x63, 0x00, 0x41}}}},
        {"truncated integer", {{{0x13, 0x01}}}},
        {"integer of 32 bytes", {{{0x15, 0x01}}}},
        {"16-byte integer out of range", {{{0x14, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"real of 2 bytes", {{{0x21, 0x01, 0x02}}}},
        {"date of 4 bytes", {{{0x32, 0, 0, 0, 0}}}},
        {"lone high surrogate", {{{0x61, 0xD8, 0x00}}}},
        {"lone low surrogate", {{{0x62, 0xDC, 0x00, 0x00, 0x41}}}},
        {"high surrogate before a letter", {{{0x62, 0xD8, 0x00, 0x00, 0x41}}}},
        {"key that is a number", {{{0xD1, 0x01, 0x01}, {0x10, 0x01}}}},
        {"null", {{{0x00}}}},
        {"fill", {{{0x0F}}}},
        {"uid", {{{0x80, 0x01}}}},
        {"set", {{{0xC0}}}},
        {"unknown marker", {{{0x70}}}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(PlistBinary::decode(assemble(c.layout)), PlistError) << c.name;
    Bytes wrongMagic = assemble({{{0x09}}});
    wrongMagic[7] = '1';
    EXPECT_THROW(PlistBinary::decode(wrongMagic), PlistError);
}

TEST(PlistHostileTest, SharedReferencesCannotExpandWithoutBound)
{
    // Each level is an array holding the level below 16 times: 16^8 leaves from a few hundred bytes.
    Layout layout;
    layout.refSize = 1;
    for (int level = 0; level < 8; ++level) {
        Bytes array{0xAF, 0x10, 0x10};
        array.insert(array.end(), 16, static_cast<std::uint8_t>(level + 1));
        layout.objects.push_back(array);
    }
    layout.objects.push_back({0x10, 0x01});
    EXPECT_THROW(PlistBinary::decode(assemble(layout)), PlistError);

    // One large data object referenced many times: the copies count against the budget too.
    Layout data;
    data.refSize = 1;
    Bytes array{0xAF, 0x11, 0x10, 0x00};
    array.insert(array.end(), 4096, 1);
    data.objects.push_back(array);
    Bytes blob{0x4F, 0x12, 0x00, 0x10, 0x00, 0x00}; // 1 MiB
    blob.resize(blob.size() + (1u << 20));
    data.objects.push_back(blob);
    data.offsetSize = 4;
    EXPECT_THROW(PlistBinary::decode(assemble(data)), PlistError);

    // Sharing within reason still reads: a million references to one Boolean.
    Layout flags;
    Bytes many{0xAF, 0x12, 0x00, 0x0F, 0x42, 0x40};
    many.insert(many.end(), 1000000, 1);
    flags.objects = {many, {0x09}};
    flags.offsetSize = 4;
    const Plist value = PlistBinary::decode(assemble(flags));
    ASSERT_TRUE(value.isArray());
    EXPECT_EQ(value.array()->size(), 1000000u);
    EXPECT_EQ(value.array()->back(), Plist(true));
}

TEST(PlistHostileTest, ASmallFileCannotDecodeIntoMegabytes)
{
    // Four levels of arrays holding the level below 16 times: about 150 bytes, 65536 leaves, some 3 MB.
    Layout layout;
    for (int level = 0; level < 4; ++level) {
        Bytes array{0xAF, 0x10, 0x10};
        array.insert(array.end(), 16, static_cast<std::uint8_t>(level + 1));
        layout.objects.push_back(array);
    }
    layout.objects.push_back({0x10, 0x01});
    const Bytes bomb = assemble(layout);
    ASSERT_LT(bomb.size(), 200u);
    EXPECT_THROW(PlistBinary::decode(bomb), PlistError);

    // A full phone's icon state, about a megabyte with thousands of apps, still reads.
    const Plist state = PlistSamples::iconState(300);
    const Bytes bytes = PlistBinary::encode(state);
    ASSERT_GT(bytes.size(), 1000000u);
    EXPECT_EQ(PlistBinary::decode(bytes), state);
}

TEST(PlistHostileTest, TheBudgetCountsTheHeapBlocksOfStringsAndData)
{
    // `count` references to one object. Each copy costs its 40-byte slot; a data or a long string
    // also costs a heap block of its own, at least 32 bytes, whatever its length.
    const auto shared = [](std::uint64_t count, const Bytes& object) {
        Layout layout;
        layout.offsetSize = 4;
        Bytes array{0xAF, 0x13};
        putBE(array, count, 8);
        array.insert(array.end(), count, 1);
        layout.objects = {array, object};
        return assemble(layout);
    };
    const Bytes flag{0x09};
    const Bytes oneByte{0x41, 0x7F};
    Bytes text{0x5F, 0x10, 0x10};
    text.insert(text.end(), 16, 'a');

    // A count at which the slots alone fit well within the budget, and slots with blocks do not.
    std::uint64_t count = 0;
    for (std::uint64_t n = 1024; n < (1ull << 26) && count == 0; n += n / 8) {
        const double budget = static_cast<double>(PlistDetail::binaryBudget(shared(n, flag).size()));
        if (40.0 * n < 0.8 * budget && 72.0 * n > 1.1 * budget)
            count = n;
    }
    ASSERT_NE(count, 0u);
    const Plist flags = PlistBinary::decode(shared(count, flag));
    EXPECT_EQ(flags.array()->size(), count);
    EXPECT_THROW(PlistBinary::decode(shared(count, oneByte)), PlistError);
    EXPECT_THROW(PlistBinary::decode(shared(count, text)), PlistError);
}

TEST(PlistHostileTest, DeepNestingIsRefusedByEveryReader)
{
    const int depth = 100000;
    Layout layout;
    layout.offsetSize = 4;
    layout.refSize = 4;
    for (int i = 0; i < depth; ++i) {
        Bytes array{0xA1};
        putBE(array, static_cast<std::uint64_t>(i + 1), 4);
        layout.objects.push_back(array);
    }
    layout.objects.push_back({0x09});
    EXPECT_THROW(PlistBinary::decode(assemble(layout)), PlistError);

    std::string xml = "<plist>";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    EXPECT_THROW(PlistXML::decode(xml), PlistError);
    std::string nested;
    for (int i = 0; i < depth; ++i)
        nested += "<array>";
    nested += "<true/>";
    for (int i = 0; i < depth; ++i)
        nested += "</array>";
    EXPECT_THROW(PlistXML::decode("<plist>" + nested + "</plist>"), PlistError);
    EXPECT_THROW(PlistText::decode(std::string(depth, '(') + std::string(depth, ')')), PlistError);
    EXPECT_THROW(PlistText::decode(std::string(depth, '{')), PlistError);
    // Just within the cap is fine.
    EXPECT_NO_THROW(PlistText::decode(std::string(500, '(') + std::string(500, ')')));
}

TEST(PlistHostileTest, EveryTruncationOfAnXMLOrTextPlistIsAnErrorOrAValue)
{
    // A cut document either fails cleanly or (when the cut falls after the root) still reads.
    const std::string xml = PlistXML::encode(PlistSamples::iconState(1, 3));
    for (std::size_t length = 0; length < xml.size(); length += 7) {
        try {
            PlistXML::decode(std::string_view(xml).substr(0, length));
        } catch (const PlistError&) {
        }
    }
    const std::string text = "{ a = ( b, \"c\\U00e9\", <00ff> ); d = { e = f; }; }";
    for (std::size_t length = 0; length < text.size(); ++length)
        EXPECT_THROW(PlistText::decode(text.substr(0, length)), PlistError) << length;
    for (std::size_t length = 0; length < xml.size(); length += 7)
        try {
            decodePlist(bytesOf(xml.substr(0, length)));
        } catch (const PlistError&) {
        }
}

TEST(PlistHostileTest, XMLEntitiesAreNotExpanded)
{
    // Declared entities stay as written: nothing grows from a few hundred bytes into gigabytes.
    const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n"
                            " <!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
                            " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                            " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                            " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
                            "]>\n<plist><string>&d;&d;&d;&d;</string></plist>";
    try {
        const Plist value = PlistXML::decode(xml);
        ASSERT_TRUE(value.isString());
        EXPECT_LT(value.string()->size(), xml.size());
    } catch (const PlistError&) {
    }
}
