/*
 * Checks how a property list of icon lists becomes a HomeScreenLayout, and how that value answers
 * questions about its icons and passes through JSON. The parsing tests build the root array with
 * parseLists or parseIcon, hand it to HomeScreenLayout::parse and compare dock, pages and
 * unknownKeys. The query and JSON tests skip parsing and use the hand-built queryLayout(), so an
 * icon changed there shifts what several tests expect. The tests share no state that changes and
 * can run in any order.
 */
#include "DeviceCore/homescreen/HomeScreenLayout.h"

#include "DeviceCore/models/JSONCoding.h"
#include "HomeScreenTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace DeviceCore;
using Item = HomeScreenLayout::Item;
using Folder = HomeScreenLayout::Folder;
using Location = HomeScreenLayout::Location;

namespace {

// The first list becomes the Dock and each later one a page, so a test that is only about pages
// has to pass an empty list first. An empty vector would give an empty root, which parse turns
// down.
HomeScreenLayout parseLists(std::vector<PlistArray> lists)
{
    PlistArray root;
    for (auto& list : lists)
        root.emplace_back(std::move(list));
    return HomeScreenLayout::parse(Plist(std::move(root)));
}

// A page holding one icon.
HomeScreenLayout parseIcon(const Plist& icon) { return parseLists({PlistArray{}, PlistArray{icon}}); }

} // namespace

// A root is accepted only if it is an array, has at least one entry and holds nothing but arrays.
// A single number beside a good list spoils the whole root. The outcome is an empty layout with a
// message, not an exception.
TEST(HomeScreenLayoutTest, RootsThatAreNotArraysOfArraysGiveTheRootMessage)
{
    const std::vector<std::pair<const char*, Plist>> roots = {
        {"dictionary", PlistDictionary{{"a", 1}}},
        {"string", Plist("x")},
        {"empty array", PlistArray{}},
        {"array with a non-array", PlistArray{Plist(PlistArray{}), Plist(3)}},
    };
    for (const auto& [what, root] : roots) {
        const HomeScreenLayout layout = HomeScreenLayout::parse(root);
        EXPECT_TRUE(layout.dock.empty()) << what;
        EXPECT_TRUE(layout.pages.empty()) << what;
        // The message takes the place of a key in unknownKeys, so a caller that lists unknown keys
        // shows it without any extra handling.
        EXPECT_EQ(layout.unknownKeys, std::vector<std::string>{"<root is not an array of arrays>"}) << what;
        EXPECT_TRUE(layout.isUnrecognised()) << what;
    }
}

TEST(HomeScreenLayoutTest, ListsBecomeDockAndPagesWithEmptyPagesKept)
{
    // One empty list is a valid root: a Dock without icons and no pages. Dock and pages look the
    // same as for a refused root, so isUnrecognised() is what tells the two apart.
    HomeScreenLayout one = parseLists({PlistArray{}});
    EXPECT_TRUE(one.dock.empty());
    EXPECT_TRUE(one.pages.empty());
    EXPECT_TRUE(one.unknownKeys.empty());
    EXPECT_FALSE(one.isUnrecognised());

    HomeScreenLayout three = parseLists({HomeScreenTest::appList({"d"}), PlistArray{}, HomeScreenTest::appList({"p"})});
    EXPECT_EQ(three.dock, std::vector<Item>{Item::app("d")});
    // ASSERT ends the test here if the count is wrong, because the next lines index pages[0] and
    // pages[1].
    ASSERT_EQ(three.pages.size(), 2u);
    // The empty page keeps its place, so "p" stays on page index 1 and does not slide to 0.
    EXPECT_TRUE(three.pages[0].empty());
    EXPECT_EQ(three.pages[1], std::vector<Item>{Item::app("p")});

    // Strings and numbers among the icons are dropped without a trace.
    HomeScreenLayout dropped = parseLists({PlistArray{Plist("s"), Plist(4), HomeScreenTest::app("a"), Plist(1.5)}});
    EXPECT_EQ(dropped.dock, std::vector<Item>{Item::app("a")});
    EXPECT_TRUE(dropped.unknownKeys.empty());
}

