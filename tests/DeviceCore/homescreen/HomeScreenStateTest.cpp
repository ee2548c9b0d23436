/*
 * Exercises HomeScreenState, which holds a Home Screen as encoded property list bytes: an array of
 * icon lists, with the Dock at index 0 and page n at index n + 1. An edit returns a new state, so
 * the tests build a state from lists, apply one edit and compare the result with the lists they
 * expect. Moves run through tables of MoveCase rows that runMoves checks for layout, displaced
 * icons and errors. The tests on the fixture instead make the same change by hand to the decoded
 * tree and compare encoded bytes, which also catches a lost key or a changed value type.
 */
#include "DeviceCore/homescreen/HomeScreenState.h"

#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/plist/PlistCodec.h"
#include "HomeScreenTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace DeviceCore;
using namespace HomeScreenTest;
using EditError = HomeScreenState::EditError;
using Destination = HomeScreenState::Destination;
using Policy = HomeScreenState::PageFullPolicy;

namespace {

// Takes the first list by value, so the entries of b are appended to a copy and the caller's list
// stays as it was.
PlistArray join(PlistArray a, const PlistArray& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Wraps the lists that raw() returns in one root array again, so that they can be encoded and
// compared byte for byte with plist().
Plist rootOf(const HomeScreenState::IconLists& lists)
{
    PlistArray root;
    for (const auto& list : lists)
        root.emplace_back(list);
    return Plist(std::move(root));
}

// The expected results below rest on these capacities: 4 icons fill the Dock, 24 cells fill a page
// and 9 apps fill a folder page.
const HomeScreenMetrics& phone() { return HomeScreenMetrics::iPhone(); }

} // namespace

// raw() has to throw on data it cannot interpret, while layout() and widgetCount() must still
// return something to show. The three states fail at different depths: a wrong root type,
// undecodable bytes, and one wrong entry inside a proper root.
TEST(HomeScreenStateTest, UnreadableStatesFailRawButNotLayoutOrWidgetCount)
{
    const HomeScreenState dictionaryRoot = HomeScreenState::fromRaw(PlistDictionary{{"a", 1}});
    EXPECT_THROW((void)dictionaryRoot.raw(), EditError);
    // EXPECT_THROW checks only the type of the exception, so the call is repeated to compare which
    // EditError it was. A call that did not throw would slip through this block, but the
    // expectation above already covers that.
    try {
        (void)dictionaryRoot.raw();
    } catch (const EditError& error) {
        EXPECT_EQ(error, EditError::malformed());
    }
    // The bytes carry the binary property list signature but no valid body, so decoding itself
    // fails. That gives a PlistError, whereas data that decodes into the wrong shape gives an
    // EditError.
    const HomeScreenState garbage(Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2});
    EXPECT_THROW((void)garbage.raw(), PlistError);
    // The first entry is a proper list and the second is a string, so a single entry of the wrong
    // type makes the whole state unreadable.
    const HomeScreenState nestedBad = HomeScreenState::fromRaw(PlistArray{Plist(PlistArray{}), Plist("x")});
    EXPECT_THROW((void)nestedBad.raw(), EditError);

    for (const HomeScreenState* state : {&dictionaryRoot, &garbage, &nestedBad}) {
        // The placeholder in unknownKeys is how a caller of layout() can tell an unreadable state
        // from an empty Home Screen, since the Dock is empty in both.
        EXPECT_EQ(state->layout().unknownKeys, std::vector<std::string>{"<root is not an array of arrays>"});
        EXPECT_TRUE(state->layout().dock.empty());
        EXPECT_EQ(state->widgetCount(), 0);
    }
    // A failed edit throws the reader's error unchanged.
    EXPECT_THROW((void)garbage.moving("a", Destination::dock(), phone(), Policy::refuse), PlistError);
}

