/*
 * Checks that ReinstallList::build merges installed app rows with deletion records into category
 * groups, and that the Markdown, CSV and HTML made from them read as expected. Small helpers make
 * the rows, records and dates, and pinned() supplies one fixed locale and time zone so that
 * expected texts hold on every machine. The tests build a list and then look at its groups, its
 * counts or its exported text, in one case against whole fixture files. The final test turns to
 * DateText, which the exports take as an argument for writing dates.
 */
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/apps/ReinstallList.h"
#include "SorrelbyApp/model/stores/StoreFiles.h"
#include "SorrelbyApp/model/text/DateText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::Date;

// The parse result is dereferenced directly, so the argument must be a valid ISO 8601 text.
Date at(const char* iso) { return *Date::parseISO8601(iso); }

// The static object is built on the first call and lives to the end of the run, which is why a
// reference can be returned.
const DateText& pinned()
{
    static const DateText dates("en_US", "UTC");
    return dates;
}

// The defaults describe an app removed from UDID-A that was still listed, with no genre or store
// address. Mind the order: here the listed flag comes before the store address, while the
// DeletionRecord constructor takes the address first and the flag last.
DeletionRecord removal(const std::string& bundleID, const std::string& name, const char* date,
                       std::string udid = "UDID-A", std::optional<std::string> genre = std::nullopt,
                       bool wasListed = true, std::optional<std::string> storeURL = std::nullopt)
{
    return DeletionRecord(at(date), std::move(udid), "Phone", bundleID, name, std::nullopt, std::nullopt,
                          std::move(genre), std::move(storeURL), wasListed);
}

// Sets the category through the store listing, not through the store metadata kept on the
// installed app.
AppRow inCategory(const std::string& bundleID, const std::string& name, const std::string& category)
{
    return row(app(bundleID), listed(name, [&category](StoreListing& l) { l.primaryGenre = category; }));
}

// What Python's HTML parser finds out of place: an end tag that closes nothing open, or an element left open.
std::string strayElements(const std::string& html)
{
    const std::string path = ::testing::TempDir() + "reinstall-page.html";
    {
        // The inner scope closes the stream, so the whole page is on disk before Python opens the
        // file.
        std::ofstream file(path, std::ios::binary);
        file << html;
    }
    // Each end tag is compared with the innermost open element only. For <b><i></b></i> the "/b"
    // is stray because "i" is on top, "/i" then closes "i", and "b" is left open, so the output is
    // "/b b". The elements in the void set have no end tag and are never pushed.
    const std::string script = R"(
import sys
from html.parser import HTMLParser
void = {"meta", "input", "img", "br"}
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.open = []; self.stray = []
    def handle_starttag(self, tag, attrs):
        if tag not in void: self.open.append(tag)
    def handle_endtag(self, tag):
        if self.open and self.open[-1] == tag: self.open.pop()
        else: self.stray.append("/" + tag)
p = P(); p.feed(open(sys.argv[1], encoding="utf-8").read()); p.close()
print(" ".join(p.stray + p.open), end="")
)";
    // The shell gets the script inside single quotes, so the script itself must not contain one;
    // its Python strings use double quotes for that reason.
    const std::string command = std::string(SORRELBY_PYTHON) + " -c '" + script + "' " + path;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        // A read of zero bytes ends the loop; shorter reads before that are appended by their
        // actual length.
        while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        // A failed script may print nothing, which would look like a well-formed page. This text
        // can't equal the empty string the caller expects.
        if (pclose(pipe) != 0)
            return "(the parser failed)";
    }
    return output;
}

// Flattens the entries in list order, so one comparison covers both the order of the groups and
// the order inside them.
std::vector<std::string> names(const ReinstallList& list)
{
    std::vector<std::string> all;
    for (const auto& entry : list.entries())
        all.push_back(entry.name);
    return all;
}

