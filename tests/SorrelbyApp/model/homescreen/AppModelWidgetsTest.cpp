/*
 * Drives the model's widget edits on the Home Screen: moving, removing, stacking, dropping and
 * adding widgets, and choosing which ones the catalogue offers. Edits go to an edited copy of the
 * layout, which widgetAt() and shown() read in place of the one from the device. An edit that
 * succeeds raises the move count; a refused one leaves a sentence in the apply message and the
 * count as it was.
 */
#include "SorrelbyApp/model/homescreen/ArrangingTestSupport.h"

#include <functional>

namespace Sorrelby {
namespace {

using namespace ArrangingTesting;
using DeviceCore::WidgetSpec;

class HomeScreenWidgetTest : public ArrangingTest {
protected:
    // Two small widgets and a medium one on the first page, a small one and a folder on the second.
    void showWidgets()
    {
        // Positions count from 0 and include apps and folders, so Work is at (1, 1) and b1 at (1,
        // 2).
        show({appList({"d1"}), PlistArray{widget("A"), app("a1"), widget("B"), widget("M", "medium")},
              PlistArray{widget("C"), folder("Work", {appList({"w1"})}), app("b1")}});
    }
};

TEST_F(HomeScreenWidgetTest, WidgetsByTheirPlace)
{
    showWidgets();
    EXPECT_EQ(model->widgetAt(0, 0)->id, "A");
    EXPECT_EQ(model->widgetAt(1, 0)->id, "C");
    EXPECT_FALSE(model->widgetAt(0, 1)) << "an app";
    EXPECT_FALSE(model->widgetAt(1, 1)) << "a folder";
    EXPECT_FALSE(model->widgetAt(5, 0));
    // The edited copy is the one asked.
    model->moveWidget("C", 0, 0);
    EXPECT_EQ(model->widgetAt(0, 0)->id, "C");
}

TEST_F(HomeScreenWidgetTest, RemovingClearsTheSelectionAndStackingSelectsTheTarget)
{
    showWidgets();
    model->setSelectedWidgetID("A");
    model->removeWidget("B");
    EXPECT_FALSE(model->selectedWidgetID()) << "whichever widget was selected";
    EXPECT_EQ(shown()[1], "W:A a1 W:M");

    model->setSelectedWidgetID("M");
    // Cleared first because a successful stacking sets the visible page, so a page still unset
    // shows that the refused one changed nothing.
    model->setHomeScreenVisiblePage(std::nullopt);
    model->stackWidget("C", "M");
    EXPECT_EQ(message(), "Couldn't stack those widgets (they must be the same size; a stack holds up to 10): that spot "
                         "doesn't exist.");
    EXPECT_EQ(model->selectedWidgetID(), "M");
    EXPECT_FALSE(model->homeScreenVisiblePage());

    model->setHomeScreenSelection("a1");
    model->stackWidget("A", "C");
    EXPECT_EQ(model->selectedWidgetID(), "C");
    EXPECT_EQ(model->homeScreenVisiblePage(), 1) << "the target's page";
    EXPECT_FALSE(model->homeScreenSelection());
    EXPECT_TRUE(model->widgetAt(0, 0) == std::nullopt || model->widgetAt(0, 0)->id != "A");
    EXPECT_EQ(model->widgetAt(1, 0)->elements.size(), 2u);
    // The removal and the second stacking count; the refused one between them doesn't.
    EXPECT_EQ(model->homeScreenMoveCount(), 2);
}

TEST_F(HomeScreenWidgetTest, StackEditsGoThroughTheirOwnTransforms)
{
    show({appList({"d1"}), PlistArray{widgetStack("S", {"com.s.one", "com.s.two", "com.s.three"})}});
    const auto containers = [&] {
        std::vector<std::string> ids;
        const auto stack = model->widgetAt(0, 0);
        for (const auto& element : stack->elements)
            ids.push_back(element.container.value_or("-"));
        return ids;
    };
    // The list names old positions in their new order: 2, 0, 1 puts com.s.three first, then
    // com.s.one and com.s.two.
    model->reorderWidgetStack("S", {2, 0, 1});
    EXPECT_EQ(containers(), (std::vector<std::string>{"com.s.three", "com.s.one", "com.s.two"}));
    model->setTopWidget("S", 2);
    EXPECT_EQ(model->widgetAt(0, 0)->topElementID, "S.2");
    model->setStackOptions("S", false, std::nullopt);
    EXPECT_EQ(model->widgetAt(0, 0)->smartRotate, false);
    // Indexes refer to the stack as it now stands, so 0 is com.s.three after the reordering.
    model->removeWidgetElement("S", 0);
    EXPECT_EQ(containers(), (std::vector<std::string>{"com.s.one", "com.s.two"}));
    // com.s.two leaves the stack but stays on the Home Screen as a widget of its own, hence two
    // widgets below.
    model->unstackWidgetElement("S", 1);
    EXPECT_EQ(containers(), std::vector<std::string>{"com.s.one"});
    EXPECT_EQ(model->currentHomeScreenState()->widgets().size(), 2u);
    EXPECT_EQ(model->homeScreenMoveCount(), 5);
    EXPECT_EQ(message(), "(none)");
}

TEST_F(HomeScreenWidgetTest, DropsAreRoutedByWhatWasDragged)
{
    struct Case {
        const char* what;
        std::string payload;
        Destination at;
        std::string sentence;      // "(none)" when the drop went through
        std::string page1;         // the first page afterwards
    };
    const std::string folderSentence = "A folder can only go on a page, not in the Dock or inside another folder.";
    const std::string widgetSentence = "Widgets can only go on a page, not in the Dock or a folder.";
    // The payload's form picks the route: a folder payload carries page and index, "widget:" is
    // followed by an id, and other text is taken as an app's id. "folder:one:two" has no numbers,
    // so it is looked up whole as an app and not found. "widget:" gives an empty id, which leaves
    // the double space in its sentence.
    const Case cases[] = {
        {"a folder onto a page", AppModel::folderPayload(1, 1), Destination::page(0, 0), "(none)", "Work[w1] W:A a1 W:B W:M"},
        {"a folder into the Dock", AppModel::folderPayload(1, 1), Destination::dock(), folderSentence, "W:A a1 W:B W:M"},
        {"a folder into a folder", AppModel::folderPayload(1, 1), Destination::folder(1, 1), folderSentence, "W:A a1 W:B W:M"},
        {"a widget onto a page", "widget:C", Destination::page(0, 1), "(none)", "W:A W:C a1 W:B W:M"},
        {"a widget into the Dock", "widget:C", Destination::dock(0), widgetSentence, "W:A a1 W:B W:M"},
        {"a widget into a Dock folder", "widget:C", Destination::dockFolder(0), widgetSentence, "W:A a1 W:B W:M"},
        {"a widget of no name", "widget:", Destination::page(0), "Couldn't move the widget:  is not on the Home Screen.",
         "W:A a1 W:B W:M"},
        {"an app", "b1", Destination::page(0, 0), "(none)", "b1 W:A a1 W:B W:M"},
        {"an app into a folder", "b1", Destination::folder(1, 1), "(none)", "W:A a1 W:B W:M"},
        {"no folder payload: an app", "folder:one:two", Destination::page(0),
         "Couldn't move folder:one:two: folder:one:two is not on the Home Screen.", "W:A a1 W:B W:M"},
    };
    for (const Case& c : cases) {
        showWidgets();
        // show() clears the pending edit and the move count but not the message, so a sentence
        // left by one case would fail the next.
        model->setHomeScreenApplyMessage(std::nullopt);
        model->dropOnHomeScreen(c.payload, c.at);
        EXPECT_EQ(message(), c.sentence) << c.what;
        EXPECT_EQ(shown()[1], c.page1) << c.what;
        // Dropping b1 into Work leaves the first page as it was, so there the count is what shows
        // that the move happened.
        EXPECT_EQ(model->homeScreenMoveCount(), c.sentence == "(none)" ? 1 : 0) << c.what;
    }
}

TEST_F(HomeScreenWidgetTest, AddingOneOrSeveral)
{
    showWidgets();
    const WidgetSpec one{"com.w.one", "com.w.one.ext", "k1", "small"};
    const WidgetSpec two{"com.w.two", "com.w.two.ext", "k2", "small"};
    // Pages 0 and 1 exist already, so adding to page 2 starts a new page, which the second call
    // then shares.
    EXPECT_TRUE(model->addWidget({one}, 2));
    EXPECT_TRUE(model->addWidget({one, two}, 2));
    const auto widgets = model->currentHomeScreenState()->widgets();
    // One spec makes a plain widget and two in a call make one stack, so the four widgets shown
    // become six.
    ASSERT_EQ(widgets.size(), 6u);
    EXPECT_FALSE(widgets[4].isStack);
    EXPECT_TRUE(widgets[5].isStack);
    EXPECT_EQ(widgets[5].page, 2);
    EXPECT_EQ(model->homeScreenMoveCount(), 2);
}

TEST_F(HomeScreenWidgetTest, TheCatalogueOffersTheDevicesApps)
{
    const WidgetSpec weather{"com.apple.weather", "com.apple.weather.w", "forecast", "small"};
    const WidgetSpec notes{"com.apple.mobilenotes", "com.apple.mobilenotes.w", "folder", "medium"};
    const WidgetSpec runner{"com.example.runner", "com.example.runner.w", "miles", "small"};
    const WidgetSpec other{"com.example.other", "com.example.other.w", "x", "small"};
    // The filter keeps order and duplicates, so runner comes out twice. The widget of
    // com.example.other goes because its app is neither Apple's nor installed.
    model->setWidgetCatalog({weather, runner, notes, other, runner});
    install({"com.example.runner"});
    EXPECT_EQ(model->widgetCatalogForDevice(), (std::vector<WidgetSpec>{weather, runner, notes, runner}))
        << "without a list of built-in apps every Apple app's widget is offered";

    DeviceDetailsSnapshot details;
    // Once the built-in apps are known, an Apple app has to be among them or installed; weather is
    // neither and drops out.
    details.builtInApps = std::vector<DeviceCore::BuiltInAppSize>{{"com.apple.mobilenotes", "Notes", 1}};
    model->setDetails(details);
    EXPECT_EQ(model->widgetCatalogForDevice(), (std::vector<WidgetSpec>{runner, notes, runner}));

    // install() replaces the earlier list, so runner's widgets go while weather's comes back.
    install({"com.apple.weather"});
    EXPECT_EQ(model->widgetCatalogForDevice(), (std::vector<WidgetSpec>{weather, notes})) << "an installed one always";
}

} // namespace
} // namespace Sorrelby