TEST(HomeScreenStateTest, ErrorTextsPoliciesAndCells)
{
    EXPECT_STREQ(EditError::appNotFound("com.x").what(), "com.x is not on the Home Screen");
    // Page indexes start at 0 in the code and at 1 in the text, so index 0 reads as page 1 while
    // page() still returns 0.
    EXPECT_EQ(EditError::pageFull(0).description(), "page 1 is full");
    EXPECT_EQ(EditError::pageFull(0).page(), 0);
    EXPECT_STREQ(EditError::dockFull().what(), "the Dock is full");
    EXPECT_STREQ(EditError::invalidDestination().what(), "that spot doesn't exist");
    EXPECT_STREQ(EditError::malformed().what(), "the Home Screen data is not in the expected shape");
    // Equality takes in the identifier or page as well as the kind of error. The move tables
    // depend on this, because they compare whole errors.
    EXPECT_EQ(EditError::appNotFound("a"), EditError::appNotFound("a"));
    EXPECT_FALSE(EditError::appNotFound("a") == EditError::appNotFound("b"));
    EXPECT_FALSE(EditError::pageFull(1) == EditError::pageFull(2));

    EXPECT_EQ(HomeScreenState::pageFullPolicy("nextPageWithRoom"), Policy::nextPageWithRoom);
    // Names are matched with their case. An unknown name gives nullopt here, but the JSON
    // conversion below throws for one.
    EXPECT_EQ(HomeScreenState::pageFullPolicy("NextPageWithRoom"), std::nullopt);
    EXPECT_EQ(HomeScreenState::allPageFullPolicies(),
              (std::vector<Policy>{Policy::refuse, Policy::pushLastToNextPage, Policy::nextPageWithRoom}));
    EXPECT_EQ(nlohmann::json(Policy::pushLastToNextPage), "pushLastToNextPage");
    EXPECT_EQ(nlohmann::json("refuse").get<Policy>(), Policy::refuse);
    EXPECT_THROW((void)nlohmann::json("Refuse").get<Policy>(), JSONDecodingError);

    // One entry of each sort that cellsUsed must tell apart. The last has an elements key that is
    // not even a list, yet its gridSize still counts.
    const PlistArray list = {app("a"), widget("w", "medium"), Plist("stray"), folder("F", {appList({"x", "y"})}),
                             PlistDictionary{{"elements", 1}, {"gridSize", 4}}};
    // In list order: an app takes 1 cell, a medium widget 8, the stray string 0, a folder 1
    // however many apps it holds, and the last entry the 4 cells its gridSize states, 14 in all.
    EXPECT_EQ(HomeScreenState::cellsUsed(list, phone()), 1 + 8 + 0 + 1 + 4);
    // The three are d in the Dock, the medium widget w, and the dictionary that has an elements
    // key.
    EXPECT_EQ(stateOf({PlistArray{widget("d")}, list}).widgetCount(), 3); // the Dock counts at top level

    EXPECT_EQ(Destination::page(1, 2), Destination::page(1, 2));
    // A destination without an index means the end of the list, so it must differ from one that
    // names a position.
    EXPECT_FALSE(Destination::page(1, 2) == Destination::page(1));
    // Equal destinations must hash alike for use in unordered containers. Unequal ones may
    // collide, so nothing is asserted about them.
    EXPECT_EQ(std::hash<Destination>{}(Destination::folder(0, 1)), std::hash<Destination>{}(Destination::folder(0, 1)));
}

TEST(HomeScreenStateTest, RichStateSurvivesReadingAndEditingLosslessly)
{
    // The pointer comes from one reading of the fixture and the length from another. Temporaries
    // live until the end of the full expression, so the bytes behind the view outlast the decode
    // call.
    const Plist device = PlistXML::decode(std::string_view(
        reinterpret_cast<const char*>(readFixture("iconstate-rich.plist").data()), readFixture("iconstate-rich.plist").size()));
    // An assertion that ends the test, because the code below dereferences the root array without
    // checking it again.
    ASSERT_TRUE(device.array());

    // Reading and writing back without an edit changes nothing, and the bytes are stable.
    const HomeScreenState state = HomeScreenState::fromRaw(device);
    EXPECT_EQ(state.plist(), PlistBinary::encode(device));
    EXPECT_EQ(PlistBinary::encode(rootOf(state.raw())), state.plist());
    EXPECT_EQ(HomeScreenState::encodeRaw(state.raw()), state);
    EXPECT_EQ(state.widgetCount(), 1);

    // Moving one app: only its move differs. The expected value is the device's with that one change.
    const HomeScreenState moved =
        state.moving("com.example.three", Destination::dock(1), phone(), Policy::refuse);
    // The expected tree is a separate copy, edited by hand. The app is the first entry of page 1,
    // which is list 2, and goes to slot 1 of the Dock, which is list 0.
    Plist expected = device;
    PlistArray& lists = *expected.array();
    // Copied before the erase, which destroys the original entry.
    Plist three = (*lists[2].array())[0];
    lists[2].array()->erase(lists[2].array()->begin());
    lists[0].array()->insert(lists[0].array()->begin() + 1, three);
    EXPECT_EQ(moved.plist(), PlistBinary::encode(expected));

    // Taking an app out of a folder keeps the folder's other keys in their places.
    const HomeScreenState outOfFolder =
        state.moving("com.example.g3", Destination::page(1), phone(), Policy::refuse);
    Plist expected2 = device;
    PlistArray& lists2 = *expected2.array();
    // The folder is the second entry of page 0. This is a reference into expected2, so changing it
    // changes the tree that is encoded below.
    PlistDictionary& games = *(*lists2[1].array())[1].dictionary();
    Plist g3 = (*(*games.find("iconLists")->array())[1].array())[0];
    // Drops the folder's whole second page, because taking g3 out leaves that page empty and an
    // emptied folder page is removed.
    games.find("iconLists")->array()->pop_back();
    // The destination names no position, so the app goes to the end of page 1.
    lists2[2].array()->push_back(g3);
    EXPECT_EQ(outOfFolder.plist(), PlistBinary::encode(expected2));

    // The decoded result still tells integers, reals and Booleans apart.
    const auto raw = moved.raw();
    // Entry 0 of the Dock lies before the insertion at slot 1, so it keeps its index.
    const PlistDictionary& safari = *raw[0][0].dictionary();
    EXPECT_TRUE(safari.find("bundleVersion")->isReal());
    EXPECT_TRUE(safari.find("badgeCount")->isInteger());
    EXPECT_TRUE(safari.find("iconModDate")->isDate());
    EXPECT_TRUE(raw[0][2].isString()); // the stray entry stays where it was, after the moved app
    const PlistDictionary& one = *raw[1][0].dictionary();
    EXPECT_TRUE(one.find("huge")->isUnsignedInteger());
    EXPECT_TRUE(one.find("zOrderFirst")->isBoolean());
    // The text holds a character outside the basic plane and two accented letters. Binary property
    // lists store such strings as UTF-16, so the first needs a surrogate pair and would break if
    // units were converted one by one.
    EXPECT_EQ(*one.find("displayName")->string(), "One \xF0\x9F\x98\x80 \xC3\xBCn\xC3\xAF");
    // This key would come late in an alphabetical order, so finding it first shows that
    // dictionaries keep the device's key order and are not sorted.
    EXPECT_EQ(one.entries().front().key, "zOrderFirst");
    EXPECT_TRUE(raw[1][3].isData());
}