// The cases rank the kinds against each other. A listType of "folder" beats elements, and elements
// beats an app's identifier. A string bundleIdentifier makes an app, displayIdentifier steps in
// when that one is a number, and whatever has none of these becomes an "other" icon.
TEST(HomeScreenLayoutTest, IconKindsFollowTheirPrecedenceAndRecordUnknownKeys)
{
    // The half second would expose a date that was cut to whole seconds on its way through parse.
    const Date modified{700000000.5};
    struct Case {
        const char* what;
        Plist icon;
        Item item;
        // A widget's unknown keys are expected with the prefix "widget.", an unclassified icon's
        // with "other.", and an app's bare. A folder's own extra key is not recorded, but those of
        // the icons inside it are, as "k" shows.
        std::vector<std::string> unknown;
    };
    // In the stack case the first element has both identifiers and gives its container "c1", the
    // second has only a bundle and gives "b2", and the empty third gives nothing; a gridSize that
    // is a number falls back to "small". A string inside iconLists discards all the folder's
    // pages, even the valid empty one before it, while a list made only of arrays keeps its empty
    // pages.
    const std::vector<Case> cases = {
        {"folder with only listType", PlistDictionary{{"listType", "folder"}}, Item::folder(Folder("Folder", {})), {}},
        {"folder whose iconLists holds a string",
         PlistDictionary{{"listType", "folder"}, {"displayName", "F"}, {"extra", 1},
                         {"iconLists", PlistArray{Plist(PlistArray{}), Plist("x")}}},
         Item::folder(Folder("F", {})),
         {}},
        {"folder keeps empty pages and reads its icons",
         PlistDictionary{{"listType", "folder"},
                         {"displayName", "F"},
                         {"iconLists", PlistArray{Plist(PlistArray{}),
                                                  Plist(PlistArray{PlistDictionary{{"bundleIdentifier", "a"},
                                                                                   {"k", 1}}})}}},
         Item::folder(Folder("F", {{}, {Item::app("a")}})),
         {"k"}},
        {"folder wins over elements", PlistDictionary{{"listType", "folder"}, {"elements", 1}},
         Item::folder(Folder("Folder", {})), {}},
        {"custom icon only", PlistDictionary{{"iconType", "custom"}}, Item::widgetStack("small", {}), {}},
        {"elements a number, container on the icon",
         PlistDictionary{{"elements", 3}, {"containerBundleIdentifier", "com.c"}, {"gridSize", "medium"}},
         Item::widgetStack("medium", {"com.c"}),
         {}},
        {"stack elements choose container, then bundle, else nothing",
         PlistDictionary{{"elements", PlistArray{PlistDictionary{{"containerBundleIdentifier", "c1"},
                                                                 {"bundleIdentifier", "b1"}},
                                                 PlistDictionary{{"bundleIdentifier", "b2"}}, PlistDictionary{}}},
                         {"gridSize", 3},
                         {"extra", true}},
         Item::widgetStack("small", {"c1", "b2"}),
         {"widget.extra"}},
        {"elements makes a widget even with an app's identifier",
         PlistDictionary{{"bundleIdentifier", "com.app"}, {"elements", PlistArray{}}},
         Item::widgetStack("small", {}),
         {}},
        {"app by bundleIdentifier with name and date",
         PlistDictionary{{"bundleIdentifier", "com.a"}, {"displayName", "A"}, {"iconModDate", modified},
                         {"bundleVersion", 3}, {"listType", 5}, {"K", 1}},
         Item::app("com.a", "A", modified),
         {"K"}},
        {"app by displayIdentifier when bundleIdentifier is a number",
         PlistDictionary{{"bundleIdentifier", 7}, {"displayIdentifier", "com.d"}, {"iconModDate", "not a date"}},
         Item::app("com.d"),
         {}},
        {"other with listType and name", PlistDictionary{{"displayName", "N"}, {"listType", "newsstand"}},
         Item::other("newsstand", "N"), {"other.displayName", "other.listType"}},
        {"other by iconType", PlistDictionary{{"iconType", "clip"}}, Item::other("clip"), {"other.iconType"}},
        {"empty dictionary", PlistDictionary{}, Item::other("unknown"), {}},
    };
    for (const auto& c : cases) {
        const HomeScreenLayout layout = parseIcon(c.icon);
        // ASSERT guards the pages[0] access below.
        ASSERT_EQ(layout.pages.size(), 1u) << c.what;
        EXPECT_EQ(layout.pages[0], std::vector<Item>{c.item}) << c.what;
        EXPECT_EQ(layout.unknownKeys, c.unknown) << c.what;
    }
}

