/*
 * Checks how PhoneScreenView draws a Home Screen from the model: its scene, paint counters,
 * pixels, size, clock and accessibility tree. One fixture feeds the model a small hand-built
 * layout, the other lets the application scan a simulated device and draws what it reports. Views
 * are bound to a model, so a test changes the model, drains the event queue and then reads the
 * scene, since changes are gathered until the event loop turns. Painting is measured apart from
 * that, by asking for the still picture and comparing counters taken before. The switch for
 * animations is static and shared by the views, so both fixtures turn it off before any view is
 * built.
 */
#include "SorrelbyApp/views/homescreen/PhoneScreenView.h"

#include "SorrelbyApp/views/homescreen/PhoneScreenAccessibility.h"

#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"

#include "SorrelbyApp/model/stores/IconStore.h"

#include "DeviceCore/homescreen/HomeScreenTestSupport.h"
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>

#include <limits>

namespace Sorrelby {
namespace {

using namespace HomeScreenTest;
using Metrics = DeviceCore::HomeScreenMetrics;

// Encodes a square of one flat colour, so a test can store it as an icon and later look for that
// colour in the painted picture. The buffer writes straight into the byte array, from which the
// result is built.
DeviceCore::Bytes solidPNG(QColor colour, int side = 180)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return DeviceCore::Bytes(bytes.begin(), bytes.end());
}

// Fixture over the hand-built layout. The item positions in SetUp are relied on throughout: on
// page 0, a1 is 0, a2 is 1, the widget stack is 2 and the folder is 3, so adding or moving an item
// there shifts the indexes the tests use.
class PhoneScreenViewTest : public ViewTest::ModelWidgetTest {
protected:
    void SetUp() override
    {
        ModelWidgetTest::SetUp();
        // With animations off a located tile is drawn at a fixed scale, which lets tests compare
        // scales and pixels exactly instead of depending on the moment of the pulse.
        PhoneScreenView::setAnimationsEnabled(false);
        // Page 0: a1, a2, a medium stack, a folder holding f1 and f2. Page 1: b1. The Dock: d1.
        model->setHomeScreenState(stateOf({appList({"com.x.d1"}),
                                           PlistArray{namedApp("com.x.a1", "A one"), app("com.x.a2"),
                                                      widgetStack("S", {"com.apple.weather", "com.apple.mobilenotes"}, "medium"),
                                                      folder("Work", {appList({"com.x.f1", "com.x.f2"})})},
                                           appList({"com.x.b1"})}));
        // The ids match those in the layout, including the two apps inside the folder. Just the
        // bundle ID is filled in, so an app without a name in the layout is labelled by its ID: a2
        // reads as "com.x.a2", while a1 reads as "A one".
        std::vector<DeviceCore::InstalledApp> apps;
        for (const char* id : {"com.x.d1", "com.x.a1", "com.x.a2", "com.x.f1", "com.x.f2", "com.x.b1"}) {
            DeviceCore::InstalledApp app;
            app.bundleID = id;
            apps.push_back(app);
        }
        model->setApps(apps);
    }

    // Builds a view of one page, with the Dock and page count taken from the model's current
    // layout. The page is a zero-based index that isn't checked here, so it must lie within the
    // layout's pages. The view refers to the model, which has to outlive it.
    std::unique_ptr<PhoneScreenView> drawing(std::int64_t page = 0, double width = 440, bool interactive = true)
    {
        auto view = std::make_unique<PhoneScreenView>(*model, model->iconStore().get());
        const auto layout = model->homeScreen();
        view->setItems(layout->pages[static_cast<std::size_t>(page)]);
        view->setDock(layout->dock);
        view->setPageIndex(page);
        view->setPageCount(static_cast<std::int64_t>(layout->pages.size()));
        view->setDrawnWidth(width);
        view->setInteractive(interactive);
        // Lets the work queued by the setters run, so the caller gets a settled scene and can take
        // rebuild counts as a baseline.
        Sorrelby::drainEvents();
        return view;
    }

