// The one-pass XML reader against the careful one: the same value for every plain document, and no value
// at all for anything it is not sure of, so that the careful way reads it and names the error.
#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/plist/PlistCodecDetail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

using namespace DeviceCore;
using namespace std::string_literals;

namespace {

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string doctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// Puts a body into a complete document, so that a case only has to state its root value. A body
// with two values makes a malformed document, which some cases want.
std::string wrap(const std::string& body) { return declaration + doctype + "<plist version=\"1.0\">\n" + body + "\n</plist>\n"; }

// Puts <true/> inside the given number of arrays: nested(2) is
// <array><array><true/></array></array>. Nothing is wrapped around it, so the depth is exactly the
// argument.
std::string nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<array>";
    text += "<true/>";
    for (int i = 0; i < depth; ++i)
        text += "</array>";
    return text;
}

// What the careful way makes of a document: its value or its error's text.
std::variant<Plist, std::string> carefully(std::string_view text)
{
    // Turning the exception into its text lets a test compare outcomes with ==. Two failures are
    // equal only when their messages are, and a failure is never equal to a value.
    try {
        return PlistDetail::decodeXMLCarefully(text);
    } catch (const PlistError& error) {
        return std::string(error.what());
    }
}

// The same for the public entry point, so that the result can be set against carefully() for any
// input, whether it is well formed or not.
std::variant<Plist, std::string> decoded(std::string_view text)
{
    try {
        return PlistXML::decode(text);
    } catch (const PlistError& error) {
        return std::string(error.what());
    }
}

const std::string longKey = "CFBundleDocumentTypesLongerThanInline";

// Each cut of the document is read from a buffer of exactly its size, so that a read past its end is caught.
void expectEveryCutReadsAsTheCarefulWayDoes(const std::string& document)
{
    // The loop includes both the empty cut and the whole document. Its cost grows with the square
    // of the length, so the documents passed in should stay short.
    for (std::size_t size = 0; size <= document.size(); ++size) {
        // The buffer has no terminating zero, so a reader that counts on one would run past the
        // allocation.
        const auto buffer = std::make_unique<char[]>(size);
        std::copy_n(document.data(), size, buffer.get());
        const std::string_view cut(buffer.get(), size);
        // No value from the quick reader is an acceptable answer for a cut. If it does give one,
        // the careful reader must accept the same text and agree on the value.
        if (const auto quick = PlistDetail::decodeXMLQuickly(cut)) {
            const auto careful = carefully(cut);
            ASSERT_TRUE(std::holds_alternative<Plist>(careful)) << cut;
            EXPECT_EQ(*quick, std::get<Plist>(careful)) << cut;
        }
    }
}

// A dictionary of `count` integer entries "k0".."k<count-1>", the last key written twice when `repeatLast`.
std::string numberedDictionary(int count, bool repeatLast = false)
{
    // For example, (3, true) writes k0 to k2 with the values 0, 1 and 2 and then k2 again as
    // "again", which should be read as three entries, the last one a string. A count of 0 gives
    // <dict></dict>.
    std::string text = "<dict>";
    for (int i = 0; i < count; ++i)
        text += "<key>k" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>";
    if (repeatLast && count > 0)
        text += "<key>k" + std::to_string(count - 1) + "</key><string>again</string>";
    return text + "</dict>";
}

} // namespace