TEST(ReinstallListTest, EntriesGroupsAndRemovedApps)
{
    // "u" and "g" get a category from their listings; "o" has none and must end up under "Other".
    const std::vector<AppRow> rows{inCategory("u", "Umbrella", "Utilities"), inCategory("g", "Go", "games"),
                                   row(app("o", [](InstalledApp& a) { a.displayName = "Orphan"; }))};
    // Each identifier tests one rule. "old" has three records out of date order, and the March one
    // must win and bring its "Utilities" genre. "tie" has two records of the same date, where the
    // later one in the list wins. "elsewhere" belongs to another device and is left out, while
    // "anywhere" has an empty device identifier and counts for the device asked for. "u" is still
    // installed, so its removal is ignored.
    const std::vector<DeletionRecord> deletions{
        removal("old", "Old One", "2024-01-01T00:00:00Z"),
        removal("old", "Old One", "2024-03-01T00:00:00Z", "UDID-A", "Utilities"),
        removal("old", "Old One", "2024-02-01T00:00:00Z"),
        removal("tie", "Tie First", "2024-04-01T00:00:00Z"),
        removal("tie", "Tie Second", "2024-04-01T00:00:00Z"),
        removal("elsewhere", "Other Phone's", "2024-04-01T00:00:00Z", "UDID-B"),
        removal("anywhere", "No Device", "2024-04-01T00:00:00Z", ""),
        removal("u", "Umbrella Again", "2024-04-01T00:00:00Z"),
    };

    // The false leaves removed apps out, so the deletion records change nothing and only the three
    // installed rows remain.
    const auto without = ReinstallList::build(rows, deletions, "UDID-A", "Phone", "iPhone", false, at("2024-05-01T09:30:00Z"));
    EXPECT_EQ(without.entries().size(), rows.size());
    EXPECT_EQ(without.removedCount(), 0);
    EXPECT_EQ(without.title(), "Apps to install on a new iPhone");

    const auto list = ReinstallList::build(rows, deletions, "UDID-A", "Phone", "iPhone", true, at("2024-05-01T09:30:00Z"));
    std::vector<std::string> categories;
    for (const auto& group : list.groups)
        categories.push_back(group.category);
    // Categories sort without regard to case, since a byte comparison would put "Utilities" before
    // "games". "Other" comes last although the alphabet would place it between them.
    EXPECT_EQ(categories, (std::vector<std::string>{"games", "Utilities", "Other"}));
    // Inside a group, installed and removed apps are mixed by name: "Old One" and "Umbrella" under
    // Utilities, then "No Device", "Orphan" and "Tie Second" under Other.
    EXPECT_EQ(names(list), (std::vector<std::string>{"Go", "Old One", "Umbrella", "No Device", "Orphan", "Tie Second"}));
    for (const auto& entry : list.entries()) {
        if (entry.bundleID == "old") {
            EXPECT_EQ(entry.status, ReinstallList::Status::removed(at("2024-03-01T00:00:00Z")));
        }
    }
    EXPECT_EQ(list.installedCount(), 3);
    EXPECT_EQ(list.removedCount(), 3);

    // With no device identifier given, every device's records count.
    const auto anyDevice = ReinstallList::build(rows, deletions, std::nullopt, "iPhone", "iPhone", true, Date{});
    // The three from before plus "elsewhere" make four; "u" stays out because it is installed.
    EXPECT_EQ(anyDevice.removedCount(), 4);
}

TEST(ReinstallListTest, InstalledComeBeforeRemovedOfTheSameName)
{
    // The two names differ only in case and share a category, so the names alone count as equal
    // and the installed entry goes first.
    const auto list = ReinstallList::build({inCategory("installed", "Notes", "Productivity")},
                                           {removal("removed", "notes", "2024-01-01T00:00:00Z", "A", "Productivity")},
                                           "A", "Phone", "iPhone", true, Date{});
    ASSERT_EQ(list.groups.size(), 1u);
    ASSERT_EQ(list.groups[0].entries.size(), 2u);
    EXPECT_EQ(list.groups[0].entries[0].bundleID, "installed");
    EXPECT_EQ(list.groups[0].entries[1].bundleID, "removed");
}

