/*
 * Checks the frame around a dashboard tile: its menu, its accessibility actions, the chrome shown
 * while customizing, dropping, sizing and drawing. The frame edits the layout kept in the model,
 * and it shares the page state, where the tile being dragged and the drop spot are kept, with the
 * test. Edits meant to be animated pass through a callback given at construction, so counting its
 * calls tells animated edits from direct ones. Further tests cover the masonry layout's heights,
 * the drag preview, and the card and figure widgets on their own.
 */
#include "SorrelbyApp/views/dashboard/DashboardTileFrame.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"
#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/MasonryLayout.h"
#include "SorrelbyApp/views/widgets/ProportionalBar.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QMimeData>
#include <QAbstractButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

namespace Sorrelby {
namespace {

using T = DashboardTile;

// Fills in the default numbers, so a test names only its tiles; one that cares about pins sets
// them afterwards.
DashboardLayout layoutOf(std::vector<DashboardTile> tiles)
{
    return DashboardLayout(std::move(tiles), DashboardNumbers::defaults(), true);
}

TEST(DashboardTileFrameMenuTest, EnablingFollowsTheListOrder)
{
    struct Case {
        std::vector<DashboardTile> tiles;
        DashboardTile tile;
        bool earlier;
        bool later;
        bool top;
    };
    // Position in the list alone decides: the first tile can't go earlier, the last can't go
    // later, and a lone tile can do neither. Moving to the top is enabled exactly where moving
    // earlier is.
    const Case cases[] = {
        {{T::device, T::storage, T::power}, T::device, false, true, false},
        {{T::device, T::storage, T::power}, T::storage, true, true, true},
        {{T::device, T::storage, T::power}, T::power, true, false, true},
        {{T::device}, T::device, false, false, false},
    };
    for (const Case& c : cases) {
        const auto items = DashboardTileFrame::menuItems(layoutOf(c.tiles), c.tile);
        // Stops before the items are read by index.
        ASSERT_EQ(items.size(), 6u);
        const std::vector<QString> titles{items[0].title, items[1].title, items[2].title,
                                          items[3].title, items[4].title, items[5].title};
        EXPECT_EQ(titles, (std::vector<QString>{"Move Earlier", "Move Later", "Move to Top", "",
                                                "Remove from Dashboard", QString::fromUtf8("Customize Dashboard\u2026")}));
        const std::string tile = DashboardTiles::rawValue(c.tile);
        EXPECT_EQ(items[0].enabled, c.earlier) << tile;
        EXPECT_EQ(items[1].enabled, c.later) << tile;
        EXPECT_EQ(items[2].enabled, c.top) << tile;
        // Removing and customizing stay enabled even for the only tile left, so a dashboard may be
        // emptied.
        EXPECT_TRUE(items[4].enabled);
        EXPECT_TRUE(items[5].enabled);
    }
}

class DashboardTileFrameTest : public ViewTest::ModelWidgetTest {
protected:
    // The frame reads and writes this state rather than a copy: the drop test sets it up here and
    // finds the result here. It has to outlive the frames, which is so because they are locals of
    // the test bodies.
    DashboardPageState state;
    // Counts the edits that came through the frame's callback.
    int animated = 0;