    // Finds a tile by its place in the layout rather than by its index in the scene, and gives
    // null when that place isn't drawn. The pointer leads into the view's own scene, so look the
    // tile up again after a rebuild.
    static const ItemTile::Layout* tile(const PhoneScreenView& view, const TileContext& context)
    {
        for (const auto& each : view.scene().tiles)
            if (each.context == context)
                return &each;
        return nullptr;
    }
};

// The rebuild counter shows that many model changes in one turn cost a single rebuild, and that
// two views of one model both take it up.
TEST_F(PhoneScreenViewTest, ModelChangesRebuildOncePerTurnAndEveryDrawingFollows)
{
    auto first = drawing(0);
    auto second = drawing(1);
    EXPECT_EQ(first->scene().accessibleLabel, "Home Screen page 1 of 2");
    EXPECT_EQ(second->scene().accessibleLabel, "Home Screen page 2 of 2");
    const int before = first->rebuilds();
    // The selection alternates between a2 and a1, so consecutive calls really differ and none can
    // be dropped as a repeat. The count must stand still until the queue is drained.
    for (int i = 0; i < 10; ++i)
        model->setSelection({i % 2 ? "com.x.a1" : "com.x.a2"});
    EXPECT_EQ(first->rebuilds(), before);
    Sorrelby::drainEvents();
    EXPECT_EQ(first->rebuilds(), before + 1);
    // The baseline was read from the first view. This works because both views came out of the
    // same drawing() steps and so start with equal counts.
    EXPECT_EQ(second->rebuilds(), before + 1);

    // An app put into the Recycle Bin leaves every drawing; its neighbours close up.
    model->setTray({"com.x.a1", "com.x.d1"});
    Sorrelby::drainEvents();
    EXPECT_FALSE(tile(*first, TileContext::onPage(0, 0)));
    ASSERT_TRUE(tile(*first, TileContext::onPage(0, 1)));
    // The context keeps the place in the layout, not the place on screen: a2 is still onPage(0, 1)
    // after a1 has gone, yet its cell now starts at the grid's left edge.
    EXPECT_NEAR(tile(*first, TileContext::onPage(0, 1))->cell.left(), first->facts().geometry.gridLeft, 1e-9);
    EXPECT_FALSE(tile(*first, TileContext::dock(0)));
    EXPECT_FALSE(tile(*second, TileContext::dock(0)));
    // The marquee's rectangles follow, in the view's coordinates.
    const auto& frames = first->appTileFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().id, "com.x.a2");
    // A tile's cell is measured from the screen's origin, while the marquee works in view
    // coordinates, so the origin is added before comparing.
    EXPECT_EQ(frames.front().rect, tile(*first, TileContext::onPage(0, 1))->cell.translated(first->scene().screenOrigin));
}

TEST_F(PhoneScreenViewTest, LocatingPulsesTheAppAndItsFolder)
{
    auto view = drawing(0);
    model->locateOnHomeScreen("com.x.a2");
    Sorrelby::drainEvents();
    // pulsingTiles() gives indexes into scene().tiles. The page's items come first there in layout
    // order, so 1 is a2.
    EXPECT_EQ(view->scene().pulsingTiles(), std::vector<std::size_t>{1});
    EXPECT_TRUE(view->scene().tiles[1].app->ring);
    // With animations off it stands still at its largest.
    EXPECT_FALSE(view->isPulsing());
    EXPECT_DOUBLE_EQ(view->pulseScale(), 1.12);
    EXPECT_DOUBLE_EQ(view->scene().tiles[1].app->scale, 1.12);

    // The app f2 has no tile of its own while its folder is closed, so the folder at position 3 is
    // highlighted in its place and a2 stops pulsing.
    model->locateOnHomeScreen("com.x.f2");
    Sorrelby::drainEvents();
    const ItemTile::Layout* folder = tile(*view, TileContext::onPage(0, 3));
    ASSERT_TRUE(folder && folder->folder);
    EXPECT_TRUE(folder->folder->highlighted);
    EXPECT_TRUE(folder->pulses);
    EXPECT_FALSE(view->scene().tiles[1].pulses);

    // With animations on, the pulse runs over the still picture, which is painted once.
    PhoneScreenView::setAnimationsEnabled(true);
    auto live = drawing(0);
    EXPECT_TRUE(live->isPulsing());
    // The first call fills the cached picture before the counter is read; otherwise the second
    // call's paint would be the first one and the counts would differ.
    live->stillPicture(1);
    const int paints = live->staticPaints();
    live->stillPicture(1);
    EXPECT_EQ(live->staticPaints(), paints);
    // The phase of a running pulse depends on when it is read, so just its range can be checked.
    EXPECT_GE(live->pulseScale(), 1.0);
    EXPECT_LE(live->pulseScale(), 1.12);
    // The switch is static and would outlast this test. The fixtures here reset it in SetUp, but
    // other tests in the same process may not.
    PhoneScreenView::setAnimationsEnabled(false);
}

