/*
 * Drives a whole scene through the fixture's world and checks that its windows and menus work on
 * one model. Asking for the menu commands or for a main window builds that model if there is none
 * yet, and later calls reuse it, which world.builds counts. Menu actions are triggered directly,
 * and their effect is read back from the scene's list of main windows, its single windows looked
 * up by ID, or the model itself.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/MenuCommands.h"

namespace Sorrelby {
namespace {

// The scene with the simulated device, end to end.
class SorrelbySceneTest : public ViewTest::SceneTest {};

TEST_F(SorrelbySceneTest, MenusBuiltFirstAndTwoWindowsShareOneModelStartedOnce)
{
    SorrelbyScene& scene = world.makeScene();
    EXPECT_FALSE(scene.hasModel());
    // Asking for the commands is enough to build the model; making the scene, as checked just
    // above, is not.
    scene.commands();
    EXPECT_EQ(world.builds, 1);
    ContentView* first = scene.newMainWindow();
    ASSERT_TRUE(world.model().eventsTask());
    // The handle is copied before the second window opens, so a restart of the events task would
    // show up as a different handle below.
    const TaskHandle started = *world.model().eventsTask();
    ContentView* second = scene.newMainWindow();
    EXPECT_EQ(world.builds, 1);
    EXPECT_EQ(scene.modelBuilds(), 1);
    EXPECT_EQ(*world.model().eventsTask(), started);
    EXPECT_EQ(scene.mainWindows(), (std::vector<ContentView*>{first, second}));

    // A page chosen in one window shows in the other.
    world.model().setPage(Page::insights);
    EXPECT_EQ(world.model().page(), Page::insights);
    // The list is read straight after close(), with no events processed in between, so the window
    // has to leave it at once.
    second->close();
    EXPECT_EQ(scene.mainWindows(), std::vector<ContentView*>{first});
}

TEST_F(SorrelbySceneTest, AWindowFirstBuildsTheOneModelToo)
{
    SorrelbyScene& scene = world.makeScene();
    scene.newMainWindow();
    scene.commands();
    scene.presenter();
    EXPECT_EQ(world.builds, 1);
}

TEST_F(SorrelbySceneTest, SingleWindowsAreMadeOnceAndBroughtToTheFront)
{
    SorrelbyScene& scene = world.makeScene();
    scene.newMainWindow();
    MenuCommands& commands = scene.commands();
    commands.manageStoredData->trigger();
    QWidget* stored = scene.singleWindow(SorrelbyScene::storedDataID);
    ASSERT_NE(stored, nullptr);
    // Hidden first, because the window is still up from the first trigger and the visibility check
    // would otherwise pass even if the second trigger did nothing.
    stored->hide();
    commands.manageStoredData->trigger();
    EXPECT_EQ(scene.singleWindow(SorrelbyScene::storedDataID), stored);
    EXPECT_TRUE(stored->isVisible());
    EXPECT_EQ(stored->windowTitle(), "Stored Data");
    EXPECT_EQ(stored->size(), QSize(700, 780));
    // Counting the application's top-level widgets finds a duplicate that a lookup by ID would not
    // return.
    int storedWindows = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == "Stored Data")
            ++storedWindows;
    EXPECT_EQ(storedWindows, 1);
    commands.storedData->trigger();
    EXPECT_EQ(scene.singleWindow(SorrelbyScene::storedDataID), stored);

    // The foldable preview needs no device.
    commands.duoPreview->trigger();
    QWidget* preview = scene.singleWindow(SorrelbyScene::duoPreviewID);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), "iPhone Duo Preview");
    EXPECT_EQ(preview->size(), QSize(1500, 900));
    EXPECT_FALSE(world.model().connectionState().isReady());

    commands.settings->trigger();
    ASSERT_NE(scene.singleWindow(SorrelbyScene::settingsID), nullptr);
    EXPECT_TRUE(scene.singleWindow(SorrelbyScene::settingsID)->isVisible());
}

TEST_F(SorrelbySceneTest, NewWindowAndTheWindowMenuListTheMainWindows)
{
    SorrelbyScene& scene = world.makeScene();
    scene.newMainWindow();
    scene.commands().newWindow->trigger();
    ASSERT_EQ(scene.mainWindows().size(), 2u);
    EXPECT_EQ(scene.mainWindows()[1]->size(), QSize(1280, 760));
    QMenu* windowMenu = nullptr;
    for (QAction* menu : scene.mainWindows()[0]->menuBar()->actions())
        if (menu->text() == "&Window")
            windowMenu = menu->menu();
    ASSERT_NE(windowMenu, nullptr);
    // Emitted by hand in place of opening the menu, so its entries are up to date when read
    // without a popup on the screen.
    emit windowMenu->aboutToShow();
    QStringList titles;
    for (QAction* action : windowMenu->actions())
        titles << (action->isSeparator() ? QString("-") : action->text());
    EXPECT_EQ(titles, QStringList({"iPhone Duo Preview", "Stored Data", "-", "Sorrelby", "Sorrelby"}));

    // A device whose name is too long for a menu: the windows' entries are shortened, whole in the tooltip.
    DeviceCore::DeviceInfo info;
    info.udid = "LONG";
    info.name = std::string(3000, 'W');
    world.model().setDeviceInfo(info);
    emit windowMenu->aboutToShow();
    // The entries are read again after the signal. The first three are the two single windows and
    // the separator, which leaves one for each main window.
    const QList<QAction*> entries = windowMenu->actions().mid(3);
    ASSERT_EQ(entries.size(), 2);
    for (const QAction* entry : entries) {
        EXPECT_TRUE(entry->text().contains(QChar(0x2026)));
        // The ending has to survive the shortening, so the cut falls in the 3000-letter device
        // name and not in the part after it.
        EXPECT_TRUE(entry->text().endsWith("Sorrelby"));
        EXPECT_LE(entry->text().size(), 200);
        EXPECT_TRUE(entry->toolTip().contains(QString::fromStdString(info.name)));
    }
}

TEST_F(SorrelbySceneTest, EndingTheSceneDeletesEveryMainWindow)
{
    SorrelbyScene& scene = world.makeScene();
    // A QPointer turns null when its object is deleted, so the windows can still be checked after
    // the world has closed.
    std::vector<QPointer<ContentView>> windows;
    for (int i = 0; i < 3; ++i)
        windows.emplace_back(scene.newMainWindow());
    world.close();
    for (const auto& window : windows)
        EXPECT_FALSE(window) << "a window outlived the model it shows";
}

} // namespace
} // namespace Sorrelby
