/*
 * Sends drags and drops to the phone drawings and reads the result from the model: where an app
 * now is, how many moves were recorded, whether a new folder is asked for, and the status
 * sentence. The drag's text says what moves: a bare bundle ID for an app, "folder:page:position"
 * for a folder, "widget:" and an ID for a widget. The later tests take the other end: they ask a
 * drawing for its payload, or start a drag by press and move with a starter that makes the drop
 * before it returns.
 */
#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/HomeScreenDrop.h"
#include "SorrelbyApp/views/uninstall/RecycleBinPanel.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace Sorrelby {
namespace {

using namespace PhoneEditingTest;

class PhoneScreenDragDropTest : public EditingTest {};

// The payload and the point are functions because widget IDs and positions are known only once the
// drawing is laid out. taken and moves are separate since a drop can be accepted and still move
// nothing, as when it ends in a status sentence or asks for a folder first.
struct DropCase {
    const char* name;
    // The payload and the point, read from the drawing of page 0.
    std::function<QString(const PhoneScreenView&)> payload;
    std::function<QPointF(const PhoneScreenView&)> at;
    bool taken;
    int moves;
    std::function<void(const PhoneScreenView&)> check;
};

std::function<QString(const PhoneScreenView&)> plain(const char* payload)
{
    return [payload](const PhoneScreenView&) { return QString(payload); };
}

std::function<QPointF(const PhoneScreenView&)> onTile(TileContext context, double share = 0.5)
{
    return [context, share](const PhoneScreenView& view) { return EditingTest::pointIn(view, context, share); };
}

std::function<QString(const PhoneScreenView&)> widgetPayload(TileContext context)
{
    return [context](const PhoneScreenView& view) {
        return QString::fromStdString("widget:" + EditingTest::widgetAt(view, context));
    };
}

// Empty cells at the page grid's bottom right, and the Dock's glass left of its icons.
QPointF emptyCells(const PhoneScreenView& view)
{
    // Four points in from the corner, since the corner itself lies on the grid's edge; this works
    // as long as the page's items leave the last cell free.
    return EditingTest::inScreen(view, view.scene().pageGrid.bottomRight() - QPointF(4, 4));
}

QPointF dockGlass(const PhoneScreenView& view)
{
    const QRectF glass = view.scene().dockGlass.rect;
    return EditingTest::inScreen(view, QPointF(glass.left() + 6, glass.center().y()));
}

QPointF dotOf(const PhoneScreenView& view, std::int64_t page)
{
    return EditingTest::inScreen(view, view.scene().dots[static_cast<std::size_t>(page)].circle.center());
}

TEST_F(PhoneScreenDragDropTest, DropsOnTilesPagesDotsAndTheDockGoThroughTheModel)
{
    const TileContext a1 = TileContext::onPage(0, 0);
    const TileContext stackS = TileContext::onPage(0, 2);
    const TileContext work = TileContext::onPage(0, 3);
    const TileContext widgetT = TileContext::onPage(0, 4);
    const TileContext d1 = TileContext::dock(0);
    const TileContext dockStuff = TileContext::dock(1);
    // The middle part of an app runs from 30 % to 70 % of it. A share exactly on a limit could
    // fall to either side through rounding, so the two limit cases step this much inward.
    const double justIn = 1e-6;
    // Places are written with the page counted from 1 and the position from 0, so "Page 1 #0" is
    // the first item of the first page. A hit on the app's middle would show up as a pending
    // folder.
    const auto lands = [this](const char* app, const char* where) {
        return [this, app, where](const PhoneScreenView&) {
            EXPECT_EQ(this->whereIs(app), where);
            EXPECT_FALSE(this->model->pendingNewFolder().has_value());
        };
    };
    // The folder is only asked for: nothing moves until its sheet is answered.
    const auto asksForFolder = [this](const PhoneScreenView&) {
        ASSERT_TRUE(this->model->pendingNewFolder().has_value());
        const auto* dropped = this->model->pendingNewFolder()->dropped();
        ASSERT_TRUE(dropped);
        EXPECT_EQ(dropped->dragged, "com.x.b1");
        EXPECT_EQ(dropped->target, "com.x.a1");
        EXPECT_EQ(this->whereIs("com.x.b1"), "Page 2 #0");
    };
    const auto says = [this](const char* sentence) {
        return [this, sentence](const PhoneScreenView&) { EXPECT_EQ(this->status(), sentence); };
    };
    const auto unchanged = [this](const PhoneScreenView&) {
        EXPECT_EQ(this->whereIs("com.x.a1"), "Page 1 #0");
        EXPECT_FALSE(this->model->pendingNewFolder().has_value());
    };
    // Page 1 holds a1, a2, the stack, the Work folder and a widget at positions 0 to 4, and the
    // Dock holds d1 and a folder at 0 and 1. From that come the expected numbers: at 29 % b1 takes
    // a1's position 0; at 71 % a1 stays at 0 and b1 becomes 1; on the Dock's glass b1 goes behind
    // both and gets 2. A widget on a1's middle asks for no folder but pushes a1 to 1.
    const std::vector<DropCase> cases = {
        {"29 % goes before", plain("com.x.b1"), onTile(a1, 0.29), true, 1, lands("com.x.b1", "Page 1 #0")},
        {"30 % asks for a folder", plain("com.x.b1"), onTile(a1, 0.3 + justIn), true, 0, asksForFolder},
        {"50 % asks for a folder", plain("com.x.b1"), onTile(a1, 0.5), true, 0, asksForFolder},
        {"70 % asks for a folder", plain("com.x.b1"), onTile(a1, 0.7 - justIn), true, 0, asksForFolder},
        {"71 % goes after", plain("com.x.b1"), onTile(a1, 0.71), true, 1, lands("com.x.b1", "Page 1 #1")},
        {"an app on itself", plain("com.x.a1"), onTile(a1), false, 0, unchanged},
        {"a widget on an app's middle takes its place", widgetPayload(widgetT), onTile(a1), true, 1,
         [this](const PhoneScreenView&) { EXPECT_EQ(this->whereIs("com.x.a1"), "Page 1 #1"); }},
        {"a folder on a Dock app's middle", plain("folder:0:3"), onTile(d1), true, 0, says(HomeScreenDrop::folderSentence)},
        {"a widget on a Dock app's middle", widgetPayload(widgetT), onTile(d1), true, 0, says(HomeScreenDrop::widgetSentence)},
        {"an app into a page folder", plain("com.x.b1"), onTile(work), true, 1, lands("com.x.b1", "Page 1 \u203A Work #2")},
        {"an app into a Dock folder", plain("com.x.b1"), onTile(dockStuff), true, 1,
         lands("com.x.b1", "Dock \u203A Dock Stuff #2")},
        {"a folder onto a page folder takes its place", plain("folder:0:3"), onTile(TileContext::onPage(0, 4)), true, 1,
         {}},
        {"a widget onto a folder", widgetPayload(widgetT), onTile(work), true, 0, says(HomeScreenDrop::widgetSentence)},
        {"a widget onto itself", widgetPayload(widgetT), onTile(widgetT), false, 0, {}},
        {"a widget onto another stacks", widgetPayload(widgetT), onTile(stackS), true, 1,
         [this, stackS](const PhoneScreenView& view) {
             EXPECT_EQ(this->model->selectedWidgetID(), EditingTest::widgetAt(view, stackS));
         }},
        {"an app on empty cells", plain("com.x.b1"), emptyCells, true, 1,
         [this](const PhoneScreenView&) { EXPECT_TRUE(this->whereIs("com.x.b1").starts_with("Page 1 #")); }},
        {"a folder on empty cells", plain("folder:0:3"), emptyCells, true, 1, {}},
        {"an app on the next page's dot", plain("com.x.a1"), [this](const PhoneScreenView& view) { return dotOf(view, 1); }, true,
         1, [this](const PhoneScreenView&) { EXPECT_TRUE(this->whereIs("com.x.a1").starts_with("Page 2 #")); }},
        {"an app on the Dock", plain("com.x.b1"), dockGlass, true, 1, lands("com.x.b1", "Dock #2")},
        {"a folder on the Dock", plain("folder:0:3"), dockGlass, true, 0, says(HomeScreenDrop::folderSentence)},
        {"a widget on the Dock", plain("widget:x"), dockGlass, true, 0, says(HomeScreenDrop::widgetSentence)},
        {"an empty text", plain(""), emptyCells, false, 0, unchanged},
        {"of three lines only the first moves", plain("com.x.b1\ncom.x.a2\ncom.x.d1"), emptyCells, true, 1,
         [this](const PhoneScreenView&) {
             // a2 and d1 come from the second and third line; both stay where they began, so the
             // row's one move belongs to b1.
             EXPECT_EQ(this->whereIs("com.x.a2"), "Page 1 #1");
             EXPECT_EQ(this->whereIs("com.x.d1"), "Dock #0");
         }},
    };
    for (const DropCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The rows share one model, so without this the move counts would add up and apps would
        // start from where the last row left them. The drawing is made afterwards, to be laid out
        // from the restored state.
        model->discardHomeScreenEdits();
        model->setPendingNewFolder(std::nullopt);
        model->setSelectedWidgetID(std::nullopt);
        auto view = drawing(0);
        const auto data = text(each.payload(*view));
        EXPECT_EQ(ViewTest::dragOnto(*view, *data, each.at(*view)), each.taken);
        EXPECT_EQ(model->homeScreenMoveCount(), each.moves);
        if (each.check)
            each.check(*view);
    }
}

TEST_F(PhoneScreenDragDropTest, AnOpenSpreadsLeftPageTakesDropsForItsOwnPage)
{
    model->setHomeScreenMetrics(DeviceCore::HomeScreenMetrics{4, 6, 4, 3, 3, 951, 669, false});
    auto view = drawing(1);
    // The drawing is of page 1 and gets page 0 for its left side: the items fill the left grid,
    // and the index says which page they are. b1 starts on page 1, so the checks fail if the drop
    // goes to the drawing's own page.
    view->setLeftItems(model->homeScreen()->pages[0]);
    view->setLeftPageIndex(0);
    Sorrelby::drainEvents();
    ASSERT_TRUE(view->scene().leftGrid.has_value());
    const auto data = text("com.x.b1");
    const QPointF empty = inScreen(*view, view->scene().leftGrid->bottomRight() - QPointF(4, 4));
    EXPECT_TRUE(ViewTest::dragOnto(*view, *data, empty));
    EXPECT_TRUE(whereIs("com.x.b1").starts_with("Page 1 #"));
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
}

TEST_F(PhoneScreenDragDropTest, ARefusedStackKeepsTheSelectionAndTheModelsSentence)
{
    auto page1 = drawing(1);
    const std::string small = widgetAt(*page1, TileContext::onPage(1, 1));
    auto view = drawing(0);
    const std::string target = widgetAt(*view, TileContext::onPage(0, 2));
    // Selected beforehand, so that an unchanged selection can be told from one that moved: a stack
    // that succeeds selects the target's ID. The drop counts as taken even though the model
    // refuses it and leaves a sentence in the status.
    model->setSelectedWidgetID(small);
    const auto data = text(QString::fromStdString("widget:" + small));
    EXPECT_TRUE(ViewTest::dragOnto(*view, *data, pointIn(*view, TileContext::onPage(0, 2))));
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
    EXPECT_EQ(model->selectedWidgetID(), small);
    EXPECT_FALSE(status().empty());
    EXPECT_NE(target, small);
}

TEST_F(PhoneScreenDragDropTest, NothingIsTakenWhileTheDrawingCannotEdit)
{
    auto readOnly = drawing(0, false);
    auto editable = drawing(0);
    const auto data = text("com.x.b1");
    const std::vector<std::pair<const char*, std::function<QPointF(const PhoneScreenView&)>>> places = {
        {"an app", onTile(TileContext::onPage(0, 0), 0.1)},
        {"a folder", onTile(TileContext::onPage(0, 3))},
        {"empty cells", emptyCells},
        {"a dot", [](const PhoneScreenView& view) { return dotOf(view, 1); }},
        {"the Dock", dockGlass},
    };
    for (const auto& [name, at] : places) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ViewTest::dragOnto(*readOnly, *data, at(*readOnly)));
    }
    // A scan shown offline is no Home Screen to edit: the dots take no drop either.
    model->setOfflineScanDate(DeviceCore::Date::fromUnix(1700000000));
    Sorrelby::drainEvents();
    ASSERT_FALSE(model->isEditingHomeScreen());
    // This drawing was made while editing was possible, so it has to go by the model's present
    // state at each drop and not by what held when it was made.
    for (const auto& [name, at] : places) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ViewTest::dragOnto(*editable, *data, at(*editable)));
    }
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
}