TEST_F(PhoneScreenViewTest, TheSelectedWidgetGetsTheAccentBorder)
{
    auto view = drawing(0);
    const ItemTile::Layout* stack = tile(*view, TileContext::onPage(0, 2));
    ASSERT_TRUE(stack && stack->widget);
    EXPECT_EQ(stack->widgetID, "S");
    EXPECT_FALSE(stack->widget->selected);
    // Widget names don't come from the installed apps, which hold neither of these two bundle IDs.
    EXPECT_EQ(stack->accessibleLabel, "medium widget: Weather, Notes");
    model->setSelectedWidgetID("S");
    Sorrelby::drainEvents();
    // The rebuild may have replaced the tiles, so the old pointer is looked up again rather than
    // reused.
    stack = tile(*view, TileContext::onPage(0, 2));
    EXPECT_TRUE(stack->widget->selected);
    // The border is 4% of the icon's size but at least 2: an icon of 60 gives 2.4, while one of 40
    // would give 1.6 and gets 2.
    EXPECT_DOUBLE_EQ(stack->widget->border, std::max(0.04 * view->scene().style.icon, 2.0));
    // Not on a read-only drawing.
    auto card = drawing(0, 190, false);
    // "S" is still selected in the model, so it is the read-only view itself that leaves the
    // border out. Such a view offers no frames to the marquee either.
    EXPECT_FALSE(tile(*card, TileContext::onPage(0, 2))->widget->selected);
    EXPECT_TRUE(card->appTileFrames().empty());
}

// The posture belongs to the model, so closing the phone reaches the view through the usual queued
// rebuild, without a setter call on the view. The screen's width goes from 951 to 466 and the
// Today area disappears.
TEST_F(PhoneScreenViewTest, TheChosenPostureRedrawsAFoldable)
{
    model->setHomeScreenMetrics(Metrics{4, 6, 4, 3, 3, 951, 669, false});
    auto view = drawing(0, 951);
    EXPECT_EQ(view->facts().geometry.screenWidth, 951);
    EXPECT_TRUE(view->scene().today);
    model->setHomeScreenPose(Metrics::FoldablePosture::closed);
    Sorrelby::drainEvents();
    EXPECT_EQ(view->facts().geometry.screenWidth, 466);
    EXPECT_FALSE(view->scene().today);
    EXPECT_TRUE(view->scene().sideStatus);
    EXPECT_TRUE(view->scene().sideDock);
    // The size follows the new screen's proportions.
    EXPECT_EQ(view->sizeHint().height(), static_cast<int>(std::ceil(view->scene().size.height())));
}

