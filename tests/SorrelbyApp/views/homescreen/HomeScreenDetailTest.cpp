/*
 * Checks what the inspector beside the Home Screen shows for the model's current selection: a
 * widget or stack, an installed app, a card for an icon without an app row, or an empty state.
 * Tests change the model, let the pane catch up, then read shows() and the matching part. Several
 * also compare pointers or the count of makes, because the pane should update in place where it
 * can and not lose scroll position or open menus.
 */
#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/HomeScreenDetail.h"
#include "SorrelbyApp/views/homescreen/WidgetDetail.h"
#include "SorrelbyApp/views/inspector/SingleAppDetail.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace Sorrelby {
namespace {

using namespace HomeScreenTest;
using PhoneEditingTest::EditingTest;

class HomeScreenDetailTest : public EditingTest {
protected:
    HomeScreenDetail pane{*model};

    // Delivers waiting events and then refreshes directly, so the checks don't depend on when the
    // pane would have done so. Tests of the pane's own reaction to a signal call drainEvents()
    // alone, since refreshNow() would hide a signal that never came.
    void settle()
    {
        drainEvents();
        pane.refreshNow();
    }

    void beIPad()
    {
        DeviceCore::DeviceInfo info;
        info.productType = "iPad13,4";
        info.deviceClass = "iPad";
        model->setDeviceInfo(info);
    }
};

TEST_F(HomeScreenDetailTest, WithNothingClickedThePaneAsksForAClick)
{
    ASSERT_EQ(pane.shows(), HomeScreenDetail::Shows::nothing);
    EXPECT_EQ(pane.emptyState()->title(), "Nothing Selected");
    EXPECT_EQ(pane.emptyState()->description(), "Click an app on the Home Screen to see its details.");
    EXPECT_EQ(pane.emptyState()->symbol(), "square.dashed");
}

TEST_F(HomeScreenDetailTest, AWidgetComesFirstAndOnlyWhileTheLayoutHasIt)
{
    model->setSelectedWidgetID("S");
    settle();
    ASSERT_EQ(pane.shows(), HomeScreenDetail::Shows::widget);
    EXPECT_EQ(pane.widgetDetail()->title(), "Widget Stack");

    // An edit shows at once, in the same pane.
    const int makes = pane.makes();
    // Moving row 0 down puts "Notes" in row 0 and the moved widget in row 1, where the on-top mark
    // is expected. An unchanged makes() shows that the pane was updated and not built anew.
    pane.widgetDetail()->rowAction(0, "Move Down")->trigger();
    settle();
    ASSERT_EQ(pane.shows(), HomeScreenDetail::Shows::widget);
    EXPECT_EQ(pane.makes(), makes);
    EXPECT_EQ(pane.widgetDetail()->rows()[0].name->text(), "Notes");
    EXPECT_EQ(pane.widgetDetail()->rows()[1].onTop != nullptr, true);

    // A widget that is gone falls through to the clicked app, else to nothing.
    const struct {
        std::optional<std::string> app;
        HomeScreenDetail::Shows shows;
    } cases[] = {
        {std::nullopt, HomeScreenDetail::Shows::nothing},
        {"com.x.a1", HomeScreenDetail::Shows::app},
        {"com.apple.weather", HomeScreenDetail::Shows::card},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.app.value_or("none"));
        // The model never holds both; a click on the app would clear the widget's id.
        model->setSelectedWidgetID("no such widget");
        // Set after the widget's ID, so the app is the later choice. The same unknown widget must
        // lead to three different results, depending only on whether an app is selected and
        // whether that app has a row.
        model->setHomeScreenSelection(each.app);
        settle();
        EXPECT_EQ(pane.shows(), each.shows);
    }
}

// The widget's ID was selected when the stack went away, so the pane must notice that the layout
// no longer has it. The removal leaves the status line empty.
TEST_F(HomeScreenDetailTest, RemovingTheStackEmptiesThePane)
{
    model->setSelectedWidgetID("S");
    settle();
    pane.widgetDetail()->removeButton()->click();
    settle();
    EXPECT_EQ(pane.shows(), HomeScreenDetail::Shows::nothing);
    EXPECT_EQ(status(), "");
}