// The order is that of the UTF-8 bytes, so upper case comes before lower case and the accented key
// after every ASCII one. A prefix is part of the key: "widget.zeta" and "zeta" are two separate
// entries.
TEST(HomeScreenLayoutTest, UnknownKeysAreRecordedOnceInCodePointOrder)
{
    PlistArray page;
    // Three equal icons would list each key three times if duplicates were kept.
    for (int i = 0; i < 3; ++i)
        page.push_back(PlistDictionary{{"bundleIdentifier", "a"}, {"zeta", 1}, {"\xC3\xA9t\xC3\xA9", 1}, {"Zed", 1}});
    page.push_back(PlistDictionary{{"iconType", "custom"}, {"zeta", 1}});
    // Without an identifier this icon counts as "other", so its key sorts under "o". Bare, its
    // four-byte character would have come last.
    page.push_back(PlistDictionary{{"\xF0\x9F\x98\x80", 1}});
    const HomeScreenLayout layout = parseLists({PlistArray{}, page});
    EXPECT_EQ(layout.unknownKeys, (std::vector<std::string>{"Zed", "other.\xF0\x9F\x98\x80", "widget.zeta", "zeta",
                                                            "\xC3\xA9t\xC3\xA9"}));
}

namespace {

// Dock: a (no name), Folder D[b | c]. Page 0: x, a "Alpha". Page 1: y, Folder N[d | e, Inner[f "Deep"]], a.
HomeScreenLayout queryLayout()
{
    // "a" occurs twice, dated 100 in the Dock and 200 on page 0, which gives
    // iconModificationDates() two dates for one key.
    const Date early{100}, late{200};
    HomeScreenLayout layout;
    layout.dock = {Item::app("a", std::nullopt, early), Item::folder(Folder("D", {{Item::app("b")}, {Item::app("c")}}))};
    // Page 1 also carries a widget stack holding "w" and an "other" icon. Neither is an app, so
    // the identifier "w" must not turn up in any app query.
    layout.pages = {
        {Item::app("x"), Item::app("a", "Alpha", late)},
        {Item::app("y"),
         Item::folder(Folder("N", {{Item::app("d")},
                                   {Item::app("e"), Item::folder(Folder("Inner", {{Item::app("f", "Deep")}}))}})),
         Item::widgetStack("small", {"w"}), Item::other("o")},
    };
    return layout;
}

} // namespace