TEST_F(PhoneScreenDragDropTest, ADropOfferedAsAMoveIsTakenAsACopy)
{
    auto view = drawing(0);
    const auto data = text("com.x.b1");
    EXPECT_TRUE(ViewTest::dragOnto(*view, *data, emptyCells(*view), {}, Qt::MoveAction));
    EXPECT_EQ(model->homeScreenMoveCount(), 1);

    RecycleBinPanel panel(*model);
    const auto bagged = text("com.x.a2");
    EXPECT_TRUE(ViewTest::dragOnto(panel, *bagged, QPointF(panel.rect().center()), {}, Qt::MoveAction));
    const std::vector<std::string> tray = model->tray();
    EXPECT_EQ(std::count(tray.begin(), tray.end(), "com.x.a2"), 1);
}

// A drop whose source offers only these actions: whether it was taken, and as what.
std::pair<bool, Qt::DropAction> dropOffering(QWidget& target, const QMimeData& data, QPointF at, Qt::DropActions offered)
{
    // Enter comes first, as in a real drag, so the target can look at the data before it gets the
    // drop. The action is read after the drop is delivered, because the target may have changed
    // it.
    QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
    return {drop.isAccepted(), drop.dropAction()};
}

TEST_F(PhoneScreenDragDropTest, ASourceThatOffersNoCopyIsRefusedSoItDeletesNothing)
{
    // A source that is told its data was moved deletes its own copy, so the drawing and the bin
    // must answer with a copy or not at all. Copy and move together are taken, and reported as a
    // copy.
    const struct {
        Qt::DropActions offered;
        bool taken;
    } cases[] = {{Qt::MoveAction, false}, {Qt::LinkAction, false}, {Qt::CopyAction | Qt::MoveAction, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.offered));
        resetHomeScreen();
        model->setTray({});
        auto view = drawing(0);
        const auto data = text("com.x.b1");
        const auto [drawn, drawnAs] = dropOffering(*view, *data, emptyCells(*view), each.offered);
        EXPECT_EQ(drawn, each.taken);
        EXPECT_EQ(whereIs("com.x.b1"), each.taken ? "Page 1 #5" : "Page 2 #0");
        if (drawn) {
            EXPECT_EQ(drawnAs, Qt::CopyAction);
        }

        RecycleBinPanel panel(*model);
        const auto bagged = text("com.x.a2");
        const auto [binned, binnedAs] = dropOffering(panel, *bagged, QPointF(panel.rect().center()), each.offered);
        EXPECT_EQ(binned, each.taken);
        EXPECT_EQ(model->tray().size(), each.taken ? 1u : 0u);
        if (binned) {
            EXPECT_EQ(binnedAs, Qt::CopyAction);
        }
    }
}

