/*
 * Encodes values and decodes them again through the XML and binary codecs, and expects the same
 * value back, or the same bytes where the encoding has to be stable. One large sample covers the
 * kinds of value with their edges, and the shared icon state stands for a realistic document.
 * Equality does the main comparison; signs of zero, NaN and the integer or real kind are asked for
 * separately. The remaining tests cover how the format is told from the first bytes and how both
 * encoders refuse nesting that is too deep.
 */
#include "DeviceCore/plist/PlistCodec.h"
#include "PlistSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DeviceCore;

namespace {

// The span does not own the bytes, so the string must outlive its use; the calls below consume it
// within the same expression.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every kind of value, with the edges each codec has to carry. Dates in whole seconds, as XML keeps them.
Plist everything()
{
    // 70000 bytes need a length wider than 16 bits in the binary form, and the 300 distinct
    // strings below give more objects than a one-byte reference can number.
    Bytes large(70000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7 + 3);
    PlistArray many;
    for (int i = 0; i < 300; ++i)
        many.push_back(Plist("item " + std::to_string(i)));
    // The "white space" entry holds a carriage return, which XML readers fold into a line feed
    // unless it was written as a character reference. "above int64" is cast to unsigned before 1
    // is added, since the signed sum would overflow.
    return Plist(PlistDictionary{
        {"string", "plain"},
        {"empty string", ""},
        {"markup", "a & b < c > d \"e\" 'f' ]]>"},
        {"white space", "  \t two\nlines\r\nend  "},
        {"unicode", "Grüße 東京 \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E"},
        {"zero", 0},
        {"small", 255},
        {"medium", 65536},
        {"negative", -1},
        {"int64 min", std::numeric_limits<std::int64_t>::min()},
        {"int64 max", std::numeric_limits<std::int64_t>::max()},
        {"above int64", static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1},
        {"uint64 max", std::numeric_limits<std::uint64_t>::max()},
        {"real", 1.5},
        {"whole real", 1.0},
        {"negative zero", -0.0},
        {"tiny", 5e-324},
        {"huge", 1.7976931348623157e308},
        {"pi", 3.141592653589793},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
        {"true", true},
        {"false", false},
        {"date", Date{757382400.0}},
        {"distant past", Date::distantPast()},
        {"before 2001", Date{-1000000.0}},
        {"data", Bytes{0, 1, 2, 0xFF}},
        {"empty data", Bytes{}},
        {"large data", std::move(large)},
        {"empty array", PlistArray{}},
        {"empty dict", PlistDictionary{}},
        {"nested", PlistArray{Plist(PlistArray{Plist(PlistDictionary{{"k", PlistArray{Plist(1), Plist("1")}}})})}},
        {"many", std::move(many)},
        {"Ünïcödé key ✓", "value"},
    });
}

} // namespace

TEST(PlistRoundTripTest, EveryValueSurvivesEachFormatAndBothInTurn)
{
    const Plist value = everything();
    const Plist viaXML = PlistXML::decode(PlistXML::encode(value));
    EXPECT_EQ(viaXML, value);
    const Bytes binary = PlistBinary::encode(value);
    const Plist viaBinary = PlistBinary::decode(binary);
    EXPECT_EQ(viaBinary, value);
    // Each decoded value now goes through the other codec, which shows a value that compared equal
    // but came back in a form the other encoder writes differently.
    EXPECT_EQ(PlistXML::decode(PlistXML::encode(viaBinary)), value);
    EXPECT_EQ(PlistBinary::decode(PlistBinary::encode(viaXML)), value);
    // -0.0 and 0.0 are equal as doubles, so the sign bit is read directly.
    EXPECT_TRUE(std::signbit(*viaBinary.get("negative zero")->real()));
    EXPECT_TRUE(std::signbit(*viaXML.get("negative zero")->real()));
    EXPECT_TRUE(viaXML.get("uint64 max")->isUnsignedInteger());
    EXPECT_TRUE(viaBinary.get("above int64")->isUnsignedInteger());
    EXPECT_TRUE(viaBinary.get("whole real")->isReal());
    EXPECT_TRUE(viaXML.get("whole real")->isReal());
}

TEST(PlistRoundTripTest, NotANumberSurvives)
{
    // NaN is unequal to itself, so the decoded element is tested with isnan where the other tests
    // compare whole values.
    const Plist value(PlistArray{Plist(std::nan(""))});
    EXPECT_TRUE(std::isnan(*PlistXML::decode(PlistXML::encode(value)).array()->at(0).real()));
    EXPECT_TRUE(std::isnan(*PlistBinary::decode(PlistBinary::encode(value)).array()->at(0).real()));
}

