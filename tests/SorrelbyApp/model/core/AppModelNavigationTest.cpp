/*
 * Drives the model's page changes, toasts, tips and app location through its public methods, then
 * reads the resulting state and signals. Delays run on the world's clock, which moves when a test
 * calls advance, so an hour passes without waiting. A second fixture adds a layout with folders.
 * On it a locate selects and highlights at once, opens the folder after 0.35 seconds and drops the
 * highlight after 5, and a token tells a newer locate from an older one.
 */
#include "SorrelbyApp/model/ModelTestSupport.h"
#include "SorrelbyApp/model/ModelWorld.h"

#include "SorrelbyApp/model/AppModel.h"

#include "DeviceCore/homescreen/HomeScreenTestSupport.h"

#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QSignalSpy>

#include <memory>
#include <vector>

namespace Sorrelby {
namespace {

using ModelTest::ModelWorld;
using namespace HomeScreenTest;

class AppModelNavigationTest : public ModelTest::ModelFixture {
protected:
    void advance(double seconds) { world.clock->advance(seconds); }
    // The toast is optional, so its presence is tested before its message is read, and no toast
    // simply gives false.
    bool hasToast(const std::string& message) const { return model->toast() && model->toast()->message == message; }
};

// Pages and navigation.

TEST_F(AppModelNavigationTest, BackFromTheAppListReturnsWhereTheUserCameFrom)
{
    model->setPage(Page::dashboard);
    // The origin has to be noted before the switch to the app list, since it is the page being
    // left that Back returns to.
    model->noteAppsOrigin();
    model->setPage(Page::apps);
    model->setFilter(AppFilter::paid);
    model->setPermissionFilter(DeviceCore::AppPermission::camera);
    model->setSearchText("maps");
    model->goBackFromApps();
    EXPECT_EQ(model->page(), Page::dashboard);
    EXPECT_EQ(model->filter(), AppFilter::all);
    EXPECT_FALSE(model->permissionFilter());
    EXPECT_FALSE(model->appsOrigin());
    // The search text survives going back, while both filters and the origin are dropped.
    EXPECT_EQ(model->searchText(), "maps");
}

TEST_F(AppModelNavigationTest, AJumpFromTheAppListIntoItKeepsTheFirstOrigin)
{
    model->setPage(Page::insights);
    model->noteAppsOrigin();
    model->setPage(Page::apps);
    // This second note comes while the list is already the page. It must not replace insights by
    // apps, or Back would lead from the list to itself.
    model->noteAppsOrigin();
    model->setPage(Page::apps);
    EXPECT_EQ(model->appsOrigin(), Page::insights);
    // Leaving for a page other than the list forgets the origin, so a later visit cannot return to
    // an outdated page.
    model->setPage(Page::overview);
    EXPECT_FALSE(model->appsOrigin());
}

TEST_F(AppModelNavigationTest, WithoutAnOriginBackChangesNothing)
{
    model->setPage(Page::apps);
    model->setFilter(AppFilter::free);
    // The spy is made after the setup, so it counts what goBackFromApps emits and not the switch
    // to the list.
    QSignalSpy page(model.get(), &AppModel::pageChanged);
    model->goBackFromApps();
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->filter(), AppFilter::free);
    EXPECT_EQ(page.count(), 0);
}

TEST_F(AppModelNavigationTest, SelectingAWidgetTurnsTheEditorToItsPage)
{
    const PlistArray dock = appList({"d.one"});
    // The first list is the Dock, so the widget in the fourth list is on page index 2. The two
    // layouts differ in the widget's name, which lets the test tell the edited copy from the one
    // that was read.
    auto withWidgetOnThirdPage = [&](const std::string& id) {
        return stateOf({dock, appList({"a.one"}), appList({"a.two"}), PlistArray{widget(id), app("a.three")}});
    };
    model->setHomeScreenState(withWidgetOnThirdPage("read.widget"));
    model->setEditedHomeScreen(withWidgetOnThirdPage("edited.widget"));
    const auto widgets = model->editedHomeScreen()->widgets();
    ASSERT_EQ(widgets.size(), 1u);

    model->setHomeScreenSelection("a.one");
    // Selecting the widget turns from the current page to page 2 and drops the selected app, so a
    // widget and an app are not selected together.
    model->setSelectedWidgetID(widgets.front().id);
    EXPECT_EQ(model->homeScreenVisiblePage(), 2);
    EXPECT_FALSE(model->homeScreenSelection());

    model->setHomeScreenVisiblePage(0);
    model->setHomeScreenSelection("a.one");
    // An unknown identifier still drops the selected app, but there is no page to turn to, so page
    // 0 set above stays.
    model->setSelectedWidgetID("no such widget");
    EXPECT_FALSE(model->homeScreenSelection());
    EXPECT_EQ(model->homeScreenVisiblePage(), 0);

    // Clearing the widget leaves the rest alone.
    model->setHomeScreenSelection("a.one");
    model->setSelectedWidgetID(std::nullopt);
    EXPECT_EQ(model->homeScreenSelection(), "a.one");
}

// Toasts.

TEST_F(AppModelNavigationTest, ASuccessToastClearsItselfAfterItsSeconds)
{
    model->showToast("Deleted 3 scans.", Toast::Style::success, std::nullopt, std::nullopt, 9);
    // At 8.9 seconds the toast is still there, and at 8.9 + 0.1 = 9 it is gone, so reaching the
    // deadline is enough to end it.
    advance(8.9);
    EXPECT_TRUE(hasToast("Deleted 3 scans."));
    advance(0.1);
    EXPECT_FALSE(model->toast());
}

TEST_F(AppModelNavigationTest, OfTwoQuickToastsTheSecondClearsAfterItsOwnTime)
{
    model->showToast("First", Toast::Style::success, std::nullopt, std::nullopt, 9);
    advance(3);
    model->showToast("Second", Toast::Style::problem, std::nullopt, std::nullopt, 9);
    // The clock is now at 3 + 6 = 9, the first toast's deadline. The second was shown at 3 and
    // ends at 12, which the steps of 2.9 and 0.1 below reach.
    advance(6);
    EXPECT_TRUE(hasToast("Second")) << "the first toast's time is up, not the second's";
    advance(2.9);
    EXPECT_TRUE(hasToast("Second"));
    advance(0.1);
    EXPECT_FALSE(model->toast());
}

TEST_F(AppModelNavigationTest, AWorkingToastNeverExpires)
{
    model->showToast("Moving apps…", Toast::Style::working, std::nullopt, std::nullopt, 0);
    // No expiry is scheduled for a working toast, so there is no task here and the hour below
    // changes nothing.
    EXPECT_FALSE(model->toastTask());
    advance(3600);
    EXPECT_TRUE(hasToast("Moving apps…"));
    // A success toast replaces it and expires in its turn.
    model->showToast("Moved.", Toast::Style::success, std::nullopt, std::nullopt, 14);
    advance(14);
    EXPECT_FALSE(model->toast());
    // A working toast within a success toast's time cancels the expiry.
    model->showToast("Done.", Toast::Style::success, std::nullopt, std::nullopt, 9);
    // Copies of a handle share their state, so this one, taken before the next toast, shows the
    // cancellation.
    const TaskHandle expiry = *model->toastTask();
    advance(1);
    model->showToast("Returning apps…", Toast::Style::working, std::nullopt, std::nullopt, 0);
    EXPECT_TRUE(expiry.isCancelled());
    EXPECT_EQ(model->toastTask(), expiry) << "the field keeps the cancelled handle";
    advance(60);
    EXPECT_TRUE(hasToast("Returning apps…"));
}

TEST_F(AppModelNavigationTest, TheSameTextTwiceMakesTwoToasts)
{
    QSignalSpy spy(model.get(), &AppModel::toastChanged);
    model->showToast("Same", Toast::Style::working, std::nullopt, std::nullopt, 0);
    // A toast carries its own identifier, so showing the same text again is a real change: the
    // identifier differs and the signal comes a second time.
    const QUuid first = model->toast()->id;
    model->showToast("Same", Toast::Style::working, std::nullopt, std::nullopt, 0);
    EXPECT_NE(model->toast()->id, first);
    EXPECT_EQ(spy.count(), 2);
    model->dismissToast();
    spy.clear();
    // With no toast left there is nothing to change, so a repeated dismissal sends no signal.
    model->dismissToast();
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(AppModelNavigationTest, TheChecklistActionOpensTheInsightsPageThroughTheModelsOwnSettings)
{
    // The standard settings file may or may not exist on the machine, so its presence is compared
    // before and after. If it was absent, a write past the model's own settings would create it
    // and fail the test.
    const bool standardExisted = std::filesystem::exists(UserDefaults::standardFile());
    model->showToast("Added 2 apps to the checklist.", Toast::Style::success, "Open the Checklist",
                     Toast::Action::openPrivacyChecklist(), 9);
    model->perform(Toast::Action::openPrivacyChecklist());
    EXPECT_FALSE(model->toast());
    EXPECT_EQ(model->page(), Page::insights);
    EXPECT_EQ(world.defaults->string("insights.tab"), "Privacy");
    // A second reader of the same file shows that the tab has reached the disk and not just the
    // settings object in memory.
    UserDefaults reread(world.defaultsFile, {"sorrelby"});
    EXPECT_EQ(reread.string("insights.tab"), "Privacy");
    EXPECT_EQ(std::filesystem::exists(UserDefaults::standardFile()), standardExisted);
    // This goes past the 9 seconds of the dismissed toast, whose expiry must not bring anything
    // back.
    advance(20);
    EXPECT_FALSE(model->toast());
}

TEST_F(AppModelNavigationTest, ShowingAnAppThatIsNotOnTheLayoutOnlyClearsTheToast)
{
    model->setHomeScreenState(stateOf({appList({"d.one"}), appList({"a.one"})}));
    model->setPage(Page::dashboard);
    model->showToast("Moved.", Toast::Style::success, "Show on Home Screen", Toast::Action::showOnHomeScreen("x.y"), 14);
    // The toast is cleared before or regardless of the search for the app. As x.y is not on the
    // layout, neither the page nor the highlight changes.
    model->perform(Toast::Action::showOnHomeScreen("x.y"));
    EXPECT_FALSE(model->toast());
    EXPECT_EQ(model->page(), Page::dashboard);
    EXPECT_FALSE(model->highlightedBundleID());
}

// Tips and the setup guide.

TEST_F(AppModelNavigationTest, FinishingTheGuideStartsTheTipsUnlessTheyAreOff)
{
    ASSERT_TRUE(model->showSetupGuide());
    // An index other than 0 makes the return to the first tip visible.
    model->setTipIndex(2);
    model->finishSetupGuide();
    EXPECT_FALSE(model->showSetupGuide());
    EXPECT_TRUE(model->showTips());
    EXPECT_EQ(model->tipIndex(), 0);
    EXPECT_EQ(world.defaults->boolean("setup.done"), true);

    ModelWorld other;
    auto quiet = other.make();
    quiet->setTipsDontShowAgain(true);
    other.defaults->remove("setup.done");
    quiet->setShowSetupGuide(false);
    // With the guide already closed and its key removed, finishing still stores setup.done. The
    // tips stay closed because they were turned off first.
    quiet->finishSetupGuide();
    EXPECT_EQ(other.defaults->boolean("setup.done"), true) << "stored also when the guide was not shown";
    EXPECT_FALSE(quiet->showTips());
}

TEST_F(AppModelNavigationTest, StartingTheTipsBeginsAtTheFirstTip)
{
    // An explicit start opens the tips even when they are turned off, unlike finishSetupGuide,
    // which respects that choice.
    model->setTipsDontShowAgain(true);
    model->setShowTips(true);
    model->setTipIndex(3);
    model->startTips();
    EXPECT_TRUE(model->showTips());
    EXPECT_EQ(model->tipIndex(), 0);
}

TEST_F(AppModelNavigationTest, TurningTheTipsOffIsStoredEveryTimeAndNotifiesOnce)
{
    QSignalSpy hidden(model.get(), &AppModel::tipsHiddenChanged);
    model->setShowTips(true);
    model->setTipsDontShowAgain(true);
    // Removing the key behind the model's back shows that the equal assignment below writes again,
    // although it sends no second signal.
    world.defaults->remove("tips.dontShowAgain");
    model->setTipsDontShowAgain(true);
    EXPECT_EQ(world.defaults->boolean("tips.dontShowAgain"), true);
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_TRUE(model->tipsDontShowAgain());
    EXPECT_TRUE(model->showTips()) << "an open tour stays open";
    // A second model over the same settings takes up the stored choice when it is built.
    auto next = world.make();
    EXPECT_TRUE(next->tipsHidden());
    EXPECT_FALSE(next->showTips());
}

// Locating an app on the Home Screen.

DeviceCore::InstalledApp installedApp(const std::string& bundleID)
{
    // The identifier is enough here: it decides whether a located app also becomes the selection
    // of the app list.
    DeviceCore::InstalledApp installed;
    installed.bundleID = bundleID;
    return installed;
}

class LocateTest : public AppModelNavigationTest {
protected:
    void SetUp() override
    {
        // The Dock holds a folder at position 1; page 2 a folder at position 3.
        model->setHomeScreenState(stateOf({
            PlistArray{app("d.one"), folder("Dock Folder", {appList({"in.dock"})})},
            appList({"a.one"}),
            appList({"a.two"}),
            PlistArray{app("b.one"), app("b.two"), app("b.three"), folder("Tools", {appList({"x.y"}), appList({"in.tools"})})},
        }));
        // b.two is on the layout but left out here, so it can stand for an app that is not
        // installed. Starting on the app list makes the switch to the Home Screen visible.
        model->setApps({installedApp("in.dock"), installedApp("in.tools"), installedApp("a.one")});
        model->setPage(Page::apps);
    }
};

TEST_F(LocateTest, AnAppInADockFolderOpensTheFolderAfterAMomentAndIsHighlightedForFiveSeconds)
{
    // A folder left open on another phone drawing shows that the locate closes it at once and
    // later replaces the drawing's number as well.
    model->setOpenFolderPhone(3);
    model->setOpenFolder(FolderRef{1, 0});
    model->locateOnHomeScreen("in.dock");
    EXPECT_EQ(model->page(), Page::homeScreen);
    EXPECT_EQ(model->homeScreenSelection(), "in.dock");
    EXPECT_EQ(model->selection(), std::set<std::string>{"in.dock"});
    EXPECT_EQ(model->highlightedBundleID(), "in.dock");
    EXPECT_EQ(model->locateToken(), 1);
    EXPECT_FALSE(model->openFolder());
    advance(0.34);
    EXPECT_FALSE(model->openFolder());
    advance(0.01);
    // The first part of the reference is the page, empty for the Dock, and the second is the
    // position. A Dock folder opens on the first drawing, 0.
    EXPECT_EQ(model->openFolder(), (FolderRef{std::nullopt, 1}));
    EXPECT_EQ(model->openFolderPhone(), 0);
    // 0.34 + 0.01 + 4.64 = 4.99 seconds since the locate, and the next 0.01 reaches the 5 seconds
    // at which the highlight ends.
    advance(4.64);
    EXPECT_EQ(model->highlightedBundleID(), "in.dock");
    advance(0.01);
    EXPECT_FALSE(model->highlightedBundleID());
}

TEST_F(LocateTest, AnAppInAFolderOnAPageOpensItOnThatPagesDrawing)
{
    model->locateOnHomeScreen("in.tools");
    advance(0.35);
    EXPECT_EQ(model->openFolder(), (FolderRef{2, 3}));
    EXPECT_EQ(model->openFolderPhone(), 2);
}

TEST_F(LocateTest, AnAppThatIsNotInstalledLeavesTheListSelectionAlone)
{
    model->setSelection({"a.one"});
    model->locateOnHomeScreen("b.two");
    EXPECT_EQ(model->page(), Page::homeScreen);
    EXPECT_EQ(model->highlightedBundleID(), "b.two");
    EXPECT_EQ(model->selection(), std::set<std::string>{"a.one"});
    // This is well past the 0.35 seconds of the folder step. b.two lies directly on its page, so
    // there is no folder to open.
    advance(1);
    EXPECT_FALSE(model->openFolder());
}

TEST_F(LocateTest, ANewerLocateTakesTheFolderAndTheHighlightOver)
{
    model->locateOnHomeScreen("in.tools");
    advance(0.1);
    model->locateOnHomeScreen("a.one");
    // 0.1 + 0.25 = 0.35 seconds after the first locate its folder step falls due, but the locate
    // of a.one has taken over.
    advance(0.25);
    EXPECT_FALSE(model->openFolder()) << "the first locate's folder step found a newer token";
    model->locateOnHomeScreen("in.dock");
    EXPECT_EQ(model->highlightedBundleID(), "in.dock");
    // The clock stood at 0.35 when in.dock was located. Adding 4.65 gives 5.0, the end of the
    // first locate's highlight. The last 0.35 passes the second's end at 5.1 and reaches 5.35,
    // where the third clears its own.
    advance(4.65);
    EXPECT_EQ(model->highlightedBundleID(), "in.dock") << "the earlier locates' ends do nothing";
    advance(0.35);
    EXPECT_EQ(model->openFolder(), (FolderRef{std::nullopt, 1}));
    EXPECT_FALSE(model->highlightedBundleID());
}

TEST_F(LocateTest, AnAppNotOnTheLayoutChangesNothing)
{
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject* meta = model->metaObject();
    // Starting at methodOffset leaves out the signals inherited from QObject. The spies are held
    // by pointer because a QSignalSpy cannot be copied or moved into the vector.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(model.get(), meta->method(i)));
    model->locateOnHomeScreen("not.there");
    // Six seconds cover both the folder step and the end of the highlight, so a delayed step
    // started by mistake would show up in a spy.
    advance(6);
    for (const auto& spy : spies)
        EXPECT_TRUE(spy->isEmpty()) << spy->signal().toStdString();
    EXPECT_EQ(model->page(), Page::apps);
    // Without any layout the same.
    ModelWorld empty;
    auto bare = empty.make();
    bare->locateOnHomeScreen("a.one");
    // A successful first locate raises the token to 1, so 0 shows that nothing was started.
    EXPECT_EQ(bare->locateToken(), 0);
}

TEST_F(LocateTest, ADeletedModelIsNotTouchedByItsDelayedSteps)
{
    model->locateOnHomeScreen("in.tools");
    model->showToast("Gone soon", Toast::Style::success, std::nullopt, std::nullopt, 1);
    ModelTest::pumpUntil([] { return true; });
    // The model goes away with the folder step, the highlight's end and the toast's expiry
    // outstanding, at 0.35, 5 and 1 seconds. Advancing by 10 passes them all: none may touch the
    // deleted model or remain asleep on the clock.
    model.reset();
    advance(10);
    EXPECT_EQ(world.clock->pendingSleeps(), 0u);
}

} // namespace
} // namespace Sorrelby
