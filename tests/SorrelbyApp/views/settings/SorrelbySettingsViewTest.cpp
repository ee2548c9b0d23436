/*
 * Drives the Settings window within a whole scene and checks what its controls do to the model,
 * the stored values and the main window. SetUp opens a main window first and then Settings through
 * its menu command, so a click goes from Settings to the model and from there to the tips overlay
 * on the main window. The tour and the setup guide exclude each other on screen, and the guide
 * goes first. The last test builds the view alone, with callbacks in place of the scene.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/settings/SorrelbySettingsView.h"
#include "SorrelbyApp/views/settings/StoredDataView.h"
#include "SorrelbyApp/views/shell/MenuCommands.h"
#include "SorrelbyApp/views/tips/TipsOverlay.h"

#include "SorrelbyApp/model/core/HelpLinks.h"

#include <QCheckBox>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace Sorrelby {
namespace {

class SorrelbySettingsViewTest : public ViewTest::SceneTest {
protected:
    ContentView* window = nullptr;
    SorrelbySettingsView* settings = nullptr;

    void SetUp() override
    {
        window = &openWindow();
        world.scene->commands().settings->trigger();
        // The cast gives null if no window is open under this ID or if it is of another type. The
        // assertion below then fails in SetUp, and the test body is not run with a null pointer.
        settings = qobject_cast<SorrelbySettingsView*>(world.scene->singleWindow(SorrelbyScene::settingsID));
        ASSERT_NE(settings, nullptr);
    }

    AppModel& model() { return world.model(); }
};

TEST_F(SorrelbySettingsViewTest, IsNarrowAndAsTallAsItsContent)
{
    EXPECT_EQ(settings->windowTitle(), "Settings");
    EXPECT_EQ(settings->width(), 420);
    // Equal limits fix the height, so the window can't be dragged taller or shorter.
    EXPECT_EQ(settings->minimumHeight(), settings->maximumHeight());
    EXPECT_GE(settings->height(), settings->layout()->minimumSize().height());
    EXPECT_EQ(settings->storedDataButton()->text(), "Manage Stored Data\u2026");
}

TEST_F(SorrelbySettingsViewTest, TheToggleFollowsATourClosedWithDontShowThisAgain)
{
    EXPECT_TRUE(settings->showTipsToggle()->isChecked());
    settings->showTipsNowButton()->click();
    ASSERT_NE(window->tips(), nullptr);
    // Ticking the box changes nothing yet; the choice is taken over when the tour closes.
    window->tips()->dontShowAgainBox()->setChecked(true);
    EXPECT_TRUE(settings->showTipsToggle()->isChecked()) << "not before the tour closes";
    window->tips()->closeButton()->click();
    EXPECT_FALSE(settings->showTipsToggle()->isChecked());

    // On again: stored at once, and no tour shows.
    settings->showTipsToggle()->click();
    EXPECT_FALSE(model().tipsDontShowAgain());
    EXPECT_EQ(world.stored()->boolean("tips.dontShowAgain"), false);
    EXPECT_FALSE(model().showTips());
    settings->showTipsToggle()->click();
    EXPECT_EQ(world.stored()->boolean("tips.dontShowAgain"), true);
}

TEST_F(SorrelbySettingsViewTest, ShowTipsNowRestartsTheTourAndWaitsForTheGuide)
{
    settings->showTipsNowButton()->click();
    // Moves the running tour on, so that index 0 afterwards proves a restart and not just a tour
    // left where it was.
    model().setTipIndex(3);
    settings->showTipsNowButton()->click();
    EXPECT_EQ(model().tipIndex(), 0);
    ASSERT_NE(window->tips(), nullptr);
    model().setShowTips(false);

    // During the guide, whatever the toggle says.
    model().setTipsDontShowAgain(true);
    model().setShowSetupGuide(true);
    settings->showTipsNowButton()->click();
    // The tour is requested but not drawn: showTips() is already true while the overlay stays null
    // until the guide is finished.
    EXPECT_TRUE(model().showTips());
    EXPECT_EQ(window->tips(), nullptr);
    model().finishSetupGuide();
    ASSERT_NE(window->tips(), nullptr);
    EXPECT_EQ(window->tips()->dotsView()->accessibleName(), "Tip 1 of 7");
}

TEST_F(SorrelbySettingsViewTest, OpeningTheGuideHidesTheTourUntilTheGuideIsFinished)
{
    const struct {
        bool hidden;
        bool tourAfterwards;
    } cases[] = {{false, true}, {true, false}};
    // With the tips allowed the tour comes back after the guide at its first tip. With the tips
    // switched off it stays away, and the index keeps the 2 set before.
    for (const auto& c : cases) {
        model().setTipsDontShowAgain(c.hidden);
        model().startTips();
        model().setTipIndex(2);
        ASSERT_NE(window->tips(), nullptr);
        settings->setupGuideButton()->click();
        EXPECT_FALSE(model().showTips());
        EXPECT_TRUE(model().showSetupGuide());
        EXPECT_EQ(window->tips(), nullptr);
        model().finishSetupGuide();
        EXPECT_EQ(window->tips() != nullptr, c.tourAfterwards);
        EXPECT_EQ(model().tipIndex(), c.tourAfterwards ? 0 : 2);
        // Ends the tour of this round, so the next one starts without an overlay.
        model().setShowTips(false);
    }
}

TEST_F(SorrelbySettingsViewTest, ManageStoredDataTwiceLeavesOneWindow)
{
    settings->storedDataButton()->click();
    QWidget* stored = world.scene->singleWindow(SorrelbyScene::storedDataID);
    ASSERT_NE(qobject_cast<StoredDataView*>(stored), nullptr);
    settings->storedDataButton()->click();
    EXPECT_EQ(world.scene->singleWindow(SorrelbyScene::storedDataID), stored);
    int windows = 0;
    // The same pointer from the scene doesn't rule out a second window beside it, so the
    // application's top-level windows are counted.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<StoredDataView*>(top))
            ++windows;
    EXPECT_EQ(windows, 1);
}

TEST(SorrelbySettingsLinksTest, TheLinksOpenTheWebHelp)
{
    ViewTest::ViewWorld world;
    auto model = world.makeModel();
    std::vector<QUrl> opened;
    int storedData = 0;
    SorrelbySettingsView view(*model, [&] { ++storedData; }, [&](const QUrl& url) { opened.push_back(url); });
    view.userGuideLink()->click();
    view.supportLink()->click();
    view.storedDataButton()->click();
    EXPECT_EQ(opened, (std::vector<QUrl>{HelpLinks::userGuide(), HelpLinks::support()}));
    EXPECT_EQ(storedData, 1);
}

} // namespace
} // namespace Sorrelby
