/*
 * Checks how clicks, Ctrl and Shift picks and marquees change the model's Home Screen picks. The
 * fixture sets a layout and the installed apps; the tests then call the picking methods and read
 * back three separate values: the set of picked apps, the one item the inspector shows, and the
 * anchor a Shift range starts from. Ranges run along the reading order, and apps put in the tray,
 * which is the Recycle Bin, drop out of that order.
 */
#include "SorrelbyApp/model/homescreen/ArrangingTestSupport.h"

#include <functional>

namespace Sorrelby {
namespace {

using namespace ArrangingTesting;
using Ids = std::vector<std::string>;
using IdSet = std::set<std::string>;

class HomeScreenPickingTest : public ArrangingTest {
protected:
    // The Dock: d1, a built-in app. Page 1: a1, a widget, a2, com.apple.maps, a folder (f1, f2, a folder
    // holding g1), a3. Page 2: b1, webclip (a bookmark), b2, b3. Every other app is installed.
    void SetUp() override
    {
        show({appList({"d1", "com.apple.safari"}),
              PlistArray{app("a1"), widget("W"), app("a2"), app("com.apple.maps"),
                         folder("Mixed", {appList({"f1", "f2"}), PlistArray{folder("Inner", {appList({"g1"})})}}),
                         app("a3")},
              appList({"b1", "webclip", "b2", "b3"})});
        // Being absent from this list is what makes com.apple.maps, com.apple.safari and webclip
        // impossible to pick.
        install({"d1", "a1", "a2", "a3", "f1", "f2", "g1", "b1", "b2", "b3"});
    }
    IdSet selection() const { return model->selection(); }
};

TEST_F(HomeScreenPickingTest, TheReadingOrderEndsWithTheDockAndLeavesTheBinOut)
{
    // Folders are walked in place, so g1 from the inner folder comes between f2 and a3. The widget
    // has no entry, while built-in apps and the bookmark do, though they can't be picked.
    EXPECT_EQ(model->homeScreenReadingOrder(),
              (Ids{"a1", "a2", "com.apple.maps", "f1", "f2", "g1", "a3", "b1", "webclip", "b2", "b3", "d1", "com.apple.safari"}));
    model->setTray({"a2", "g1"});
    EXPECT_EQ(model->homeScreenReadingOrder(),
              (Ids{"a1", "com.apple.maps", "f1", "f2", "a3", "b1", "webclip", "b2", "b3", "d1", "com.apple.safari"}));
}

TEST_F(HomeScreenPickingTest, ClicksPicksRangesAndMarquees)
{
    struct Case {
        const char* what;
        std::function<void()> before; // the state the click meets
        std::function<void()> click;
        IdSet selection;
        std::optional<std::string> inspector;
        std::optional<std::string> anchor;
    };
    // The returned lambda runs after set has returned, so it keeps its own copies of picked and
    // anchor; references to these parameters would dangle.
    const auto set = [&](IdSet picked, std::optional<std::string> anchor) {
        return [&, picked, anchor] {
            model->setSelection(picked);
            model->setHomeScreenAnchor(anchor);
        };
    };
    // In the Shift case from b2 back to a1, the order between them is a1, a2, com.apple.maps, f1,
    // f2, g1, a3, b1, webclip, b2. Dropping the two that can't be picked leaves the eight
    // expected, and the earlier pick d1 goes. A marquee puts both inspector and anchor on the
    // first pick in reading order: b3 and a2 give a2.
    const Case cases[] = {
        {"a plain click on an installed app", set({"b1", "b2"}, "b1"), [&] { model->selectFromHomeScreen("a2"); },
         {"a2"}, "a2", "a2"},
        {"a plain click on a built-in app", set({"b1"}, "b1"), [&] { model->selectFromHomeScreen("com.apple.maps"); },
         {"b1"}, "com.apple.maps", "com.apple.maps"},
        {"a plain click on a bookmark", set({"b1"}, std::nullopt), [&] { model->selectFromHomeScreen("webclip"); },
         {"b1"}, "webclip", "webclip"},
        {"Ctrl adds", set({"b1"}, "b1"), [&] { model->toggleHomeScreenPick("a3"); }, {"a3", "b1"}, "a3", "a3"},
        {"Ctrl removes: the first left in reading order is shown", set({"b2", "a1", "b1"}, "b2"),
         [&] { model->toggleHomeScreenPick("b1"); }, {"a1", "b2"}, "a1", "b1"},
        {"Ctrl removes the last: nothing is shown, the anchor stays there", set({"b1"}, "a1"),
         [&] { model->toggleHomeScreenPick("b1"); }, {}, std::nullopt, "b1"},
        {"Ctrl on what can't be picked does nothing", set({"b1"}, "b1"), [&] { model->toggleHomeScreenPick("com.apple.maps"); },
         {"b1"}, "first", "b1"},
        {"Shift from page 2's third app back to page 1's first", set({"d1"}, "b2"),
         [&] { model->extendHomeScreenPick("a1"); }, {"a1", "a2", "f1", "f2", "g1", "a3", "b1", "b2"}, "a1", "b2"},
        {"Shift from the last page into the Dock", set({}, "b2"), [&] { model->extendHomeScreenPick("d1"); },
         {"b2", "b3", "d1"}, "d1", "b2"},
        {"Shift without an anchor clicks", set({"b1"}, std::nullopt), [&] { model->extendHomeScreenPick("a3"); }, {"a3"},
         "a3", "a3"},
        {"Shift from an anchor gone off the Home Screen clicks", set({"b1"}, "gone"),
         [&] { model->extendHomeScreenPick("a3"); }, {"a3"}, "a3", "a3"},
        {"Shift on what can't be picked does nothing", set({"b1"}, "b1"),
         [&] { model->extendHomeScreenPick("webclip"); }, {"b1"}, "first", "b1"},
        {"a marquee without keys", set({"b1"}, "b1"), [&] { model->selectHomeScreenApps({"b3", "a2", "com.apple.maps"}, {}); },
         {"a2", "b3"}, "a2", "a2"},
        {"a marquee keeping the earlier picks", set({"b1"}, "b1"),
         [&] { model->selectHomeScreenApps({"b3", "a3"}, {"b1"}); }, {"a3", "b1", "b3"}, "a3", "a3"},
        {"a marquee over built-in apps only", set({"b1"}, "a1"),
         [&] { model->selectHomeScreenApps({"com.apple.maps", "webclip"}, {"b2", "a3"}); }, {"a3", "b2"}, "a3", "a3"},
        {"a marquee over nothing pickable with nothing kept", set({"b1"}, "a1"),
         [&] { model->selectHomeScreenApps({"com.apple.maps"}, {}); }, {}, std::nullopt, "a1"},
    };
    for (const Case& c : cases) {
        // A widget is selected and the inspector holds "first", which is no app of this layout, so
        // a click that does nothing can be told from one that sets a value.
        model->setSelectedWidgetID("W");
        model->setHomeScreenSelection("first");
        c.before();
        c.click();
        EXPECT_EQ(selection(), c.selection) << c.what;
        EXPECT_EQ(model->homeScreenSelection(), c.inspector) << c.what;
        EXPECT_EQ(model->homeScreenAnchor(), c.anchor) << c.what;
        // An emptied inspector is nullopt, not "first", so a click that clears the picks still
        // counts as one that drops the widget.
        const bool ignored = c.inspector == std::optional<std::string>("first");
        EXPECT_EQ(model->selectedWidgetID().has_value(), ignored) << c.what << ": every click that counts drops the widget";
    }
}

TEST_F(HomeScreenPickingTest, ASecondShiftClickReplacesTheRangeFromTheSameAnchor)
{
    model->selectFromHomeScreen("a3");
    model->extendHomeScreenPick("b2");
    EXPECT_EQ(selection(), (IdSet{"a3", "b1", "b2"}));
    // The range now runs backwards from a3 through g1 to f2. b1 and b2 go because the new range
    // replaces the old one instead of adding to it.
    model->extendHomeScreenPick("f2");
    EXPECT_EQ(selection(), (IdSet{"f2", "g1", "a3"}));
    EXPECT_EQ(model->homeScreenAnchor(), "a3");
    // An app in the Recycle Bin is not in the reading order: a Shift-click on it clicks.
    model->setTray({"b1"});
    // b1 is still installed, so it can be picked from the bin, and it becomes the new anchor.
    model->extendHomeScreenPick("b1");
    EXPECT_EQ(selection(), IdSet{"b1"});
    EXPECT_EQ(model->homeScreenAnchor(), "b1");
}

TEST_F(HomeScreenPickingTest, PickedAppsTheirMenusAndWhatIsHidden)
{
    // The picked list puts the Dock before the pages, unlike the reading order, and filters out
    // com.apple.maps although the selection was set to hold it.
    model->setSelection({"b1", "d1", "com.apple.maps", "a2"});
    EXPECT_EQ(model->homeScreenPickedIDs(), (Ids{"d1", "a2", "b1"})) << "the Dock first";
    // For a picked app the targets are the whole pick; for an app outside the pick, just that app.
    EXPECT_EQ(model->homeScreenTargets("a2"), (Ids{"d1", "a2", "b1"}));
    EXPECT_EQ(model->homeScreenTargets("b3"), Ids{"b3"});
    model->setSelection({"a2"});
    EXPECT_EQ(model->homeScreenTargets("a2"), Ids{"a2"});

    using Item = DeviceCore::HomeScreenLayout::Item;
    using Folder = DeviceCore::HomeScreenLayout::Folder;
    // A folder is hidden only when it holds something and all of it is binned apps. So a widget
    // beside f1 keeps "Mixed" visible, an empty folder stays, and a widget stack is not an app
    // even with "f1" as its element.
    const Item f1 = Item::app("f1");
    const Item binned = Item::folder(Folder("Binned", {{Item::app("f1")}, {Item::app("f2")}}));
    const Item mixed = Item::folder(Folder("Mixed", {{Item::app("f1"), Item::widgetStack("small", {})}}));
    const Item empty = Item::folder(Folder("Empty", {}));
    const Item stack = Item::widgetStack("small", {"f1"});
    EXPECT_FALSE(model->hidesOnHomeScreen(f1)) << "an empty bin hides nothing";
    EXPECT_EQ(model->homeScreenHiddenCount(), 0);

    model->setTray({"f1", "f2"});
    EXPECT_TRUE(model->hidesOnHomeScreen(f1));
    EXPECT_TRUE(model->hidesOnHomeScreen(binned));
    EXPECT_FALSE(model->hidesOnHomeScreen(mixed));
    EXPECT_FALSE(model->hidesOnHomeScreen(empty));
    EXPECT_FALSE(model->hidesOnHomeScreen(stack));
    EXPECT_EQ(model->homeScreenHiddenCount(), 2);
    model->setTray({"f2"});
    EXPECT_FALSE(model->hidesOnHomeScreen(binned)) << "one app back shows the folder again";

    // An app held twice is counted twice; picked apps leave out the bin's.
    show({appList({"d1"}), appList({"b1", "b1", "b2"})});
    model->setTray({"b1"});
    EXPECT_EQ(model->homeScreenHiddenCount(), 2);
    model->setSelection({"b1", "b2"});
    EXPECT_EQ(model->homeScreenPickedIDs(), Ids{"b2"});
}

TEST_F(HomeScreenPickingTest, TheLocatedAppLightsItsFolder)
{
    using Item = DeviceCore::HomeScreenLayout::Item;
    const DeviceCore::HomeScreenLayout::Folder folder("Mixed", {{Item::app("f1")}, {Item::app("f2")}});
    EXPECT_FALSE(model->folderContainsHighlighted(folder));
    // f2 is on the folder's second page, so the check has to look past the first.
    model->setHighlightedBundleID("f2");
    EXPECT_TRUE(model->folderContainsHighlighted(folder));
    model->setHighlightedBundleID("a1");
    EXPECT_FALSE(model->folderContainsHighlighted(folder));
}

TEST_F(HomeScreenPickingTest, WithoutALayoutNothingIsPicked)
{
    model->setHomeScreenState(std::nullopt);
    model->setSelection({"a1"});
    EXPECT_TRUE(model->homeScreenReadingOrder().empty());
    EXPECT_TRUE(model->homeScreenPickedIDs().empty());
    EXPECT_EQ(model->homeScreenHiddenCount(), 0);
    // An anchor is no use without an order to measure the range in, so this falls back to a click
    // as it does for a missing anchor.
    model->setHomeScreenAnchor("a1");
    model->extendHomeScreenPick("a2");
    EXPECT_EQ(selection(), IdSet{"a2"}) << "no order: a plain click";
}

} // namespace
} // namespace Sorrelby