TEST_F(PhoneScreenDragDropTest, AHoveringDragRingsTheAppItWouldLandOn)
{
    auto view = drawing(0);
    const auto data = text("com.x.b1");
    const TileContext a2 = TileContext::onPage(0, 1);
    std::optional<std::size_t> ring;
    // The callback runs while the drag is over a2 and before the drop, which is when the ring
    // exists; after the drop it is gone. The ring is an index into the scene's tiles, so it is
    // compared through that tile's context.
    EXPECT_TRUE(ViewTest::dragOnto(*view, *data, pointIn(*view, a2), [&] { ring = view->ringTile(); }));
    ASSERT_TRUE(ring.has_value());
    EXPECT_EQ(view->scene().tiles[*ring].context, a2);
    EXPECT_FALSE(view->ringTile().has_value());
    // An app over itself would be refused: no ring.
    const auto self = text("com.x.a2");
    // ring still holds the index from the first drag, so the check below also fails if the
    // callback never runs.
    ViewTest::dragOnto(*view, *self, pointIn(*view, a2), [&] { ring = view->ringTile(); });
    EXPECT_FALSE(ring.has_value());
}

// Text from another program, which hands it over each time it is asked (as a drag between programs
// does), and counts the asking.
class HandedOverText final : public QMimeData {
public:
    explicit HandedOverText(QString text) : m_text(std::move(text)) {}
    QStringList formats() const override { return {"text/plain"}; }
    bool hasFormat(const QString& type) const override { return type == "text/plain"; }
    mutable int reads = 0;

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        // QMimeData's own readers such as text() end up here. Only text/plain counts, so reads
        // says how often the text itself was fetched, and a query of the formats leaves it
        // unchanged.
        if (type != "text/plain")
            return {};
        ++reads;
        return m_text;
    }