TEST(PlistXMLQuickTest, ReadsPlainDocumentsAsTheCarefulWayDoes)
{
    // Dictionaries side by side whose sizes differ: each must come out whole whatever came before it.
    const std::string unlike = wrap("<array>" + numberedDictionary(70) + numberedDictionary(1) + "<dict></dict>" +
                                    numberedDictionary(3, true) + numberedDictionary(40) + numberedDictionary(20, true) +
                                    numberedDictionary(2) + "<array>" + numberedDictionary(5) + "</array></array>");
    // Laid out with tabs and line breaks between the elements. 18446744073709551615 is 2^64 - 1
    // and fits only as unsigned, and the base64 text is broken over two lines that together hold
    // the bytes 0, 1, 2 and 3.
    const std::string device = wrap("<dict>\n"
                                    "\t<key>Status</key>\n"
                                    "\t<string>BrowsingApplications</string>\n"
                                    "\t<key>CurrentList</key>\n"
                                    "\t<array>\n"
                                    "\t\t<dict>\n"
                                    "\t\t\t<key>CFBundleIdentifier</key>\n"
                                    "\t\t\t<string>com.example.notes</string>\n"
                                    "\t\t\t<key>" + longKey + "</key>\n"
                                    "\t\t\t<integer>12</integer>\n"
                                    "\t\t\t<key>StaticDiskUsage</key>\n"
                                    "\t\t\t<integer>18446744073709551615</integer>\n"
                                    "\t\t\t<key>Ratio</key>\n"
                                    "\t\t\t<real>-0.25</real>\n"
                                    "\t\t\t<key>Installed</key>\n"
                                    "\t\t\t<date>2026-05-01T09:30:00Z</date>\n"
                                    "\t\t\t<key>Icon</key>\n"
                                    "\t\t\t<data>\n\t\t\tAAEC\n\t\t\tAw==\n\t\t\t</data>\n"
                                    "\t\t\t<key>Removable</key>\n"
                                    "\t\t\t<true/>\n"
                                    "\t\t</dict>\n"
                                    "\t\t<dict>\n"
                                    "\t\t\t<key>" + longKey + "</key>\n"
                                    "\t\t\t<false/>\n"
                                    "\t\t</dict>\n"
                                    "\t</array>\n"
                                    "</dict>");
    // Every document here must be read in the quick way. Some are harder than they look: a ">"
    // inside a quoted attribute or doctype literal does not end the tag, &#49;&#x32; spells the
    // integer 12, and "k&amp;1" and "&#x6B;&amp;1" are the same key once decoded, so the later
    // value wins. Nesting of exactly maximumDepth is still accepted; the next test has one more
    // level refused.
    const std::string documents[] = {
        device,
        "\xEF\xBB\xBF" + device,
        "<?xml version=\"1.0\"?><plist><string>no encoding named</string></plist>",
        "<?xml version='1.0' encoding = 'utf-8' standalone='yes'?><plist><integer>-7</integer></plist>",
        "<plist version=\"1.0\" a = 'x&y' b=\"<\"><integer>0x1F</integer></plist>",
        "<dict><key>bare root</key><integer>1</integer></dict>",
        "\n  <array/>\n",
        doctype + "<array><string/><string></string><dict/><array></array></array>",
        wrap("<array><string>   </string><string>\t\n</string><string> a  b </string></array>"),
        wrap("<dict><key/><true/><key></key><false/></dict>"),
        wrap("<dict> <key> </key> <string> spaced </string> <key></key> <string>empty key</string> </dict>"),
        wrap("<string>&lt;&gt;&amp;&apos;&quot; &#65;&#x42;&#xe9;&#x20AC;&#128512;&#x10FFFF;&#13;</string>"),
        wrap("<integer>&#49;&#x32;</integer>"),
        wrap("<dict><key>k&amp;1</key><string>a</string><key>&#x6B;&amp;1</key><string>last</string></dict>"),
        wrap("<dict><key>b</key><integer>1</integer><key>a</key><integer>2</integer><key>b</key><integer>3</integer></dict>"),
        wrap("<dict><key>" + longKey + "</key><string>1</string><key>" + longKey + "</key><string>2</string></dict>"),
        wrap("<string>bad \xFF utf-8</string>"),
        wrap("<dict><key>bad \xC3 key</key><true/></dict>"),
        wrap("<array>\r\n\t<true/>\r\n\t<false ></false >\r\n</array\r\n>"),
        wrap("<data></data>"),
        wrap("<date> 2026-05-01T09:30:00Z </date>"),
        wrap("<array><dict><key>a</key><array><dict><key>b</key><array/></dict></array></dict></array>"),
        nested(PlistDetail::maximumDepth),
        "<plist a='\"' b=\"'\" c='>' d='&bogus;'><true/></plist>",
        "<!DOCTYPE plist \"a>b\" 'c[d\"'><plist><true/></plist>",
        "<?xml version='1.0' ENCODING='latin1'?><string>caf\xC3\xA9</string>",
        wrap("<string>&#0065;&#x0041;&#xFFFE;&#1;&#x7FF;&#x800;&#xFFFF;&#x10000;</string>"),
        unlike,
    };
    for (const auto& document : documents) {
        const auto quick = PlistDetail::decodeXMLQuickly(document);
        // A fallback would still give the right value through PlistXML::decode, so only this check
        // shows that the quick reader did the work itself.
        ASSERT_TRUE(quick.has_value()) << document;
        const auto careful = carefully(document);
        ASSERT_TRUE(std::holds_alternative<Plist>(careful)) << document << ": " << std::get<std::string>(careful);
        EXPECT_EQ(*quick, std::get<Plist>(careful)) << document;
        // Equal values may differ in their entries' order; the encoding does not.
        EXPECT_EQ(PlistBinary::encode(*quick), PlistBinary::encode(std::get<Plist>(careful))) << document;
        // The public entry point must give the same value as the reader it chooses.
        EXPECT_EQ(PlistXML::decode(document), *quick) << document;
    }
}

