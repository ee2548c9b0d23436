/*
 * Decodes the older brace-and-semicolon text format and checks the resulting values, then feeds
 * malformed inputs that must each throw PlistError. Unquoted words come back as strings, so no
 * numbers appear in the expected values.
 */
#include "DeviceCore/plist/PlistCodec.h"

#include <gtest/gtest.h>

using namespace DeviceCore;

TEST(PlistTextTest, ReadsTheOlderFormat)
{
    const Plist value = PlistText::decode(
        "// a comment\n"
        "{\n"
        "  name = \"Caf\\U00e9 \\\"x\\\"\\n\\101\";\n"
        "  bare = com.example.app-1_2/3:4$;\n"
        "  list = ( one, \"two\", (), {}, <0fA1 ff>, );\n"
        "  /* block\n comment */ 'single' = \"\\Ud83d\\Ude00\";\n"
        "  name = again;\n"
        "}\n");
    // "name" is written twice: the later value wins but the key keeps its first place. The two \U
    // escapes in "single" are a surrogate pair that joins into one character.
    const Plist expected(PlistDictionary{
        {"name", "again"},
        {"bare", "com.example.app-1_2/3:4$"},
        {"list", PlistArray{Plist("one"), Plist("two"), Plist(PlistArray{}), Plist(PlistDictionary{}),
                            Plist(Bytes{0x0F, 0xA1, 0xFF})}},
        {"single", "\xF0\x9F\x98\x80"},
    });
    EXPECT_EQ(value, expected);
    EXPECT_EQ(value.dictionary()->entries()[0].key, "name");
    // \101 is octal for 65, the letter A.
    EXPECT_EQ(PlistText::decode("\"Caf\\U00e9 \\\"x\\\"\\n\\101\""), Plist("Caf\xC3\xA9 \"x\"\nA"));
    EXPECT_EQ(PlistText::decode("( a, b )"), Plist(PlistArray{Plist("a"), Plist("b")}));
}

TEST(PlistTextTest, MalformedTextIsAnError)
{
    // The 2000 opening parentheses must end in an error and not exhaust the stack.
    const std::string bad[] = {"", "{", "{ a = b }", "{ a b; }", "( a b )", "(a,", "\"open", "<0f", "<0g>", "<0>",
                               "a b", "/* open", "\"\\Ud800\"", "{ = b; }", "#", std::string(2000, '(')};
    for (const auto& text : bad)
        EXPECT_THROW(PlistText::decode(text), PlistError) << text;
}
