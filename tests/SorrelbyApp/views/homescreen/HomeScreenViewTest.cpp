/*
 * Shows the whole Home Screen page in a window and checks what it draws and how it answers input.
 * The tests change the model or send wheel, pinch and mouse events, let pending events run, and
 * then read back the columns, scroll position, selection or zoom. Much of the page catches up with
 * the model only through the event loop, so reading sizes or labels before draining it would see
 * the old state. Zoom, selection and fold posture live in the model, while the marquee, the
 * inspector and the scroll position belong to the view.
 */
#include "PhoneEditingTestSupport.h"
#include "PhoneScreenTestSupport.h"

#include "SorrelbyApp/views/homescreen/FoldPoseSwitch.h"
#include "SorrelbyApp/views/homescreen/HomeScreenBottomBar.h"
#include "SorrelbyApp/views/homescreen/HomeScreenDetail.h"
#include "SorrelbyApp/views/homescreen/HomeScreenView.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

namespace Sorrelby {
namespace {

using PhoneEditingTest::EditingTest;

class HomeScreenViewTest : public EditingTest {
protected:
    // The canvas is measured without the inspector beside it, unless asked for.
    std::unique_ptr<HomeScreenView> page(QSize size = {600, 500}, bool inspector = false)
    {
        // The view has to be shown and its events run before it is returned, because the tests
        // read widths and tile positions that come from a finished layout.
        auto view = std::make_unique<HomeScreenView>(*model);
        view->setShowInspector(inspector);
        view->resize(size);
        view->show();
        drainEvents();
        return view;
    }

    // The frames are in the coordinates of the canvas content, which is where the mouse events are
    // sent. A function that returns a value can't use a fatal assertion, so a missing tile records
    // a failure and gives the point (0, 0).
    static QPointF centreOf(const HomeScreenView& view, const std::string& id)
    {
        for (const HomeTileFrame& frame : view.tileFrames())
            if (frame.id == id)
                return frame.rect.center();
        ADD_FAILURE() << "no tile for " << id;
        return {};
    }

