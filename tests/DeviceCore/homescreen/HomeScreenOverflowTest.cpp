// Edits that put more icons on a page than it has cells: whatever no longer fits goes on, page after page.
#include "DeviceCore/homescreen/HomeScreenState.h"

#include "HomeScreenTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace DeviceCore;
using namespace HomeScreenTest;
using EditError = HomeScreenState::EditError;
using Destination = HomeScreenState::Destination;
using Policy = HomeScreenState::PageFullPolicy;
using State = HomeScreenState;

namespace {

const HomeScreenMetrics& phone() { return HomeScreenMetrics::iPhone(); }

std::string numbered(const std::string& prefix, int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += (text.empty() ? "" : " ") + prefix + std::to_string(i);
    return text;
}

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
    const Plist* iconType = dict->find("iconType");
    if ((iconType && iconType->string() && *iconType->string() == "custom") || dict->contains("elements"))
        return;
    if (const Plist* id = dict->find("bundleIdentifier"); id && id->string())
        ++apps[*id->string()];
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
    EXPECT_EQ(appsOf(after), appsOf(before)) << what;
    const auto lists = after.raw();
    for (std::size_t page = 1; page < lists.size(); ++page)
        EXPECT_LE(State::cellsUsed(lists[page], metrics), metrics.pageCells()) << what << ": page " << page - 1;
}

struct OverflowCase {
    const char* what;
    std::vector<PlistArray> lists;
    std::function<State::MoveResult(const State&)> edit;
    std::vector<std::string> expected; // unused when an error is expected
    std::optional<EditError> error = std::nullopt;
    std::vector<std::string> pushedApps = {};
    std::vector<std::string> pushedFolders = {};
};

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
            EXPECT_FALSE(result.redirected) << c.what;
            checkSound(before, result.state, phone(), c.what);
        } catch (const EditError& error) {
            if (!c.error)
                ADD_FAILURE() << c.what << ": threw " << error.what();
            else
                EXPECT_EQ(error, *c.error) << c.what << ": threw " << error.what();
        }
        EXPECT_EQ(before, stateOf(c.lists)) << c.what;
    }
}

// An edit that reports nothing, as a move result without pushes.
std::function<State::MoveResult(const State&)> plain(std::function<State(const State&)> edit)
{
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
    return [=](const State& s) { return s.movingReportingDisplaced(id, to, phone(), Policy::pushLastToNextPage); };
}

PlistArray widgets(int count)
{
    PlistArray list;
    for (int i = 1; i <= count; ++i)
        list.push_back(widget("w" + std::to_string(i)));
    return list;
}

} // namespace

TEST(HomeScreenOverflowTest, TakingAFolderApartPushesEveryIconThatNoLongerFits)
{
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

TEST(HomeScreenOverflowTest, AMoveOntoAFullPageWithoutAPositionPushes)
{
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

TEST(HomeScreenOverflowTest, PagesOfAnotherShapeAreRefusedByAMoveAsByTakingTheFolderApart)
{
    const Plist hidden = PlistDictionary{{"displayName", "F"}, {"listType", "folder"},
                                         {"iconLists", PlistDictionary{{"first", PlistArray{appList({"x"})}}}}};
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