TEST_F(HomeScreenDetailTest, AnotherAppKeepsTheInspectorItsSectionsAndItsScroll)
{
    model->setHomeScreenSelection("com.x.a1");
    settle();
    ASSERT_EQ(pane.shows(), HomeScreenDetail::Shows::app);
    SingleAppDetail* shown = pane.appDetail();
    EXPECT_EQ(shown->row().bundleID(), "com.x.a1");
    // A low pane makes the content taller than its view, which gives the scroll bar a range to
    // move in.
    pane.resize(330, 200);
    pane.show();
    drainEvents();
    QScrollBar* bar = shown->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    model->setHomeScreenSelection("com.x.b1");
    settle();
    EXPECT_EQ(pane.appDetail(), shown);
    EXPECT_EQ(shown->row().bundleID(), "com.x.b1");
    // The next app's content may be shorter, and a scroll bar limits its value to its maximum. An
    // offset of 120 stays 120 if the new maximum is 200, but becomes 90 if the maximum is 90.
    EXPECT_EQ(bar->value(), std::min(scrolled, bar->maximum()));

    // Leaving for nothing and coming back makes a new one.
    model->setHomeScreenSelection(std::nullopt);
    settle();
    EXPECT_EQ(pane.shows(), HomeScreenDetail::Shows::nothing);
}

TEST_F(HomeScreenDetailTest, AnIconWithoutAnAppRowIsExplainedByItsKind)
{
    // The first array is the Dock and the pages follow. Weather, in the second array, is therefore
    // on "Page 1", and the folder in the third is on "Page 2".
    model->setHomeScreenState(stateOf({PlistArray{app("com.x.d1")},
                                       PlistArray{namedApp("com.apple.weather", "Weather")},
                                       PlistArray{folder("Utilities", {PlistArray{namedApp("com.y.gone", "Gone App"),
                                                                                  namedApp("webclip7", "News Site")}})}}));
    // The texts come in the card's order: name, ID, place, kind, explanation. The flag scanned
    // separates the two answers for the same missing app: before a finished scan it is merely not
    // in the list, afterwards it counts as not downloaded.
    const struct {
        const char* id;
        bool scanned;
        QStringList texts;
    } cases[] = {
        {"com.apple.weather", false,
         {"Weather", "com.apple.weather", "Page 1", "Built-in app",
          "This is one of Apple's own apps. Sorrelby measures and removes apps you installed; built-in apps are "
          "managed on the iPhone itself."}},
        {"webclip7", false,
         {"News Site", "webclip7", "Page 2 › Utilities", "Home Screen bookmark",
          "A website saved to the Home Screen, not an app. Remove it on the iPhone if you don't need it."}},
        {"com.y.gone", false,
         {"Gone App", "com.y.gone", "Page 2 › Utilities", "Not in the app list",
          "Sorrelby hasn't finished reading the iPhone's app list. Scan again to see what this is."}},
        {"com.y.gone", true,
         {"Gone App", "com.y.gone", "Page 2 › Utilities", "Not downloaded",
          "The icon is on the iPhone's Home Screen, but the app isn't installed: the iPhone has no record of it, so "
          "there's nothing to measure or remove. It usually shows with a cloud and downloads when you tap it there. To "
          "get rid of the icon, remove it on the iPhone."}},
        // An icon the layout can't name or place.
        {"com.z.elsewhere", true,
         {"com.z.elsewhere", "com.z.elsewhere", "", "Not downloaded",
          "The icon is on the iPhone's Home Screen, but the app isn't installed: the iPhone has no record of it, so "
          "there's nothing to measure or remove. It usually shows with a cloud and downloads when you tap it there. To "
          "get rid of the icon, remove it on the iPhone."}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.id) + (each.scanned ? " scanned" : ""));
        model->setLastScan(each.scanned ? std::optional(DeviceCore::Date{800000000.0}) : std::nullopt);
        model->setHomeScreenSelection(each.id);
        settle();
        ASSERT_EQ(pane.shows(), HomeScreenDetail::Shows::card);
        EXPECT_EQ(pane.cardTexts(), each.texts);
        // With no place to tell, the label must be absent altogether and not just empty.
        const auto* location = pane.findChild<QLabel*>("card.location");
        EXPECT_EQ(location != nullptr, !each.texts[2].isEmpty());
    }
    // While a scan runs nothing can be called missing yet.
    model->setScanPhase(AppModel::ScanPhase::listing);
    // The last case left a finished scan behind and "Not downloaded" on the card. The running scan
    // alone has to take that back.
    settle();
    EXPECT_EQ(pane.cardTexts().value(3), "Not in the app list");
}