private:
    QString m_text;
};

TEST_F(PhoneScreenDragDropTest, AHoveringDragReadsItsTextOnceHoweverLongItIs)
{
    auto view = drawing(0);
    QString long_ = "com.x.b1\n";
    for (int i = 0; i < 1000; ++i)
        long_ += "line\n";
    HandedOverText data(long_);
    const QPointF at = emptyCells(*view);
    ViewTest::dragOnto(*view, data, at, [&] {
        // Twenty more moves on top of what dragOnto sends. To stay at one read, the text has to be
        // kept from the first look at it through the drop.
        for (int i = 0; i < 20; ++i) {
            QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &move);
            EXPECT_TRUE(move.isAccepted());
        }
    });
    EXPECT_EQ(data.reads, 1);
    EXPECT_EQ(whereIs("com.x.b1"), "Page 1 #5");

    // The next drag reads its own text.
    resetHomeScreen();
    HandedOverText next("com.x.b1");
    EXPECT_TRUE(ViewTest::dragOnto(*view, next, at));
    // A text kept past the end of the first drag would show up here as 0 reads.
    EXPECT_EQ(next.reads, 1);
    EXPECT_EQ(whereIs("com.x.b1"), "Page 1 #5");
}

} // namespace
} // namespace Sorrelby