TEST(ReinstallListTest, ListingStates)
{
    // The rows cover no lookup yet, a definite answer that the app is not listed, and a lookup
    // that failed. Only the definite answer may count as unlisted; a removed app counts when its
    // record says it was not listed.
    const auto list = ReinstallList::build({row(app("pending")), row(app("gone"), StoreLookupResult::notListed()),
                                            row(app("failed"), unavailable())},
                                           {removal("was.unlisted", "Unlisted", "2024-01-01T00:00:00Z", "A",
                                                    std::nullopt, false)},
                                           "A", "Phone", "iPhone", true, Date{});
    EXPECT_EQ(list.unlistedCount(), 2) << "the unlisted installed app and the removed one";
    const auto md = list.markdown({}, pinned());
    EXPECT_EQ(md.find("- [ ] pending \u26A0"), std::string::npos);
    EXPECT_NE(md.find("- [ ] gone \u26A0\uFE0F Not in the App Store any more \u2014 can't be downloaded again"),
              std::string::npos);
    const auto csv = list.csv(pinned());
    // Having no result and having a failed one both read "Not checked", so that a network problem
    // is not reported as an app gone from the store.
    EXPECT_NE(csv.find("pending,,Other,pending,Installed now,Not checked,\r\n"), std::string::npos);
    EXPECT_NE(csv.find("failed,,Other,failed,Installed now,Not checked,\r\n"), std::string::npos);
    EXPECT_NE(csv.find("gone,,Other,gone,Installed now,No,\r\n"), std::string::npos);
}

TEST(ReinstallListTest, AnEmptyList)
{
    // The device's name and its model kind differ here, which shows where each goes: "iPhone" into
    // the subtitle's "From", "iPad" into the title.
    const auto list = ReinstallList::build({}, {}, std::nullopt, "iPhone", "iPad", true, at("2024-05-01T09:30:00Z"));
    EXPECT_TRUE(list.groups.empty());
    const std::string subtitle = list.subtitle(pinned());
    EXPECT_TRUE(subtitle.starts_with("From iPhone on "));
    EXPECT_TRUE(subtitle.ends_with(" \u00B7 0 installed")) << subtitle;
    // A ticked identifier that matches no entry adds nothing to the page.
    EXPECT_EQ(list.markdown({"ticked.but.absent"}, pinned()),
              "# Apps to install on a new iPad\n\n" + subtitle +
                  "\n\nMade with Sorrelby. Prices and availability come from the App Store at the time of writing.\n");
    // The header row is written even without entries, and ends in CR LF like the other rows.
    EXPECT_EQ(list.csv(pinned()), "Name,Developer,Category,Bundle ID,Status,In the App Store,App Store link\r\n");
}