namespace {

// One row of a move table. Rows are filled in by position, so the order of the fields matters, and
// the fields with defaults must stay last for short rows to leave them out.
struct MoveCase {
    const char* what;
    // The Dock comes first, then the pages, so lists[1] is page 0.
    std::vector<PlistArray> lists;
    std::string app;
    Destination to;
    Policy policy;
    std::vector<std::string> expected; // empty when an error is expected
    std::optional<EditError> error = std::nullopt;
    // Identifiers of the apps that the pushing policy moved to a later page, in the order they
    // were pushed. This can include the moved app itself.
    std::vector<std::string> pushedApps = {};
    // Pushed folders are listed apart from apps, by display name.
    std::vector<std::string> pushedFolders = {};
    // True when the nextPageWithRoom policy put the app on another page than the one asked for.
    bool redirected = false;
    // A copy held by each row, so that a row can run with other grid sizes.
    HomeScreenMetrics metrics = HomeScreenMetrics::iPhone();
};

// Runs each row on a fresh state and checks either the result or the error. A row's text is added
// to its failures, since they would otherwise all point at the same lines.
void runMoves(const std::vector<MoveCase>& cases)
{
    for (const auto& c : cases) {
        const HomeScreenState before = stateOf(c.lists);
        try {
            const auto result = before.movingReportingDisplaced(c.app, c.to, c.metrics, c.policy);
            // The edit succeeded although an error was expected. The row's expected lists are
            // empty then, so the comparisons are skipped.
            if (c.error) {
                ADD_FAILURE() << c.what << ": expected " << c.error->what();
                continue;
            }
            // describeState gives one string per list, Dock first. F[x y|z] is a folder F with two
            // pages, W:w a widget, and ? an entry that is not a dictionary.
            EXPECT_EQ(describeState(result.state), c.expected) << c.what;
            EXPECT_EQ(result.pushedApps, c.pushedApps) << c.what;
            EXPECT_EQ(result.pushedFolders, c.pushedFolders) << c.what;
            EXPECT_EQ(result.redirected, c.redirected) << c.what;
            // moving() must give the same state as the reporting variant and differ only in
            // leaving out the report.
            EXPECT_EQ(before.moving(c.app, c.to, c.metrics, c.policy), result.state) << c.what;
        } catch (const EditError& error) {
            // Only EditError is caught here. Another exception type leaves runMoves and fails the
            // whole test.
            if (!c.error)
                ADD_FAILURE() << c.what << ": threw " << error.what();
            else
                EXPECT_EQ(error, *c.error) << c.what << ": threw " << error.what();
        }
        EXPECT_EQ(before, stateOf(c.lists)) << c.what; // the edited state never changes
    }
}

} // namespace

