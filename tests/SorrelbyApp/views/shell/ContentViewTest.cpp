/*
 * Tests the main window as a view of the model: title, badge, details pane, search field and
 * toolbar groups. The tests change the model through its setters and read the window straight
 * afterwards, so the updates have to arrive within the setter call. Clicks and typing check the
 * other direction, from the window back to the model. Visibility depends on both the page and
 * whether the device is usable, and the details pane also on a wish of the user that outlives page
 * changes.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/apps/AppsToolbar.h"
#include "SorrelbyApp/views/dashboard/DashboardView.h"
#include "SorrelbyApp/views/reinstall/ReinstallListView.h"
#include "SorrelbyApp/views/shell/ConnectionBadge.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>

namespace Sorrelby {
namespace {

using DeviceCore::ConnectionState;
using DeviceCore::DeviceInfo;

// The defaults give a phone on a cable; a test passes just the link or device class it is about.
DeviceInfo phone(std::string link = "USB", std::string deviceClass = "iPhone")
{
    DeviceInfo info;
    info.udid = ViewTest::phoneUDID;
    info.name = ViewTest::phoneName;
    info.productType = "iPhone15,2";
    info.productVersion = "17.5";
    info.deviceClass = std::move(deviceClass);
    info.link = std::move(link);
    return info;
}

TEST(ContentViewTest, TheSubtitleNamesTheDeviceItsSystemAndAWiFiLink)
{
    EXPECT_EQ(ContentView::subtitle(std::nullopt, "iOS"), "");
    EXPECT_EQ(ContentView::subtitle(phone(), "iOS"), "Anna's iPhone · iOS 17.5");
    EXPECT_EQ(ContentView::subtitle(phone("Wi-Fi"), "iOS"), "Anna's iPhone · iOS 17.5 · Wi-Fi");
    // The link joins the subtitle when it is Wi-Fi; another name adds nothing.
    EXPECT_EQ(ContentView::subtitle(phone("Network"), "iOS"), "Anna's iPhone · iOS 17.5");
    EXPECT_EQ(ContentView::subtitle(phone("USB", "iPad"), "iPadOS"), "Anna's iPhone · iPadOS 17.5");
    // An empty subtitle leaves the bare application name, without a dash before it.
    EXPECT_EQ(ContentView::title(""), "Sorrelby");
    EXPECT_EQ(ContentView::title("Anna's iPhone · iOS 17.5"), "Anna's iPhone · iOS 17.5 — Sorrelby");
}

// A main window over a model that the test drives through its setters; it is never shown, so the model's
// device handling does not start.
class ContentViewWindowTest : public ModelTest::TaskTest {
protected:
    ViewTest::ViewWorld world;
    std::unique_ptr<ContentView> window;
    AppModel* model = nullptr;

    void SetUp() override
    {
        // The scene has to exist before the window, which is built on it.
        world.makeScene();
        model = &world.model();
        window = std::make_unique<ContentView>(*world.scene);
    }

    void TearDown() override
    {
        // The window goes first because it was built on the world's scene; closing the world under
        // it would leave it with objects that are gone.
        window.reset();
        world.close();
        ModelTest::TaskTest::TearDown();
    }

    // Sets the device info before the ready state, so that whatever reacts to the state already
    // finds the matching device.
    void ready(DeviceInfo info = phone())
    {
        model->setDeviceInfo(info);
        model->setConnectionState(ConnectionState::ready(info));
    }
};

TEST_F(ContentViewWindowTest, TitleAndBadgeFollowTheDevice)
{
    EXPECT_EQ(window->windowTitle(), "Sorrelby");
    EXPECT_EQ(window->badge()->currentLook().label, "Not connected");
    model->setConnectionState(ConnectionState::connecting());
    EXPECT_EQ(window->badge()->currentLook().label, "Connecting…");
    ready(phone("Wi-Fi"));
    EXPECT_EQ(window->windowTitle(), "Anna's iPhone · iOS 17.5 · Wi-Fi — Sorrelby");
    EXPECT_EQ(window->badge()->currentLook().label, "Connected over Wi-Fi");

    // Outside text stays text, a "[*]" included.
    DeviceInfo odd = phone();
    odd.name = "<b>Tom & Jerry</b> [*]";
    ready(odd);
    EXPECT_EQ(window->displayTitle(), "<b>Tom & Jerry</b> [*] · iOS 17.5 — Sorrelby");
    // Qt reads "[*]" in a window title as the place of the modified marker and a doubled one as
    // the literal text. The window title therefore carries it twice, while displayTitle() keeps
    // the name as it is.
    EXPECT_EQ(window->windowTitle(), "<b>Tom & Jerry</b> [*][*] · iOS 17.5 — Sorrelby");

    model->setDeviceInfo(std::nullopt);
    model->setConnectionState(ConnectionState::disconnected());
    EXPECT_EQ(window->windowTitle(), "Sorrelby");
}

TEST_F(ContentViewWindowTest, TheWindowStartsAt1280By760AndNeverGoesBelow960By540)
{
    EXPECT_EQ(window->size(), QSize(1280, 760));
    EXPECT_EQ(window->minimumSize(), QSize(960, 540));
    // Both sides are below the minimum, so the resize ends at the minimum instead of 500 by 300.
    window->resize(500, 300);
    EXPECT_EQ(window->size(), QSize(960, 540));
}

TEST_F(ContentViewWindowTest, TheDetailsPaneShowsOnlyOnTheAppsPageOfAUsableDevice)
{
    model->setPage(Page::apps);
    EXPECT_FALSE(window->isInspectorShown()); // nothing connected
    ready();
    EXPECT_TRUE(window->isInspectorShown());
    model->setPage(Page::dashboard);
    EXPECT_FALSE(window->isInspectorShown());
    model->setPage(Page::apps);
    EXPECT_TRUE(window->isInspectorShown());

    // The device info is still set here; it is the state that makes the device unusable and hides
    // the pane.
    model->setConnectionState(ConnectionState::connecting());
    EXPECT_FALSE(window->isInspectorShown());
    model->setConnectionState(ConnectionState::locked());
    EXPECT_FALSE(window->isInspectorShown());
    // An absent device shown from its saved scan.
    model->setOfflineScanDate(DeviceCore::Date{800000000});
    EXPECT_TRUE(window->isInspectorShown());
}

TEST_F(ContentViewWindowTest, ClosingThePaneOnTheAppsPageIsTheUsersWishUntilDetailsOpensItAgain)
{
    ready();
    model->setPage(Page::apps);
    ASSERT_TRUE(window->isInspectorShown());
    QTest::mouseClick(window->inspectorCloseButton(), Qt::LeftButton);
    // Two values are told apart here: isInspectorShown() is what the window shows now,
    // showInspector() is what the user wants. The close button clears both.
    EXPECT_FALSE(window->isInspectorShown());
    EXPECT_FALSE(window->showInspector());
    // Coming back to the page must not reopen a pane the user has closed.
    model->setPage(Page::dashboard);
    model->setPage(Page::apps);
    EXPECT_FALSE(window->isInspectorShown());
    QTest::mouseClick(window->appsToolbar()->detailsButton(), Qt::LeftButton);
    EXPECT_TRUE(window->isInspectorShown());
    EXPECT_TRUE(window->showInspector());
    // Hidden by the page, the pane keeps the wish.
    model->setPage(Page::overview);
    EXPECT_TRUE(window->showInspector());
    // Dragging it shut on the Apps page closes it too.
    model->setPage(Page::apps);
    QSplitter* splitter = window->splitter();
    QList<int> sizes = splitter->sizes();
    // setSizes() does not emit splitterMoved, so the signal a real drag would send is emitted by
    // hand. The third pane's width goes to the middle one, and handle 2, the one between them, is
    // reported at the far right.
    splitter->setSizes({sizes[0], sizes[1] + sizes[2], 0});
    emit splitter->splitterMoved(sizes[0] + sizes[1] + sizes[2], 2);
    EXPECT_FALSE(window->showInspector());
    EXPECT_FALSE(window->isInspectorShown());
}

TEST_F(ContentViewWindowTest, TheAppsControlsAndSearchShowOnlyOnTheAppsPage)
{
    ready();
    model->setPage(Page::dashboard);
    EXPECT_FALSE(window->showsAppsControls());
    model->setPage(Page::apps);
    EXPECT_TRUE(window->showsAppsControls());
    // Not while the status screen stands in for the page.
    model->setConnectionState(ConnectionState::disconnected());
    EXPECT_FALSE(window->showsAppsControls());
    ready();
    EXPECT_TRUE(window->showsAppsControls());

    QLineEdit* search = window->searchField();
    EXPECT_EQ(search->placeholderText(), "Search apps");
    search->setFocus();
    QTest::keyClicks(search, "caf");
    // keyClicks() works with ASCII keys, so the accented letter is sent as a key event that
    // carries its text.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("é"));
    QApplication::sendEvent(search, &accented);
    EXPECT_EQ(model->searchText(), "café");
    // The other direction: a search set in the model shows in the field and is still there after a
    // visit to another page.
    model->setSearchText("maps");
    EXPECT_EQ(search->text(), "maps");
    model->setPage(Page::insights);
    model->setPage(Page::apps);
    EXPECT_EQ(search->text(), "maps");
}

TEST_F(ContentViewWindowTest, TheCustomizeButtonShowsOnTheDashboardAndFlipsTheMode)
{
    ready();
    model->setPage(Page::apps);
    // The visibility of an action is its own flag and can be true although the window is never
    // shown.
    EXPECT_FALSE(window->customizeAction()->isVisible());
    model->setPage(Page::dashboard);
    ASSERT_TRUE(window->customizeAction()->isVisible());
    EXPECT_EQ(window->customizeAction()->text(), "Customize");
    EXPECT_EQ(window->customizeAction()->toolTip(), "Choose, move and remove Dashboard tiles");
    auto* dashboard = window->findChild<DashboardView*>();
    ASSERT_NE(dashboard, nullptr);
    // Stands for a drag left unfinished; switching the mode has to drop it.
    dashboard->state().draggingTile = DashboardTile::storage;
    window->customizeAction()->trigger();
    EXPECT_TRUE(model->isCustomizingDashboard());
    EXPECT_EQ(window->customizeAction()->text(), "Done");
    EXPECT_FALSE(dashboard->state().draggingTile);
    window->customizeAction()->trigger();
    EXPECT_FALSE(model->isCustomizingDashboard());
    EXPECT_EQ(window->customizeAction()->text(), "Customize");
}

TEST_F(ContentViewWindowTest, TheReinstallListsGroupStandsInTheToolbarWhileItsPageShows)
{
    ready();
    model->setApps({DeviceCore::InstalledApp{}});
    model->setPage(Page::dashboard);
    EXPECT_FALSE(window->pageGroupAction()->isVisible());
    model->setPage(Page::reinstall);
    auto* page = qobject_cast<ReinstallListView*>(window->detail()->content());
    ASSERT_TRUE(page);
    // The group is deleted along with its page, and the guarded pointer lets the test see that
    // without touching freed memory.
    QPointer<ReinstallToolbar> group = page->toolbar();
    ASSERT_TRUE(group);
    EXPECT_TRUE(window->pageGroupAction()->isVisible());
    // The page makes the group, but the window moves it into its own toolbar holder, so the group
    // must be taken out again when the page goes.
    EXPECT_EQ(group->parentWidget(), window->pageGroup());
    // isHidden() asks whether the widget itself was hidden; isVisible() would be false here
    // because the window is not shown.
    EXPECT_FALSE(group->isHidden());
    EXPECT_EQ(group->shareButton()->text(), "Share");
    EXPECT_EQ(group->shareButton()->toolTip(),
              ViewStyle::plainToolTip("Save a copy of this page or open it; every link opens the App Store"));

    // The group goes with its page, and a new page brings a new one.
    model->setPage(Page::apps);
    EXPECT_FALSE(window->pageGroupAction()->isVisible());
    // The group is deleted through a posted event, and naming that event type delivers it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(group.isNull());
    model->setPage(Page::reinstall);
    auto* again = qobject_cast<ReinstallListView*>(window->detail()->content());
    ASSERT_TRUE(again);
    EXPECT_TRUE(window->pageGroupAction()->isVisible());
    // The list must hold exactly the new page's group; a leftover from the first visit would make
    // it longer.
    EXPECT_EQ(window->pageGroup()->findChildren<ReinstallToolbar*>(), QList<ReinstallToolbar*>{again->toolbar()});
}

} // namespace
} // namespace Sorrelby