namespace Sorrelby {
namespace {

using namespace PhoneEditingTest;

class PhoneScreenDragTest : public EditingTest {
protected:
    static QString payloadAt(const PhoneScreenView& view, QPointF at)
    {
        // dragData hands over ownership, so the smart pointer deletes the data. Null means that
        // nothing can be dragged from this point, and comes out as the empty string the checks use
        // for that.
        std::unique_ptr<QMimeData> data(view.dragData(at));
        return data ? data->text() : QString();
    }
};

TEST_F(PhoneScreenDragTest, TilesOfferTheirPayloadsOnlyWhereTheyMayMove)
{
    auto view = drawing(0);
    auto readOnly = drawing(0, false);
    const std::string widget = widgetAt(*view, TileContext::onPage(0, 4));
    const std::vector<std::tuple<const char*, TileContext, QString>> cases = {
        {"an app", TileContext::onPage(0, 0), "com.x.a1"},
        {"a Dock app", TileContext::dock(0), "com.x.d1"},
        {"a page folder", TileContext::onPage(0, 3), "folder:0:3"},
        {"a widget", TileContext::onPage(0, 4), QString::fromStdString("widget:" + widget)},
        {"a Dock folder", TileContext::dock(1), ""},
    };
    for (const auto& [name, context, payload] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(payloadAt(*view, pointIn(*view, context)), payload);
        EXPECT_EQ(payloadAt(*readOnly, pointIn(*readOnly, context)), "");
    }
    EXPECT_EQ(payloadAt(*view, inScreen(*view, view->scene().pageGrid.bottomRight() - QPointF(4, 4))), "");
}

TEST_F(PhoneScreenDragTest, WhileNotEditableOnlyAppsTheBinTakesDragAndGoIntoTheBin)
{
    // a2 is not in the app list: the bin cannot take it.
    std::vector<DeviceCore::InstalledApp> apps;
    for (const char* id : {"com.x.a1", "com.x.d1"}) {
        DeviceCore::InstalledApp app;
        app.bundleID = id;
        apps.push_back(app);
    }
    model->setApps(apps);
    model->setOfflineScanDate(DeviceCore::Date::fromUnix(1700000000));
    auto view = drawing(0);
    ASSERT_FALSE(model->isEditingHomeScreen());
    // Without editing, an app can still be dragged if the model's app list has it. The list holds
    // a1 but not a2, hence one payload and one empty string; the folder and the widget offer
    // nothing.
    EXPECT_EQ(payloadAt(*view, pointIn(*view, TileContext::onPage(0, 0))), "com.x.a1");
    EXPECT_EQ(payloadAt(*view, pointIn(*view, TileContext::onPage(0, 1))), "");
    EXPECT_EQ(payloadAt(*view, pointIn(*view, TileContext::onPage(0, 3))), "");
    EXPECT_EQ(payloadAt(*view, pointIn(*view, TileContext::onPage(0, 4))), "");

    RecycleBinPanel panel(*model);
    QString dragged;
    // Takes the place of the real drag, which would run an event loop of its own. The drop on the
    // panel happens inside the call, before the release below, and the starter has to delete the
    // data.
    PhoneScreenView::setDragStarter([&](QWidget&, QMimeData* data, const QPixmap&) {
        dragged = data->text();
        ViewTest::dragOnto(panel, *data, QPointF(panel.rect().center()));
        delete data;
    });
    const QPointF from = pointIn(*view, TileContext::onPage(0, 0));
    press(*view, from);
    moveHeld(*view, from + QPointF(QApplication::startDragDistance() + 2, 0));
    release(*view, from);
    EXPECT_EQ(dragged, "com.x.a1");
    const std::vector<std::string> tray = model->tray();
    EXPECT_EQ(tray, std::vector<std::string>{"com.x.a1"});
}

TEST_F(PhoneScreenDragTest, AnAppDraggedToTheNextPagesDrawingEndsThere)
{
    auto page0 = drawing(0);
    auto page1 = drawing(1);
    int started = 0;
    PhoneScreenView::setDragStarter([&](QWidget& source, QMimeData* data, const QPixmap& picture) {
        ++started;
        EXPECT_EQ(&source, page0.get());
        EXPECT_FALSE(picture.isNull());
        // As QDrag::exec does: the drop happens before the drag returns.
        EXPECT_TRUE(ViewTest::dragOnto(*page1, *data, inScreen(*page1, page1->scene().pageGrid.bottomRight() - QPointF(4, 4))));
        delete data;
    });
    const QPointF from = pointIn(*page0, TileContext::onPage(0, 0));
    press(*page0, from);
    // Short of the drag distance nothing starts.
    moveHeld(*page0, from + QPointF(1, 0));
    EXPECT_EQ(started, 0);
    moveHeld(*page0, from + QPointF(QApplication::startDragDistance() + 2, 0));
    // A release still reaches the source after the drag. If it counted as a click it would select
    // a1, so the selection has to be empty at the end.
    release(*page0, from);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(whereIs("com.x.a1").starts_with("Page 2 #"));
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
    // The drag was no click.
    EXPECT_FALSE(model->homeScreenSelection().has_value());
}

TEST_F(PhoneScreenDragTest, APressOnNoTileIsLeftToTheParent)
{
    QWidget parent;
    auto view = drawing(0);
    view->setParent(&parent);
    const QPointF empty = inScreen(*view, view->scene().pageGrid.bottomRight() - QPointF(4, 4));
    // Built by hand because the accepted flag has to be read afterwards. Qt passes an ignored
    // mouse press on to the parent widget, so a press beside the tiles must stay unaccepted, while
    // one on an app must stop here.
    QMouseEvent pressed(QEvent::MouseButtonPress, empty, view->mapToGlobal(empty), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &pressed);
    EXPECT_FALSE(pressed.isAccepted());
    const QPointF onApp = pointIn(*view, TileContext::onPage(0, 0));
    QMouseEvent onTile(QEvent::MouseButtonPress, onApp, view->mapToGlobal(onApp), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &onTile);
    EXPECT_TRUE(onTile.isAccepted());
    // Detached again, so that the smart pointer alone owns the drawing; a QWidget deletes the
    // children it still has.
    view->setParent(nullptr);
}

} // namespace
} // namespace Sorrelby
