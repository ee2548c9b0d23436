/*
 * Feeds AppcastParser::parse() small documents and compares the releases it returns. feed() wraps
 * items in a complete appcast and release() builds the expected value. The cases settle three
 * things: which element or attribute supplies a field, which faults drop an item or just one of
 * its fields, and how much survives when the document breaks off.
 */
#include "SorrelbyApp/model/updates/AppcastParser.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

// The text starts right after the opening parenthesis because an XML declaration may have nothing
// before it, not even a line break. The sparkle prefix is declared here for the items pasted in.
QByteArray feed(const QByteArray& items)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Sorrelby</title>
    <link>https://example.org/</link>
)" + items + R"(
  </channel>
</rss>
)";
}

// Leaves notes, system version and date unset, so comparing whole releases also checks that the
// parser didn't fill them in.
UpdateRelease release(QString version, std::optional<QString> build, QString url)
{
    UpdateRelease made;
    made.version = std::move(version);
    made.build = std::move(build);
    made.downloadURL = QUrl(url);
    return made;
}

TEST(AppcastParserTest, ReadsAFullItemTrimmed)
{
    // The version element's 130 must win over the enclosure's 999, and white space is trimmed from
    // elements and from the address attribute alike.
    const auto releases = AppcastParser::parse(feed(R"(
    <item>
      <title>Sorrelby 1.3</title>
      <pubDate>Tue, 02 Jun 2026 10:00:00 +0200</pubDate>
      <sparkle:version>
          130
      </sparkle:version>
      <sparkle:shortVersionString>	1.3
      </sparkle:shortVersionString>
      <sparkle:releaseNotesLink>https://example.org/notes/1.3</sparkle:releaseNotesLink>
      <sparkle:minimumSystemVersion> 11 </sparkle:minimumSystemVersion>
      <description><![CDATA[<p>New things</p>]]></description>
      <enclosure url=" https://example.org/Sorrelby-1.3.tar.xz " sparkle:version="999" length="10"/>
    </item>)"));
    ASSERT_EQ(releases.size(), 1u);
    UpdateRelease expected = release("1.3", "130", "https://example.org/Sorrelby-1.3.tar.xz");
    expected.releaseNotesURL = QUrl("https://example.org/notes/1.3");
    expected.minimumSystemVersion = "11";
    // 10:00 at +0200 is 08:00 in UTC.
    expected.publishedAt = DeviceCore::Date::parseISO8601("2026-06-02T08:00:00Z");
    EXPECT_EQ(releases.front(), expected);
}

TEST(AppcastParserTest, VersionKeysFallBackAsTheRulesSay)
{
    // A release of nullopt means that the item must give none. Elements come before enclosure
    // attributes, and an item with only a build uses it as the version too, so 57 gives "57"
    // twice; a short version alone leaves the build absent. The prefix s is bound to the same
    // namespace and still doesn't match, because names are compared as written.
    const struct {
        const char* name;
        QByteArray item;
        std::optional<UpdateRelease> release;
    } cases[] = {
        {"enclosure version alone gives version and build",
         R"(<enclosure url="https://e.org/a" sparkle:version="57"/>)", release("57", "57", "https://e.org/a")},
        {"enclosure short version with element version",
         R"(<sparkle:version>8</sparkle:version><enclosure url="https://e.org/a" sparkle:shortVersionString="2.1"/>)",
         release("2.1", "8", "https://e.org/a")},
        {"short version without any build", R"(<enclosure url="https://e.org/a" sparkle:shortVersionString="2.1"/>)",
         release("2.1", std::nullopt, "https://e.org/a")},
        {"an empty element counts as absent",
         R"(<sparkle:shortVersionString>  </sparkle:shortVersionString><enclosure url="https://e.org/a" sparkle:version="9"/>)",
         release("9", "9", "https://e.org/a")},
        {"no version at all", R"(<enclosure url="https://e.org/a"/>)", std::nullopt},
        {"no enclosure", R"(<sparkle:version>3</sparkle:version>)", std::nullopt},
        {"an enclosure over http is dropped", R"(<enclosure url="http://e.org/a" sparkle:version="3"/>)", std::nullopt},
        {"an enclosure address that does not parse", R"(<enclosure url="https://e.org/a b" sparkle:version="3"/>)",
         std::nullopt},
        {"a file address is dropped", R"(<enclosure url="file:///etc/passwd" sparkle:version="3"/>)", std::nullopt},
        {"names are literal: another prefix is not ours",
         R"(<enclosure xmlns:s="http://www.andymatuschak.org/xml-namespaces/sparkle" url="https://e.org/a" s:version="3"/>)",
         std::nullopt},
        {"a CDATA version is ignored",
         R"(<sparkle:version><![CDATA[5]]></sparkle:version><enclosure url="https://e.org/a"/>)", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto releases = AppcastParser::parse(feed("<item>" + c.item + "</item>"));
        // Leaves the loop body early, as there is no expected release to dereference below.
        if (!c.release) {
            EXPECT_TRUE(releases.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(releases.size(), 1u) << c.name;
        EXPECT_EQ(releases.front(), *c.release) << c.name;
    }
}

TEST(AppcastParserTest, ALaterEnclosureWithoutAnAttributeRemovesItsKey)
{
    // The second enclosure has no version attribute, so the first one's no longer counts.
    const auto releases = AppcastParser::parse(feed(R"(<item>
        <enclosure url="https://e.org/a" sparkle:version="4"/>
        <enclosure url="https://e.org/b"/>
      </item>)"));
    // With the key gone no version is left, and an item without a version gives no release.
    EXPECT_TRUE(releases.empty());
}

TEST(AppcastParserTest, NotesAndDatesThatDoNotReadAreAbsent)
{
    // These fields are optional: a bad link or date leaves only that field empty, and the item
    // still gives its release. Notes must be https like the enclosure, and a date must match in
    // full, so both the ISO form and trailing words are rejected.
    const struct {
        QByteArray extra;
        bool hasNotes;
        bool hasDate;
    } cases[] = {
        {"<sparkle:releaseNotesLink>http://e.org/n</sparkle:releaseNotesLink>", false, false},
        {"<sparkle:releaseNotesLink>javascript:alert(1)</sparkle:releaseNotesLink>", false, false},
        {"<sparkle:releaseNotesLink>https://e.org/n</sparkle:releaseNotesLink>", true, false},
        {"<pubDate>2026-06-02T10:00:00Z</pubDate>", false, false},
        {"<pubDate>Tue, 02 Jun 2026 10:00:00 +0000 and more</pubDate>", false, false},
        {"<pubDate>Tue, 02 Jun 2026 10:00:00 +0000</pubDate>", false, true},
    };
    for (const auto& c : cases) {
        const auto releases =
            AppcastParser::parse(feed("<item>" + c.extra + R"(<enclosure url="https://e.org/a" sparkle:version="1"/></item>)"));
        ASSERT_EQ(releases.size(), 1u) << c.extra.constData();
        EXPECT_EQ(releases.front().releaseNotesURL.has_value(), c.hasNotes) << c.extra.constData();
        EXPECT_EQ(releases.front().publishedAt.has_value(), c.hasDate) << c.extra.constData();
    }
}

TEST(AppcastParserTest, ABrokenDocumentKeepsTheItemsEndedBeforeTheBreak)
{
    const QByteArray whole = feed(R"(
    <item><enclosure url="https://e.org/1" sparkle:version="1"/></item>
    <item><enclosure url="https://e.org/2" sparkle:version="2"/></item>
    <item><enclosure url="https://e.org/3" sparkle:version="3"/></item>)");
    // Cuts inside the third enclosure's address, so two items are complete and the third never
    // ends.
    const QByteArray cut = whole.left(whole.indexOf("https://e.org/3"));
    const auto releases = AppcastParser::parse(cut);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].version, "1");
    EXPECT_EQ(releases[1].version, "2");

    // A syntax error in the middle ends reading there too.
    const auto broken = AppcastParser::parse(feed(R"(
    <item><enclosure url="https://e.org/1" sparkle:version="1"/></item>
    <item><enclosure url="https://e.org/2" sparkle:version="2"/></itm>
    <item><enclosure url="https://e.org/3" sparkle:version="3"/></item>)"));
    // The mismatched tag stands where the second item should end, so that item doesn't count
    // although its enclosure was read in full.
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].version, "1");
}

// One byte that is not UTF-8 ends reading where it stands, like any other error: the items ended before it
// count (the reader would otherwise give nothing at all, and the check would say Sorrelby is up to date).
TEST(AppcastParserTest, AByteThatIsNotUTF8EndsReadingThere)
{
    const QByteArray item1 = R"(<item><enclosure url="https://e.org/1" sparkle:version="1"/></item>)";
    // E9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte sequence, which the
    // following '<' can't continue.
    const QByteArray item2 = "<item><title>Caf\xE9</title><enclosure url=\"https://e.org/2\" sparkle:version=\"2\"/></item>";
    const QByteArray item3 = R"(<item><enclosure url="https://e.org/3" sparkle:version="3"/></item>)";
    // The same letter encoded properly as C3 A9, to show that the bad byte and not the accent
    // stops the reading.
    const QByteArray clean2 =
        "<item><title>Caf\xC3\xA9</title><enclosure url=\"https://e.org/2\" sparkle:version=\"2\"/></item>";
    // ED A0 80 would encode the surrogate U+D800, C0 AF is a two-byte form of '/', and E2 82 lacks
    // its third byte; UTF-8 forbids all three. Bad bytes after the closing tag cost no items. The
    // encoding decides as well: declared as Latin-1, E9 is a plain letter and all three items
    // count, while without a declaration XML is taken as UTF-8 and only the first does.
    const struct {
        const char* name;
        QByteArray body;
        std::vector<QString> versions;
    } cases[] = {
        {"a Latin-1 letter in a later item", feed(item1 + item2 + item3), {"1"}},
        {"garbage after the end", feed(item1 + clean2 + item3) + "\xFF\xFE garbage", {"1", "2", "3"}},
        {"a bad byte in the first item", feed(item2 + item1), {}},
        {"a surrogate's bytes", feed(item1 + "<item><title>\xED\xA0\x80</title></item>" + item3), {"1"}},
        {"an overlong form", feed(item1 + "<item><title>\xC0\xAF</title></item>" + item3), {"1"}},
        {"a cut sequence", feed(item1 + "<item><title>\xE2\x82</title></item>" + item3), {"1"}},
        {"a byte-order mark first", "\xEF\xBB\xBF" + feed(item1 + item2 + item3), {"1"}},
        {"well-formed UTF-8 throughout", feed(item1 + clean2 + item3), {"1", "2", "3"}},
        {"a declared Latin-1 document reads whole",
         R"(<?xml version="1.0" encoding='ISO-8859-1'?><rss><channel>)" + item1 + item2 + item3 + "</channel></rss>",
         {"1", "2", "3"}},
        {"a document without a declaration", "<rss><channel>" + item1 + item2 + item3 + "</channel></rss>", {"1"}},
    };
    // Collecting the versions in order checks the number of releases and their sequence in one
    // comparison.
    for (const auto& c : cases) {
        std::vector<QString> versions;
        for (const auto& release : AppcastParser::parse(c.body))
            versions.push_back(release.version);
        EXPECT_EQ(versions, c.versions) << c.name;
    }
}

TEST(AppcastParserTest, AnythingButAnAppcastGivesNoRelease)
{
    // A server may answer with an error page or with nothing; such a body must give an empty list,
    // the same result as a feed without usable items.
    for (const QByteArray& body : {QByteArray("<!DOCTYPE html><html><head><title>Not Found</title></head>"
                                              "<body><p>Sorry<br></p></body></html>"),
                                   QByteArray("{\"version\": \"9.9\"}"), QByteArray(), QByteArray("\xff\xfe\x00<")})
        EXPECT_TRUE(AppcastParser::parse(body).empty()) << body.constData();
}

} // namespace
} // namespace Sorrelby