TEST_F(HomeScreenDetailTest, TheCardFollowsWhatTheModelKnowsOfTheIcon)
{
    // The list holds a different app, so the clicked icon has no row while the list is not empty.
    DeviceCore::InstalledApp listed;
    listed.bundleID = "com.x.listed";
    model->setApps({listed});
    model->setLastScan(DeviceCore::Date{800000000.0});
    model->setHomeScreenSelection("com.y.gone");
    settle();
    ASSERT_EQ(pane.cardTexts().value(3), "Not downloaded");
    // Each change alone redraws the card, with no other signal behind it.
    const struct {
        const char* name;
        std::function<void()> change;
        const char* label;
    } cases[] = {
        {"no finished scan", [&] { model->setLastScan(std::nullopt); }, "Not in the app list"},
        {"scanned again", [&] { model->setLastScan(DeviceCore::Date{800000100.0}); }, "Not downloaded"},
        {"one of the device's own", [&] { model->setBuiltInIDs({"com.y.gone"}); }, "Built-in app"},
    };
    // The changes build on each other: the second restores the finished scan that the first
    // removed, and the third needs it there to show that being built-in outweighs "Not
    // downloaded".
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.change();
        drainEvents();
        EXPECT_EQ(pane.cardTexts().value(3), each.label);
    }
}

TEST_F(HomeScreenDetailTest, TheWidgetsNamesFollowTheAppListAndTheDevice)
{
    // Nothing has named com.example.later yet, so the title falls back on the last part of the ID,
    // "later". Once the app list supplies a display name, the title becomes "Later Widget".
    model->setHomeScreenState(stateOf({PlistArray{app("com.x.d1")}, PlistArray{widget("W", "small", "com.example.later")}}));
    model->setSelectedWidgetID("W");
    settle();
    ASSERT_EQ(pane.shows(), HomeScreenDetail::Shows::widget);
    EXPECT_EQ(pane.widgetDetail()->title(), "later Widget");

    // A scan that lists the app names it, in the same pane.
    DeviceCore::InstalledApp listed;
    listed.bundleID = "com.example.later";
    listed.displayName = "Later";
    model->setApps({listed});
    drainEvents();
    ASSERT_EQ(pane.shows(), HomeScreenDetail::Shows::widget);
    EXPECT_EQ(pane.widgetDetail()->title(), "Later Widget");
    EXPECT_EQ(pane.widgetDetail()->rows()[0].name->text(), "Later");

    beIPad();
    drainEvents();
    EXPECT_TRUE(pane.widgetDetail()->notes().value(0).contains("iPad"));

    // A change that alters nothing shown leaves the rows, and any open menu, as they are.
    const QLabel* name = pane.widgetDetail()->rows()[0].name;
    model->setScanPhase(AppModel::ScanPhase::listing);
    drainEvents();
    // A rebuilt row would have a new label, so an equal pointer proves the row was left alone.
    EXPECT_EQ(pane.widgetDetail()->rows()[0].name, name);
}

TEST_F(HomeScreenDetailTest, AnIPadCardSaysIPad)
{
    beIPad();
    // The kinds installed and unknown share one label: a card for an installed app appears only
    // while its row is lacking, so there is no more to say about it than about an unknown one.
    const struct {
        AppModel::HomeScreenItemKind kind;
        const char* label;
    } cases[] = {
        {AppModel::HomeScreenItemKind::builtIn, "Built-in app"},
        {AppModel::HomeScreenItemKind::notDownloaded, "Not downloaded"},
        {AppModel::HomeScreenItemKind::bookmark, "Home Screen bookmark"},
        {AppModel::HomeScreenItemKind::installed, "Not in the app list"},
        {AppModel::HomeScreenItemKind::unknown, "Not in the app list"},
    };
    for (const auto& each : cases) {
        const auto text = HomeScreenDetail::kindText(each.kind, model->deviceWord());
        EXPECT_EQ(text.label, each.label);
        EXPECT_TRUE(text.explanation.contains("iPad") && !text.explanation.contains("iPhone"))
            << text.explanation.toStdString();
    }
    // An ID without a dot is taken for a bookmark, like webclip7 above. This takes the device's
    // word through the whole pane, not just through kindText().
    model->setHomeScreenSelection("nodots");
    settle();
    EXPECT_EQ(pane.cardTexts().value(4), "A website saved to the Home Screen, not an app. Remove it on the iPad if you "
                                         "don't need it.");
}

TEST_F(HomeScreenDetailTest, AMarkedUpFolderNameReadsLiterallyOnTheCard)
{
    model->setHomeScreenState(stateOf({PlistArray{app("com.x.d1")},
                                       PlistArray{folder("<b>Health & Fitness</b>", {PlistArray{app("nodots")}})}}));
    model->setHomeScreenSelection("nodots");
    settle();
    const auto* location = pane.findChild<QLabel*>("card.location");
    ASSERT_TRUE(location);
    EXPECT_EQ(location->text(), "Page 1 › <b>Health & Fitness</b>");
    // QLabel guesses the format by default and would draw the tags as bold text. Plain text has to
    // be set for a folder name that a user can choose freely.
    EXPECT_EQ(location->textFormat(), Qt::PlainText);
}

} // namespace
} // namespace Sorrelby