TEST(HomeScreenStateTest, MovesWithinAndBetweenDockAndPages)
{
    // A full Dock. Moves inside it must still succeed under refuse, because the app leaves its
    // slot before room is checked.
    const PlistArray dock4 = appList({"d1", "d2", "d3", "d4"});
    // An index refers to the list as it was before the app left. Moving d3 from slot 2 to dock(4)
    // therefore inserts at 3 and gives d1 d2 d4 d3, while dock(1) lies before the gap and stays 1.
    // Coming from another list, the index is used unchanged. With two pages, page(2) creates a
    // third but page(3) is refused. A page emptied by the move disappears, while the Dock, being
    // list 0, stays even when empty.
    runMoves({
        {"within a full Dock, index past the removal", {dock4}, "d3", Destination::dock(4), Policy::refuse,
         {"d1 d2 d4 d3"}},
        {"within a full Dock, index before the removal", {dock4}, "d3", Destination::dock(1), Policy::refuse,
         {"d1 d3 d2 d4"}},
        {"into a full Dock from a page", {dock4, appList({"a"})}, "a", Destination::dock(0), Policy::refuse, {},
         EditError::dockFull()},
        {"Dock without index appends", {appList({"d1"}), appList({"a", "b"})}, "a", Destination::dock(),
         Policy::refuse, {"d1 a", "b"}},
        {"page index adjusted on the same page", {PlistArray{}, appList({"a", "b", "c", "d"})}, "a",
         Destination::page(0, 3), Policy::refuse, {"", "b c a d"}},
        {"page index not adjusted from another list", {appList({"d1"}), appList({"a", "b"})}, "d1",
         Destination::page(0, 1), Policy::refuse, {"", "a d1 b"}},
        {"onto the page just after the last makes it", {PlistArray{}, appList({"a"}), appList({"b", "c"})}, "c",
         Destination::page(2), Policy::refuse, {"", "a", "b", "c"}},
        {"two past the last page", {PlistArray{}, appList({"a"}), appList({"b"})}, "a", Destination::page(3),
         Policy::refuse, {}, EditError::invalidDestination()},
        {"the last page emptied disappears, the emptied Dock stays", {appList({"d"}), appList({"a"}), appList({"b"})},
         "b", Destination::page(0, 0), Policy::refuse, {"d", "b a"}},
        {"the Dock emptied stays", {appList({"d"}), appList({"a"})}, "d", Destination::page(0), Policy::refuse,
         {"", "a d"}},
        {"an app known only by displayIdentifier",
         {PlistArray{PlistDictionary{{"displayIdentifier", "com.d"}}}, appList({"a"})}, "com.d",
         Destination::page(0, 0), Policy::refuse, {"", "com.d a"}},
        {"a widget is never the app", {PlistArray{}, PlistArray{widget("com.w"), app("a")}}, "com.w",
         Destination::page(0), Policy::refuse, {}, EditError::appNotFound("com.w")},
        {"unknown app", {PlistArray{}, appList({"a"})}, "zz", Destination::dock(), Policy::refuse, {},
         EditError::appNotFound("zz")},
        {"entries that are not dictionaries are passed over and kept",
         {PlistArray{Plist(1)}, PlistArray{Plist("s"), app("a")}}, "a", Destination::dock(0), Policy::refuse,
         {"a ?", "?"}},
        {"no lists at all", {}, "a", Destination::dock(), Policy::refuse, {}, EditError::appNotFound("a")},
        {"a negative page index", {PlistArray{}, appList({"a", "b"})}, "a", Destination::page(0, -1),
         Policy::refuse, {}, EditError::invalidDestination()},
        {"a negative Dock index", {PlistArray{}, appList({"a"})}, "a", Destination::dock(-2), Policy::refuse, {},
         EditError::invalidDestination()},
        {"a negative page", {PlistArray{}, appList({"a"})}, "a", Destination::page(-1), Policy::refuse, {},
         EditError::invalidDestination()},
    });
}

