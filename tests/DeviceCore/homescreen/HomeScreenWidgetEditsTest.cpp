/*
 * Tests the edits that place, add, remove, stack and unstack widgets on a home screen state. A
 * test builds a state from plist lists, with the Dock as list 0, calls an edit that returns a new
 * state, and then checks that state as compact text, as parsed widgets or as raw dictionaries.
 * Page arguments leave the Dock out, so page 0 of an edit is list 1 of the state. Refused edits
 * are matched against the exact EditError, because an unknown widget, a full page and a bad
 * destination are reported differently.
 */
#include "DeviceCore/homescreen/HomeScreenState.h"

#include "HomeScreenTestSupport.h"

#include <gtest/gtest.h>


using namespace DeviceCore;
using namespace HomeScreenTest;
using EditError = HomeScreenState::EditError;
using State = HomeScreenState;

namespace {

const HomeScreenMetrics& phone() { return HomeScreenMetrics::iPhone(); }

// The five keys that make up one stack element. Tests add further keys to it, or erase one, to see
// what an edit carries along.
PlistDictionary element(const std::string& unique, const std::string& container)
{
    return PlistDictionary{{"bundleIdentifier", container + ".ext"},
                           {"containerBundleIdentifier", container},
                           {"elementType", "widget"},
                           {"widgetIdentifier", "k"},
                           {"uniqueIdentifier", unique}};
}

// A stack "id" of elements u1..uN with containers c1..cN, the top naming `top`.
Plist stack(const std::string& id, int count, const std::string& top, const std::string& gridSize = "small")
{
    // The elements get predictable identifiers, so two stacks built here share u1, u2 and so on.
    // The icon has allowsSuggestions set to false, no allowsExternalSuggestions, and a "custom"
    // key of its own; later checks use these to tell what was inherited from the stack and what
    // was newly made.
    PlistArray list;
    for (int i = 1; i <= count; ++i)
        list.emplace_back(element("u" + std::to_string(i), "c" + std::to_string(i)));
    return PlistDictionary{{"displayIdentifier", id},   {"gridSize", gridSize},       {"iconType", "custom"},
                           {"iconLists", PlistArray{}}, {"allowsSuggestions", false}, {"elements", list},
                           {"userSelectedElementIdentifier", top},                    {"custom", "kept"}};
}

std::vector<std::string> containersOf(const HomeScreenWidget& widget)
{
    std::vector<std::string> containers;
    // An element without a container still yields an entry, "-", so positions in the result match
    // element indexes.
    for (const auto& e : widget.elements)
        containers.push_back(e.container.value_or("-"));
    return containers;
}


// List 0 is the Dock, so the first page is list 1. The entry must be a dictionary, since the
// pointer is dereferenced unchecked. Returning a copy lets callers pass a temporary state and keep
// the result.
PlistDictionary iconAt(const State& state, std::size_t list, std::size_t position)
{
    return *state.raw().at(list).at(position).dictionary();
}

// Takes the first list by value, so the caller's list is not changed by the append.
PlistArray join(PlistArray a, const PlistArray& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Three specs of one size that can share a stack, and a medium one that cannot join them.
const WidgetSpec small1{"com.a", "com.a.ext", "k1", "small"};
const WidgetSpec small2{"com.b", "com.b.ext", "k2", "small"};
const WidgetSpec small3{"com.c", "com.c.ext", "k3", "small"};
const WidgetSpec medium{"com.m", "com.m.ext", "km", "medium"};

} // namespace

TEST(HomeScreenWidgetEditsTest, PlacementsRefuseAFullPage)
{
    // Four apps and a small widget, which takes the room of four apps: 8 of the 24 cells on the
    // page.
    const PlistArray awbcd = PlistArray{app("A"), widget("W"), app("B"), app("C"), app("D")};
    // 24 single-cell apps leave no free cell on a phone page.
    const PlistArray full = numberedApps("p", 24);
    // A move's position counts the widget where it still stands: in "A W B C D" position 3 is C,
    // so W lands before C and the result is "A B W C D". Room is counted without the widget
    // itself, so it can move within its own full page. The page just past the last one is a valid
    // destination and creates a page, while one further is refused. In the last case 20 apps and a
    // small stack fill all 24 cells, so the unstacked widget goes to a page of its own.
    runEdits({
        {"later on its own page", {PlistArray{}, awbcd}, [](const State& s) { return s.movingWidget("W", 0, 3, phone()); },
         {"", "A B W:W C D"}},
        {"first on its own page", {PlistArray{}, awbcd}, [](const State& s) { return s.movingWidget("W", 0, 0, phone()); },
         {"", "W:W A B C D"}},
        {"to a new last page, its old page removed", {PlistArray{}, appList({"a"}), PlistArray{widget("W")}},
         [](const State& s) { return s.movingWidget("W", 2, std::nullopt, phone()); }, {"", "a", "W:W"}},
        {"on its own full page it has room", {PlistArray{}, join(numberedApps("p", 20), {widget("W")})},
         [](const State& s) { return s.movingWidget("W", 0, 0, phone()); }, {"", "W:W " + describeList(numberedApps("p", 20))}},
        {"onto a full page", {PlistArray{}, awbcd, full}, [](const State& s) { return s.movingWidget("W", 1, 0, phone()); },
         {}, EditError::pageFull(1)},
        {"two past the last page", {PlistArray{}, awbcd}, [](const State& s) { return s.movingWidget("W", 2, 0, phone()); },
         {}, EditError::invalidDestination()},
        {"a negative index", {PlistArray{}, awbcd}, [](const State& s) { return s.movingWidget("W", 0, -1, phone()); },
         {}, EditError::invalidDestination()},
        {"a widget in the Dock is not found", {PlistArray{widget("W")}, appList({"a"})},
         [](const State& s) { return s.movingWidget("W", 0, 0, phone()); }, {}, EditError::appNotFound("W")},
        {"removing the only icon of a page", {PlistArray{}, PlistArray{widget("W")}, appList({"a"})},
         [](const State& s) { return s.removingWidget("W"); }, {"", "a"}},
        {"removing one that is not there", {PlistArray{}, appList({"a"})}, [](const State& s) { return s.removingWidget("W"); },
         {}, EditError::appNotFound("W")},
        {"adding past the end appends", {PlistArray{}, appList({"a", "b"})},
         [](const State& s) { return s.addingWidget({small1}, 0, 9, phone()); }, {"", "a b W:*"}},
        {"adding onto the page after the last", {PlistArray{}, appList({"a"})},
         [](const State& s) { return s.addingWidget({small1}, 1, std::nullopt, phone()); }, {"", "a", "W:*"}},
        {"adding onto a full page", {PlistArray{}, join(numberedApps("p", 20), {app("x")})},
         [](const State& s) { return s.addingWidget({small1}, 0, 0, phone()); }, {}, EditError::pageFull(0)},
        {"adding two past the last page", {PlistArray{}, appList({"a"})},
         [](const State& s) { return s.addingWidget({small1}, 2, 0, phone()); }, {}, EditError::invalidDestination()},
        {"adding a negative page", {PlistArray{}, appList({"a"})},
         [](const State& s) { return s.addingWidget({small1}, -1, 0, phone()); }, {}, EditError::invalidDestination()},
        {"adding no widget", {PlistArray{}, appList({"a"})}, [](const State& s) { return s.addingWidget({}, 0, 0, phone()); },
         {}, EditError::invalidDestination()},
        {"adding mixed sizes", {PlistArray{}, appList({"a"})},
         [](const State& s) { return s.addingWidget({small1, medium}, 0, 0, phone()); }, {}, EditError::invalidDestination()},
        {"unstacking onto a page without room", {PlistArray{}, join(numberedApps("p", 20), {stack("S", 2, "u1")})},
         [](const State& s) { return s.unstackingWidgetElement("S", 0, phone()); },
         {"", describeList(numberedApps("p", 20)) + " W:S", "W:*"}},
    });

    // Too many widgets is refused before the data is read.
    const State unreadable = unreadableState();
    EXPECT_THROW((void)unreadable.addingWidget(std::vector<WidgetSpec>(11, small1), 0, 0, phone()), EditError);
    // Mixed sizes are likewise refused from the arguments alone.
    EXPECT_THROW((void)unreadable.addingWidget({small1, medium}, 0, 0, phone()), EditError);
    // With valid arguments the same bytes do get decoded and fail with PlistError, which proves
    // that the two refusals above came before any reading.
    EXPECT_THROW((void)unreadable.addingWidget({small1}, 0, 0, phone()), PlistError);
}

TEST(HomeScreenWidgetEditsTest, AddingMakesAPlainWidgetOrAStack)
{
    const State base = stateOf({PlistArray{}, appList({"a"})});
    const State one = base.addingWidget({small1}, 0, 0, phone());
    // iconAt returns by value; binding the result to a const reference keeps it alive to the end
    // of the test.
    const PlistDictionary& plain = iconAt(one, 1, 0);
    EXPECT_TRUE(isNewIdentifier(*plain.find("displayIdentifier")->string()));
    const std::vector<std::string> keys = {"displayIdentifier", "gridSize", "iconType", "iconLists", "allowsSuggestions",
                                           "allowsExternalSuggestions", "bundleIdentifier", "containerBundleIdentifier",
                                           "elementType", "widgetIdentifier"};
    // Must stop the test on a mismatch, because the loop below indexes the entries by the expected
    // count. The loop compares by position, so the order of the keys matters as well as their
    // presence.
    ASSERT_EQ(plain.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(plain.entries()[i].key, keys[i]);
    EXPECT_EQ(*plain.find("allowsSuggestions"), Plist(true));
    EXPECT_EQ(*plain.find("allowsExternalSuggestions"), Plist(true));
    EXPECT_EQ(*plain.find("widgetIdentifier")->string(), "k1");
    EXPECT_EQ(*plain.find("iconLists"), Plist(PlistArray{}));

    // Without a position the stack is appended after "a", hence index 1 below. The first spec
    // becomes the top element.
    const State three = base.addingWidget({small1, small2, small3}, 0, std::nullopt, phone());
    const auto widget = three.widgets().at(0);
    EXPECT_TRUE(widget.isStack);
    EXPECT_EQ(containersOf(widget), (std::vector<std::string>{"com.a", "com.b", "com.c"}));
    EXPECT_EQ(widget.topIndex(), 0);
    EXPECT_EQ(widget.topElementID, widget.elements[0].uniqueID);
    EXPECT_EQ(widget.index, 1);
    for (const auto& e : widget.elements)
        EXPECT_TRUE(isNewIdentifier(*e.uniqueID));
    // The elements need distinct identifiers, because the top is named by identifier and not by
    // position.
    EXPECT_NE(widget.elements[0].uniqueID, widget.elements[1].uniqueID);

    // A medium widget needs eight cells; room is tested for the first spec's size.
    const State almost = stateOf({PlistArray{}, numberedApps("p", 16)});
    // 16 apps and 8 cells make exactly 24, which fits; 17 apps would make 25.
    EXPECT_NO_THROW((void)almost.addingWidget({medium}, 0, std::nullopt, phone()));
    EXPECT_THROW((void)stateOf({PlistArray{}, numberedApps("p", 17)}).addingWidget({medium}, 0, 0, phone()), EditError);
}

TEST(HomeScreenWidgetEditsTest, StackElementEdits)
{
    const State state = stateOf({PlistArray{}, PlistArray{app("a"), stack("S2", 2, "u2"), stack("S3", 3, "u2"), widget("P")}});

    // Removing an element of a stack of two leaves a plain widget.
    const State removed = state.removingWidgetElement("S2", 1);
    const PlistDictionary& plain = iconAt(removed, 1, 1);
    EXPECT_FALSE(plain.contains("elements"));
    EXPECT_FALSE(plain.contains("uniqueIdentifier"));
    EXPECT_FALSE(plain.contains("userSelectedElementIdentifier"));
    EXPECT_EQ(*plain.find("containerBundleIdentifier")->string(), "c1");
    // The icon's own keys survive the change from stack to plain widget; only those that describe
    // a stack go.
    EXPECT_EQ(*plain.find("custom")->string(), "kept");
    EXPECT_EQ(*plain.find("iconType")->string(), "custom");

    // Removing the top element of three makes the first remaining one the top; another keeps the top.
    EXPECT_EQ(state.removingWidgetElement("S3", 1).widget("S3")->topElementID, "u1");
    // Here u1 goes while u2 is the top, so the top identifier stays although its index drops from
    // 1 to 0.
    EXPECT_EQ(state.removingWidgetElement("S3", 0).widget("S3")->topElementID, "u2");
    EXPECT_EQ(containersOf(*state.removingWidgetElement("S3", 0).widget("S3")), (std::vector<std::string>{"c2", "c3"}));

    // Reordering keeps the same top element.
    const auto reordered = *state.reorderingWidgetStack("S2", {1, 0}).widget("S2");
    EXPECT_EQ(containersOf(reordered), (std::vector<std::string>{"c2", "c1"}));
    EXPECT_EQ(reordered.topElementID, "u2");
    // The top is stored by identifier, so after the swap u2 is found at index 0 instead of 1.
    EXPECT_EQ(reordered.topIndex(), 0);

    // The top element and the options.
    EXPECT_EQ(state.settingTopWidget("S3", 2).widget("S3")->topElementID, "u3");
    // A nullopt argument leaves that option as it was. This stack starts without a suggestions
    // value and so still has none.
    const auto options = *state.settingStackOptions("S2", true, std::nullopt).widget("S2");
    EXPECT_EQ(options.smartRotate, true);
    EXPECT_EQ(options.suggestions, std::nullopt);
    // The options can also be set on a plain widget, not only on a stack.
    EXPECT_EQ(state.settingStackOptions("P", std::nullopt, false).widget("P")->suggestions, false);
    // With nothing to set, the result equals the original state.
    EXPECT_EQ(state.settingStackOptions("S2", std::nullopt, std::nullopt), state);

    // Runs an edit and returns its EditError, or nullopt if it succeeded, so a missing refusal
    // shows up as a failed comparison. Exceptions of other types are not caught here.
    const auto thrown = [&](const std::function<State()>& edit) -> std::optional<EditError> {
        try {
            (void)edit();
        } catch (const EditError& error) {
            return error;
        }
        return std::nullopt;
    };
    const EditError invalid = EditError::invalidDestination();
    // A plain widget has no elements to remove, so even index 0 is refused.
    EXPECT_EQ(thrown([&] { return state.removingWidgetElement("P", 0); }), invalid);
    EXPECT_EQ(thrown([&] { return state.removingWidgetElement("S2", 2); }), invalid);
    EXPECT_EQ(thrown([&] { return state.removingWidgetElement("S2", -1); }), invalid);
    EXPECT_EQ(thrown([&] { return state.removingWidgetElement("zz", 0); }), EditError::appNotFound("zz"));
    // An order must name each element index exactly once. For a stack of two these fail by a
    // repeat, by being too short, by being too long and by a negative index.
    for (const std::vector<std::int64_t>& order : {std::vector<std::int64_t>{0, 0}, {0}, {0, 1, 2}, {-1, 0}})
        EXPECT_EQ(thrown([&] { return state.reorderingWidgetStack("S2", order); }), invalid);
    EXPECT_EQ(thrown([&] { return state.reorderingWidgetStack("zz", {0}); }), EditError::appNotFound("zz"));
    EXPECT_EQ(thrown([&] { return state.settingTopWidget("P", 0); }), invalid);
    EXPECT_EQ(thrown([&] { return state.settingTopWidget("S3", 3); }), invalid);
    EXPECT_EQ(thrown([&] { return state.settingStackOptions("zz", true, true); }), EditError::appNotFound("zz"));

    // An element without a string identifier cannot become the top.
    PlistDictionary noID = element("x", "c");
    noID.erase("uniqueIdentifier");
    PlistDictionary icon = *stack("N", 1, "u1").dictionary();
    // The non-const find points into this local copy of the icon, so the append changes the copy
    // before it is encoded.
    icon.find("elements")->array()->push_back(noID);
    const State anonymous = stateOf({PlistArray{}, PlistArray{icon}});
    EXPECT_EQ(thrown([&] { return anonymous.settingTopWidget("N", 1); }), invalid);

    // Elements that are not a list of dictionaries name no element that could become the top.
    for (const Plist& elements : {Plist(PlistArray{Plist(element("u1", "c1")), Plist("u2")}), Plist("u1")}) {
        PlistDictionary odd = *stack("O", 1, "u1").dictionary();
        odd.set("elements", elements);
        const State oddState = stateOf({PlistArray{}, PlistArray{odd}});
        // In the first shape element 0 is well formed and has an identifier, yet the string beside
        // it is enough for the whole list to be refused.
        EXPECT_EQ(thrown([&] { return oddState.settingTopWidget("O", 0); }), invalid);
    }
}

TEST(HomeScreenWidgetEditsTest, AnElementKeepsItsOwnSettingsWhenItStandsAlone)
{
    // The element's configuration sits beside its five keys; the stack has keys of its own.
    PlistDictionary configured = element("u2", "c2");
    // Both the element and the stack have a "custom" key, with different values, so the checks
    // below show which one wins.
    configured.set("intentData", Bytes{1, 2, 3});
    configured.set("custom", "the element's");
    PlistDictionary icon = *stack("S", 2, "u1").dictionary();
    icon.find("elements")->array()->at(1) = Plist(configured);
    const State state = stateOf({PlistArray{}, PlistArray{icon}});

    // The last remaining element merges into the stack's icon: its extra keys come along, but
    // where both have a key, the stack's value stays.
    const PlistDictionary plain = iconAt(state.removingWidgetElement("S", 0), 1, 0);
    EXPECT_EQ(*plain.find("containerBundleIdentifier")->string(), "c2");
    ASSERT_TRUE(plain.contains("intentData"));
    EXPECT_EQ(*plain.find("intentData"), Plist(Bytes{1, 2, 3}));
    EXPECT_EQ(*plain.find("custom")->string(), "kept");
    EXPECT_FALSE(plain.contains("uniqueIdentifier"));

    // The unstacked element becomes a new icon right after the stack and has no stack keys to
    // clash with, so its own "custom" value is kept. The lists are held in a local because the
    // reference below points into them.
    const auto lists = state.unstackingWidgetElement("S", 1, phone()).raw();
    ASSERT_EQ(lists[1].size(), 2u);
    const PlistDictionary& alone = *lists[1][1].dictionary();
    EXPECT_EQ(*alone.find("containerBundleIdentifier")->string(), "c2");
    ASSERT_TRUE(alone.contains("intentData") && alone.contains("custom"));
    EXPECT_EQ(*alone.find("intentData"), Plist(Bytes{1, 2, 3}));
    EXPECT_EQ(*alone.find("custom")->string(), "the element's");
    EXPECT_FALSE(alone.contains("uniqueIdentifier"));
}

TEST(HomeScreenWidgetEditsTest, StackingAndUnstacking)
{
    const State plains = stateOf({PlistArray{}, PlistArray{app("a"), widget("T", "small", "ct"), app("b")},
                                  PlistArray{widget("M", "small", "cm")}});
    // The first argument is the widget that moves, the second the target that stays in place. M
    // was alone on its page, so that page disappears.
    const State stacked = plains.stackingWidget("M", "T");
    EXPECT_EQ(describeState(stacked), (std::vector<std::string>{"", "a W:T b"}));
    const auto merged = *stacked.widget("T");
    EXPECT_TRUE(merged.isStack);
    EXPECT_EQ(containersOf(merged), (std::vector<std::string>{"ct", "cm"}));
    EXPECT_EQ(merged.topIndex(), 0);
    // The plain widgets had no uniqueIdentifier, so new ones are minted for the elements.
    EXPECT_TRUE(isNewIdentifier(*merged.topElementID));
    // The app's keys move from the icon down into its element.
    EXPECT_FALSE(iconAt(stacked, 1, 1).contains("containerBundleIdentifier"));

    // A stack onto a stack keeps the target's top, keys and place.
    const State stacks = stateOf({PlistArray{}, PlistArray{stack("A", 3, "u2"), stack("B", 2, "u1")}});
    const State ab = stacks.stackingWidget("B", "A");
    const auto a = *ab.widget("A");
    // The moved elements follow the target's own. Both stacks use u1 and u2, yet the top must
    // still be A's u2 at index 1.
    EXPECT_EQ(containersOf(a), (std::vector<std::string>{"c1", "c2", "c3", "c1", "c2"}));
    EXPECT_EQ(a.topIndex(), 1);
    EXPECT_EQ(a.smartRotate, false);
    EXPECT_EQ(*iconAt(ab, 1, 0).find("custom")->string(), "kept");
    EXPECT_EQ(ab.widget("B"), std::nullopt);

    const auto thrown = [&](const std::function<State()>& edit) -> std::optional<EditError> {
        try {
            (void)edit();
        } catch (const EditError& error) {
            return error;
        }
        return std::nullopt;
    };
    const EditError invalid = EditError::invalidDestination();
    const State big = stateOf({PlistArray{}, PlistArray{stack("Six", 6, "u1"), stack("Five", 5, "u1"),
                                                        stack("Med", 2, "u1", "medium")}});
    // Six and five elements would make eleven, more than a stack may hold.
    EXPECT_EQ(thrown([&] { return big.stackingWidget("Six", "Five"); }), invalid);
    // Small widgets cannot join a medium stack.
    EXPECT_EQ(thrown([&] { return big.stackingWidget("Five", "Med"); }), invalid);
    // An unknown target is an invalid destination, not a widget that was not found.
    EXPECT_EQ(thrown([&] { return big.stackingWidget("Five", "nobody"); }), invalid);
    EXPECT_EQ(thrown([&] { return big.stackingWidget("Five", "Five"); }), invalid);
    // Stacking a widget onto itself is refused before decoding; otherwise these bytes would give a
    // PlistError.
    EXPECT_EQ(thrown([] { return unreadableState().stackingWidget("A", "A"); }), invalid);

    // Unstacking a stack of two leaves two plain widgets side by side.
    const State two = stateOf({PlistArray{}, PlistArray{app("a"), stack("S", 2, "u2"), app("b")}});
    const State apart = two.unstackingWidgetElement("S", 1, phone());
    const auto lists = apart.raw();
    // The page now holds a, the former stack, the new widget and b; the count is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(lists[1].size(), 4u);
    const PlistDictionary& left = *lists[1][1].dictionary();
    const PlistDictionary& right = *lists[1][2].dictionary();
    EXPECT_EQ(*left.find("containerBundleIdentifier")->string(), "c1");
    EXPECT_FALSE(left.contains("elements"));
    EXPECT_EQ(*right.find("containerBundleIdentifier")->string(), "c2");
    EXPECT_TRUE(isNewIdentifier(*right.find("displayIdentifier")->string()));
    EXPECT_FALSE(right.contains("uniqueIdentifier"));
    // The new icon inherits this option from the stack, whereas a freshly added widget starts with
    // true. The stack has no allowsExternalSuggestions, so none is made up, and its "custom" key
    // stays behind.
    EXPECT_EQ(*right.find("allowsSuggestions"), Plist(false));
    EXPECT_FALSE(right.contains("allowsExternalSuggestions"));
    EXPECT_FALSE(right.contains("custom"));
    EXPECT_EQ(*right.find("iconType")->string(), "custom");
    EXPECT_EQ(*right.find("iconLists"), Plist(PlistArray{}));
    EXPECT_EQ(*right.find("gridSize")->string(), "small");

    // After the split S is a plain widget, so it has no element left to take out.
    EXPECT_EQ(thrown([&] { return apart.unstackingWidgetElement("S", 0, phone()); }), invalid);
    EXPECT_EQ(thrown([&] { return two.unstackingWidgetElement("S", 2, phone()); }), invalid);
    EXPECT_EQ(thrown([&] { return two.unstackingWidgetElement("zz", 0, phone()); }), EditError::appNotFound("zz"));
}