TEST(PlistRoundTripTest, ScalarRoots)
{
    // A plist's root need not be a container; each of these stands alone as a whole document.
    const Plist roots[] = {Plist("x"), Plist(7), Plist(2.5), Plist(true), Plist(Date{0}), Plist(Bytes{9})};
    for (const Plist& root : roots) {
        EXPECT_EQ(PlistXML::decode(PlistXML::encode(root)), root);
        EXPECT_EQ(PlistBinary::decode(PlistBinary::encode(root)), root);
    }
}

TEST(PlistRoundTripTest, IconStateBinaryRoundTripIsByteStable)
{
    const Plist state = PlistSamples::iconState(3);
    const Bytes first = PlistBinary::encode(state);
    EXPECT_EQ(PlistBinary::encode(state), first); // deterministic
    const Plist decoded = PlistBinary::decode(first);
    EXPECT_EQ(decoded, state);
    // Encoding the decoded value gives the first bytes again, so decoding loses nothing the
    // encoder depends on.
    EXPECT_EQ(PlistBinary::encode(decoded), first);
    // Through XML and back gives the same bytes too, since its dates are whole seconds.
    EXPECT_EQ(PlistBinary::encode(PlistXML::decode(PlistXML::encode(decoded))), first);

    // Binary keeps fractions of a second and odd reals exactly.
    Plist fractional = state;
    // List 0 is the Dock, so at(1) is the first page. On a page, slot 0 is a widget and slot 5 a
    // folder; slot 2 is a plain item with both keys set below.
    PlistDictionary& item = *fractional.array()->at(1).array()->at(2).dictionary();
    item.set("iconModDate", Date{757382400.123456});
    // 0.1 + 0.2 is 0.30000000000000004 as a double, so a reader or writer that rounds to fewer
    // digits would be noticed.
    item.set("scale", 0.1 + 0.2);
    const Bytes exact = PlistBinary::encode(fractional);
    EXPECT_EQ(PlistBinary::decode(exact), fractional);
    EXPECT_EQ(PlistBinary::encode(PlistBinary::decode(exact)), exact);
}

TEST(PlistRoundTripTest, DetectsFormats)
{
    const Plist value(PlistDictionary{{"a", 1}});
    const std::string xml = PlistXML::encode(value);
    const Bytes binary = PlistBinary::encode(value);
    struct Case {
        std::string input;
        PlistFormat expected;
    };
    // A leading "<" does not settle the format: "<0fa1 22>" and "  <>" are data in the older text
    // format, while "<plist>" is XML. A byte order mark and white space before the XML declaration
    // are passed over.
    const Case cases[] = {
        {std::string(binary.begin(), binary.end()), PlistFormat::Binary},
        {xml, PlistFormat::XML},
        {"\xEF\xBB\xBF  \n" + xml, PlistFormat::XML},
        {"<plist><true/></plist>", PlistFormat::XML},
        {"{ a = b; }", PlistFormat::Text},
        {"<0fa1 22>", PlistFormat::Text},
        {"  <>", PlistFormat::Text},
        {"", PlistFormat::Text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectPlistFormat(bytesOf(c.input)), c.expected) << c.input;
    EXPECT_EQ(decodePlist(binary), value);
    EXPECT_EQ(decodePlist(bytesOf(xml)), value);
    EXPECT_EQ(decodePlist(bytesOf("{ a = b; }")), Plist(PlistDictionary{{"a", "b"}}));
    EXPECT_EQ(decodePlist(bytesOf("<0fa1>")), Plist(Bytes{0x0f, 0xa1}));
    // Empty input is classed as Text above, and the text reader then rejects it, so the caller
    // gets an error and not an empty value.
    EXPECT_THROW(decodePlist(bytesOf("")), PlistError);
}

TEST(PlistRoundTripTest, EncodersRefuseNestingBeyondTheCap)
{
    // Builds 600 arrays around a single 1, from the inside out. Both encoders must throw at their
    // depth limit.
    Plist deep(1);
    for (int i = 0; i < 600; ++i)
        deep = Plist(PlistArray{std::move(deep)});
    EXPECT_THROW(PlistXML::encode(deep), PlistError);
    EXPECT_THROW(PlistBinary::encode(deep), PlistError);
}