TEST(PlistXMLQuickTest, HandsOverWhatItIsNotSureOf)
{
    // Nothing but "<", repeated 4096 times: a long input that never forms an element.
    std::string repeated(4096, '<');
    // Not all of these are errors: comments and CDATA are proper XML that the quick reader leaves
    // to the careful one. The rest probe limits. &#4294967361; is 2^32 + 65 and would wrap to "A"
    // in 32 bits, &#xD800; is a surrogate, &#x110000; lies past the last code point, and
    // -9223372036854775809 is one below the int64 minimum. Literals with zero bytes need the s
    // suffix, or they would end at the first zero. nested(100000) would exhaust the stack of a
    // reader that recursed without a limit.
    const std::string documents[] = {
        wrap("<string>a<!-- note -->b</string>"),
        wrap("<array><!-- c --><true/></array>"),
        wrap("<string><![CDATA[x<y]]></string>"),
        wrap("<string> <?note x?> </string>"),
        "<?xml-stylesheet href=\"a\"?><plist><true/></plist>",
        wrap("<string>line\r\nend</string>"),
        wrap("<key>\r</key>"),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xE9</string></plist>",
        "<?xml version=\"1.0\" encoding=\"latin1\"?><plist><string>x</string></plist>",
        "\xFF\xFE<\0p\0l\0i\0s\0t\0>\0<\0/\0p\0l\0i\0s\0t\0>\0"s,
        "<plist><string>a\0b</string></plist>"s,
        "<!DOCTYPE plist [ <!ENTITY e \"x\"> ]><plist><string>&e;</string></plist>",
        wrap("<string>&nbsp;</string>"),
        wrap("<string>&amp</string>"),
        wrap("<string>&#0;</string>"),
        wrap("<string>&#xD800;</string>"),
        wrap("<string>&#x110000;</string>"),
        wrap("<string>&#X41;</string>"),
        wrap("<string>&#;</string>"),
        wrap("<array>text<true/></array>"),
        wrap("<dict>x<key>a</key><true/></dict>"),
        "stray<plist><true/></plist>",
        wrap("<string>a</strin>"),
        wrap("<string>a</stringy>"),
        "<plist><string>a</plist>",
        wrap("<true/><false/>"),
        "<plist><true/></plist><plist/>",
        "<plist><true/></plist>trailing",
        wrap("<integer>12x</integer>"),
        wrap("<integer>-9223372036854775809</integer>"),
        wrap("<real>fast</real>"),
        wrap("<date>2026-02-30T00:00:00Z</date>"),
        wrap("<data>A</data>"),
        wrap("<unknown/>"),
        wrap("<key>a</key>"),
        wrap("<dict><integer>1</integer></dict>"),
        wrap("<dict><key>a</key></dict>"),
        wrap("<string><b/></string>"),
        wrap("<true>yes</true>"),
        "<plist/>",
        "<plist></plist>",
        "",
        "not xml",
        "<plist a=\"1\"b=\"2\"><true/></plist>",
        "<plist a=1><true/></plist>",
        "<plist a=\"1><true/></plist>",
        "<pl\xC3\xA9><true/></pl\xC3\xA9>",
        "<plist><true/",
        "<plist><true/></plist",
        " <?xml version=\"1.0\"?><plist><true/></plist>",
        "<?xml version=\"1.0\"<plist><true/></plist>",
        repeated,
        wrap(std::string(4096, '&')),
        nested(PlistDetail::maximumDepth + 1),
        nested(100000),
        wrap("< true/>"),
        wrap("<true/ >"),
        wrap("<string>a</ string>"),
        wrap("<string>&#x;</string>"),
        wrap("<string>&#4294967361;</string>"),
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"latin1\"?><plist><string>caf\xE9</string></plist>",
        "<?xml version='1.0' xen='x' encoding='latin1'?><plist><string>caf\xE9</string></plist>",
        "<!DOCTYPEplist><plist><true/></plist>",
        "<plist>\f<true/></plist>",
    };
    for (const auto& document : documents) {
        EXPECT_FALSE(PlistDetail::decodeXMLQuickly(document).has_value()) << document;
        // With the quick reader out of the way, the public result must be what the careful one
        // gives, down to the wording of the error.
        EXPECT_EQ(decoded(document), carefully(document)) << document;
    }
}

