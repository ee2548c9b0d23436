/*
 * Checks the edits that make, fill, rename, dissolve, move and list home screen folders. Most
 * tests hand runEdits a table: each row has a title, the starting lists, the edit as a lambda, and
 * either the expected layout or the expected EditError. In both the starting lists and the layout
 * the Dock comes first and the pages follow, so page 0 is the second entry. A few checks use an
 * unreadable state to show which arguments are refused before any data is looked at.
 */
#include "DeviceCore/homescreen/HomeScreenState.h"

#include "HomeScreenTestSupport.h"

#include <gtest/gtest.h>

using namespace DeviceCore;
using namespace HomeScreenTest;
using EditError = HomeScreenState::EditError;
using Policy = HomeScreenState::PageFullPolicy;
using State = HomeScreenState;

namespace {

// The tables rely on these limits of the phone: 4 icons in the Dock, 24 on a page and 9 on a
// folder page.
const HomeScreenMetrics& phone() { return HomeScreenMetrics::iPhone(); }

// Takes the first list by value, so the caller's list is left as it was. Used to put a folder
// behind a run of numbered apps.
PlistArray join(PlistArray a, const PlistArray& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(HomeScreenFolderEditsTest, MakingAFolderFromTwoApps)
{
    // Layouts are written as text: N[A B] is a folder N holding A and B, and an empty string is an
    // empty Dock or page. The folder takes the place of A, the app dropped on, and lists A first.
    // In "B before A" the list is B x A; once B has left, A has moved up from index 2 to 1, and
    // the folder must land there. A folder or page that loses its last app with B goes away, and
    // an empty folder name is allowed.
    runEdits({
        {"B dropped on A on one page", {PlistArray{}, appList({"a0", "a1", "A", "a3", "a4", "B"})},
         [](const State& s) { return s.makingFolder("N", "B", "A"); }, {"", "a0 a1 N[A B] a3 a4"}},
        {"B before A in the same list", {PlistArray{}, appList({"B", "x", "A"})},
         [](const State& s) { return s.makingFolder("N", "B", "A"); }, {"", "x N[A B]"}},
        {"B the only app of a folder", {PlistArray{}, PlistArray{app("A"), folder("F", {appList({"B"})})}},
         [](const State& s) { return s.makingFolder("N", "B", "A"); }, {"", "N[A B]"}},
        {"in the Dock, a page emptied", {appList({"A", "d2", "d3", "d4"}), appList({"B"})},
         [](const State& s) { return s.makingFolder("", "B", "A"); }, {"[A B] d2 d3 d4"}},
        {"A inside a folder", {PlistArray{}, PlistArray{folder("F", {appList({"A"})}), app("B")}},
         [](const State& s) { return s.makingFolder("N", "B", "A"); }, {}, EditError::invalidDestination()},
        {"A nowhere", {PlistArray{}, appList({"B"})}, [](const State& s) { return s.makingFolder("N", "B", "A"); }, {},
         EditError::appNotFound("A")},
        {"B nowhere", {PlistArray{}, appList({"A"})}, [](const State& s) { return s.makingFolder("N", "B", "A"); }, {},
         EditError::appNotFound("B")},
        {"one icon known by two names",
         {PlistArray{}, PlistArray{PlistDictionary{{"bundleIdentifier", "A"}, {"displayIdentifier", "B"}}}},
         [](const State& s) { return s.makingFolder("N", "A", "B"); }, {}, EditError::invalidDestination()},
    });

    // The same app twice is refused before the data is read.
    const State unreadable = unreadableState();
    EXPECT_THROW((void)unreadable.makingFolder("N", "A", "A"), EditError);

    // A folder the edit makes has exactly its three keys.
    const auto raw = stateOf({PlistArray{}, appList({"A", "B"})}).makingFolder("N", "B", "A").raw();
    // List 1 is the first page and entry 0 its only icon, the new folder.
    const PlistDictionary& made = *raw[1][0].dictionary();
    // Both the number of keys and their order are fixed.
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made.entries()[0].key, "displayName");
    EXPECT_EQ(made.entries()[1].key, "iconLists");
    EXPECT_EQ(made.entries()[2].key, "listType");
}

TEST(HomeScreenFolderEditsTest, CreatingAFolderFromSeveralApps)
{
    // Two more than the nine that fit on one folder page, so the folder needs a second page. In
    // the expected text a bar separates folder pages: F[a1 to a9|a10 a11].
    std::vector<std::string> eleven;
    for (int i = 1; i <= 11; ++i)
        eleven.push_back("a" + std::to_string(i));
    // Zero columns make a folder page of zero entries. The edit has to treat that as one app a
    // page, since cutting by zero would never get through the list.
    HomeScreenMetrics noFolderGrid = phone();
    noFolderGrid.folderColumns = 0;
    // The page argument counts from 0 without the Dock. Without one, or with a negative one or one
    // far past the end, the folder goes behind the last icon of the last page; a number exactly
    // one past the last page makes a new page, as does a full last page of 24. The number refers
    // to the pages before the edit: with pages x, "a b" and y, page 2 is y, although y becomes
    // page 1 once "a b" is emptied and removed. The apps keep the order given, not their order on
    // screen.
    runEdits({
        {"eleven apps make pages of nine and two", {PlistArray{}, numberedApps("a", 11)},
         [&](const State& s) { return s.creatingFolder("F", eleven, std::nullopt, phone()); },
         {"", "F[" + numbered("a", 1, 9) + "|a10 a11]"}},
        {"a folder grid of no entries still cuts pages of one", {PlistArray{}, numberedApps("a", 3)},
         [&](const State& s) { return s.creatingFolder("F", {"a1", "a2", "a3"}, std::nullopt, noFolderGrid); },
         {"", "F[a1|a2|a3]"}},
        {"after the last icon of the last page", {appList({"d"}), appList({"x"}), appList({"y"})},
         [](const State& s) { return s.creatingFolder("F", {"d"}, std::nullopt, phone()); }, {"", "x", "y F[d]"}},
        {"a full last page gets a new page", {appList({"d"}), appList({"x"}), numberedApps("p", 24)},
         [](const State& s) { return s.creatingFolder("F", {"d"}, std::nullopt, phone()); },
         {"", "x", numbered("p", 1, 24), "F[d]"}},
        {"onPage one past the last", {appList({"d"}), appList({"x"})},
         [](const State& s) { return s.creatingFolder("F", {"d"}, 1, phone()); }, {"", "x", "F[d]"}},
        {"onPage far past the end", {appList({"d"}), appList({"x"}), appList({"y"}), appList({"z"})},
         [](const State& s) { return s.creatingFolder("F", {"d"}, 40, phone()); }, {"", "x", "y", "z F[d]"}},
        {"a negative onPage", {appList({"d"}), appList({"x"}), appList({"y"})},
         [](const State& s) { return s.creatingFolder("F", {"d"}, -2, phone()); }, {"", "x", "y F[d]"}},
        {"the page is chosen before emptied pages go",
         {PlistArray{}, appList({"x"}), appList({"a", "b"}), appList({"y"})},
         [](const State& s) { return s.creatingFolder("F", {"a", "b"}, 2, phone()); }, {"", "x", "y F[a b]"}},
        {"only the Dock", {appList({"a", "b"})},
         [](const State& s) { return s.creatingFolder("F", {"a"}, std::nullopt, phone()); }, {"b", "F[a]"}},
        {"apps from folders and the Dock, in the given order",
         {appList({"d"}), PlistArray{folder("G", {appList({"g1", "g2"})}), app("x")}},
         [](const State& s) { return s.creatingFolder("F", {"g2", "d", "x"}, 0, phone()); }, {"", "G[g1] F[g2 d x]"}},
        {"no apps", {PlistArray{}, appList({"a"})},
         [](const State& s) { return s.creatingFolder("F", {}, std::nullopt, phone()); }, {},
         EditError::invalidDestination()},
        {"an app listed twice", {PlistArray{}, appList({"a", "b"})},
         [](const State& s) { return s.creatingFolder("F", {"a", "b", "a"}, std::nullopt, phone()); }, {},
         EditError::appNotFound("a")},
        {"an app nowhere", {PlistArray{}, appList({"a"})},
         [](const State& s) { return s.creatingFolder("F", {"a", "zz"}, std::nullopt, phone()); }, {},
         EditError::appNotFound("zz")},
        {"no lists at all", {}, [](const State& s) { return s.creatingFolder("F", {"a"}, std::nullopt, phone()); }, {},
         EditError::malformed()},
    });
}

TEST(HomeScreenFolderEditsTest, RenamingAFolder)
{
    // Shared by several rows: index 0 is a plain app, index 1 the folder, and index 2 lies just
    // past the end. There are no pages, so page 0 doesn't exist either.
    const PlistArray dock = PlistArray{app("d"), folder("D", {appList({"x"})})};
    // The name is trimmed at both ends only, so the space within "Work Stuff" stays. Trimming also
    // covers the no-break space, the ideographic space and the line separator, and must leave the
    // two-byte letters at the ends of the name whole. A name that is empty after trimming is
    // refused. Unlike the edits that take apps away, renaming tidies nothing up: an empty folder
    // and an empty page are both still there afterwards. No page number means the Dock.
    runEdits({
        {"white space and line breaks trimmed", {PlistArray{}, PlistArray{folder("F", {appList({"a"})})}},
         [](const State& s) { return s.renamingFolder(0, 0, "  Work Stuff\n"); }, {"", "Work Stuff[a]"}},
        {"Unicode spaces trimmed", {PlistArray{}, PlistArray{folder("F", {appList({"a"})})}},
         [](const State& s) { return s.renamingFolder(0, 0, "\u00A0\u3000\xC3\xA9t\xC3\xA9\u2028\t"); },
         {"", "\xC3\xA9t\xC3\xA9[a]"}},
        {"a Dock folder", {dock}, [](const State& s) { return s.renamingFolder(std::nullopt, 1, "N"); }, {"d N[x]"}},
        {"empty pages stay", {PlistArray{}, PlistArray{folder("F", {})}, PlistArray{}},
         [](const State& s) { return s.renamingFolder(0, 0, "N"); }, {"", "N[]", ""}},
        {"spaces only", {dock}, [](const State& s) { return s.renamingFolder(std::nullopt, 1, " \n\t "); }, {},
         EditError::invalidDestination()},
        {"not a folder", {dock}, [](const State& s) { return s.renamingFolder(std::nullopt, 0, "N"); }, {},
         EditError::invalidDestination()},
        {"outside the list", {dock}, [](const State& s) { return s.renamingFolder(std::nullopt, 2, "N"); }, {},
         EditError::invalidDestination()},
        {"no such page", {dock}, [](const State& s) { return s.renamingFolder(0, 0, "N"); }, {},
         EditError::invalidDestination()},
    });
    const State unreadable = unreadableState();
    EXPECT_THROW((void)unreadable.renamingFolder(0, 0, "  "), EditError); // refused before reading
}

TEST(HomeScreenFolderEditsTest, DissolvingAFolder)
{
    // The apps replace the folder, so n apps need n - 1 more cells. In the Dock, three apps plus
    // two make five, over its limit of 4, and the edit is refused; on a page the surplus moves on
    // instead. With 22 apps and a folder of three, 22 + 3 = 25, so c goes to a new page. With 23
    // apps it is 26, and b and c go to the front of the next page, ahead of q. A folder with no
    // iconLists counts as empty, but lists of a wrong shape are malformed.
    runEdits({
        {"a Dock folder of two into a full Dock", {PlistArray{app("d1"), app("d2"), app("d3"), folder("D", {appList({"a", "b"})})}},
         [](const State& s) { return s.dissolvingFolder(std::nullopt, 3, phone()); }, {}, EditError::dockFull()},
        {"a Dock folder of one", {PlistArray{app("d1"), app("d2"), app("d3"), folder("D", {appList({"a"})})}},
         [](const State& s) { return s.dissolvingFolder(std::nullopt, 3, phone()); }, {"d1 d2 d3 a"}},
        {"apps stand where the folder stood", {PlistArray{}, PlistArray{app("x"), folder("F", {appList({"a"}), appList({"b"})}), app("y")}},
         [](const State& s) { return s.dissolvingFolder(0, 1, phone()); }, {"", "x a b y"}},
        {"two free cells need no push", {PlistArray{}, join(numberedApps("p", 21), {folder("F", {appList({"a", "b", "c"})})})},
         [](const State& s) { return s.dissolvingFolder(0, 21, phone()); }, {"", numbered("p", 1, 21) + " a b c"}},
        {"one free cell pushes the last icon on", {PlistArray{}, join(numberedApps("p", 22), {folder("F", {appList({"a", "b", "c"})})})},
         [](const State& s) { return s.dissolvingFolder(0, 22, phone()); }, {"", numbered("p", 1, 22) + " a b", "c"}},
        {"a full page pushes every icon over", {PlistArray{}, join(numberedApps("p", 23), {folder("F", {appList({"a", "b", "c"})})}), appList({"q"})},
         [](const State& s) { return s.dissolvingFolder(0, 23, phone()); }, {"", numbered("p", 1, 23) + " a", "b c q"}},
        {"a folder without pages leaves nothing", {PlistArray{}, PlistArray{PlistDictionary{{"listType", "folder"}}}, appList({"x"})},
         [](const State& s) { return s.dissolvingFolder(0, 0, phone()); }, {"", "x"}},
        // Pages of another shape may hold apps that dissolving would drop with the folder.
        {"pages that are not all lists",
         {PlistArray{}, PlistArray{PlistDictionary{{"displayName", "F"}, {"listType", "folder"},
                                                   {"iconLists", PlistArray{appList({"a"}), app("b")}}}}},
         [](const State& s) { return s.dissolvingFolder(0, 0, phone()); }, {}, EditError::malformed()},
        {"pages that are no list",
         {PlistArray{}, PlistArray{PlistDictionary{{"displayName", "F"}, {"listType", "folder"}, {"iconLists", app("a")}}}},
         [](const State& s) { return s.dissolvingFolder(0, 0, phone()); }, {}, EditError::malformed()},
        {"not a folder", {PlistArray{}, appList({"x"})}, [](const State& s) { return s.dissolvingFolder(0, 0, phone()); },
         {}, EditError::invalidDestination()},
        {"a negative page", {PlistArray{}, PlistArray{folder("F", {appList({"a"})})}},
         [](const State& s) { return s.dissolvingFolder(-1, 0, phone()); }, {}, EditError::invalidDestination()},
    });
}

TEST(HomeScreenFolderEditsTest, MovingAFolder)
{
    // The folder stands at index 1 of six icons, with apps on both sides, so that moves in either
    // direction change the order.
    const PlistArray page = PlistArray{app("a"), folder("F", {appList({"z"})}), app("b"), app("c"), app("d"), app("e")};
    // The target index counts positions before the folder is taken out: index 4 is where d stands,
    // so F lands in front of d and ends up at index 3. A target page one past the last is created,
    // while two past is refused. On a full page of 24 the policy decides: refuse reports that
    // page's number, pushLastToNextPage sends p24 on to a new page, and nextPageWithRoom leaves
    // the page alone and puts the folder on a new one. Page -1 doesn't reach the Dock, even though
    // a folder stands there.
    runEdits({
        {"later on its own page", {PlistArray{}, page},
         [](const State& s) { return s.movingFolder(0, 1, 0, 4, phone(), Policy::refuse); }, {"", "a b c F[z] d e"}},
        {"to the front", {PlistArray{}, page},
         [](const State& s) { return s.movingFolder(0, 1, 0, 0, phone(), Policy::refuse); }, {"", "F[z] a b c d e"}},
        {"to a new page, its old page emptied", {PlistArray{}, appList({"x"}), PlistArray{folder("F", {appList({"z"})})}},
         [](const State& s) { return s.movingFolder(1, 0, 2, std::nullopt, phone(), Policy::refuse); }, {"", "x", "F[z]"}},
        {"two past the last page", {PlistArray{}, page},
         [](const State& s) { return s.movingFolder(0, 1, 2, std::nullopt, phone(), Policy::refuse); }, {},
         EditError::invalidDestination()},
        {"onto a full page, refused", {PlistArray{}, page, numberedApps("p", 24)},
         [](const State& s) { return s.movingFolder(0, 1, 1, 0, phone(), Policy::refuse); }, {}, EditError::pageFull(1)},
        {"onto a full page, pushing", {PlistArray{}, page, numberedApps("p", 24)},
         [](const State& s) { return s.movingFolder(0, 1, 1, 0, phone(), Policy::pushLastToNextPage); },
         {"", "a b c d e", "F[z] " + numbered("p", 1, 23), "p24"}},
        {"onto a full page, next with room", {PlistArray{}, page, numberedApps("p", 24)},
         [](const State& s) { return s.movingFolder(0, 1, 1, 0, phone(), Policy::nextPageWithRoom); },
         {"", "a b c d e", numbered("p", 1, 24), "F[z]"}},
        {"from the Dock", {PlistArray{folder("D", {appList({"z"})})}, appList({"a"})},
         [](const State& s) { return s.movingFolder(-1, 0, 0, std::nullopt, phone(), Policy::refuse); }, {},
         EditError::invalidDestination()},
        {"not a folder", {PlistArray{}, page},
         [](const State& s) { return s.movingFolder(0, 0, 0, std::nullopt, phone(), Policy::refuse); }, {},
         EditError::invalidDestination()},
        {"a negative index", {PlistArray{}, page},
         [](const State& s) { return s.movingFolder(0, 1, 0, -1, phone(), Policy::refuse); }, {},
         EditError::invalidDestination()},
    });
}

TEST(HomeScreenFolderEditsTest, ListingAFoldersApps)
{
    // Two folders share the name "Twice", one in the Dock and one on a page. "Mixed" holds an icon
    // without a bundleIdentifier and an entry that is a bare string between its two apps.
    const State state = stateOf({
        PlistArray{folder("Twice", {appList({"dock1"}), appList({"dock2"})})},
        PlistArray{folder("Twice", {appList({"page1"})}), folder("Empty", {}),
                   folder("Mixed", {PlistArray{app("m1"), PlistDictionary{{"displayIdentifier", "only-display"}},
                                               Plist("stray"), app("m2")}})},
    });
    // The first folder of that name in layout order wins, the Dock's here. Its pages are joined in
    // order, and page1 of the second folder is not added.
    EXPECT_EQ(state.appsInFolder("Twice"), (std::vector<std::string>{"dock1", "dock2"}));
    // An empty list means the folder exists but holds no apps; no value at all means no such
    // folder was found.
    EXPECT_EQ(state.appsInFolder("Empty"), std::vector<std::string>{});
    // Entries without a bundleIdentifier are passed over, and the apps after them are still
    // listed.
    EXPECT_EQ(state.appsInFolder("Mixed"), (std::vector<std::string>{"m1", "m2"}));
    // Names are compared with regard to case.
    EXPECT_EQ(state.appsInFolder("twice"), std::nullopt);
    // Where the edits throw on data they can't read, this lookup only gives no value, and the same
    // goes for raw data that is a dictionary and not a list.
    EXPECT_EQ(unreadableState().appsInFolder("Twice"), std::nullopt);
    EXPECT_EQ(State::fromRaw(PlistDictionary{}).appsInFolder("Twice"), std::nullopt);
}