    // A move event names no button as its cause; the held left button goes in the set of pressed
    // buttons. Without it the view couldn't tell a drag from a hover.
    static void moveHeld(QWidget& on, QPointF at, Qt::KeyboardModifiers keys)
    {
        QMouseEvent move(QEvent::MouseMove, at, on.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(&on, &move);
    }

    // One notch of a wheel is 120 units, so steps counts notches, and a negative number turns the
    // wheel the other way. Ctrl is part of the event, as this is the zoom gesture.
    static void wheel(HomeScreenView& view, int steps)
    {
        QWidget* viewport = view.canvas()->viewport();
        const QPointF at(20, 20);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }
};

TEST_F(HomeScreenViewTest, TheContentFollowsTheLayoutAndTheScan)
{
    model->setHomeScreenState(std::nullopt);
    auto view = page();
    ASSERT_EQ(view->content(), HomeScreenView::Content::empty);
    EXPECT_EQ(view->emptyState()->title(), "Home Screen Not Read Yet");
    EXPECT_EQ(view->emptyState()->description(), "Scan the iPhone to see its Home Screen.");
    EXPECT_EQ(view->emptyState()->symbol(), "square.grid.3x3");

    // The reading state needs both a running scan and no layout; the model still has none at this
    // point.
    model->setScanPhase(AppModel::ScanPhase::listing);
    drainEvents();
    EXPECT_EQ(view->content(), HomeScreenView::Content::reading);
    EXPECT_EQ(view->readingText(), "Reading the Home Screen…");

    // Once a layout is there the canvas stays, though the scan goes on.
    resetHomeScreen();
    drainEvents();
    EXPECT_EQ(view->content(), HomeScreenView::Content::canvas);
    model->setScanPhase(AppModel::ScanPhase::idle);
    drainEvents();
    EXPECT_EQ(view->content(), HomeScreenView::Content::canvas);
}

TEST_F(HomeScreenViewTest, EachPageStandsInItsLabelledColumnOverTheCaption)
{
    auto view = page();
    EXPECT_EQ(view->columnLabels(), (QStringList{"Page 1", "Page 2"}));
    ASSERT_EQ(view->phones().size(), 2u);
    // Page indexes count from 0 while the labels count from 1, so the phone under "Page 2" has
    // index 1.
    EXPECT_EQ(view->phones()[1]->fields().pageIndex, 1);
    EXPECT_EQ(view->phones()[1]->fields().pageCount, 2);
    EXPECT_EQ(view->phones()[0]->fields().width, view->pageWidth());
    EXPECT_EQ(view->caption(), "8 apps · 2 folders");

    // A layout from a saved scan is not edited here.
    model->setOfflineScanDate(DeviceCore::Date{800000000});
    drainEvents();
    EXPECT_EQ(view->caption(), "8 apps · 2 folders · last scan");
}

TEST_F(HomeScreenViewTest, TheStatusLineReadsLiterallyUnderTheNotes)
{
    auto view = page();
    EXPECT_TRUE(view->notices().empty());
    // The message carries characters that rich text would swallow or turn bold. They must come
    // back from the notice unchanged.
    model->setHomeScreenApplyMessage(std::string("Couldn't rename <b>Health & Fitness</b>: it is gone."));
    drainEvents();
    ASSERT_EQ(view->notices().size(), 1u);
    EXPECT_EQ(view->notices()[0]->text(), "Couldn't rename <b>Health & Fitness</b>: it is gone.");
    EXPECT_EQ(view->notices()[0]->symbol(), "info.circle");
    // Clearing the message takes the whole bar away instead of leaving an empty one.
    model->setHomeScreenApplyMessage(std::nullopt);
    drainEvents();
    EXPECT_TRUE(view->notices().empty());
}

TEST_F(HomeScreenViewTest, ControlWheelZoomsWithinItsBounds)
{
    auto view = page();
    // Taken at zoom 1, this is the width that later widths are a multiple of.
    const double fit = view->pageWidth();
    wheel(*view, 1);
    drainEvents();
    EXPECT_GT(model->homeScreenZoom(), 1.0);
    EXPECT_NEAR(view->pageWidth(), fit * model->homeScreenZoom(), 0.01);
    // The test doesn't fix the size of a notch, only that enough of them reach the bound. The
    // result is exactly 4 because the factor is held there; going down to 0.5 is a longer way, a
    // factor of 8, hence the 60 notches.
    for (int i = 0; i < 30; ++i)
        wheel(*view, 1);
    EXPECT_EQ(model->homeScreenZoom(), 4.0);
    for (int i = 0; i < 60; ++i)
        wheel(*view, -1);
    EXPECT_EQ(model->homeScreenZoom(), 0.5);
}

TEST_F(HomeScreenViewTest, APinchZoomsFromWhereItStartedWithinTheBounds)
{
    auto view = page();
    QWidget* viewport = view->canvas()->viewport();
    // Sends one step of a two-finger trackpad gesture to the viewport. A pinch is a begin, any
    // number of zoom steps, and an end.
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        const QPointF at(40, 40);
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, viewport->mapToGlobal(at),
                                  value, QPointF());
        QCoreApplication::sendEvent(viewport, &event);
    };
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.5);
    gesture(Qt::ZoomNativeGesture, 0.2);
    // Each step multiplies by one plus its value: 1 × 1.5 × 1.2 = 1.8. Adding the steps up would
    // give 1.7. The tolerance only covers floating-point rounding.
    EXPECT_NEAR(model->homeScreenZoom(), 1.8, 1e-9);
    gesture(Qt::EndNativeGesture, 0);
    // A second pinch starts from the first one's factor and stops at 4.
    gesture(Qt::BeginNativeGesture, 0);
    // 1.8 × (1 + 2) would be 5.4, so the factor is held at 4.
    gesture(Qt::ZoomNativeGesture, 2);
    EXPECT_EQ(model->homeScreenZoom(), 4.0);
    gesture(Qt::EndNativeGesture, 0);
    gesture(Qt::BeginNativeGesture, 0);
    // Each step halves the factor: 4, 2, 1, 0.5. The bound is reached after three steps, and the
    // other seven must not go below it.
    for (int i = 0; i < 10; ++i)
        gesture(Qt::ZoomNativeGesture, -0.5);
    EXPECT_EQ(model->homeScreenZoom(), 0.5);
    gesture(Qt::EndNativeGesture, 0);
}

TEST_F(HomeScreenViewTest, TheMarqueePicksTheAppsUnderItAfresh)
{
    auto view = page({1200, 900});
    QWidget& content = *view->canvasContent();
    const QPointF start(4, 4);
    const QPointF a1 = centreOf(*view, "com.x.a1"), a2 = centreOf(*view, "com.x.a2");
    // An app outside the marquee's path is picked first, so the test can tell a replaced selection
    // from an extended one.
    model->setSelection({"com.x.b1"});

    // A wobble under the threshold is no marquee.
    press(content, start);
    // Three across and two down is too little to start a marquee, so the earlier selection must
    // also survive.
    moveHeld(content, start + QPointF(3, 2), Qt::NoModifier);
    EXPECT_FALSE(view->marquee());
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.x.b1"}));

    // Without a modifier the selection is replaced; shrinking drops apps again.
    moveHeld(content, a2, Qt::NoModifier);
    ASSERT_TRUE(view->marquee());
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.x.a1", "com.x.a2"}));
    // A modifier pressed later does not change the base.
    moveHeld(content, a1, Qt::ControlModifier);
    // The rectangle now ends at a1, so a2 drops out. Ctrl doesn't bring b1 back, because what the
    // marquee starts from was settled when it began.
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.x.a1"}));
    release(content, a1);
    EXPECT_FALSE(view->marquee());
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.x.a1"}));

    // Ctrl or Shift at the start keeps what was picked before.
    for (auto keys : {Qt::ControlModifier, Qt::ShiftModifier}) {
        // The modifier comes with the move that starts the marquee, not with the press. The result
        // is the earlier b1 together with a1 under the rectangle.
        model->setSelection({"com.x.b1"});
        press(content, start);
        moveHeld(content, a1, keys);
        EXPECT_EQ(model->selection(), (std::set<std::string>{"com.x.a1", "com.x.b1"})) << keys;
        release(content, a1);
    }
}

