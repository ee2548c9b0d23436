// Edits that put more icons on a page than it has cells: whatever no longer fits goes on, page after page.
#include "DeviceCore/homescreen/HomeScreenState.h"

#include "HomeScreenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

using namespace DeviceCore;
using namespace HomeScreenTest;
using EditError = HomeScreenState::EditError;
using Destination = HomeScreenState::Destination;
using Policy = HomeScreenState::PageFullPolicy;
using State = HomeScreenState;

namespace {

// The preset has 4 x 6 = 24 cells on a page, and the expected lists below are worked out from that
// number.
const HomeScreenMetrics& phone() { return HomeScreenMetrics::iPhone(); }

// Both ends are included, and a `from` above `to` gives an empty list.
PlistArray numberedRange(const std::string& prefix, int from, int to)
{
    PlistArray list;
    for (int i = from; i <= to; ++i)
        list.push_back(app(prefix + std::to_string(i)));
    return list;
}

PlistArray join(PlistArray a, const PlistArray& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A folder of `count` apps "f1".."fN" cut into folder pages of nine.
Plist bigFolder(const std::string& name, int count)
{
    std::vector<PlistArray> pages;
    // A count of 12 gives the pages f1 to f9 and f10 to f12, with std::min ending the last page
    // early. A count of 0 gives a folder without pages.
    for (int i = 1; i <= count; i += 9)
        pages.push_back(numberedRange("f", i, std::min(count, i + 8)));
    return folder(name, pages);
}

// Every app icon anywhere in the value, inside folders and under pages of any shape; widgets are not apps.
void countApps(const Plist& value, std::map<std::string, int>& apps)
{
    if (const PlistArray* list = value.array()) {
        for (const auto& entry : *list)
            countApps(entry, apps);
        return;
    }
    const PlistDictionary* dict = value.dictionary();
    if (!dict)
        return;
    // Widgets are sorted out before the identifier is looked at, since a widget may carry one too.
    // Returning here also skips everything inside it.
    const Plist* iconType = dict->find("iconType");
    if ((iconType && iconType->string() && *iconType->string() == "custom") || dict->contains("elements"))
        return;
    if (const Plist* id = dict->find("bundleIdentifier"); id && id->string())
        ++apps[*id->string()];
    // Every value is searched, not just an iconLists array, so apps are counted even when a folder
    // keeps its pages in a dictionary.
    for (const auto& entry : dict->entries())
        countApps(entry.value, apps);
}

std::map<std::string, int> appsOf(const State& state)
{
    std::map<std::string, int> apps;
    for (const auto& list : state.raw())
        countApps(Plist(list), apps);
    return apps;
}

// No app lost or invented, and no page over its cells.
void checkSound(const State& before, const State& after, const HomeScreenMetrics& metrics, const char* what)
{
    // The maps hold counts, so an app that was doubled shows up as 2 against 1, and a lost one as
    // a missing key.
    EXPECT_EQ(appsOf(after), appsOf(before)) << what;
    const auto lists = after.raw();
    // List 0 is the Dock, which is not measured against a page's cells. List n is page n - 1,
    // hence the subtraction in the message.
    for (std::size_t page = 1; page < lists.size(); ++page)
        EXPECT_LE(State::cellsUsed(lists[page], metrics), metrics.pageCells()) << what << ": page " << page - 1;
}

// `lists` starts with the Dock, as the state does, and so does `expected`. The pushed names
// default to none, which suits edits that report nothing.
struct OverflowCase {
    const char* what;
    std::vector<PlistArray> lists;
    std::function<State::MoveResult(const State&)> edit;
    std::vector<std::string> expected; // unused when an error is expected
    std::optional<EditError> error = std::nullopt;
    std::vector<std::string> pushedApps = {};
    std::vector<std::string> pushedFolders = {};
};

// Each case builds its state, runs the edit and compares either the result or the error. An
// unexpected error is recorded as a failure of that case and the loop goes on, so one bad case
// does not hide those after it.
void runOverflows(const std::vector<OverflowCase>& cases)
{
    for (const auto& c : cases) {
        const State before = stateOf(c.lists);
        try {
            const State::MoveResult result = c.edit(before);
            if (c.error) {
                ADD_FAILURE() << c.what << ": expected " << c.error->what();
                continue;
            }
            EXPECT_EQ(describeState(result.state), c.expected) << c.what;
            EXPECT_EQ(result.pushedApps, c.pushedApps) << c.what;
            EXPECT_EQ(result.pushedFolders, c.pushedFolders) << c.what;
            // Pushing icons on is not a redirection: what was moved is not reported as sent
            // elsewhere.
            EXPECT_FALSE(result.redirected) << c.what;
            checkSound(before, result.state, phone(), c.what);
        } catch (const EditError& error) {
            if (!c.error)
                ADD_FAILURE() << c.what << ": threw " << error.what();
            else
                EXPECT_EQ(error, *c.error) << c.what << ": threw " << error.what();
        }
        // An edit returns a new state and must leave the old one alone, also when it throws. The
        // comparison is with a state built afresh from the same lists.
        EXPECT_EQ(before, stateOf(c.lists)) << c.what;
    }
}

// An edit that reports nothing, as a move result without pushes.
std::function<State::MoveResult(const State&)> plain(std::function<State(const State&)> edit)
{
    // The edit is captured by copy because the returned function outlives this call. The pushed
    // lists stay empty, so cases built this way expect no pushed names even where icons did move
    // on.
    return [edit](const State& s) {
        State::MoveResult result;
        result.state = edit(s);
        return result;
    };
}

std::function<State::MoveResult(const State&)> dissolving(std::int64_t page, std::int64_t index)
{
    return plain([=](const State& s) { return s.dissolvingFolder(page, index, phone()); });
}

std::function<State::MoveResult(const State&)> movingApp(const std::string& id, Destination to)
{
    // The identifier and destination are copied into the function, which runs only later, inside
    // runOverflows.
    return [=](const State& s) { return s.movingReportingDisplaced(id, to, phone(), Policy::pushLastToNextPage); };
}

// Each of these widgets takes four cells, so six of them fill a page exactly and leave nothing on
// it that can be pushed.
PlistArray widgets(int count)
{
    PlistArray list;
    for (int i = 1; i <= count; ++i)
        list.push_back(widget("w" + std::to_string(i)));
    return list;
}

} // namespace

// A folder takes one cell, so a full page can hold a large one and overflow only when it is
// opened. Its icons take its place in order, and then the last icons that can move go to the front
// of the next page.
TEST(HomeScreenOverflowTest, TakingAFolderApartPushesEveryIconThatNoLongerFits)
{
    // In the first case 1 + 23 cells become 9 + 23 = 32, eight too many, so a16 to a23 leave. In
    // the second those eight make the next page 32 as well, and b17 to b24 leave in turn. With the
    // widget at the end, 3 + 19 + 4 = 26, so a18 and a19 go from in front of it.
    runOverflows({
        {"a 9-app folder and 23 apps", {appList({"d"}), join({bigFolder("F", 9)}, numberedApps("a", 23))},
         dissolving(0, 0), {"d", numbered("f", 1, 9) + " " + numbered("a", 1, 15), numbered("a", 16, 23)}},
        {"several full pages in a row",
         {PlistArray{}, join({bigFolder("F", 9)}, numberedApps("a", 23)), numberedApps("b", 24), numberedApps("c", 24)},
         dissolving(0, 0),
         {"", numbered("f", 1, 9) + " " + numbered("a", 1, 15), numbered("a", 16, 23) + " " + numbered("b", 1, 16),
          numbered("b", 17, 24) + " " + numbered("c", 1, 16), numbered("c", 17, 24)}},
        {"a folder of two folder pages amid the page, a page with room after",
         {PlistArray{}, join(join(numberedRange("a", 1, 10), {bigFolder("F", 12)}), numberedRange("a", 11, 23)),
          appList({"q"})},
         dissolving(0, 10),
         {"", numbered("a", 1, 10) + " " + numbered("f", 1, 12) + " a11 a12", numbered("a", 13, 23) + " q"}},
        {"a folder larger than a page", {PlistArray{}, PlistArray{bigFolder("F", 30)}, numberedApps("x", 20)},
         dissolving(0, 0),
         {"", numbered("f", 1, 24), numbered("f", 25, 30) + " " + numbered("x", 1, 18), "x19 x20"}},
        {"a widget at the end stays and the apps before it go",
         {PlistArray{}, join(join({bigFolder("F", 3)}, numberedApps("a", 19)), {widget("w")})}, dissolving(0, 0),
         {"", numbered("f", 1, 3) + " " + numbered("a", 1, 17) + " W:w", "a18 a19"}},
        {"pushed icons pass over a page of widgets",
         {PlistArray{}, join({widget("m", "medium"), bigFolder("F", 9)}, numberedApps("a", 15)), widgets(6)},
         dissolving(0, 1),
         {"", "W:m " + numbered("f", 1, 9) + " " + numbered("a", 1, 7), "W:w1 W:w2 W:w3 W:w4 W:w5 W:w6",
          numbered("a", 8, 15)}},
        {"a folder on a later page", {PlistArray{}, appList({"x"}), join(numberedApps("a", 23), {bigFolder("F", 5)})},
         dissolving(1, 23), {"", "x", numbered("a", 1, 23) + " f1", numbered("f", 2, 5)}},
    });
}

// Without a position the moved app goes last on the page and keeps that place, and the icon before
// it that can move leaves instead.
TEST(HomeScreenOverflowTest, AMoveOntoAFullPageWithoutAPositionPushes)
{
    // In the first case M leaves page 2 before the push arrives, so b24 lands ahead of c1 and
    // there is room to stop. In the widget case 20 + 4 + 1 = 25, and a20 goes, since the widget
    // cannot. A pushed folder is reported by its name in a list of its own.
    runOverflows({
        {"pages 1 and 2 full, the app first on page 3",
         {PlistArray{}, numberedApps("a", 24), numberedApps("b", 24), appList({"M", "c1", "c2", "c3"})},
         movingApp("M", Destination::page(0)),
         {"", numbered("a", 1, 23) + " M", "a24 " + numbered("b", 1, 23), "b24 c1 c2 c3"}, std::nullopt,
         {"a24", "b24"}},
        {"the last page full makes a new page", {appList({"M"}), numberedApps("a", 24)},
         movingApp("M", Destination::page(0)), {"", numbered("a", 1, 23) + " M", "a24"}, std::nullopt, {"a24"}},
        {"a widget at the end stays", {appList({"M"}), join(numberedApps("a", 20), {widget("w")})},
         movingApp("M", Destination::page(0)), {"", numbered("a", 1, 19) + " W:w M", "a20"}, std::nullopt, {"a20"}},
        {"a folder at the end is pushed", {appList({"M"}), join(numberedApps("a", 23), {folder("F", {appList({"z"})})})},
         movingApp("M", Destination::page(0)), {"", numbered("a", 1, 23) + " M", "F[z]"}, std::nullopt, {}, {"F"}},
        {"on a page of widgets alone the app itself moves on", {appList({"M"}), widgets(6)},
         movingApp("M", Destination::page(0)), {"", "W:w1 W:w2 W:w3 W:w4 W:w5 W:w6", "M"}, std::nullopt, {"M"}},
        {"onto a later full page", {appList({"M"}), appList({"x"}), numberedApps("a", 24), appList({"y"})},
         movingApp("M", Destination::page(1)), {"", "x", numbered("a", 1, 23) + " M", "a24 y"}, std::nullopt,
         {"a24"}},
        {"a folder moved onto full pages",
         {PlistArray{}, numberedApps("a", 24), numberedApps("b", 24), PlistArray{folder("F", {appList({"z"})}), app("y")}},
         plain([](const State& s) {
             return s.movingFolder(2, 0, 0, std::nullopt, phone(), Policy::pushLastToNextPage);
         }),
         {"", numbered("a", 1, 23) + " F[z]", "a24 " + numbered("b", 1, 23), "b24 y"}},
    });
}

// An icon that travels over several pages is reported once, so that what a push keeps grows with the icons
// moved and not with the pages they pass: a page sent with far more icons than cells stays cheap to push.
TEST(HomeScreenOverflowTest, EachPushedIconIsReportedOnce)
{
    const State before = stateOf({appList({"M"}), numberedApps("a", 2000), appList({"z"})});
    // Position 0 puts M in front, so it stays on the first page and everything pushed comes from
    // the end.
    const State::MoveResult result =
        before.movingReportingDisplaced("M", Destination::page(0, 0), phone(), Policy::pushLastToNextPage);
    checkSound(before, result.state, phone(), "a page of 2000 apps");
    std::vector<std::string> expected;
    // Page 0 keeps M and a1 to a23, which makes 24, so a24 is the first app to leave. Each name is
    // expected once, in page order, however many pages it passes.
    for (int i = 24; i <= 2000; ++i)
        expected.push_back("a" + std::to_string(i));
    expected.push_back("z"); // the next page's own icon leaves it too and ends on the last page
    EXPECT_EQ(result.pushedApps, expected);
    const auto pages = describeState(result.state);
    // M, 2000 apps and z are 2002 icons: 83 full pages hold 1992 of them and one more holds the
    // last ten. With the emptied Dock, which keeps its list, that makes 85.
    ASSERT_EQ(pages.size(), 85u);
    EXPECT_EQ(pages[1], "M " + numbered("a", 1, 23));
    EXPECT_EQ(pages[84], numbered("a", 1992, 2000) + " z");
}

TEST(HomeScreenOverflowTest, PagesOfAnotherShapeAreRefusedByAMoveAsByTakingTheFolderApart)
{
    // This folder's iconLists is a dictionary where an array belongs. Treated as having no pages,
    // it would lose "x" as soon as something was written into it, so edits that open it must be
    // refused.
    const Plist hidden = PlistDictionary{{"displayName", "F"}, {"listType", "folder"},
                                         {"iconLists", PlistDictionary{{"first", PlistArray{appList({"x"})}}}}};
    // Only an edit that touches the odd folder fails. Moving to G beside it works; F is described
    // as empty, yet countApps still finds "x" inside, so the soundness check proves that it was
    // carried along unharmed.
    runOverflows({
        {"a move into it", {appList({"d"}), PlistArray{hidden, app("y")}}, movingApp("d", Destination::folder(0, 0)),
         {}, EditError::malformed()},
        {"a move into it on a folder page", {appList({"d"}), PlistArray{hidden}},
         movingApp("d", Destination::folder(0, 0, 0, 0)), {}, EditError::malformed()},
        {"a move into it in the Dock", {PlistArray{hidden}, appList({"a"})}, movingApp("a", Destination::dockFolder(0)),
         {}, EditError::malformed()},
        {"taking it apart", {appList({"d"}), PlistArray{hidden}}, dissolving(0, 0), {}, EditError::malformed()},
        {"a move past it to another folder",
         {appList({"d"}), PlistArray{hidden, folder("G", {appList({"z"})})}}, movingApp("d", Destination::folder(0, 1)),
         {"", "F[] G[z d]"}},
    });
    EXPECT_EQ(std::string(EditError::malformed().what()), "the Home Screen data is not in the expected shape");
}

namespace {

// The cascade as a page-full push is described, one icon at a time: the last movable icon of an overflowing
// page goes to the front of the next, until the page fits; then the next page. With `keepLast` the last entry
// of the first page leaves only when nothing else there can.
void referenceCascade(std::vector<PlistArray>& lists, std::size_t page, const HomeScreenMetrics& metrics, bool keepLast)
{
    // Widgets and entries that are not dictionaries stay where they are; apps and folders can be
    // pushed.
    const auto movable = [](const Plist& entry) {
        const PlistDictionary* dict = entry.dictionary();
        return dict && !(dict->find("iconType") && dict->find("iconType")->string()
                         && *dict->find("iconType")->string() == "custom");
    };
    // The walk ends at the first page that fits, because nothing was pushed beyond it and later
    // pages are as they were. Page n is list n + 1, after the Dock.
    for (std::size_t n = page;; ++n) {
        if (State::cellsUsed(lists[n + 1], metrics) <= metrics.pageCells())
            return;
        while (State::cellsUsed(lists[n + 1], metrics) > metrics.pageCells()) {
            PlistArray& list = lists[n + 1];
            std::optional<std::size_t> at;
            // Leaving the last entry out of the search protects an app that was just added at the
            // end. This holds on the first page only; further on, every icon is treated alike. The
            // list cannot be empty here, since it is over its cells.
            const std::size_t end = keepLast && n == page ? list.size() - 1 : list.size();
            for (std::size_t i = end; i-- > 0;)
                if (movable(list[i])) {
                    at = i;
                    break;
                }
            // With nothing else to push, as on a page of six widgets, the protected app has to go
            // after all.
            if (!at && keepLast && n == page && movable(list.back()))
                at = list.size() - 1;
            if (!at)
                throw EditError::pageFull(static_cast<std::int64_t>(n));
            // The icon is copied out before the erase, which would otherwise destroy it or shift
            // another into its place.
            Plist icon = list[*at];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*at));
            // Adding a page can move the whole vector and leave `list` dangling, so it must not be
            // used after this point. The next turn of the loop takes a new reference.
            if (n + 2 == lists.size())
                lists.emplace_back();
            // Pushing from the back and inserting at the front keeps the order: a17 goes first,
            // then a16 lands before it.
            lists[n + 2].insert(lists[n + 2].begin(), icon);
        }
    }
}

