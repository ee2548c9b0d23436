/*
 * Drives the tips tour through a real model and checks what it shows, which page it switches to
 * and which clicks and keys it takes. The first fixture lays the tour on a bare host widget
 * through a TipsPlace, whose overlay() is null while no tour shows. Its tests change the model or
 * press the overlay's buttons, then read the result from the model and from tour(). The second
 * fixture opens the main window in a full scene, to check the menu command, the position over the
 * central widget, and Return when the window receives the key.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/shell/MenuCommands.h"
#include "SorrelbyApp/views/tips/TipsOverlay.h"
#include "SorrelbyApp/views/tips/TipsPlace.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QToolButton>

namespace Sorrelby {
namespace {

// The place is built over *model and &host, so TearDown() drops it before the base class takes the
// model down. The host is shown at a fixed 1280 x 760, which the geometry checks below count on.
class TipsOverlayTest : public ViewTest::ModelWidgetTest {
protected:
    QWidget host;
    std::unique_ptr<TipsPlace> place;

    void SetUp() override
    {
        host.resize(1280, 760);
        host.show();
    }

    void TearDown() override
    {
        place.reset();
        ViewTest::ModelWidgetTest::TearDown();
    }

    // Builds the place on first use, so a test can arrange the model before the tour first sees
    // it. The result is null while no tour shows; ask again after a change to the model instead of
    // keeping an old pointer.
    TipsOverlay* tour()
    {
        if (!place)
            place = std::make_unique<TipsPlace>(*model, &host);
        return place->overlay();
    }

    std::optional<std::string> stored(const std::string& key) const
    {
        return world.stored()->string(key);
    }
};

TEST_F(TipsOverlayTest, ShowsOnlyWhileTheTipsAreOnAndTheGuideIsNot)
{
    // The cases run in order over one model and one place, so they also test transitions: nothing,
    // then a tour, then the guide hiding it.
    const struct {
        bool tips;
        bool guide;
        bool shown;
    } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, true, false}};
    for (const auto& c : cases) {
        model->setShowTips(c.tips);
        model->setShowSetupGuide(c.guide);
        EXPECT_EQ(tour() != nullptr, c.shown) << c.tips << c.guide;
    }

    // Tips started while the guide is open wait for it, then start at the first tip.
    model->setTipIndex(3);
    // The last case left the guide open, which is why nothing shows yet. The index was moved to 3
    // first, so that "Tip 1 of 7" below proves a reset and not just an untouched zero.
    model->startTips();
    EXPECT_EQ(tour(), nullptr);
    model->finishSetupGuide();
    ASSERT_NE(tour(), nullptr);
    EXPECT_EQ(tour()->dotsView()->accessibleName(), "Tip 1 of 7");
    EXPECT_EQ(model->page(), Page::start);
}

TEST_F(TipsOverlayTest, EachTipSwitchesToItsPageAndTheLastCloses)
{
    model->startTips();
    TipsOverlay* overlay = tour();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), &host);
    // A negative loop count makes a Qt animation repeat until it is stopped.
    EXPECT_TRUE(overlay->rocking()->loopCount() < 0);
    EXPECT_TRUE(overlay->backButton()->isHidden());

    // The privacy tab is chosen before the Insights page shows.
    std::optional<std::string> tabWhenShown;
    // The default is read at the moment the page changes. Were the tab written after the switch,
    // tabWhenShown would not hold "Privacy" at the end.
    QObject::connect(model.get(), &AppModel::pageChanged, overlay, [&] {
        if (model->page() == Page::insights)
            tabWhenShown = model->defaults()->string("insights.tab");
    });
    // The page expected while each tip shows. The last tip brings no page of its own, so the
    // seventh entry repeats Insights, where the sixth tip left the model.
    const std::optional<Page> pages[] = {Page::start,      Page::apps,     Page::apps, Page::freeUpSpace,
                                         Page::homeScreen, Page::insights, Page::insights};
    for (int index = 0; index < 7; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(model->tipIndex(), index);
        EXPECT_EQ(model->page(), pages[index]);
        EXPECT_EQ(overlay->dotsView()->accessibleName(), QString("Tip %1 of 7").arg(index + 1));
        EXPECT_EQ(overlay->backButton()->isHidden(), index == 0);
        EXPECT_EQ(overlay->forwardButton()->text(), index == 6 ? "Let's Go!" : "Next");
        EXPECT_EQ(overlay->bubble()->accessibleName(), "Tip: " + overlay->titleLabel()->text());
        // No click on the last round, since there the button would close the tour and the steps
        // below still need it open.
        if (index < 6)
            overlay->forwardButton()->click();
    }
    EXPECT_EQ(tabWhenShown, "Privacy");

    overlay->backButton()->click();
    EXPECT_EQ(model->tipIndex(), 5);
    overlay->forwardButton()->click();
    // Now on the last tip again, by way of 6, 5, 6. No tip leads to the dashboard, so finding it
    // unchanged after the closing click shows that closing switches nothing.
    model->setPage(Page::dashboard);
    overlay->forwardButton()->click();
    EXPECT_FALSE(model->showTips());
    EXPECT_EQ(model->page(), Page::dashboard) << "the last tip has no page";
    EXPECT_EQ(tour(), nullptr);
    EXPECT_FALSE(model->tipsDontShowAgain());
}

TEST_F(TipsOverlayTest, AnIndexPastTheLastShowsTheLastTipWithoutSwitchingPages)
{
    // No tip leads to this page either, so a switch caused by the tour would be noticed. The index
    // is set before the tips are turned on, so the overlay starts out with 9 and has to fall back
    // to index 6, "Tip 7 of 7".
    model->setPage(Page::overview);
    model->setTipIndex(9);
    model->setShowTips(true);
    ASSERT_NE(tour(), nullptr);
    EXPECT_EQ(tour()->shownTip().id, 6);
    EXPECT_EQ(tour()->titleLabel()->text(), "Right-click for more");
    EXPECT_EQ(tour()->forwardButton()->text(), "Let's Go!");
    EXPECT_EQ(tour()->dotsView()->accessibleName(), "Tip 7 of 7");
    EXPECT_EQ(model->page(), Page::overview);
}

TEST_F(TipsOverlayTest, DontShowThisAgainCountsOnlyWhenTheTourCloses)
{
    // Both states of the box, each with both ways to end a tour: the close button and the last
    // tip's button.
    const struct {
        bool ticked;
        bool viaClose;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ticked) + std::to_string(c.viaClose));
        // The third case leaves the choice stored as true, while the fourth expects it false until
        // its tour closes, so the state is reset between rounds.
        model->setTipsHidden(false);
        model->startTips();
        TipsOverlay* overlay = tour();
        ASSERT_NE(overlay, nullptr);
        EXPECT_FALSE(overlay->dontShowAgainBox()->isChecked()) << "each tour starts unticked";
        overlay->dontShowAgainBox()->setChecked(c.ticked);
        // Moves on one tip with the box already set, to show that changing tips does not store the
        // choice.
        overlay->forwardButton()->click();
        EXPECT_FALSE(model->tipsDontShowAgain()) << "not before the tour ends";
        if (c.viaClose) {
            overlay->closeButton()->click();
        } else {
            // Jumps to the last tip, where this same button ends the tour instead of moving on.
            model->setTipIndex(6);
            overlay->forwardButton()->click();
        }
        EXPECT_FALSE(model->showTips());
        EXPECT_EQ(model->tipsDontShowAgain(), c.ticked);
        // A key that was never written counts as false here, so an unticked tour may store false
        // or nothing at all.
        EXPECT_EQ(world.stored()->boolean("tips.dontShowAgain").value_or(false), c.ticked);
        EXPECT_EQ(tour(), nullptr);
    }
}

TEST_F(TipsOverlayTest, AnIPadIsNamedInTheFirstAndTheHomeScreenTip)
{
    DeviceCore::DeviceInfo tablet;
    tablet.udid = "00008103-000E1D2C3B4A5968";
    tablet.name = "Tom's iPad";
    tablet.productType = "iPad13,4";
    model->setDeviceInfo(tablet);
    model->startTips();
    ASSERT_NE(tour(), nullptr);
    EXPECT_EQ(tour()->titleLabel()->text(), "Hi! Let's tidy up your iPad.");
    EXPECT_TRUE(tour()->textLabel()->text().contains("nothing changes on the iPad unless you say so"));
    model->setTipIndex(4);
    EXPECT_TRUE(tour()->textLabel()->text().startsWith("Your Home Screen, drawn just like the iPad."));
    // The word follows the device of the moment.
    model->setDeviceInfo(std::nullopt);
    // No device at all reads as "iPhone". The index did not change, so the tip already on show
    // must have rewritten its own text.
    EXPECT_TRUE(tour()->textLabel()->text().startsWith("Your Home Screen, drawn just like the iPhone."));
}

TEST_F(TipsOverlayTest, ReturnIsNextAndTheOverlayFollowsItsHost)
{
    model->startTips();
    ASSERT_NE(tour(), nullptr);
    QApplication::setActiveWindow(&host);
    // The key goes to the host and not to the overlay, so the tour has to notice Return while it
    // is pressed outside its own widgets.
    QTest::keyClick(&host, Qt::Key_Return);
    EXPECT_EQ(model->tipIndex(), 1);
    // The first tip fades out beneath the second, in the same corner, and takes no clicks.
    const QList<QLabel*> left = host.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // The search covers direct children of the host, so the labels inside the overlay do not count
    // and the one found is the picture of the tip that is leaving.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.front()->geometry().bottomRight(), tour()->geometry().bottomRight());
    EXPECT_TRUE(left.front()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A field being typed in keeps its Return.
    QLineEdit field(&host);
    // The field is a local child of the host. It is destroyed when the test body ends, before the
    // host, and takes itself off the host's list of children.
    field.show();
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(model->tipIndex(), 1);

    const QRect before = tour()->geometry();
    host.resize(1000, 600);
    // The margins to the host's edges stay the same: 1000 - 1280 = -280 across and 600 - 760 =
    // -160 down. No events are run in between, so the overlay has to follow within the resize
    // itself.
    EXPECT_EQ(tour()->geometry().right() - before.right(), -280);
    EXPECT_EQ(tour()->geometry().bottom() - before.bottom(), -160);
}

TEST_F(TipsOverlayTest, OnlyTheBubbleAndTheMascotTakeClicksTheMarginsLeaveThemToTheWindow)
{
    model->startTips();
    TipsOverlay* overlay = tour();
    ASSERT_NE(overlay, nullptr);
    // childAt() skips hidden children and the parts of a widget outside its mask, so it tells
    // which widget a click would reach. A hit on the overlay or on something inside it counts as
    // taken.
    const auto takes = [&](QPoint inHost) {
        QWidget* hit = host.childAt(inHost);
        return hit && (hit == overlay || overlay->isAncestorOf(hit));
    };
    // Before and after the host resizes, which moves the overlay.
    for (const QSize hostSize : {QSize(1280, 760), QSize(900, 560)}) {
        host.resize(hostSize);
        const QRect area = overlay->geometry();
        // The bubble's geometry is relative to the overlay; moving it by the overlay's corner
        // gives host coordinates, as childAt() expects.
        const QRect bubble = overlay->bubble()->geometry().translated(area.topLeft());
        ASSERT_TRUE(area.contains(bubble));
        // The points above and on the mascot share x = area.right() - 44 and differ in height: one
        // lies 2 px below the bubble's top, the other 44 px above the overlay's bottom. So the
        // column beside the bubble is free at the top and taken at the foot.
        const struct {
            const char* where;
            QPoint point;
            bool taken;
        } cases[] = {
            {"the overlay's top leading corner", area.topLeft() + QPoint(2, 2), false},
            {"above the mascot", QPoint(area.right() - 20 - 24, bubble.top() + 2), false},
            {"the trailing margin", QPoint(area.right() - 1, area.bottom() - 40), false},
            {"the bubble's middle", bubble.center(), true},
            {"the bubble's top leading edge", bubble.topLeft() + QPoint(20, 1), true},
            {"the shadow under the bubble", QPoint(bubble.center().x(), bubble.bottom() + 10), true},
            {"the mascot", QPoint(area.right() - 20 - 24, area.bottom() - 20 - 24), true},
        };
        for (const auto& c : cases)
            EXPECT_EQ(takes(c.point), c.taken) << c.where << " in a host of " << hostSize.width();
    }
}

// The main window lays the tour over its content, and the Help menu starts it.
class TipsInTheWindowTest : public ViewTest::SceneTest {};

TEST_F(TipsInTheWindowTest, ShowTipsStartsTheTourOverTheMainWindowAtTheFirstTip)
{
    ContentView& window = openWindow();
    EXPECT_EQ(window.tips(), nullptr) << "the scene runs without tips";
    QAction* showTips = world.scene->commands().showTips;
    EXPECT_TRUE(showTips->isEnabled());
    EXPECT_FALSE(showTips->property("waiting").toBool());
    // Neither an earlier "don't show again" nor a tour left at index 4 may keep the command from
    // starting at the first tip.
    world.model().setTipsDontShowAgain(true);
    world.model().setTipIndex(4);
    showTips->trigger();
    ASSERT_NE(window.tips(), nullptr);
    EXPECT_EQ(window.tips()->parentWidget(), window.centralWidget());
    EXPECT_EQ(world.model().tipIndex(), 0);
    // QRect::right() is left + width - 1, hence the -1. In a central widget 1000 px wide the
    // result is 995, which leaves 4 px free at the right.
    EXPECT_EQ(window.tips()->geometry().right(), window.centralWidget()->width() - 24 + 20 - 1);
}

TEST_F(TipsInTheWindowTest, ReturnMovesToTheNextTipAlsoBesideTheOfflineView)
{
    ContentView& window = openWindow();
    window.show();
    QApplication::setActiveWindow(&window);
    world.model().startTips();
    ASSERT_NE(window.tips(), nullptr);
    // The offline view has its own Return; the tour's still goes first, once a press.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(world.model().tipIndex(), 1);
    // Qt reports the keypad's Enter as a key of its own, so it is tested apart from Return. Going
    // from 1 to exactly 2 also shows that one press moves one tip.
    QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(world.model().tipIndex(), 2);
    window.tips()->closeButton()->click();
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(world.model().tipIndex(), 2) << "a closed tour takes no keys";
}

} // namespace
} // namespace Sorrelby