// One fixture through both exports, against the files that show how they read (en_US, UTC).
TEST(ReinstallListTest, MarkdownAndCSVGoldens)
{
    // The rows bring texts the formats must handle: markup characters in a name, quotes in a
    // seller, a name starting with "=", and a store address with plain http. "Zip" has no lookup
    // result, so its genre and maker can come only from the app's own store metadata.
    const std::vector<AppRow> rows{
        row(app("com.example.notes"), listed("Notes & <More>", [](StoreListing& l) {
                l.sellerName = "Example \"Quoted\" Ltd";
                l.primaryGenre = "Utilities";
                l.storeURL = "https://apps.apple.com/app/id100";
                l.iconURL = "https://is1.example/icon.png";
            })),
        row(app("com.example.zip", [](InstalledApp& a) {
                a.displayName = "Zip";
                // The metadata has to be created first, because the next lines write through it.
                a.store = DeviceCore::StoreMetadata{};
                a.store->genre = "games";
                a.store->artistName = "Zip Makers";
            })),
        row(app("com.example.formula", [](InstalledApp& a) { a.displayName = "=Formula"; }),
            StoreLookupResult::notListed()),
        row(app("com.example.plain"), listed("Plain http", [](StoreListing& l) {
                l.primaryGenre = "games";
                l.storeURL = "http://apps.example/plain";
            })),
    };
    // Two of the dates lie half an hour apart on either side of midnight UTC, so "Old Notes" falls
    // on March 15 and "Linked" on March 16 only when the time zone is kept at UTC. One record
    // carries a script address in place of a store link.
    const std::vector<DeletionRecord> deletions{
        removal("com.example.gone", "Gone Game", "2024-04-02T08:00:00Z", "UDID-A", "games", false),
        removal("com.example.old", "Old Notes", "2024-03-15T23:30:00Z", "UDID-A", "Utilities", true,
                "javascript:alert(1)"),
        removal("com.example.link", "Linked", "2024-03-16T00:00:00Z", "UDID-A", std::nullopt, true,
                "https://apps.apple.com/app/id200"),
    };
    const auto list = ReinstallList::build(rows, deletions, "UDID-A", "Anna's iPhone", "iPhone", true,
                                           at("2024-05-01T09:30:00Z"));
    // Ticks go by bundle identifier: one installed app, one removed app, and one that the list
    // does not hold.
    const std::set<std::string> ticked{"com.example.notes", "com.example.gone", "not.in.the.list"};
    const std::string folder = std::string(SORRELBY_FIXTURES) + "/reinstall/";
    // An unreadable fixture becomes "(missing)", so the comparison fails with a readable
    // difference instead of dereferencing an empty optional.
    EXPECT_EQ(list.markdown(ticked, pinned()), StoreFiles::readFile(folder + "reinstall-list.md", StoreFiles::mebibyte).value_or("(missing)"));
    EXPECT_EQ(list.csv(pinned()), StoreFiles::readFile(folder + "reinstall-list.csv", StoreFiles::mebibyte).value_or("(missing)"));

    // An inline icon wins over the icon address; one that is not a PNG data address counts as none.
    const std::map<std::string, std::string> icons{
        {"com.example.notes", "data:image/png;base64,iVBORw0KGgo="},
        {"com.example.zip", "data:image/png;base64,AAAA\"><script>x</script>"},
        {"com.example.formula", "javascript:alert(1)"},
    };
    const std::string html = list.html(ticked, icons, pinned());
    EXPECT_EQ(html, StoreFiles::readFile(folder + "reinstall-list.html", StoreFiles::mebibyte).value_or("(missing)"));
    // Matching the fixture says nothing about whether the fixture itself is well formed, so the
    // tags are checked for balance separately.
    EXPECT_EQ(strayElements(html), "");
}