TEST_F(PhoneScreenViewTest, HiDPIPaintsTwiceThePixelsFromTheStoreImage)
{
    // The store is activated for a device before icons are put into it; the other test that stores
    // icons keeps the same order.
    model->iconStore()->activate("00008120-001A2B3C4D5E6F70");
    model->iconStore()->store({{"com.x.a1", solidPNG(QColor(200, 30, 40))}}, {});
    auto view = drawing(0);
    const QPixmap& one = view->stillPicture(1);
    // The size is copied now, so the later request at ratio 2 can't affect it, whatever happens to
    // the pixmap behind the reference.
    const QSize base = one.size();
    const int paints = view->staticPaints();
    const QPixmap& two = view->stillPicture(2);
    // The cached picture belongs to one ratio. Asking for another paints once more, and repeating
    // the new ratio below adds nothing.
    EXPECT_EQ(view->staticPaints(), paints + 1);
    const QSizeF drawn = view->scene().size;
    EXPECT_EQ(base, QSize(std::ceil(drawn.width()), std::ceil(drawn.height())));
    // The ratio is applied before rounding up. A drawing 100.3 wide gives 101 pixels at ratio 1
    // and 201 at ratio 2, not 202.
    EXPECT_EQ(two.size(), QSize(std::ceil(drawn.width() * 2), std::ceil(drawn.height() * 2)));
    EXPECT_DOUBLE_EQ(two.devicePixelRatio(), 2);
    view->stillPicture(2);
    EXPECT_EQ(view->staticPaints(), paints + 1);

    // The icon's middle shows the store's colour at twice the pixels.
    const QImage picture = two.toImage();
    const QRectF icon = view->scene().tiles[0].app->frame.icon.translated(view->scene().screenOrigin);
    const QColor middle = picture.pixelColor((icon.center() * 2).toPoint());
    // A few steps of tolerance leave room for scaling and blending of the icon.
    EXPECT_NEAR(middle.red(), 200, 3);
    EXPECT_NEAR(middle.green(), 30, 3);
    // The pixmap is scaled straight from the store's image to the drawn pixels.
    const QPixmap scaled = AppIconView::pixmap(model->iconStore().get(), ImageLoader::shared(), {"com.x.a1", {}},
                                               icon.width(), 2);
    EXPECT_EQ(scaled.width(), std::lround(icon.width() * 2));

    // A new icon version paints again.
    model->iconStore()->store({{"com.x.a2", solidPNG(QColor(20, 200, 40))}}, {});
    Sorrelby::drainEvents();
    view->stillPicture(2);
    // Although one icon changed, this counts as a whole paint, in contrast to the selection
    // changes tested below.
    EXPECT_EQ(view->staticPaints(), paints + 2);
}

// Two counters tell the kinds of painting apart: staticPaints() grows for a whole picture and
// partialPaints() for a repainted part. Comparing with a freshly built view then proves that the
// shortcut leaves no traces of the old state.
TEST_F(PhoneScreenViewTest, AChangeOfSomeTilesPaintsOnlyTheirPartAsAWholePaintingWould)
{
    model->iconStore()->activate("00008120-001A2B3C4D5E6F70");
    model->iconStore()->store({{"com.x.a1", solidPNG(QColor(200, 30, 40))}, {"com.x.d1", solidPNG(QColor(20, 90, 200))}}, {});
    struct Case {
        const char* what;
        std::function<void()> change;
        // Whether only the changed tiles' part is painted again; a widget's caption may reach the screen's edge.
        bool part;
    };
    // The cases run in order on one view and each builds on the state left by the one before.
    // Moving the inspector to a2, for example, must also clear the mark on a1, so reordering the
    // list changes what is tested.
    const std::vector<Case> cases{
        {"an app shown in the inspector", [&] { model->setHomeScreenSelection("com.x.a1"); }, true},
        {"the inspector moves to the next app", [&] { model->setHomeScreenSelection("com.x.a2"); }, true},
        {"a Dock app in the inspector", [&] { model->setHomeScreenSelection("com.x.d1"); }, true},
        {"apps picked", [&] { model->setSelection({"com.x.a1", "com.x.d1"}); }, true},
        {"a widget selected", [&] { model->setSelectedWidgetID("S"); }, false},
        {"a located app, drawn still", [&] { model->setHighlightedBundleID("com.x.a2"); }, true},
        {"nothing picked again", [&] {
             model->setSelection({});
             model->setSelectedWidgetID(std::nullopt);
             model->setHighlightedBundleID(std::nullopt);
         }, false},
    };
    // At 1.25 and 1.5 the edges of tiles can fall between pixels, where a partly repainted picture
    // would most easily show a seam.
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        auto view = drawing(0);
        // Makes the whole picture that the partial paints go into; without it the first case would
        // have nothing to update.
        view->stillPicture(ratio);
        for (const Case& each : cases) {
            SCOPED_TRACE(testing::Message() << each.what << ", ratio " << ratio);
            const int paints = view->staticPaints();
            const int parts = view->partialPaints();
            each.change();
            Sorrelby::drainEvents();
            const QImage picture = view->stillPicture(ratio).toImage();
            // Exactly one of the two counters may move for a case, and by one.
            EXPECT_EQ(view->staticPaints(), paints + (each.part ? 0 : 1));
            EXPECT_EQ(view->partialPaints(), parts + (each.part ? 1 : 0));
            // The same pixels as a drawing that paints the whole picture now.
            auto whole = drawing(0);
            const QImage full = whole->stillPicture(ratio).toImage();
            EXPECT_TRUE(picture == full);
        }
        // Tiles that swap places paint the whole picture again.
        const int paints = view->staticPaints();
        auto items = model->homeScreen()->pages[0];
        // The swap is made on a copy handed to the view, so the model's layout stays as it was for
        // the next ratio.
        std::swap(items[0], items[1]);
        view->setItems(items);
        Sorrelby::drainEvents();
        view->stillPicture(ratio);
        EXPECT_EQ(view->staticPaints(), paints + 1);
        // The last case clears the other selections but leaves d1 in the inspector, so this
        // returns the model to its starting state before the next ratio.
        model->setHomeScreenSelection(std::nullopt);
        Sorrelby::drainEvents();
    }
}

