/*
 * Drives the app grid with mouse, keyboard and accessibility calls and reads the outcome from the
 * model, which holds the selection, its anchor and the bin. The fixture fills the model, puts a
 * table model over it and hands both to the grid, then lets the event loop run before a test looks
 * at tiles. Tiles are put in name order so that a tile's row equals its number. One test works on
 * the static layout and column functions, which need no grid.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/apps/AppGridView.h"
#include "SorrelbyApp/views/apps/AppTableModel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include <QAccessible>
#include <QMimeData>
#include <QScrollBar>

namespace Sorrelby {
namespace {

using namespace RowTest;
using IDs = std::set<std::string>;

std::string tile(int i) { return "a" + std::to_string(i); }

// Runs several rounds, because handling one event may queue another for a later round.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class AppGridViewTest : public ViewTest::ModelWidgetTest {
protected:
    ImageLoader loader;
    std::unique_ptr<AppTableModel> rows;
    std::unique_ptr<AppGridView> grid;

    // Tiles a0 … a<count - 1>, in name order.
    void make(int count, QSize size = {600, 700})
    {
        std::vector<InstalledApp> apps;
        for (int i = 0; i < count; ++i)
            apps.push_back(app(tile(i), [&](InstalledApp& a) {
                // The number is padded to three digits so that text order agrees with number
                // order; unpadded, 10 would come before 2. Tile 5 becomes "Tile 005" and tile 42
                // "Tile 042". Row and number stay equal only while three digits suffice.
                a.displayName = "Tile " + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
                // Tile 0 has 1000 bytes and tile 1 has 2000; the layout and accessibility tests
                // expect these sizes in the tiles' texts.
                a.appSize = 1000 * (i + 1);
            }));
        model->setApps(apps);
        model->setSort(AppSortKey::name);
        rows = std::make_unique<AppTableModel>(*model);
        grid = std::make_unique<AppGridView>(*model, *rows, nullptr, loader);
        grid->resize(size);
        grid->show();
        settle();
    }
    // The grid was given references to the rows and to the model, so it goes first, then the rows,
    // and the base fixture cleans up last.
    void TearDown() override
    {
        grid.reset();
        rows.reset();
        ViewTest::ModelWidgetTest::TearDown();
    }
    // A tile's rectangle is in viewport coordinates and moves with scrolling, so clicks are sent
    // to the viewport and not to the grid itself.
    QPoint centre(int row) { return grid->tileRect(row).center().toPoint(); }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, centre(row));
    }
};

TEST_F(AppGridViewTest, ClicksWithTheirKeysMakeTheGridSelection)
{
    make(10);
    click(3);
    EXPECT_EQ(model->selection(), IDs{tile(3)});
    click(5, Qt::ControlModifier);
    EXPECT_EQ(model->selection(), (IDs{tile(3), tile(5)}));
    EXPECT_EQ(model->selectionAnchor(), tile(5));
    // The range is joined to the selection and does not replace it: from anchor 5 to tile 8 it
    // adds 6, 7 and 8, while 3 stays.
    click(8, Qt::ShiftModifier);
    EXPECT_EQ(model->selection(), (IDs{tile(3), tile(5), tile(6), tile(7), tile(8)}));
    EXPECT_EQ(model->selectionAnchor(), tile(5)) << "a range keeps the anchor";
    // The other way from the same anchor: 1 to 5 joined to {3, 5, 6, 7, 8} gives 1 to 8 without a
    // gap.
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(model->selection(), (IDs{tile(1), tile(2), tile(3), tile(4), tile(5), tile(6), tile(7), tile(8)}));

    click(4, Qt::ControlModifier);
    EXPECT_FALSE(model->selection().count(tile(4))) << "Ctrl on a selected tile takes it out";
    // The anchor moves to the clicked tile even though the click has just deselected it.
    EXPECT_EQ(model->selectionAnchor(), tile(4));

    // Outside every tile: the selection empties, the anchor stays.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(model->selectionAnchor(), tile(4));

    // Shift without a visible anchor acts as a plain click, or as a Ctrl click with Ctrl down.
    model->setSelectionAnchor(std::string("not.shown"));
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(model->selection(), IDs{tile(2)});
    EXPECT_EQ(model->selectionAnchor(), tile(2));
    model->setSelectionAnchor(std::nullopt);
    click(6, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(model->selection(), (IDs{tile(2), tile(6)}));

    // A double-click counts once: press, release, the double-click, release.
    click(9, Qt::ControlModifier);
    // A second Ctrl toggle would take tile 9 out again; that it is still selected below shows that
    // the double-click does not toggle.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(9));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(9));
    EXPECT_EQ(model->selection(), (IDs{tile(2), tile(6), tile(9)}));
}

TEST_F(AppGridViewTest, ARightClickLeavesTheSelectionAndDeletePutsItIntoTheBin)
{
    make(10);
    model->setSelection({tile(1), tile(2)});
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, centre(7));
    EXPECT_EQ(model->selection(), (IDs{tile(1), tile(2)}));
    // The menu's target depends on where it opens: tile 7 is not selected and stands alone, tile 2
    // is selected and brings the entire selection.
    EXPECT_EQ(grid->menuTarget(7), IDs{tile(7)});
    EXPECT_EQ(grid->menuTarget(2), (IDs{tile(1), tile(2)}));
    // The caller owns the returned data. It names the dragged tile, not the selection.
    std::unique_ptr<QMimeData> dragged(grid->dragData(7));
    EXPECT_EQ(dragged->text(), QString::fromStdString(tile(7)));

    model->addToTray({tile(1)});
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Delete);
    EXPECT_EQ(model->tray(), (std::vector<std::string>{tile(1), tile(2)})) << "one already in the bin is not added twice";
    EXPECT_EQ(model->selection(), (IDs{tile(1), tile(2)}));
}

TEST_F(AppGridViewTest, TilesNameTheBinAndLayTheBadgeOutUnseen)
{
    make(3);
    model->addToTray({tile(0)});
    const AppGridTile::Layout binned = grid->tileLayout(0);
    ASSERT_TRUE(binned.binBadge);
    EXPECT_EQ(binned.accessibleText, "Tile 000, " + QString::fromStdString(ByteText::string(1000)) + ", in the Recycle Bin");
    const AppGridTile::Layout plain = grid->tileLayout(1);
    EXPECT_FALSE(plain.binBadge);
    EXPECT_EQ(plain.accessibleText, "Tile 001, " + QString::fromStdString(ByteText::string(2000)));
    EXPECT_FALSE(plain.badge.isEmpty()) << "laid out";
    EXPECT_EQ(plain.badgeOpacity, 0) << "but transparent";

    // "Not listed" is an answer too: it takes the badge from opacity 0 to 1.
    model->setStore({{tile(2), StoreLookupResult::notListed()}});
    settle();
    EXPECT_EQ(grid->tileLayout(2).badgeOpacity, 1);
}

TEST_F(AppGridViewTest, AssistiveTechnologySeesEachTileAsAButtonNamedByItsText)
{
    make(3);
    model->addToTray({tile(0)});
    model->setSelection({tile(1)});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface* binned = list->child(0);
    ASSERT_NE(binned, nullptr);
    EXPECT_EQ(binned->role(), QAccessible::Button);
    EXPECT_EQ(binned->text(QAccessible::Name),
              "Tile 000, " + QString::fromStdString(ByteText::string(1000)) + ", in the Recycle Bin");
    EXPECT_EQ(binned->childCount(), 0) << "its children hidden";
    EXPECT_FALSE(binned->state().selected);
    EXPECT_TRUE(list->child(1)->state().selected);
    // Index, parent and child must agree, so that a reader can walk the tree both ways. The checks
    // compare pointers, so child(2) has to return the same interface at each call.
    EXPECT_EQ(list->indexOfChild(list->child(2)), 2);
    EXPECT_EQ(list->child(2)->parent(), list);
    // A round trip: the centre of the rectangle, given back to childAt, must lead to the same
    // tile.
    const QRect where = list->child(2)->rect();
    EXPECT_EQ(list->childAt(where.center().x(), where.center().y()), list->child(2));

    // Its default action is a plain click, whatever was selected.
    model->setSelection({tile(1), tile(2)});
    QAccessibleActionInterface* actions = binned->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->selection(), IDs{tile(0)});
    EXPECT_EQ(model->selectionAnchor(), tile(0));
}

TEST_F(AppGridViewTest, TheTileLayoutStandsOnItsFacts)
{
    AppGridTile::Facts facts;
    facts.name = "<b>A & B</b>";
    facts.sizeText = "n/a";
    facts.font = QApplication::font();
    const AppGridTile::Layout layout = AppGridTile::layout(facts, 120);
    // At a tile width of 120 the 60 wide icon is centred: (120 - 60) / 2 = 30 on each side. The
    // name starts 5 below it, at 10 + 60 + 5 = 75, and is 120 - 2 * 6 = 108 wide.
    EXPECT_EQ(layout.icon, QRectF(30, 10, 60, 60));
    EXPECT_EQ(layout.nameLines, QStringList{"<b>A & B</b>"}) << "outside text stays literal";
    EXPECT_DOUBLE_EQ(layout.name.top(), 75);
    EXPECT_DOUBLE_EQ(layout.name.left(), 6);
    EXPECT_DOUBLE_EQ(layout.name.width(), 108);
    EXPECT_DOUBLE_EQ(layout.size.top(), layout.name.bottom() + 5);
    EXPECT_GE(layout.tile.height(), AppGridTile::minimumHeight);
    // The badge sticks out over the icon's upper right corner: its right edge is at 90 + 8 = 98,
    // its top at 10 - 6 = 4.
    EXPECT_DOUBLE_EQ(layout.badge.right(), layout.icon.right() + 8);
    EXPECT_DOUBLE_EQ(layout.badge.top(), layout.icon.top() - 6);

    facts.name = "A very long name that goes on and on far beyond what two lines of a tile can hold at all";
    const AppGridTile::Layout longName = AppGridTile::layout(facts, 120);
    ASSERT_EQ(longName.nameLines.size(), 2);
    EXPECT_TRUE(longName.nameLines[1].endsWith(QChar(0x2026)));

    // The size: "n/a" only when both parts are unknown.
    const AppRow halves = row(app("x", [](InstalledApp& a) { a.dataSize = 5000; }));
    // Only the data size is known here, and it stands for the sum: 5000. The app without either
    // part reads "n/a".
    EXPECT_EQ(AppGridTile::facts(halves, false, false, QApplication::font()).sizeText,
              QString::fromStdString(ByteText::string(5000)));
    EXPECT_EQ(AppGridTile::facts(row(app("y")), false, false, QApplication::font()).sizeText, "n/a");

    // Five columns of 106 take 530 of the 600 and leave 70 for the space around them. At 200 a
    // single column would have room for more than 132 but stops there.
    const AppGridView::Columns columns = AppGridView::columns(600);
    EXPECT_EQ(columns.count, 5);
    EXPECT_EQ(columns.width, 106);
    EXPECT_EQ(AppGridView::columns(200).count, 1);
    EXPECT_EQ(AppGridView::columns(200).width, 132) << "at most 132 wide";
}

TEST_F(AppGridViewTest, ItCentresASelectedTileEachTimeItIsShownAndOnlyThen)
{
    // Two hundred tiles in a window 500 high: tile 150 starts far out of view, so a missing scroll
    // would be noticed.
    make(200, {600, 500});
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
    grid->hide();
    model->setSelection({tile(150)});
    grid->show();
    settle();
    const QRectF shown = grid->tileRect(150);
    // The scroll bar moves in whole pixels, hence the tolerance of 2.
    EXPECT_NEAR(shown.center().y(), grid->viewport()->height() / 2.0, 2);

    const int scrolled = grid->verticalScrollBar()->value();
    model->setSelection({tile(10)});
    settle();
    EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled) << "a later selection does not scroll";

    grid->viewport()->repaint();
    // With the view around tile 150, neither the first tile, 0, nor the last, 199, may have been
    // painted.
    EXPECT_GT(grid->paintedRows().first, 0) << "only the tiles in view are drawn";
    EXPECT_LT(grid->paintedRows().second, 199);

    grid->hide();
    grid->show();
    settle();
    // Tile 10 has to lie low enough for the view to centre it without being stopped at the top;
    // keep this in mind when changing the window size or the tile number.
    EXPECT_NEAR(grid->tileRect(10).center().y(), grid->viewport()->height() / 2.0, 2);
}

} // namespace
} // namespace Sorrelby