    std::unique_ptr<DashboardTileFrame> frame(DashboardTile tile)
    {
        auto* card = new DashboardCard(QString::fromStdString(DashboardTiles::title(tile)), "Open", [] {});
        card->contentLayout()->addWidget(new QLabel("Body"));
        return std::make_unique<DashboardTileFrame>(*model, state, tile, card, [this](std::function<void()> edit) {
            // Runs the edit at once after counting it, so the model is already changed when the
            // triggering call returns.
            ++animated;
            edit();
        });
    }
};

TEST_F(DashboardTileFrameTest, MenuEditsKeepOrDropPinsAndCustomizingTwiceNotifiesNobody)
{
    DashboardLayout layout = layoutOf({T::device, T::storage, T::power});
    // Pins tie a tile to a column, apart from its place in the list. The steps below check that
    // moving keeps a pin and removing drops it.
    layout.pins = {{T::power, 2}, {T::storage, 1}};
    model->setDashboardLayout(layout);

    // The action is chosen by its menu title, and the result tells whether that title was known. A
    // title changed in the menu has to change here too.
    ASSERT_TRUE(DashboardTileFrame::run(*model, T::power, "Move to Top"));
    EXPECT_EQ(model->dashboardLayout().tiles, (std::vector<DashboardTile>{T::power, T::device, T::storage}));
    EXPECT_EQ(model->dashboardLayout().pins.at(T::power), 2) << "it goes to the top of its own column";

    ASSERT_TRUE(DashboardTileFrame::run(*model, T::storage, "Remove from Dashboard"));
    EXPECT_EQ(model->dashboardLayout().tiles, (std::vector<DashboardTile>{T::power, T::device}));
    EXPECT_FALSE(model->dashboardLayout().pins.count(T::storage));

    // Power was put first above and storage is gone, so device steps over power and the list
    // becomes device, power.
    ASSERT_TRUE(DashboardTileFrame::run(*model, T::device, "Move Earlier"));
    EXPECT_EQ(model->dashboardLayout().tiles, (std::vector<DashboardTile>{T::device, T::power}));

    model->setIsCustomizingDashboard(true);
    // The spies are attached after customizing was switched on, so that this first change isn't
    // counted. Asking for customizing again must then emit nothing, neither for the mode nor for
    // the layout.
    QSignalSpy customizing(model.get(), &AppModel::isCustomizingDashboardChanged);
    QSignalSpy edited(model.get(), &AppModel::dashboardLayoutChanged);
    ASSERT_TRUE(DashboardTileFrame::run(*model, T::device, QString::fromUtf8("Customize Dashboard\u2026")));
    EXPECT_TRUE(model->isCustomizingDashboard());
    EXPECT_EQ(customizing.count(), 0);
    EXPECT_EQ(edited.count(), 0);
    // An unknown title is refused with false.
    EXPECT_FALSE(DashboardTileFrame::run(*model, T::device, "Shuffle"));
}

TEST_F(DashboardTileFrameTest, AccessibilityActionsMoveAndRemoveWithoutAnimation)
{
    model->setDashboardLayout(layoutOf({T::device, T::storage, T::power}));
    const auto shown = frame(T::storage);
    // Goes through the interface a screen reader would use, so the actions are found and run by
    // name just as there.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shown.get());
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), (QStringList{"Move Earlier", "Move Later", "Remove from Dashboard"}));
    // Starting from device, storage, power, one step later gives device, power, storage. The two
    // steps earlier then pass through device, storage, power and end at storage, device, power.
    actions->doAction("Move Later");
    EXPECT_EQ(model->dashboardLayout().tiles, (std::vector<DashboardTile>{T::device, T::power, T::storage}));
    actions->doAction("Move Earlier");
    actions->doAction("Move Earlier");
    EXPECT_EQ(model->dashboardLayout().tiles, (std::vector<DashboardTile>{T::storage, T::device, T::power}));
    actions->doAction("Remove from Dashboard");
    EXPECT_EQ(model->dashboardLayout().tiles, (std::vector<DashboardTile>{T::device, T::power}));
    // These edits reach the model without passing through the callback.
    EXPECT_EQ(animated, 0);
}