TEST_F(PhoneScreenViewTest, NamesAreShownAsTheyAre)
{
    // The first list is the Dock. Leaving it empty makes the named app the sole tile of the scene.
    model->setHomeScreenState(stateOf({PlistArray{}, PlistArray{namedApp("com.x.a1", "<b>A & B</b>")}}));
    auto view = drawing(0);
    ASSERT_EQ(view->scene().tiles.size(), 1u);
    EXPECT_EQ(view->scene().tiles[0].app->frame.label->text, "<b>A & B</b>");
    EXPECT_EQ(view->scene().tiles[0].accessibleLabel, "<b>A & B</b>");
    // Painting it needs no markup.
    EXPECT_FALSE(view->stillPicture(1).isNull());
}

// Whatever the device reports, the drawing stays inside its bezel and nothing crashes or hangs.
TEST_F(PhoneScreenViewTest, AHostileIconStateIsDrawnInsideTheBezel)
{
    using DeviceCore::PlistDictionary;
    const std::string longName = std::string(40, 'W') + " \xF0\x9F\x98\x80\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 "
                                 "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 " +
                                 std::string(40, 'M');
    // Odd items of several kinds on one page: a widget size and an icon type that are made up, a
    // folder of 3000 apps and a stack without widgets.
    PlistArray first{namedApp("com.x.long", longName), widgetStack("S", {"com.x.w1"}, "gigantic"),
                     PlistDictionary{{"iconType", "teleporter"}}, folder("Many", {numberedApps("com.x.m", 3000)}),
                     widgetStack("T", {}, "")};
    // The Dock, this page and 300 further lists make 302 lists, hence 301 pages. Every second
    // added page is empty, and the count below shows that empty pages are kept.
    std::vector<PlistArray> lists{appList({"com.x.d1"}), first};
    for (int page = 0; page < 300; ++page)
        lists.push_back(page % 2 ? PlistArray{} : numberedApps("com.x.p" + std::to_string(page) + "-", 30));
    model->setHomeScreenState(stateOf(lists));
    ASSERT_EQ(model->homeScreen()->pages.size(), 301u);
    for (const double width : {0.0, 1.0, 96.0, 440.0}) {
        for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", ratio " << ratio);
            auto view = drawing(0, width);
            const PhoneScreenScene& scene = view->scene();
            // Pure green marks the background, so a stray pixel stands out. It is set before the
            // picture is asked for, so the painting uses it.
            QPalette green = view->palette();
            green.setColor(QPalette::Window, QColor(0, 255, 0));
            view->setPalette(green);
            const QImage picture = view->stillPicture(ratio).toImage();
            ASSERT_FALSE(picture.isNull());
            // Everything beyond the bezel's outer edge is the window's background.
            const QRectF outer = scene.bezelRect.adjusted(-scene.bezel / 2, -scene.bezel / 2, scene.bezel / 2, scene.bezel / 2)
                                     .translated(scene.screenOrigin);
            // The bezel is a stroke centred on bezelRect, so half its width lies outside. The
            // pixel rectangle leaves a spare pixel for smoothed edges: a left edge of 10.4 and a
            // width of 100 at ratio 1.5 run from 15.6 to 165.6, and pixels 14 to 166 are allowed.
            const QRect inside(std::floor(outer.left() * ratio) - 1, std::floor(outer.top() * ratio) - 1,
                               std::ceil(outer.width() * ratio) + 3, std::ceil(outer.height() * ratio) + 3);
            // Strays are counted and checked once, so a bad drawing gives one failure instead of
            // one for each pixel.
            int strays = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (!inside.contains(x, y) && picture.pixelColor(x, y) != QColor(0, 255, 0))
                        ++strays;
            EXPECT_EQ(strays, 0);
        }
    }
}