void dropEmptyPages(std::vector<PlistArray>& lists)
{
    // Going backwards means an erase shifts only lists that were already looked at. The loop ends
    // at index 1, so the Dock stays even when it is empty.
    for (std::size_t i = lists.size(); i-- > 1;)
        if (lists[i].empty())
            lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace

// Random, mostly full layouts: every push keeps every app, leaves no page over its cells, and puts the icons
// where pushing them one at a time would.
TEST(HomeScreenOverflowTest, RandomFullLayoutsNeitherLoseNorInventApps)
{
    // A fixed seed gives the same layouts on each run, so a round number in a failure message is
    // enough to find the case again.
    std::mt19937 random(59);
    const HomeScreenMetrics& metrics = phone();
    // The number is never reset, so no two icons share an identifier and a lost or doubled app
    // cannot hide behind another.
    int serial = 0;
    int checked = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<PlistArray> lists{appList({"d" + std::to_string(++serial)})};
        const int pages = 1 + static_cast<int>(random() % 4);
        for (int p = 0; p < pages; ++p) {
            PlistArray page;
            // A page is filled to 22, 23 or 24 cells, so many edits overflow it while some still
            // fit.
            const int target = metrics.pageCells() - static_cast<int>(random() % 3);
            while (State::cellsUsed(page, metrics) < target) {
                const unsigned kind = random() % 12;
                // An app is the default, and it also stands in for a widget too big for the cells
                // left. The page therefore ends exactly on its target.
                Plist entry = app("a" + std::to_string(++serial));
                if (kind == 0 && State::cellsUsed(page, metrics) + 4 <= target)
                    entry = widget("w" + std::to_string(++serial));
                else if (kind == 1 && State::cellsUsed(page, metrics) + 8 <= target)
                    entry = widget("w" + std::to_string(++serial), "medium");
                else if (kind == 2) {
                    // Up to 30 apps, so some folders hold more than the 24 cells of a page and
                    // spill over onto several.
                    const int size = 1 + static_cast<int>(random() % 30);
                    std::vector<PlistArray> folderPages;
                    for (int i = 0; i < size; i += 9) {
                        PlistArray folderPage;
                        for (int k = i; k < std::min(size, i + 9); ++k)
                            folderPage.push_back(app("f" + std::to_string(++serial)));
                        folderPages.push_back(folderPage);
                    }
                    entry = folder("F" + std::to_string(++serial), folderPages);
                }
                page.insert(page.begin() + static_cast<std::ptrdiff_t>(random() % (page.size() + 1)), entry);
            }
            lists.push_back(page);
        }
        const State before = stateOf(lists);
        const std::size_t page = random() % static_cast<std::size_t>(pages);
        PlistArray& list = lists[page + 1];
        // `expected` is a separate copy: the reference result is worked out there while `list`
        // still shows the layout before the edit.
        std::vector<PlistArray> expected = lists;
        std::function<State()> edit;
        // A folder is taken apart only if the coin says so and the chosen entry is one. All other
        // rounds move the Dock's app.
        if (std::size_t at = random() % list.size(); random() % 2 == 0 && list[at].dictionary()->contains("listType")) {
            PlistArray content;
            for (const auto& folderPage : *list[at].dictionary()->find("iconLists")->array())
                content.insert(content.end(), folderPage.array()->begin(), folderPage.array()->end());
            PlistArray& target = expected[page + 1];
            // erase returns the place where the folder was, and its icons go in there. They were
            // gathered in `content` beforehand, because the erase destroys the folder that held
            // them.
            target.insert(target.erase(target.begin() + static_cast<std::ptrdiff_t>(at)), content.begin(), content.end());
            // `at` is captured by copy since it belongs to the if statement and is gone when
            // edit() runs. The variables taken by reference live until the end of the round.
            edit = [&, at] { return before.dissolvingFolder(static_cast<std::int64_t>(page), static_cast<std::int64_t>(at), metrics); };
            try {
                referenceCascade(expected, page, metrics, false);
            } catch (const EditError&) {
                // An empty `expected` marks a refusal. No real result looks like this, because the
                // Dock's list always remains.
                expected.clear();
            }
        } else {
            const std::string mover = *lists[0][0].dictionary()->find("bundleIdentifier")->string();
            std::optional<std::int64_t> index;
            // The position can be as high as size + 1, past the end, to cover indexes that have to
            // be cut back to the end.
            if (random() % 2)
                index = static_cast<std::int64_t>(random() % (list.size() + 2));
            expected[0].clear();
            PlistArray& target = expected[page + 1];
            const std::size_t where = index ? std::min<std::size_t>(static_cast<std::size_t>(*index), target.size()) : target.size();
            if (State::cellsUsed(target, metrics) + 1 <= metrics.pageCells()) {
                target.insert(target.begin() + static_cast<std::ptrdiff_t>(where), app(mover));
            } else {
                target.insert(target.begin() + static_cast<std::ptrdiff_t>(where), app(mover));
                try {
                    // Only a move without a position protects the app. One placed by index at the
                    // very end of a full page can itself be the first icon pushed off.
                    referenceCascade(expected, page, metrics, !index);
                } catch (const EditError&) {
                    expected.clear();
                }
            }
            edit = [&, mover, index] {
                return before.movingReportingDisplaced(mover, Destination::page(static_cast<std::int64_t>(page), index),
                                                       metrics, Policy::pushLastToNextPage).state;
            };
        }
        // The reference can leave empty pages behind, which the edited state does not keep. On a
        // cleared `expected` this does nothing, so the mark for a refusal survives.
        dropEmptyPages(expected);
        try {
            const State after = edit();
            ASSERT_FALSE(expected.empty()) << "round " << round << " should have been refused";
            checkSound(before, after, metrics, "random layout");
            EXPECT_EQ(describeState(after), describeState(stateOf(expected))) << "round " << round;
            ++checked;
        } catch (const EditError& error) {
            EXPECT_TRUE(expected.empty()) << "round " << round << ": " << error.what();
        }
    }
    // Refused rounds are not counted. The threshold makes sure that more than 300 of the 400
    // rounds really compared a result.
    EXPECT_GT(checked, 300);
}