TEST(PlistXMLQuickTest, HandsOverAnEmptyViewThatPointsNowhere)
{
    // A default view has a null pointer as well as no length, unlike the "" case above, whose
    // pointer is valid. Neither reader may use the pointer before looking at the size.
    const std::string_view nowhere;
    EXPECT_FALSE(PlistDetail::decodeXMLQuickly(nowhere).has_value());
    EXPECT_EQ(decoded(nowhere), carefully(nowhere));
}

// Every cut of a document, each in a buffer exactly its size so that a read past the end is caught, either
// goes to the careful way or reads as the careful way does.
TEST(PlistXMLQuickTest, ReadsNothingPastTheEndOfACutDocument)
{
    // Between them the documents hold a byte order mark, entities, each scalar element, empty
    // elements, attributes in both kinds of quotes, and nested dictionaries, so that the cuts fall
    // inside each of these constructs.
    const std::string documents[] = {
        "\xEF\xBB\xBF" + wrap("<dict>\n\t<key>a&amp;b</key>\n\t<string>x&#x20AC;y&#65;</string>\n"
                                "\t<key>" + longKey + "</key><integer>-12</integer><key>d</key><data>AAEC</data>"
                                "<key>e</key><array/><key>f</key><dict/><key>t</key><true /><key>r</key><real>1.5</real>"
                                "<key>dt</key><date>2026-05-01T09:30:00Z</date></dict>"),
        "<?xml version='1.0' encoding='utf-8'?><plist a='x' b=\"y\"><array><string/></array></plist>",
        wrap("<array>" + numberedDictionary(20) + numberedDictionary(1) + "<dict></dict>" + numberedDictionary(3, true) +
             "<dict><key>a</key>" + numberedDictionary(2) + "</dict></array>"),
    };
    for (const auto& document : documents)
        expectEveryCutReadsAsTheCarefulWayDoes(document);
}