TEST_F(PhoneScreenViewTest, AHugeOrUnreadableWidthStaysWithinMemory)
{
    // NaN compares false with everything, so a plain upper limit in the view wouldn't catch it; it
    // is tried beside a huge finite width and infinity.
    for (const double width : {1e7, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(width);
        auto view = drawing(0, width);
        EXPECT_GE(view->sizeHint().width(), 0);
        EXPECT_LE(view->sizeHint().width(), 22000);
        const QPixmap& picture = view->stillPicture(3);
        ASSERT_FALSE(picture.isNull());
        // The limit is 64 Mi pixels, 67,108,864, with 1% to spare for rounding. The cast comes
        // first because the product of two large ints could overflow before the comparison.
        EXPECT_LE(double(picture.width()) * picture.height(), 64.0 * 1024 * 1024 * 1.01);
    }
}

// Runs on the test world's clock, moved by hand, so no real minute has to pass.
TEST_F(PhoneScreenViewTest, TheClockMovesAtTheStartOfEveryMinute)
{
    auto view = drawing(0);
    ASSERT_TRUE(view->scene().statusBar);
    const QString before = view->scene().statusBar->time;
    const double now = world.clock->now().unixSeconds();
    // At 12 seconds past the minute this gives 48, and exactly on a minute it gives 60. The two
    // advances then stop half a second before the boundary and half a second after it.
    const double toNextMinute = 60 - std::fmod(now, 60.0);
    const int rebuilds = view->rebuilds();
    world.clock->advance(toNextMinute - 0.5);
    Sorrelby::drainEvents();
    EXPECT_EQ(view->scene().statusBar->time, before);
    world.clock->advance(1);
    Sorrelby::drainEvents();
    EXPECT_NE(view->scene().statusBar->time, before);
    EXPECT_EQ(view->rebuilds(), rebuilds + 1);
    // And again a minute later.
    const QString next = view->scene().statusBar->time;
    // Starting half a second into a minute, 60 seconds cross exactly one more boundary, so the
    // time changes just if the timer was set again after the first tick.
    world.clock->advance(60);
    Sorrelby::drainEvents();
    EXPECT_NE(view->scene().statusBar->time, next);
    // A drawing without a clock keeps no timer.
    auto card = drawing(0, 96, false);
    EXPECT_FALSE(card->scene().statusBar);
}

TEST_F(PhoneScreenViewTest, ScreenReadersFindEveryTileAndDot)
{
    auto view = drawing(0);
    QAccessibleInterface* drawn = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->text(QAccessible::Name), "Home Screen page 1 of 2");
    QStringList labels;
    for (int i = 0; i < drawn->childCount(); ++i) {
        QAccessibleInterface* child = drawn->child(i);
        ASSERT_TRUE(child);
        // Parent and index must lead back to the same child, since assistive tools walk the tree
        // in both directions.
        EXPECT_EQ(child->parent(), drawn);
        EXPECT_EQ(drawn->indexOfChild(child), i);
        labels << child->text(QAccessible::Name);
    }
    // The order is the reading order: the page's four tiles, the Dock's app and then the two page
    // dots.
    EXPECT_EQ(labels, QStringList({"A one", "com.x.a2", "medium widget: Weather, Notes", "Folder Work, 2 items", "com.x.d1",
                                   "Page 1, shown", "Page 2"}));
    EXPECT_EQ(drawn->child(3)->role(), QAccessible::Button);
    // The elements follow the drawing.
    model->setTray({"com.x.a1"});
    Sorrelby::drainEvents();
    // Seven elements less a1. The interface was fetched once, so it must read the current scene
    // rather than keep its first list.
    EXPECT_EQ(drawn->childCount(), 6);
    EXPECT_EQ(drawn->child(0)->text(QAccessible::Name), "com.x.a2");

    model->setHomeScreenMetrics(Metrics{4, 6, 4, 3, 3, 951, 669, false});
    Sorrelby::drainEvents();
    // On the first page of an open foldable, the note about the widgets on the left comes ahead of
    // the tiles.
    EXPECT_EQ(drawn->child(0)->text(QAccessible::Name), "Widgets: the left side of the first open spread; a computer can't see them");
}