// Names, sellers, categories and the device's name come from outside: in the Markdown they read as the
// text they are, never as a link, an image, HTML, a heading or a list item.
TEST(ReinstallListTest, OutsideTextsReadLiterallyInTheMarkdown)
{
    // Brackets, parentheses, angle brackets, asterisks, underscores, backticks, "#" and
    // backslashes are escaped wherever they stand. A dash, a plus or a number's dot is escaped
    // only where it could open a list item, so "1984." changes at the start but "2048 - Game +
    // More 3.5" does not. Each line break character turns into a space, which is why CR LF gives
    // two.
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"[Open](javascript:alert(1))", "\\[Open\\]\\(javascript:alert\\(1\\)\\)"},
        {"<img src=x onerror=alert(1)>", "\\<img src=x onerror=alert\\(1\\)\\>"},
        {"![pixel](https://e.example/p.png)", "!\\[pixel\\]\\(https://e.example/p.png\\)"},
        {"**bold** _it_ `code` # not a heading \\ slash", "\\*\\*bold\\*\\* \\_it\\_ \\`code\\` \\# not a heading \\\\ slash"},
        {"- listed", "\\- listed"},
        {"+ listed", "\\+ listed"},
        {"1984. Numbered", "1984\\. Numbered"},
        {"2048 - Game + More 3.5", "2048 - Game + More 3.5"},
        {"Two\nlines\r\n# Heading", "Two lines  \\# Heading"},
        {"Caf\u00E9 & Co.", "Caf\u00E9 & Co."},
    };
    for (const auto& c : cases) {
        // One text goes in as app name, seller, category, device name and display name, so each
        // place where it is printed gets checked.
        const auto list = ReinstallList::build(
            {row(app("com.example.a"), listed(c.text, [&c](StoreListing& l) {
                     l.sellerName = c.text;
                     l.primaryGenre = c.text;
                     l.storeURL = "https://apps.apple.com/app/id1";
                 })),
             row(app("com.example.b", [&c](InstalledApp& a) { a.displayName = c.text; }))},
            {}, "A", c.text, "iPhone", false, at("2024-05-01T09:30:00Z"));
        const std::string md = list.markdown({}, pinned());
        std::string subtitle = list.subtitle(pinned());
        // subtitle() returns the device's name as it is, and markdown() escapes it. Replacing
        // exactly the raw text after "From " gives the line the page should hold.
        subtitle.replace(std::string("From ").size(), c.text.size(), c.escaped);
        // The newlines on both sides make this a match of a whole line, so a stray extra character
        // fails too.
        EXPECT_NE(md.find("\n" + subtitle + "\n"), std::string::npos) << c.text << "\n" << md;
        EXPECT_NE(md.find("\n## " + c.escaped + "\n"), std::string::npos) << c.text << "\n" << md;
        EXPECT_NE(md.find("\n- [ ] [" + c.escaped + "](https://apps.apple.com/app/id1) \u2014 " + c.escaped + "\n"),
                  std::string::npos)
            << c.text << "\n" << md;
        // The second app has no listing, so its line has neither a link nor a seller.
        EXPECT_NE(md.find("\n- [ ] " + c.escaped + "\n"), std::string::npos) << c.text << "\n" << md;
    }
}

// A store address can't close its link early and open another one after it.
TEST(ReinstallListTest, AStoreAddressStaysOneLink)
{
    const auto list = ReinstallList::build(
        {row(app("com.example.a"),
             listed("App", [](StoreListing& l) { l.storeURL = "https://e.example/a) [x](javascript:alert(1)) <b>\\"; }))},
        {}, "A", "Phone", "iPhone", false, at("2024-05-01T09:30:00Z"));
    // Parentheses, spaces, angle brackets and the backslash are percent-encoded, for example ")"
    // to %29, so the first plain ")" is the one that ends the link. Square brackets may stay, as
    // they can't end an address.
    EXPECT_NE(list.markdown({}, pinned())
                  .find("\n- [ ] [App](https://e.example/a%29%20[x]%28javascript:alert%281%29%29%20%3Cb%3E%5C)\n"),
              std::string::npos)
        << list.markdown({}, pinned());
}

TEST(DateTextTest, StylesOfTheLocale)
{
    EXPECT_EQ(pinned().mediumDate(at("2024-04-02T23:59:00Z")), "Apr 2, 2024");
    const DateText berlin("de_DE", "Europe/Berlin");
    // Berlin is two hours ahead of UTC in April, so 23:59 on the 2nd is already 01:59 on the 3rd
    // there.
    EXPECT_EQ(berlin.mediumDate(at("2024-04-02T23:59:00Z")), "03.04.2024");
    // Only the date part is looked for; the wording of the time is left open.
    EXPECT_NE(pinned().longDateShortTime(at("2024-05-01T09:30:00Z")).find("May 1, 2024"), std::string::npos);
    const DateText unknown("en_US", "Nowhere/Else");
    // An unknown time zone still gives a date, and here it is the UTC day: a zone just one minute
    // ahead would show Apr 3.
    EXPECT_EQ(unknown.mediumDate(at("2024-04-02T23:59:00Z")), "Apr 2, 2024");
    // The machine's own locale and zone decide this text, so only its presence can be checked.
    EXPECT_FALSE(DateText::current().mediumDate(Date{}).empty());
}

} // namespace
} // namespace Sorrelby
