/*
 * Checks PlistXML::encode and PlistXML::decode through the text and values they exchange. The
 * encoding tests compare output with literal XML and expect PlistError for values XML has no form
 * for. The decoding tests mostly place one element in a small document through wrap and compare
 * the resulting Plist, then feed near misses that must throw. The two directions differ on bad
 * text: encoding refuses invalid UTF-8, while decoding replaces it. The tests share no state, so
 * they can run in any order.
 */
#include "DeviceCore/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DeviceCore;

namespace {
// Adds no white space around the body, so white space that a test sees in its result came from the
// body itself.
std::string wrap(const std::string& body) { return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>"; }
} // namespace

TEST(PlistXMLTest, WritesTheStandardDocument)
{
    // The keys are deliberately not in alphabetical order: the expected text lists them as
    // inserted, so an encoder that sorted them would fail here. The bytes 1, 2, 3 are the bits
    // 000000 010000 001000 000011, which is AQID in Base64.
    const Plist value(PlistDictionary{
        {"name", "a&b"},
        {"list", PlistArray{Plist(1), Plist(true), Plist(PlistArray{}), Plist(PlistDictionary{})}},
        {"when", Date{0}},
        {"blob", Bytes{1, 2, 3}},
        {"ratio", 0.5},
    });
    // Compares the whole document, so indentation counts too: the root's children have one tab,
    // the array's items two, and the Base64 line the same depth as its data tag.
    EXPECT_EQ(PlistXML::encode(value),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>name</key>\n"
              "\t<string>a&amp;b</string>\n"
              "\t<key>list</key>\n"
              "\t<array>\n"
              "\t\t<integer>1</integer>\n"
              "\t\t<true/>\n"
              "\t\t<array/>\n"
              "\t\t<dict/>\n"
              "\t</array>\n"
              "\t<key>when</key>\n"
              "\t<date>2001-01-01T00:00:00Z</date>\n"
              "\t<key>blob</key>\n"
              "\t<data>\n"
              "\tAQID\n"
              "\t</data>\n"
              "\t<key>ratio</key>\n"
              "\t<real>0.5</real>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST(PlistXMLTest, WritesRealsAndDatesInTheirTextForms)
{
    struct Case {
        Plist value;
        std::string element;
    };
    // The date -0.5 must round down to -1, the last second of 2000; cutting towards zero would
    // give 2001-01-01T00:00:00Z. The lowest integer is written as a subtraction because
    // 9223372036854775808 does not fit a long long before the minus is applied. The carriage
    // return needs a character reference, as an XML reader turns a literal CR LF into a single LF.
    const Case cases[] = {
        {Plist(std::nan("")), "<real>nan</real>"},
        {Plist(std::numeric_limits<double>::infinity()), "<real>+infinity</real>"},
        {Plist(-std::numeric_limits<double>::infinity()), "<real>-infinity</real>"},
        {Plist(-0.0), "<real>-0</real>"},
        {Plist(1.0), "<real>1</real>"},
        {Plist(0.1), "<real>0.1</real>"},
        {Plist(Date{59.9}), "<date>2001-01-01T00:00:59Z</date>"}, // whole seconds, rounded down
        {Plist(Date{-0.5}), "<date>2000-12-31T23:59:59Z</date>"},
        {Plist(-9223372036854775807LL - 1), "<integer>-9223372036854775808</integer>"},
        {Plist(18446744073709551615ULL), "<integer>18446744073709551615</integer>"},
        {Plist("line\r\nnext"), "<string>line&#13;\nnext</string>"},
    };
    // The newlines on both sides make the element match as complete lines, so extra text or
    // indentation around a root value fails.
    for (const auto& c : cases)
        EXPECT_NE(PlistXML::encode(c.value).find("\n" + c.element + "\n"), std::string::npos) << c.element;
}

TEST(PlistXMLTest, RefusesStringsXMLCannotCarry)
{
    // The length 8 keeps the text after the NUL; without it the string would end at "nul" and be
    // valid. The others are control characters, the noncharacters U+FFFF and U+FFFE, a lead byte
    // without its continuation, and the surrogate U+D800 encoded as UTF-8.
    const std::string bad[] = {std::string("nul\0here", 8), "bell\a", "escape\x1B", "\xEF\xBF\xBF", "\xEF\xBF\xBE",
                               "broken \xC3", "\xED\xA0\x80"};
    for (const auto& text : bad) {
        EXPECT_THROW(PlistXML::encode(Plist(text)), PlistError);
        EXPECT_THROW(PlistXML::encode(Plist(PlistDictionary{{text, 1}})), PlistError); // as a key too
    }
    // Tab, LF and CR are the only characters below U+0020 that XML 1.0 allows, and U+FFFD is the
    // last one before the refused U+FFFE.
    EXPECT_NO_THROW(PlistXML::encode(Plist("tab\tnewline\ncr\r \xEF\xBF\xBD")));
}

TEST(PlistXMLTest, RefusesDatesWithoutATextForm)
{
    // Years 0001-9999 only; a binary plist can carry others, XML cannot without changing them.
    const Date nine999 = *Date::parseISO8601("9999-12-31T23:59:59Z");
    EXPECT_NO_THROW(PlistXML::encode(Plist(Date::distantPast())));
    // Half a second past the last whole second still rounds down to 23:59:59 in year 9999; one
    // full second more, in the list below, reaches year 10000.
    EXPECT_NO_THROW(PlistXML::encode(Plist(nine999.adding(0.5))));
    const Date bad[] = {Date::distantPast().adding(-1), nine999.adding(1), Date{std::nan("")},
                        Date{std::numeric_limits<double>::infinity()}};
    for (const Date& date : bad)
        EXPECT_THROW(PlistXML::encode(Plist(date)), PlistError) << date.secondsSince2001;
}

TEST(PlistXMLTest, ReadsNumbers)
{
    struct Case {
        std::string element;
        Plist expected;
    };
    // 9223372036854775808 is one above the signed maximum, so it has to come back as an unsigned
    // value instead of wrapping or failing.
    const Case cases[] = {
        {"<integer>42</integer>", Plist(42)},
        {"<integer> -42 </integer>", Plist(-42)},
        {"<integer>+7</integer>", Plist(7)},
        {"<integer>0x1F</integer>", Plist(31)},
        {"<integer>-9223372036854775808</integer>", Plist(std::numeric_limits<std::int64_t>::min())},
        {"<integer>9223372036854775808</integer>", Plist(9223372036854775808ULL)},
        {"<integer>18446744073709551615</integer>", Plist(18446744073709551615ULL)},
        {"<real>1.5</real>", Plist(1.5)},
        {"<real>+2</real>", Plist(2.0)},
        {"<real>1e3</real>", Plist(1000.0)},
        {"<real>-infinity</real>", Plist(-std::numeric_limits<double>::infinity())},
        {"<real>+infinity</real>", Plist(std::numeric_limits<double>::infinity())},
        {"<real>inf</real>", Plist(std::numeric_limits<double>::infinity())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlistXML::decode(wrap(c.element)), c.expected) << c.element;
    // NaN is unequal to itself, so it cannot go in the table above.
    EXPECT_TRUE(std::isnan(*PlistXML::decode(wrap("<real>nan</real>")).real()));
    // -0.0 compares equal to 0.0, so only the sign bit shows whether the sign survived.
    EXPECT_TRUE(std::signbit(*PlistXML::decode(wrap("<real>-0.0</real>")).real()));

    // The two long integers lie one step outside the range: 2^64 and one below the signed 64-bit
    // minimum. 1e400 overflows a double and must be an error, although infinity is accepted when
    // spelled out.
    const std::string bad[] = {"<integer></integer>", "<integer>12a</integer>", "<integer>1.5</integer>",
                               "<integer>18446744073709551616</integer>", "<integer>-9223372036854775809</integer>",
                               "<integer>--1</integer>", "<real></real>", "<real>1,5</real>", "<real>1e400</real>",
                               "<real>x</real>"};
    for (const auto& element : bad)
        EXPECT_THROW(PlistXML::decode(wrap(element)), PlistError) << element;
}

TEST(PlistXMLTest, ReadsTextDataAndDates)
{
    EXPECT_EQ(PlistXML::decode(wrap("<string>  kept  </string>")), Plist("  kept  "));
    // Plain text, CDATA and character references join into one string; the <b> inside CDATA stays
    // text and does not become an element.
    EXPECT_EQ(PlistXML::decode(wrap("<string>a<![CDATA[<b>]]>c &#x1F600; &lt;</string>")),
              Plist("a<b>c \xF0\x9F\x98\x80 <"));
    EXPECT_EQ(PlistXML::decode(wrap("<string/>")), Plist(""));
    EXPECT_EQ(PlistXML::decode(wrap("<string>a\r\nb</string>")), Plist("a\nb"));
    // Decoding puts U+FFFD in place of the invalid byte, where encoding would throw.
    EXPECT_EQ(PlistXML::decode(wrap("<string>bad \xFF byte</string>")), Plist("bad \xEF\xBF\xBD byte"));
    // White space inside the data is ignored: AAEC gives 0, 1, 2 and Aw== gives 3.
    EXPECT_EQ(PlistXML::decode(wrap("<data>\n\tAAEC\n\tAw==\n</data>")), Plist(Bytes{0, 1, 2, 3}));
    EXPECT_EQ(PlistXML::decode(wrap("<data>AAECAw</data>")), Plist(Bytes{0, 1, 2, 3})); // padding optional
    EXPECT_EQ(PlistXML::decode(wrap("<data/>")), Plist(Bytes{}));
    EXPECT_EQ(PlistXML::decode(wrap("<date> 2026-05-01T09:30:00Z </date>")),
              Plist(*Date::parseISO8601("2026-05-01T09:30:00Z")));
    // A single Base64 character carries 6 bits, too few for a byte, and nothing may follow the
    // padding. A date needs its time and must exist in the calendar.
    const std::string bad[] = {"<data>AA*A</data>", "<data>A</data>", "<data>AA==AA</data>",
                               "<date>2026-05-01</date>", "<date>2026-02-30T00:00:00Z</date>"};
    for (const auto& element : bad)
        EXPECT_THROW(PlistXML::decode(wrap(element)), PlistError) << element;
}

TEST(PlistXMLTest, WhiteSpaceInTextsIsKeptHoweverTheTextIsSplit)
{
    struct Case {
        std::string document;
        Plist value;
    };
    // Builds UTF-16LE with its byte order mark by adding a zero byte after each character, which
    // is right for ASCII input only.
    const auto utf16 = [](const std::string& ascii) {
        std::string text = "\xFF\xFE";
        for (const char c : ascii)
            text += std::string{c, '\0'};
        return text;
    };
    // A comment, processing instruction or CDATA section splits a text into pieces, and pieces of
    // white space alone must survive the joining. The last four cases vary what stands before the
    // root element or how the document is encoded.
    const Case cases[] = {
        {wrap("<string>   </string>"), Plist("   ")},
        {wrap("<array>\n\t<string> </string>\n\t<string>\t</string>\n</array>"), Plist(PlistArray{Plist(" "), Plist("\t")})},
        {wrap("<dict> <key> </key> <string> a </string> </dict>"), Plist(PlistDictionary{{" ", " a "}})},
        {wrap("<string> <![CDATA[x]]> </string>"), Plist(" x ")},
        {wrap("<string>a<!-- note --> </string>"), Plist("a ")},
        {wrap("<string> <?note x?> </string>"), Plist("  ")},
        {"<!DOCTYPE plist [ <!-- a comment --> ]><plist><string> </string></plist>", Plist(" ")},
        {"\n <plist><string> </string></plist>", Plist(" ")},
        {"\xEF\xBB\xBF" + wrap("<string> </string>"), Plist(" ")},
        {utf16("<plist><string> </string></plist>"), Plist(" ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlistXML::decode(c.document), c.value) << c.document;
}

TEST(PlistXMLTest, ReadsContainers)
{
    const Plist value = PlistXML::decode(wrap("<dict>\n <key>b</key><integer>1</integer>\n"
                                              " <key>a</key> <array> <true/> <false/> <array/> <dict/> </array>\n"
                                              " <key>b</key><string>again</string>\n"
                                              "</dict>"));
    // Stops the test here if the root is something else, since the lines below dereference the
    // dictionary.
    ASSERT_TRUE(value.isDictionary());
    ASSERT_EQ(value.dictionary()->size(), 2u);
    EXPECT_EQ(value.dictionary()->entries()[0].key, "b"); // first place, last value
    EXPECT_EQ(*value.get("b"), Plist("again"));
    EXPECT_EQ(*value.get("a"),
              Plist(PlistArray{Plist(true), Plist(false), Plist(PlistArray{}), Plist(PlistDictionary{})}));
    // Comments, processing instructions and CDATA between the elements of a container are skipped.
    EXPECT_EQ(PlistXML::decode(wrap("<array><!-- c --><true/><?note x?><![CDATA[ ]]> <false/></array>")),
              Plist(PlistArray{Plist(true), Plist(false)}));
    EXPECT_EQ(PlistXML::decode(wrap("<dict><!-- c --><key>a</key><?note x?><integer>1</integer></dict>")),
              Plist(PlistDictionary{{"a", 1}}));
    // A root element without the <plist> wrapper is read too; a DOCTYPE is skipped.
    EXPECT_EQ(PlistXML::decode("<!DOCTYPE plist SYSTEM \"x\"><array><integer>1</integer></array>"),
              Plist(PlistArray{Plist(1)}));
}

TEST(PlistXMLTest, LargeDictionaryWithRepeatedKeysKeepsLastValues)
{
    std::string body = "<dict>";
    // The second round repeats all 5000 keys with values 10 higher, so k4999 goes from 4999 to
    // 5009 while keeping its place from the first round.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 5000; ++i)
            body += "<key>k" + std::to_string(i) + "</key><integer>" + std::to_string(i + round * 10) + "</integer>";
    body += "</dict>";
    const Plist value = PlistXML::decode(wrap(body));
    ASSERT_EQ(value.dictionary()->size(), 5000u);
    EXPECT_EQ(value.dictionary()->entries()[4999].key, "k4999");
    EXPECT_EQ(*value.get("k0"), Plist(10));
    EXPECT_EQ(*value.get("k4999"), Plist(5009));
}

TEST(PlistXMLTest, MalformedDocumentsAreErrors)
{
    // Covers input that is not well-formed as well as well-formed XML that is no property list: no
    // root value, an unknown element, a value without a key, a key without a value, an element
    // inside a string, and a key outside a dictionary.
    const std::string bad[] = {
        "",
        "not xml",
        "<plist>",
        "<plist></plist>",
        "<plist><string>a</plist>",
        wrap("<unknown/>"),
        wrap("<dict><integer>1</integer></dict>"),
        wrap("<dict><key>a</key></dict>"),
        wrap("<string><b/></string>"),
        wrap("<key>a</key>"),
    };
    for (const auto& text : bad)
        EXPECT_THROW(PlistXML::decode(text), PlistError) << text;
}