// The simulated phones of the Home Screen profiles, scanned through the application.
class PhoneScreenProfileTest : public ViewTest::SceneTest {
protected:
    void SetUp() override
    {
        ViewTest::SceneTest::SetUp();
        PhoneScreenView::setAnimationsEnabled(false);
    }

    // Scans a simulated device through the real window and returns the model once a layout is
    // there. The device is added before the window opens. The checks are EXPECT because ASSERT
    // can't be used in a function that returns a value, so after a failed wait the caller still
    // goes on.
    AppModel& scan(const std::string& profile)
    {
        world.simulator.addDevice(ViewTest::profileDevice(profile));
        openWindow();
        EXPECT_TRUE(becomesReady());
        AppModel& model = world.model();
        // An idle phase alone wouldn't show that a scan had finished, so a completed scan and a
        // layout are asked for as well.
        EXPECT_TRUE(ViewTest::pumpUntil(
            [&] { return model.lastScan() && model.scanPhase() == AppModel::ScanPhase::idle && model.homeScreen(); }, 60));
        return model;
    }

    std::unique_ptr<PhoneScreenView> drawing(AppModel& model, std::int64_t page, double width = 440)
    {
        auto view = std::make_unique<PhoneScreenView>(model, model.iconStore().get());
        const auto layout = model.homeScreen();
        // Unlike the first fixture's helper, this one uses at(), so a page beyond the scanned
        // layout throws and fails the test instead of reading past the end.
        view->setItems(layout->pages.at(static_cast<std::size_t>(page)));
        view->setDock(layout->dock);
        view->setPageIndex(page);
        view->setPageCount(static_cast<std::int64_t>(layout->pages.size()));
        view->setDrawnWidth(width);
        view->setInteractive(true);
        Sorrelby::drainEvents();
        return view;
    }

    // Reads the labels straight from the accessibility elements, without going through Qt's
    // interface for the widget.
    static QStringList labels(const PhoneScreenView& view)
    {
        QStringList found;
        for (const auto& element : PhoneScreenAccessibility::elements(view))
            found << element.label;
        return found;
    }
};