// "a" is in the Dock and on page 0, and the Dock's copy is the one found. "f" lies in a folder
// within a folder, too deep for location(), although name() does reach it.
TEST(HomeScreenLayoutTest, LocationsSearchDockFirstAndOneFolderDeep)
{
    const HomeScreenLayout layout = queryLayout();
    struct Case {
        const char* bundleID;
        std::optional<Location> location;
        const char* description;
    };
    const std::vector<Case> cases = {
        {"a", Location(Location::Container::dock(), std::nullopt, std::nullopt, 0), "Dock"},
        {"c", Location(Location::Container::dock(), "D", 1, 0), "Dock \u203A D (page 2)"},
        {"b", Location(Location::Container::dock(), "D", 0, 0), "Dock \u203A D"},
        {"x", Location(Location::Container::onPage(0), std::nullopt, std::nullopt, 0), "Page 1"},
        {"e", Location(Location::Container::onPage(1), "N", 1, 0), "Page 2 \u203A N (page 2)"},
        {"d", Location(Location::Container::onPage(1), "N", 0, 0), "Page 2 \u203A N"},
        {"f", std::nullopt, ""},
        {"w", std::nullopt, ""},
        {"missing", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto location = layout.location(c.bundleID);
        EXPECT_EQ(location, c.location) << c.bundleID;
        // Cases that expect no location have an empty description as filler, so it is compared
        // only when something was found.
        if (location) {
            EXPECT_EQ(location->description(), c.description) << c.bundleID;
        }
    }
    // The index on the page, 5 here, does not appear in the text.
    EXPECT_EQ(Location(Location::Container::onPage(2), std::nullopt, std::nullopt, 5).description(), "Page 3");
}

TEST(HomeScreenLayoutTest, NamesBundleIDsDatesAndFolderCount)
{
    const HomeScreenLayout layout = queryLayout();
    EXPECT_EQ(layout.name("a"), "Alpha"); // the Dock's copy has no name, so the pages are searched
    EXPECT_EQ(layout.name("f"), "Deep");  // two folders deep
    // "x" is on a page but has no name, and that gives the same answer as an app that is not there
    // at all.
    EXPECT_EQ(layout.name("x"), std::nullopt);
    EXPECT_EQ(layout.name("missing"), std::nullopt);
    // The order is Dock, then pages, with folders opened in place at any depth. Duplicates stay,
    // so "a" is listed twice, and the contents of the widget stack are left out.
    EXPECT_EQ(layout.allBundleIDs(), (std::vector<std::string>{"a", "b", "c", "x", "a", "y", "d", "e", "f"}));
    EXPECT_EQ(layout.iconModificationDates(), (std::map<std::string, Date>{{"a", Date{200}}}));
    // D, N and the nested Inner each count.
    EXPECT_EQ(layout.folderCount(), 3);

    // Within one list, the first match ends that list's search even without a name.
    HomeScreenLayout firstWins;
    firstWins.dock = {Item::app("a"), Item::app("a", "Later")};
    firstWins.pages = {{Item::app("a", "Page")}};
    EXPECT_EQ(firstWins.name("a"), "Page");
    // A folder without the name lets the search go on with the next icon of its list.
    firstWins.dock = {Item::folder(Folder("F", {{Item::app("a")}})), Item::app("a", "After")};
    EXPECT_EQ(firstWins.name("a"), "After");
}

// An item is written as an object whose single key names its kind and holds its fields. Reading
// relies on that key, so an item needs exactly one that it knows.
TEST(HomeScreenLayoutTest, JSONRoundTripsAndRefusesAmbiguousItems)
{
    const HomeScreenLayout layout = queryLayout();
    const nlohmann::json json = layout;
    EXPECT_EQ(json["dock"][1]["folder"]["_0"]["name"], "D");
    // A missing name leaves its key out; it is not written as null.
    EXPECT_EQ(json["dock"][0]["app"].contains("name"), false);
    EXPECT_EQ(json["pages"][1][2], nlohmann::json::parse(R"({"widgetStack":{"gridSize":"small","containerBundleIDs":["w"]}})"));
    EXPECT_EQ(json["pages"][1][3], nlohmann::json::parse(R"({"other":{"kind":"o"}})"));
    // queryLayout() has all four kinds of item, a nested folder, and names and dates both present
    // and absent, so a field lost in either direction makes the two values differ.
    EXPECT_EQ(json.get<HomeScreenLayout>(), layout);
    EXPECT_EQ(std::hash<HomeScreenLayout>{}(json.get<HomeScreenLayout>()), std::hash<HomeScreenLayout>{}(layout));

    // The error depends on the number of known kinds, not of members: two of them, none in an
    // empty object, and none beside the unknown "extra" all give the same message.
    for (const char* text : {R"({"app":{"bundleID":"a"},"other":{"kind":"k"}})", "{}", R"({"extra":1})"}) {
        try {
            (void)nlohmann::json::parse(text).get<Item>();
            ADD_FAILURE() << text;
        } catch (const JSONDecodingError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
    // Other members are ignored; missing required members and wrong types fail.
    EXPECT_EQ(nlohmann::json::parse(R"({"app":{"bundleID":"a"},"x":1})").get<Item>(), Item::app("a"));
    EXPECT_THROW((void)nlohmann::json::parse(R"({"app":{"name":"a"}})").get<Item>(), JSONDecodingError);
    EXPECT_THROW((void)nlohmann::json::parse(R"({"other":{"kind":1}})").get<Item>(), JSONDecodingError);
    // Having dock and pages is not enough. A missing unknownKeys is an error and is not read as an
    // empty list.
    EXPECT_THROW((void)nlohmann::json::parse(R"({"dock":[],"pages":[]})").get<HomeScreenLayout>(), JSONDecodingError);
}