// Texts long enough to be scanned in words, with what stops a text or marks it as not ASCII at every place
// in a word: each either reads as the careful way does or goes to it, whole and cut at every byte.
TEST(PlistXMLQuickTest, LongTextsStopWhereTheirBytesSay)
{
    // The empty mark leaves plain text as a control. \x7F is the highest ASCII byte and must not
    // be taken for the start of a UTF-8 sequence, whereas \xFF is invalid anywhere in it.
    const std::string marks[] = {"", "&amp;", "&#x20AC;", "\xC3\xA9", "\xFF", "\r", "\x7F"};
    std::vector<std::string> documents;
    for (const auto& mark : marks) {
        // The 17 letters are more than two eight-byte words, and the mark moves through all 18
        // gaps. At 3 the text is "aaa", the mark, then fourteen times "b". The same text serves as
        // key and as string, since both have to stop at the same bytes.
        for (std::size_t at = 0; at <= 17; ++at) {
            std::string text = std::string(at, 'a') + mark + std::string(17 - at, 'b');
            documents.push_back(wrap("<dict><key>" + text + "</key><string>" + text + "</string></dict>"));
        }
    }
    for (const auto& document : documents) {
        // The whole document must match in value or in error text; the cuts below only have to
        // match where the quick reader gives a value.
        EXPECT_EQ(decoded(document), carefully(document)) << document;
        expectEveryCutReadsAsTheCarefulWayDoes(document);
    }
}

// A dictionary holds each key once, the last value kept, wherever the repeat is and however alike the keys
// are: the same length and the same first and last eight bytes, or long.
TEST(PlistXMLQuickTest, RepeatedKeysKeepTheLastValue)
{
    // The first two differ only in their ninth byte, between the same eight bytes before and after
    // it. The other two hold the same letters in swapped order, so a comparison that only looked
    // at length, ends or a sum of the bytes would confuse them.
    const std::string alike[] = {"prefix--A--suffix", "prefix--B--suffix", "prefix--AB-suffix", "prefix--BA-suffix"};
    const std::string longer = std::string(300, 'k');
    std::vector<std::vector<std::string>> dictionaries;
    // The counts go one past linearKeySearchLimit, so dictionaries on both sides of the limit are
    // read.
    for (std::size_t count = 2; count <= PlistDetail::linearKeySearchLimit + 1; ++count) {
        // Takes every pair of places once: for three keys the repeats are at (0, 1), (0, 2) and
        // (1, 2). That covers neighbours, the two ends, and a repeat as the last key.
        for (std::size_t first = 0; first < count; ++first) {
            for (std::size_t second = first + 1; second < count; ++second) {
                std::vector<std::string> keys;
                // The suffix i / 4 keeps the keys distinct once the four stems are used up: i = 1
                // gives "prefix--B--suffix0" and i = 5 gives "prefix--B--suffix1". Exactly one
                // repeat is then put in by hand.
                for (std::size_t i = 0; i < count; ++i)
                    keys.push_back(alike[i % 4] + std::to_string(i / 4));
                keys[second] = keys[first];
                dictionaries.push_back(keys);
            }
        }
    }
    // All four stems with no repeat: each must remain an entry of its own.
    dictionaries.push_back({alike[0], alike[1], alike[2], alike[3]});
    // The long key comes back after two neighbours that contain it whole, one with a letter added
    // behind and one with a letter in front.
    dictionaries.push_back({longer, longer + "x", "x" + longer, longer});
    dictionaries.push_back({"", "a", "", "b"});
    for (const auto& keys : dictionaries) {
        std::string body = "<dict>";
        PlistDictionary expected;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            body += "<key>" + keys[i] + "</key><integer>" + std::to_string(i) + "</integer>";
            // set replaces the value of a key it already holds, so the expected value is the index
            // of the last occurrence. For "", "a", "", "b" that is 2 for the empty key, 1 for "a"
            // and 3 for "b".
            expected.set(keys[i], static_cast<std::int64_t>(i));
        }
        const std::string document = wrap(body + "</dict>");
        const auto quick = PlistDetail::decodeXMLQuickly(document);
        ASSERT_TRUE(quick.has_value()) << document;
        EXPECT_EQ(*quick, Plist(expected)) << document;
        EXPECT_EQ(*quick, std::get<Plist>(carefully(document))) << document;
    }
}