TEST_F(PhoneScreenProfileTest, TheIPhone)
{
    AppModel& model = scan("iphone-home.json");
    ASSERT_EQ(model.homeScreen()->pages.size(), 3u);
    auto view = drawing(model, 0);
    const QStringList found = labels(*view);
    EXPECT_TRUE(found.contains("medium widget: Weather, Notes, Notes Plus, Calendar, Reminders")) << found.join(" | ").toStdString();
    EXPECT_TRUE(found.contains("Folder Work, 12 items"));
    EXPECT_TRUE(found.contains("Kitchen Timer, not downloaded"));
    EXPECT_TRUE(found.contains("Guide"));
    EXPECT_TRUE(found.contains("Folder Games, 2 items"));
    EXPECT_TRUE(found.contains("Page 3"));
    EXPECT_TRUE(view->facts().hasWallpaper);

    // Locating an app in the closed folder pulses the folder; on its own page the app pulses.
    model.locateOnHomeScreen("com.example.app12");
    Sorrelby::drainEvents();
    // Asserted, not just expected, because the next line takes the first index and the list could
    // be empty.
    ASSERT_EQ(view->scene().pulsingTiles().size(), 1u);
    EXPECT_EQ(view->scene().tiles[view->scene().pulsingTiles()[0]].kind, ItemTile::Kind::folder);
    model.locateOnHomeScreen("com.example.app3");
    Sorrelby::drainEvents();
    ASSERT_EQ(view->scene().pulsingTiles().size(), 1u);
    EXPECT_EQ(view->scene().tiles[view->scene().pulsingTiles()[0]].app->bundleID, "com.example.app3");

    // An app put into the Recycle Bin leaves the drawing.
    model.addToTray({"com.example.app0"});
    Sorrelby::drainEvents();
    EXPECT_FALSE(labels(*view).contains("Example 0"));
    EXPECT_TRUE(labels(*view).contains("Example 1"));

    // The selected widget gets the accent border.
    const auto widget = model.widgetAt(0, 0);
    ASSERT_TRUE(widget);
    model.setSelectedWidgetID(widget->id);
    Sorrelby::drainEvents();
    // The widget is the first item of page 0, so its tile is at index 0.
    EXPECT_TRUE(view->scene().tiles[0].widget->selected);
}

TEST_F(PhoneScreenProfileTest, TheIPad)
{
    AppModel& model = scan("ipad-home.json");
    EXPECT_EQ(model.deviceWord(), "iPad");
    auto view = drawing(model, 0, 600);
    EXPECT_EQ(view->facts().geometry.columns, 4);
    EXPECT_TRUE(view->facts().metrics.compactWidgets);
    ASSERT_TRUE(view->scene().statusBar);
    EXPECT_TRUE(view->scene().statusBar->dark);
    EXPECT_TRUE(view->scene().statusBar->isPad);
    // The scene keeps page and Dock tiles in one list, so the Dock's are told apart by their
    // context.
    std::size_t dock = 0;
    for (const auto& tile : view->scene().tiles)
        if (tile.context.kind == TileContext::Kind::dock)
            ++dock;
    EXPECT_EQ(dock, 8u);
    // Smaller icons make room for a fifth column, and the view learns of the setting from the
    // model.
    model.setHomeScreenLargeIcons(false);
    Sorrelby::drainEvents();
    EXPECT_EQ(view->facts().geometry.columns, 5);
}

TEST_F(PhoneScreenProfileTest, TheFoldable)
{
    AppModel& model = scan("foldable-home.json");
    ASSERT_EQ(model.homeScreen()->pages.size(), 3u);
    auto view = drawing(model, 0, 951 * 0.6);
    EXPECT_TRUE(view->scene().today);
    EXPECT_TRUE(view->scene().sideDock);
    // Two drawings of one model both follow the posture.
    auto spread = drawing(model, 2, 951 * 0.6);
    // Indexes count from zero: left page 1 and right page 2 are read out as "pages 2 and 3 of 3".
    spread->setLeftItems(model.homeScreen()->pages[1]);
    spread->setLeftPageIndex(1);
    Sorrelby::drainEvents();
    EXPECT_EQ(spread->scene().accessibleLabel, "Home Screen pages 2 and 3 of 3");
    model.setHomeScreenPose(DeviceCore::HomeScreenMetrics::FoldablePosture::closed);
    Sorrelby::drainEvents();
    EXPECT_FALSE(view->scene().today);
    // The geometry is in the device's own units. The views are drawn at 0.6 of 951, yet report the
    // closed screen's full 466.
    EXPECT_EQ(view->facts().geometry.screenWidth, 466);
    EXPECT_EQ(spread->facts().geometry.screenWidth, 466);
    EXPECT_TRUE(view->scene().sideStatus);
}

} // namespace
} // namespace Sorrelby