TEST_F(DashboardTileFrameTest, ChromeShowsOnlyWhileCustomizingAndItsRemoveButtonAnimates)
{
    model->setDashboardLayout(layoutOf({T::device, T::storage}));
    const auto shown = frame(T::storage);
    shown->resize(320, 200);
    // isVisible() is true only if the parents are shown as well, so without this call the chrome
    // would count as hidden in both modes.
    shown->show();
    auto* chrome = shown->findChild<QWidget*>("tileChrome");
    auto* remove = shown->findChild<QToolButton*>("removeTile");
    ASSERT_TRUE(chrome && remove);
    EXPECT_FALSE(chrome->isVisible());
    EXPECT_FALSE(shown->content()->testAttribute(Qt::WA_TransparentForMouseEvents));

    model->setIsCustomizingDashboard(true);
    // Brings the chrome in line with the mode held in the model; the test calls it by hand after
    // switching.
    shown->refreshChrome();
    EXPECT_TRUE(chrome->isVisible());
    // With this attribute the mouse passes through the card, so its buttons can't be pressed while
    // the tile is being arranged.
    EXPECT_TRUE(shown->content()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the content takes no clicks";
    EXPECT_EQ(remove->accessibleName(), "Remove Storage");
    remove->click();
    EXPECT_EQ(model->dashboardLayout().tiles, (std::vector<DashboardTile>{T::device}));
    // The remove button, unlike the accessibility action of the same effect, goes through the
    // callback.
    EXPECT_EQ(animated, 1);
}

TEST_F(DashboardTileFrameTest, SyntheticDropsOnATileTakeOnlyTheDraggedTile)
{
    model->setDashboardLayout(layoutOf({T::device, T::storage, T::power}));
    model->setIsCustomizingDashboard(true);
    // Two columns of 300 with a gap of 16 make 616. Device and power share the first column, power
    // starting at 100 + 16, and storage stands alone in the second.
    state.gridWidth = 616;
    state.tileFrames = {{T::device, QRectF(0, 0, 300, 100)},
                        {T::storage, QRectF(316, 0, 300, 100)},
                        {T::power, QRectF(0, 116, 300, 100)}};
    const auto target = frame(T::power);
    target->resize(300, 100);

    // A drag that is not a tile's is refused, and nothing changes.
    QMimeData number;
    // The payload is plain text in all three drags here; the prefix tells a tile from a number,
    // and an app's bare identifier has none.
    number.setText("dashboard-number:photos");
    EXPECT_FALSE(ViewTest::dragOnto(*target, number));
    QMimeData app;
    app.setText("com.example.notes");
    EXPECT_FALSE(ViewTest::dragOnto(*target, app));
    EXPECT_EQ(model->dashboardLayout().tiles, (std::vector<DashboardTile>{T::device, T::storage, T::power}));

    // Storage dragged onto the upper half of power: between device and power in the first column.
    state.draggingTile = T::storage;
    QMimeData tile;
    tile.setText("dashboard-tile:storage");
    // In the tile's own coordinates. The target is 100 high, so 20 lies in its upper half and the
    // drop goes before power; on the page this is the point (150, 136).
    const QPoint upper(150, 20);
    // Sends the events in the order Qt would: entering, moving, dropping. The spot is looked at
    // after the move, since the drop uses it up.
    QDragEnterEvent enter(upper, Qt::MoveAction, &tile, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(upper, Qt::MoveAction, &tile, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target.get(), &move);
    ASSERT_TRUE(state.dropSpot);
    // A spot is described by its neighbours in the column, here device above and power below.
    EXPECT_EQ(state.dropSpot->after, T::device);
    EXPECT_EQ(state.dropSpot->before, T::power);
    QDropEvent drop(QPointF(upper), Qt::MoveAction, &tile, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Storage already stood between the two in the list, so the order stays as it was and the move
    // shows only in the pins.
    EXPECT_EQ(model->dashboardLayout().tiles, (std::vector<DashboardTile>{T::device, T::storage, T::power}));
    // The drop pins all the tiles, not just the dragged one: device and power to column 0, where
    // they already were, and storage to column 0, where it was dropped.
    EXPECT_EQ(model->dashboardLayout().pins,
              (std::map<DashboardTile, std::int64_t>{{T::device, 0}, {T::storage, 0}, {T::power, 0}}));
    // Both have to be cleared after a drop, or the page would go on treating storage as held.
    EXPECT_EQ(state.draggingTile, std::nullopt);
    EXPECT_EQ(state.dropSpot, std::nullopt);
}

TEST_F(DashboardTileFrameTest, TilesInTheGridKeepTheHeightOfTheirCardsWrappedOrNot)
{
    QWidget grid;
    auto* masonry = new MasonryLayout({300, 520, 16}, &grid);
    auto* lines = new DashboardCard("Largest apps", "See all", [] {});
    lines->contentLayout()->addWidget(new QLabel("Notes"));
    lines->contentLayout()->addWidget(new ProportionalBar(3, 10, Qt::red));
    auto* wrapped = new DashboardCard("Storage", "", {});
    // Six copies make a text that needs well over four lines at a width of 300, which the height
    // check below relies on.
    const QString sentence = QString("A sentence long enough to wrap over several lines in a narrow column. ").repeated(6);
    wrapped->contentLayout()->addWidget(DetailParts::wrappingText(sentence, grid.font(), std::nullopt, wrapped));
    const auto keep = [](std::function<void()> edit) { edit(); };
    masonry->addWidget(new DashboardTileFrame(*model, state, T::largest, lines, keep, &grid));
    masonry->addWidget(new DashboardTileFrame(*model, state, T::storage, wrapped, keep, &grid));
    masonry->addWidget(new DashboardTileFrame(*model, state, T::power, new DashboardCard("Power", "", {}), keep, &grid));

    // Lays the tiles out directly, without showing the grid. At this width there is one column, so
    // each tile lies below the one before and neighbours can be compared.
    masonry->setGeometry(QRect(0, 0, 300, 2000));
    const std::vector<QRect>& placed = masonry->placedFrames();
    ASSERT_EQ(placed.size(), 3u);
    // placedFrames follows the order in which the tiles were added, so index 0 is the card with
    // the bar.
    EXPECT_GE(placed[0].height(), lines->sizeHint().height()) << "a card without wrapped text keeps its lines";
    EXPECT_GT(placed[1].height(), 4 * QFontMetrics(grid.font()).height()) << "wrapped text takes its lines";
    EXPECT_GE(placed[2].height(), 32) << "a card of a title alone keeps its padding";
    for (std::size_t i = 1; i < placed.size(); ++i)
        EXPECT_GE(placed[i].top(), placed[i - 1].bottom()) << "tiles never overlap";
}

TEST_F(DashboardTileFrameTest, DragPreviewDrawsAtTheDevicePixelRatio)
{
    const QPixmap one = DashboardTileFrame::dragPreview("Storage", "internaldrive", QPalette(), 1);
    const QPixmap two = DashboardTileFrame::dragPreview("Storage", "internaldrive", QPalette(), 2);
    // QPixmap::size() counts real pixels, while the device independent size divides them by the
    // ratio. A preview of 200 by 40 has to become 400 by 80 at ratio 2 and still measure 200 by 40
    // on screen.
    EXPECT_EQ(two.size(), one.size() * 2);
    EXPECT_EQ(two.devicePixelRatio(), 2);
    EXPECT_EQ(two.deviceIndependentSize(), one.deviceIndependentSize());
}

TEST_F(DashboardTileFrameTest, ATileAwayFromTheCornerDrawsInPlaceAtTwiceThePixels)
{
    // A page rendered into a picture of another pixel ratio, as for a HiDPI picture of the window.
    QWidget host;
    host.resize(400, 300);
    host.setAutoFillBackground(true);
    host.setPalette(QPalette(Qt::white));
    auto* body = new QWidget;
    QPalette red(Qt::red);
    // Set explicitly, because the window role is what the automatic background is filled with.
    red.setColor(QPalette::Window, Qt::red);
    body->setPalette(red);
    body->setAutoFillBackground(true);
    // Declared after its parent on purpose or not, the order matters: locals go in reverse, so the
    // tile leaves the host before the host deletes its children.
    DashboardTileFrame tile(*model, state, DashboardTile::storage, body, [](std::function<void()> edit) { edit(); },
                            &host);
    tile.setGeometry(150, 100, 100, 60);
    for (const bool customizing : {false, true}) {
        model->setIsCustomizingDashboard(customizing);
        tile.refreshChrome();
        host.show();
        QCoreApplication::processEvents();
        for (const qreal ratio : {1.0, 2.0}) {
            QImage picture((host.size() * ratio), QImage::Format_ARGB32_Premultiplied);
            // Makes the painter work in the host's logical units: at ratio 2 the picture has 800
            // by 600 pixels but still covers 400 by 300.
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::white);
            host.render(&picture);
            // The tile spans x 150 to 250 and y 100 to 160, so its centre is (200, 130), which is
            // pixel (400, 260) at ratio 2. A tile drawn from the corner or scaled twice would miss
            // this point.
            const QColor centre = picture.pixelColor(qRound(200 * ratio), qRound(130 * ratio));
            // A point right of and below the tile, where the white host has to show through
            // untouched.
            const QColor outside = picture.pixelColor(qRound(300 * ratio), qRound(200 * ratio));
            // Bounds instead of exact red, since the chrome may colour the picture while
            // customizing.
            EXPECT_GT(centre.red(), 200) << ratio << (customizing ? " customizing" : "");
            EXPECT_LT(centre.green(), 140) << ratio << (customizing ? " customizing" : "");
            EXPECT_EQ(outside, QColor(Qt::white)) << ratio << (customizing ? " customizing" : "");
        }
    }
}

TEST(DashboardCardTest, TheButtonShowsOnlyWithAnActionAndOutsideTextStaysPlain)
{
    int opened = 0;
    // A button title alone makes no button; the action decides, and here it is empty.
    DashboardCard plain("<b>A & B</b>", "Ignored", {});
    EXPECT_EQ(plain.actionButton(), nullptr);
    EXPECT_EQ(plain.findChild<QLabel*>("cardTitle")->textFormat(), Qt::PlainText);
    DashboardCard linked("Storage", "Manage & Free", [&] { ++opened; });
    ASSERT_NE(linked.actionButton(), nullptr);
    // A single ampersand in a button's text marks a shortcut letter and isn't shown, so it is
    // doubled to appear as one.
    EXPECT_EQ(linked.actionButton()->text(), "Manage && Free");
    linked.actionButton()->click();
    EXPECT_EQ(opened, 1);

    KPI chip("12", "Apps you installed", "square.grid.2x2", std::nullopt, [&] { ++opened; });
    // The spoken name puts the label before the figure, so it makes sense without seeing the chip.
    EXPECT_EQ(chip.accessibleName(), "Apps you installed: 12");
    EXPECT_EQ(chip.height(), 100);
    // A long figure shrinks, but never below 60 % of its size.
    const QFont font;
    EXPECT_EQ(KPI::fittedPointSize("12", font, 30, 200), 30);
    // Forty digits don't fit into 100 at any readable size, so the floor applies: 60 % of 30 is
    // 18. The short "12" above fits into 200 and keeps its 30.
    EXPECT_EQ(KPI::fittedPointSize(QString(40, '8'), font, 30, 100), 18);
}

} // namespace
} // namespace Sorrelby