TEST_F(HomeScreenViewTest, LocateCentresTheAppsColumnOnlyWhenAsked)
{
    // At zoom 2 the columns are wider than the canvas. Without that there would be no scroll
    // range, and the assertion below would stop the test.
    model->setHomeScreenZoom(2);
    model->locateOnHomeScreen("com.x.b1");
    auto view = page();
    QScrollBar* bar = view->canvas()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Standing when the page opened: no scroll.
    EXPECT_EQ(bar->value(), 0);

    // The second page's column stands in the middle of the canvas.
    PhoneScreenView& second = *view->phones()[1];
    // Gives the scroll value that puts the second column's middle at the middle of the viewport. A
    // middle at 900 in a viewport 600 wide would give 900 − 300 = 600. It is worked out at each
    // call, from the layout as it then stands.
    const auto centred = [&] {
        const int middle = second.mapTo(view->canvasContent(), QPoint(second.width() / 2, 0)).x();
        return middle - view->canvas()->viewport()->width() / 2;
    };
    // The same app is asked for a second time. It has to count as a new request even though the id
    // hasn't changed.
    model->locateOnHomeScreen("com.x.b1");
    drainEvents();
    ASSERT_GT(centred(), 0);
    EXPECT_NEAR(bar->value(), centred(), 1);
    // A Dock app goes to the first column.
    model->locateOnHomeScreen("com.x.d1");
    drainEvents();
    EXPECT_EQ(bar->value(), 0);

    // The page dots centre their page too.
    view->phones()[0]->onSelectPage(1);
    EXPECT_EQ(model->homeScreenVisiblePage(), 1);
    EXPECT_NEAR(bar->value(), centred(), 1);
}

TEST_F(HomeScreenViewTest, ShowOnHomeScreenFromAnotherPageOpensThePageOnTheAppsColumn)
{
    const DeviceCore::DeviceInfo info = PhoneEditingTest::connectedPhone();
    model->setConnectionState(DeviceCore::ConnectionState::ready(info));
    model->setHomeScreenZoom(2);
    // Starting on the apps page means no Home Screen view exists yet when the request is made.
    model->setPage(Page::apps);
    DetailColumn column(*model);
    column.resize(600, 500);
    column.show();
    drainEvents();

    // The page is made by this request; the request still counts.
    model->locateOnHomeScreen("com.x.b1");
    drainEvents();
    // The cast gives null if the column is still showing another page, so this also checks that
    // the request switched pages.
    auto* view = qobject_cast<HomeScreenView*>(column.content());
    ASSERT_NE(view, nullptr);
    PhoneScreenView& second = *view->phones()[1];
    const int middle = second.mapTo(view->canvasContent(), QPoint(second.width() / 2, 0)).x();
    const int centred = middle - view->canvas()->viewport()->width() / 2;
    ASSERT_GT(centred, 0);
    // Measured before the canvas knew whether it needs its vertical scroll bar, the middle may be off by half of it.
    const int slack = view->canvas()->verticalScrollBar()->sizeHint().width() / 2 + 1;
    EXPECT_NEAR(view->canvas()->horizontalScrollBar()->value(), centred, slack);
}

TEST_F(HomeScreenViewTest, TheInspectorColumnStandsBesideTheCanvasUntilDetailsHidesIt)
{
    auto view = page({1000, 600}, true);
    ASSERT_TRUE(view->showInspector());
    EXPECT_TRUE(view->inspectorColumn()->isVisible());
    // Index 1 in the splitter is the inspector column; the canvas stands before it.
    EXPECT_EQ(view->splitter()->sizes().value(1), HomeScreenView::inspectorIdeal);
    EXPECT_EQ(view->inspectorColumn()->minimumWidth(), HomeScreenView::inspectorMinimum);
    EXPECT_EQ(view->inspectorColumn()->maximumWidth(), HomeScreenView::inspectorMaximum);
    // The bar stands under both.
    EXPECT_EQ(view->bottomBar()->width(), view->width());

    model->setHomeScreenSelection("com.x.a1");
    drainEvents();
    EXPECT_EQ(view->inspector()->shows(), HomeScreenDetail::Shows::app);

    view->toggleInspector();
    drainEvents();
    EXPECT_FALSE(view->inspectorColumn()->isVisible());
    // Of the 1000 points, the canvas must take over the room the inspector leaves.
    EXPECT_GT(view->canvas()->width(), 900);
    view->toggleInspector();
    drainEvents();
    EXPECT_TRUE(view->inspectorColumn()->isVisible());
    // After being shown again the column need not have its ideal width, but it must not come back
    // narrower than its minimum.
    EXPECT_GE(view->splitter()->sizes().value(1), HomeScreenView::inspectorMinimum);
}