// Removal searches the Dock, the pages and the folders, and then clears away what it emptied, from
// the inside out: folder page, folder, page.
TEST(HomeScreenStateTest, RemovingAnAppTakesEveryIconOfItAsTheDeviceDoes)
{
    struct Case {
        const char* what;
        std::vector<PlistArray> lists;
        std::vector<std::string> expected;
    };
    // Each row removes x. Only containers that this removal empties are dropped, so a page that
    // was blank beforehand stays as an empty string in the result. When x is the only app of a
    // folder that stands alone on its page, folder and page both go and just the Dock is left.
    const Case cases[] = {
        {"from the Dock, which stays when emptied", {appList({"x"}), appList({"a"})}, {"", "a"}},
        {"from a page, keeping the order of the rest", {PlistArray{}, appList({"a", "x", "b"})}, {"", "a b"}},
        {"a page it empties goes", {appList({"d"}), appList({"a"}), appList({"x"}), appList({"b"})}, {"d", "a", "b"}},
        {"a page empty before stays", {appList({"d"}), PlistArray{}, appList({"x", "a"})}, {"d", "", "a"}},
        {"from a folder", {PlistArray{}, PlistArray{folder("F", {appList({"a", "x"}), appList({"b"})})}},
         {"", "F[a|b]"}},
        {"a folder page it empties goes", {PlistArray{}, PlistArray{folder("F", {appList({"a"}), appList({"x"})})}},
         {"", "F[a]"}},
        {"a folder it empties goes, and its page", {appList({"d"}), PlistArray{folder("F", {appList({"x"})})}},
         {"d"}},
        {"every icon of it", {appList({"x"}), PlistArray{app("x"), folder("F", {appList({"x", "a"})}), app("b")}},
         {"", "F[a] b"}},
        {"known only by displayIdentifier", {PlistArray{PlistDictionary{{"displayIdentifier", "x"}}, app("a")}},
         {"a"}},
        {"a widget of the same identifier stays", {PlistArray{}, PlistArray{widget("x"), app("a")}}, {"", "W:x a"}},
        {"entries that are not dictionaries stay", {PlistArray{Plist(1), app("x")}, PlistArray{Plist("s")}}, {"?", "?"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const HomeScreenState before = stateOf(each.lists);
        EXPECT_EQ(describeState(before.removingApp("x")), each.expected);
        EXPECT_EQ(before, stateOf(each.lists)) << "the state itself never changes";
    }
    const HomeScreenState without = stateOf({appList({"d"}), appList({"a"})});
    // Removing an app that is not there is no error, unlike moving one, which throws appNotFound.
    EXPECT_EQ(without.removingApp("x"), without) << "no icon of it: the very same bytes";
    // The exception type is left open here. The next line fixes it for a root that decodes but is
    // a dictionary.
    EXPECT_ANY_THROW(unreadableState().removingApp("x"));
    EXPECT_THROW(HomeScreenState::encodeRaw(Plist(PlistDictionary{})).removingApp("x"), HomeScreenState::EditError);
}

TEST(HomeScreenStateTest, MovesIntoAndOutOfFolders)
{
    // Exactly fills one folder page, so the next app added has to open a second.
    const PlistArray nine = numberedApps("f", 9);
    // In folder(page, index, folderPage, position) the last two are optional, and without a folder
    // page the last one is used. Indexes again refer to the layout before the move. With a, F[x],
    // b, moving x to slot 2 dissolves F at slot 1, so x lands at 1 and gives a x b. If F keeps an
    // app, nothing shifts. Taking the only app of F as the destination F itself is refused, though
    // G then slides into that slot. An iconLists of 3 is replaced by one page, but a list with one
    // bad page is refused, since rewriting it could lose entries.
    runMoves({
        {"the only app of a folder leaves and the folder goes", {PlistArray{}, PlistArray{app("a"), folder("F", {appList({"x"})}), app("b")}},
         "x", Destination::page(0, 2), Policy::refuse, {"", "a x b"}},
        {"one of two leaves, its emptied folder page goes",
         {PlistArray{}, PlistArray{folder("F", {appList({"x"}), appList({"y"})})}}, "x", Destination::page(0),
         Policy::refuse, {"", "F[y] x"}},
        {"a folder staying behind does not shift the index",
         {PlistArray{}, PlistArray{folder("F", {appList({"x", "y"})}), app("a"), app("b")}}, "x",
         Destination::page(0, 2), Policy::refuse, {"", "F[y] a x b"}},
        {"into a folder, folder index adjusted", {PlistArray{}, PlistArray{app("a"), folder("F", {appList({"x"})}), app("b")}},
         "a", Destination::folder(0, 1), Policy::refuse, {"", "F[x a] b"}},
        {"into a folder page and position", {appList({"d"}), PlistArray{folder("F", {appList({"x", "y"}), appList({"z"})})}},
         "d", Destination::folder(0, 0, 0, 1), Policy::refuse, {"", "F[x d y|z]"}},
        {"a full last folder page opens a new one", {appList({"d"}), PlistArray{folder("F", {nine})}}, "d",
         Destination::folder(0, 0), Policy::refuse, {"", "F[" + numbered("f", 1, 9) + "|d]"}},
        {"a folder page far past the end opens one new page",
         {appList({"d"}), PlistArray{folder("F", {appList({"x"}), appList({"y"})})}}, "d",
         Destination::folder(0, 0, 7), Policy::refuse, {"", "F[x|y|d]"}},
        {"a folder whose iconLists is not a list of lists gets one page",
         {appList({"d"}), PlistArray{PlistDictionary{{"listType", "folder"}, {"displayName", "F"}, {"iconLists", 3}}}},
         "d", Destination::folder(0, 0), Policy::refuse, {"", "F[d]"}},
        {"a folder with a page that is not a list keeps what it holds",
         {appList({"d"}), PlistArray{PlistDictionary{{"listType", "folder"}, {"displayName", "F"},
                                                     {"iconLists", PlistArray{appList({"x"}), app("y")}}}}},
         "d", Destination::folder(0, 0), Policy::refuse, {}, EditError::malformed()},
        {"a Dock folder", {PlistArray{app("d"), folder("D", {appList({"x"})})}, appList({"a"})}, "a",
         Destination::dockFolder(1, std::nullopt, 0), Policy::refuse, {"d D[a x]"}},
        {"a Dock folder index adjusted", {PlistArray{app("d"), folder("D", {appList({"x"})})}, appList({"a"})}, "d",
         Destination::dockFolder(1), Policy::refuse, {"D[x d]", "a"}},
        {"a full Dock takes an app into its folder", {PlistArray{app("d1"), app("d2"), app("d3"), folder("D", {appList({"x"})})}, appList({"a"})},
         "a", Destination::dockFolder(3), Policy::refuse, {"d1 d2 d3 D[x a]"}},
        {"not a folder there", {PlistArray{}, appList({"a", "b"})}, "a", Destination::folder(0, 0), Policy::refuse, {},
         EditError::invalidDestination()},
        {"a folder position outside its list", {PlistArray{}, appList({"a", "b"})}, "a", Destination::folder(0, 5),
         Policy::refuse, {}, EditError::invalidDestination()},
        {"a folder on a page that does not exist", {PlistArray{}, appList({"a"})}, "a", Destination::folder(1, 0),
         Policy::refuse, {}, EditError::invalidDestination()},
        {"into the folder that the move itself dissolves",
         {PlistArray{}, PlistArray{folder("F", {appList({"x"})}), folder("G", {appList({"y"})})}}, "x",
         Destination::folder(0, 0), Policy::refuse, {}, EditError::invalidDestination()},
        {"a negative folder page", {appList({"d"}), PlistArray{folder("F", {appList({"x"})})}}, "d",
         Destination::folder(0, 0, -1), Policy::refuse, {}, EditError::invalidDestination()},
        {"a negative folder index", {appList({"d"}), PlistArray{folder("F", {appList({"x"})})}}, "d",
         Destination::folder(0, -1), Policy::refuse, {}, EditError::invalidDestination()},
    });
}

TEST(HomeScreenStateTest, FullPagesFollowThePolicy)
{
    // 24 apps use up the cells of a page, so one more icon brings the policy into play.
    const PlistArray fullP = numberedApps("p", 24);
    const PlistArray fullQ = numberedApps("q", 24);
    const PlistArray dockX = appList({"X"});
    // What remains of the first page once p24 has been pushed off it.
    const std::string p1to23 = numbered("p", 1, 23);
    // Pushing inserts first and then sends the last icon that is not a widget to the front of the
    // next page, repeating until a page has room. X at slot 0 pushes p24, which pushes q24 onto a
    // new page. An index past the end makes X itself the last icon, so X travels on, but without
    // an index X stays and p24 goes. With 20 apps and a 4-cell widget, p20 moves and the widget
    // stays. Under nextPageWithRoom nothing is pushed: X goes to the front of the next page with
    // room and its index is ignored.
    runMoves({
        {"refuse", {dockX, fullP}, "X", Destination::page(0, 0), Policy::refuse, {}, EditError::pageFull(0)},
        {"refuse on a later page", {dockX, appList({"a"}), fullP}, "X", Destination::page(1), Policy::refuse, {},
         EditError::pageFull(1)},
        {"a move within a full page succeeds", {PlistArray{}, fullP}, "p1", Destination::page(0, 24), Policy::refuse,
         {"", numbered("p", 2, 24) + " p1"}},
        {"push cascades over full pages and makes a last page", {dockX, fullP, fullQ}, "X",
         Destination::page(0, 0), Policy::pushLastToNextPage,
         {"", "X " + p1to23, "p24 " + numbered("q", 1, 23), "q24"}, std::nullopt, {"p24", "q24"}},
        {"push stops at a page with room", {dockX, fullP, appList({"r"})}, "X", Destination::page(0, 0),
         Policy::pushLastToNextPage, {"", "X " + p1to23, "p24 r"}, std::nullopt, {"p24"}},
        {"push with an index past the end moves the app itself on", {dockX, fullP}, "X", Destination::page(0, 30),
         Policy::pushLastToNextPage, {"", numbered("p", 1, 24), "X"}, std::nullopt, {"X"}},
        {"push without an index keeps the app last on the page", {dockX, fullP, fullQ, appList({"r"})}, "X",
         Destination::page(0), Policy::pushLastToNextPage, {"", p1to23 + " X", "p24 " + numbered("q", 1, 23), "q24 r"},
         std::nullopt, {"p24", "q24"}},
        {"next page with room", {dockX, fullP, appList({"r"})}, "X", Destination::page(0, 3), Policy::nextPageWithRoom,
         {"", numbered("p", 1, 24), "X r"}, std::nullopt, {}, {}, true},
        {"next page with room makes a last page", {dockX, fullP}, "X", Destination::page(0), Policy::nextPageWithRoom,
         {"", numbered("p", 1, 24), "X"}, std::nullopt, {}, {}, true},
        {"the cascade passes over a widget", {dockX, join(numberedApps("p", 20), {widget("w")})}, "X",
         Destination::page(0, 0), Policy::pushLastToNextPage, {"", "X " + numbered("p", 1, 19) + " W:w", "p20"},
         std::nullopt, {"p20"}},
        {"on a page of widgets the app itself moves on",
         {dockX, PlistArray{widget("w1"), widget("w2"), widget("w3"), widget("w4"), widget("w5"), widget("w6")}}, "X",
         Destination::page(0, 0), Policy::pushLastToNextPage, {"", "W:w1 W:w2 W:w3 W:w4 W:w5 W:w6", "X"},
         std::nullopt, {"X"}},
        {"an icon pushed onto a page of widgets travels on",
         {dockX, fullP,
          PlistArray{widget("w1"), widget("w2"), widget("w3"), widget("w4"), widget("w5"), widget("w6")}},
         "X", Destination::page(0, 0), Policy::pushLastToNextPage,
         {"", "X " + p1to23, "W:w1 W:w2 W:w3 W:w4 W:w5 W:w6", "p24"}, std::nullopt, {"p24"}},
        {"a pushed folder is reported by name",
         {dockX, join(numberedApps("p", 23), {folder("F", {appList({"z"})})})}, "X", Destination::page(0, 0),
         Policy::pushLastToNextPage, {"", "X " + numbered("p", 1, 23), "F[z]"}, std::nullopt, {}, {"F"}},
        {"a pushed identifier equal to a pushed folder's name is left out",
         {dockX, join(numberedApps("p", 23),
                      {PlistDictionary{{"displayName", "F"}, {"displayIdentifier", "F"}, {"listType", "folder"}}})},
         "X", Destination::page(0, 0), Policy::pushLastToNextPage, {"", "X " + numbered("p", 1, 23), "F[]"},
         std::nullopt, {}, {"F"}},
    });
}

TEST(HomeScreenStateTest, CapacitiesOfZeroFromTheDeviceStillTerminate)
{
    // Starts from a copy of the phone's metrics, so only the capacities named here differ.
    HomeScreenMetrics zero = HomeScreenMetrics::iPhone();
    zero.columns = 0;
    zero.rows = 0;
    zero.folderColumns = 0;
    // A negative number must be handled like zero and not turn into a negative or wrapped
    // capacity.
    zero.folderRows = -3;
    HomeScreenMetrics huge = HomeScreenMetrics::iPhone();
    // Multiplied by 3 rows this exceeds the 64-bit range, and signed overflow is undefined in C++,
    // so the capacity has to be limited without doing the plain multiplication.
    huge.columns = INT64_MAX;
    huge.rows = 3;
    // With no cells a page could never have room, and the push would go on creating pages for
    // ever. The results show that a page still keeps one icon: X, a and b end on three pages, and
    // a folder page holding x sends X to a new one.
    runMoves({
        {"push on a grid of no cells", {appList({"X"}), appList({"a", "b"})}, "X", Destination::page(0, 0),
         Policy::pushLastToNextPage, {"", "X", "a", "b"}, std::nullopt, {"a", "b"}, {}, false, zero},
        {"next page on a grid of no cells", {appList({"X"}), appList({"a"})}, "X", Destination::page(0),
         Policy::nextPageWithRoom, {"", "a", "X"}, std::nullopt, {}, {}, true, zero},
        {"a folder grid of no entries", {appList({"X"}), PlistArray{folder("F", {appList({"x"})})}}, "X",
         Destination::folder(0, 0), Policy::refuse, {"", "F[x|X]"}, std::nullopt, {}, {}, false, zero},
        {"a grid too large to multiply", {appList({"X"}), appList({"a"})}, "X", Destination::page(0), Policy::refuse,
         {"", "a X"}, std::nullopt, {}, {}, false, huge},
    });
}

TEST(HomeScreenStateTest, RichStateSurvivesFolderAndWidgetEdits)
{
    // Kept in a named variable because the view passed to decode only points into it.
    const Bytes xml = readFixture("iconstate-rich.plist");
    const Plist device = PlistXML::decode(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
    const HomeScreenState state = HomeScreenState::fromRaw(device);
    // Identifies the widget stack that is the third entry of page 0, the one the expected trees
    // below change at index 2.
    const std::string stackID = "7C1E5A8B-2F7D-4C0A-9B21-0D6E3F4A5B6C";
    // Index 1 of the root is page 0, as the Dock comes first. It returns a reference into the tree
    // passed in, so changes made through it reach that tree.
    auto page0 = [](Plist& root) -> PlistArray& { return *(*root.array())[1].array(); };

    // Renaming changes the name in its place and nothing else.
    Plist renamed = device;
    page0(renamed)[1].dictionary()->set("displayName", "Play");
    // The spaces around the new name are trimmed before it is stored.
    EXPECT_EQ(state.renamingFolder(0, 1, " Play ").plist(), PlistBinary::encode(renamed));

    // Dissolving puts the folder's apps, unchanged, where it stood.
    Plist dissolved = device;
    PlistArray& page = page0(dissolved);
    // Both folder pages are copied out before the erase below destroys the folder that holds them.
    const PlistArray games = *(*page[1].get("iconLists")->array())[0].array();
    const PlistArray games2 = *(*page[1].get("iconLists")->array())[1].array();
    page.erase(page.begin() + 1);
    // The second page is inserted first. The first page then goes in at the same position and so
    // ends up in front, which keeps the folder's reading order.
    page.insert(page.begin() + 1, games2.begin(), games2.end());
    page.insert(page.begin() + 1, games.begin(), games.end());
    EXPECT_EQ(state.dissolvingFolder(0, 1, HomeScreenMetrics::iPhone()).plist(), PlistBinary::encode(dissolved));

    // Choosing a stack's top changes only that key; options only theirs.
    Plist topped = device;
    // The caller chooses the top widget by its index in the stack, but the state stores that
    // element's identifier.
    page0(topped)[2].dictionary()->set("userSelectedElementIdentifier", "0A0B0C0D-1111-4222-8333-444455556666");
    EXPECT_EQ(state.settingTopWidget(stackID, 0).plist(), PlistBinary::encode(topped));
    Plist optioned = device;
    page0(optioned)[2].dictionary()->set("allowsSuggestions", true);
    // The option passed as nullopt is left as it was and no key is written for it.
    EXPECT_EQ(state.settingStackOptions(stackID, true, std::nullopt).plist(), PlistBinary::encode(optioned));

    // Reordering the stack keeps each element's own keys, data included.
    const HomeScreenState reordered = state.reorderingWidgetStack(stackID, {1, 0});
    Plist expected = device;
    PlistArray& elements = *page0(expected)[2].get("elements")->array();
    // The order {1, 0} lists old indexes in their new sequence, which for two elements is a plain
    // swap.
    std::swap(elements[0], elements[1]);
    EXPECT_EQ(reordered.plist(), PlistBinary::encode(expected));
}

TEST(HomeScreenStateTest, PageNumbersTooLargeToCountAreRefused)
{
    // Page n is list n + 1, so adding 1 to this value would overflow. The bound has to be checked
    // before the index is converted.
    const std::int64_t huge = INT64_MAX;
    // Each edit that takes a page number is tried with the huge value, for folder moves both as
    // source and as target. Creating a folder is the exception: it falls back to the last page, so
    // d leaves the Dock and page 0 becomes a F[d].
    runEdits({
        {"move onto the largest page", {PlistArray{}, appList({"a", "b"})},
         [&](const HomeScreenState& s) { return s.moving("a", Destination::page(huge, 0), phone(), Policy::refuse); },
         {}, EditError::invalidDestination()},
        {"move into a folder on the largest page", {PlistArray{}, PlistArray{app("a"), folder("F", {appList({"x"})})}},
         [&](const HomeScreenState& s) { return s.moving("a", Destination::folder(huge, 1), phone(), Policy::refuse); },
         {}, EditError::invalidDestination()},
        {"rename a folder on the largest page", {PlistArray{}, PlistArray{folder("F", {appList({"x"})})}},
         [&](const HomeScreenState& s) { return s.renamingFolder(huge, 0, "N"); }, {}, EditError::invalidDestination()},
        {"dissolve a folder on the largest page", {PlistArray{}, PlistArray{folder("F", {appList({"x"})})}},
         [&](const HomeScreenState& s) { return s.dissolvingFolder(huge, 0, phone()); }, {},
         EditError::invalidDestination()},
        {"a folder asked for on the largest page goes to the last", {appList({"d"}), appList({"a"})},
         [&](const HomeScreenState& s) { return s.creatingFolder("F", {"d"}, huge, phone()); }, {"", "a F[d]"}},
        {"move a folder from the largest page", {PlistArray{}, PlistArray{folder("F", {appList({"x"})})}},
         [&](const HomeScreenState& s) { return s.movingFolder(huge, 0, 0, std::nullopt, phone(), Policy::refuse); },
         {}, EditError::invalidDestination()},
        {"move a folder to the largest page", {PlistArray{}, PlistArray{folder("F", {appList({"x"})})}},
         [&](const HomeScreenState& s) { return s.movingFolder(0, 0, huge, 0, phone(), Policy::refuse); }, {},
         EditError::invalidDestination()},
        {"add a widget to the largest page", {PlistArray{}, appList({"a"})},
         [&](const HomeScreenState& s) { return s.addingWidget({WidgetSpec{"c", "c.e", "k", "small"}}, huge, 0, phone()); },
         {}, EditError::invalidDestination()},
        {"move a widget to the largest page", {PlistArray{}, PlistArray{widget("W")}},
         [&](const HomeScreenState& s) { return s.movingWidget("W", huge, 0, phone()); }, {},
         EditError::invalidDestination()},
    });
}