namespace {

// The largest room any container in `value` holds beyond twice its entries, or 0 when none does.
std::size_t spareRoom(const Plist& value)
{
    std::size_t spare = 0;
    if (const auto* array = value.array()) {
        // The comparison comes first because the subtraction is unsigned and would wrap for a
        // container with little room. A size of 10 with a capacity of 24 gives 4, and a capacity
        // of 20 gives 0. An empty container counts its whole capacity.
        if (array->capacity() > 2 * array->size())
            spare = array->capacity() - 2 * array->size();
        // Goes down into each member, so one oversized container at any depth shows in the result.
        // Strings, data and other scalars count as 0.
        for (const auto& member : *array)
            spare = std::max(spare, spareRoom(member));
    } else if (const auto* dictionary = value.dictionary()) {
        const auto& entries = dictionary->entries();
        if (entries.capacity() > 2 * entries.size())
            spare = entries.capacity() - 2 * entries.size();
        for (const auto& entry : entries)
            spare = std::max(spare, spareRoom(entry.value));
    }
    return spare;
}

// Joins the text to itself count times; a count of 0 gives an empty string.
std::string repeated(const std::string& text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

} // namespace

// However the dictionaries before it were sized, no container keeps more than twice the room its entries
// need, so a document cannot make the reader hold many times its own size.
TEST(PlistXMLQuickTest, HoldsNoMoreRoomThanTwiceTheEntries)
{
    // Forty dictionaries of 64 keys and one more, each inside the one before: deeper than sizes are guessed.
    const std::string full = numberedDictionary(64);
    // Cuts off the closing tag and adds a key "in" whose value is whatever follows. Forty of these
    // in a row therefore nest, each dictionary having 65 entries, and the innermost "in" gets the
    // <true/>.
    const std::string open = full.substr(0, full.size() - "</dict>"s.size()) + "<key>in</key>";
    const std::string deep = repeated(open, 40) + "<true/>" + repeated("</dict>", 40);
    // The cases put a dictionary of 64 keys before much smaller ones, where room sized after the
    // earlier one would be far too large. Repeated keys are the other way to end up with spare
    // room: 5000 times "same" leaves a single entry, which may then keep room for two at most. The
    // 5000 distinct keys check the ordinary growth of one large dictionary.
    const std::string documents[] = {
        wrap("<array>" + numberedDictionary(64) + repeated("<dict/><dict></dict>" + numberedDictionary(1), 200) +
             "</array>"),
        wrap("<array>" + repeated(numberedDictionary(64) + "<dict></dict>" + numberedDictionary(1), 50) + "</array>"),
        wrap("<array>" + numberedDictionary(64) + repeated("<array>" + numberedDictionary(1) + "</array>", 50) +
             "</array>"),
        wrap(deep),
        wrap(numberedDictionary(5000)),
        wrap("<dict>" + repeated("<key>same</key><true/>", 5000) + "</dict>"),
        wrap("<array>" + numberedDictionary(64) + "<dict>" + repeated("<key>same</key><true/>", 64) + "</dict></array>"),
        wrap("<array>" + numberedDictionary(64) + "<dict>" + repeated("<key>k1</key><true/>", 3) + "</dict></array>"),
    };
    for (const auto& document : documents) {
        const auto quick = PlistDetail::decodeXMLQuickly(document);
        ASSERT_TRUE(quick.has_value()) << document.substr(0, 200);
        // For a long document the message skips the first 180 characters, most of which are the
        // same header each time, and shows the next 200.
        EXPECT_EQ(spareRoom(*quick), 0u) << document.substr(document.size() > 400 ? 180 : 0, 200);
        // Giving back room must not cost entries, so the value is compared in full as well.
        EXPECT_EQ(*quick, std::get<Plist>(carefully(document))) << document.substr(0, 200);
        EXPECT_EQ(PlistBinary::encode(*quick), PlistBinary::encode(std::get<Plist>(carefully(document))));
    }
}