TEST_F(HomeScreenViewTest, TheFoldSwitchStandsUnderThePagesOrFloatsWhenZoomedIn)
{
    using PhoneScreenTest::closedMetrics;
    // The same closed metrics give a switch on the iPhone and none on the iPad, so the device kind
    // decides before the zoom does. At most one of the two switches is visible in any case.
    const struct {
        const char* name;
        std::optional<DeviceCore::HomeScreenMetrics> metrics;
        bool iPad;
        double zoom;
        bool inlineShown, floatingShown;
    } cases[] = {
        {"an iPhone", DeviceCore::HomeScreenMetrics::iPhone(), false, 1, false, false},
        {"no metrics", std::nullopt, false, 1, false, false},
        {"a foldable", closedMetrics, false, 1, true, false},
        {"a foldable zoomed out", closedMetrics, false, 0.5, true, false},
        {"a foldable zoomed in", closedMetrics, false, 2, false, true},
        {"an iPad", closedMetrics, true, 1, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        DeviceCore::DeviceInfo info;
        info.productType = each.iPad ? "iPad13,4" : "iPhone15,2";
        info.deviceClass = each.iPad ? "iPad" : "iPhone";
        model->setDeviceInfo(info);
        model->setHomeScreenMetrics(each.metrics);
        model->setHomeScreenZoom(each.zoom);
        // Each case opens a new view after the model is set, so the switch is judged on its first
        // layout.
        auto view = page({900, 600});
        EXPECT_EQ(view->inlineFoldSwitch()->isVisible(), each.inlineShown);
        EXPECT_EQ(view->floatingFoldSwitch()->isVisible(), each.floatingShown);
        if (each.floatingShown) {
            // Bottom-centre over the canvas, 10 points up, whatever the scrolling.
            const QRect viewport = view->canvas()->viewport()->geometry();
            const QRect placed = view->floatingFoldSwitch()->geometry();
            EXPECT_NEAR(placed.center().x(), viewport.center().x(), 1);
            // QRect's bottom is its last row of pixels, not the edge below it. Both sides use the
            // same convention, so the gap is a true 10.
            EXPECT_EQ(placed.bottom(), viewport.bottom() - 10);
            view->canvas()->horizontalScrollBar()->setValue(200);
            drainEvents();
            EXPECT_EQ(view->floatingFoldSwitch()->geometry(), placed);
        }
        if (each.inlineShown) {
            // The row that holds the inline switch is as wide as one page, whatever the width of
            // the canvas.
            EXPECT_NEAR(view->inlineFoldSwitch()->parentWidget()->width(), view->pageWidth(), 1);
        }
    }
}

TEST_F(HomeScreenViewTest, TheSwitchOpensTheFoldableOnSpreads)
{
    model->setHomeScreenMetrics(PhoneScreenTest::closedMetrics);
    auto view = page({900, 600});
    EXPECT_EQ(view->columnLabels(), (QStringList{"Page 1", "Page 2"}));
    // Opening changes the posture in the model, and the columns follow: the two pages now read as
    // spreads, with the widgets beside Page 1.
    view->inlineFoldSwitch()->segment(FoldPoseSwitch::Posture::open)->click();
    drainEvents();
    EXPECT_EQ(model->homeScreenPose(), FoldPoseSwitch::Posture::open);
    EXPECT_EQ(view->columnLabels(), (QStringList{"Widgets · Page 1", "Pages 1 and 2"}));
    // The floating switch is out of sight at this zoom but must follow the posture too, so that it
    // is right once zooming in brings it up.
    EXPECT_TRUE(view->floatingFoldSwitch()->segment(FoldPoseSwitch::Posture::open)->isChecked());
    view->inlineFoldSwitch()->segment(FoldPoseSwitch::Posture::closed)->click();
    drainEvents();
    // Going back to closed, the posture the metrics already describe, clears the value in the
    // model instead of storing "closed".
    EXPECT_EQ(model->homeScreenPose(), std::nullopt);
    EXPECT_EQ(view->columnLabels(), (QStringList{"Page 1", "Page 2"}));
}

} // namespace
} // namespace Sorrelby
