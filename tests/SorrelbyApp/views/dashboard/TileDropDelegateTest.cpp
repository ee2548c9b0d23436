/*
 * Checks how a dragged dashboard tile finds its place. TileDropDelegate::spot is pure geometry:
 * from frames, grid width and pointer it gives a column, the neighbours above and below, and the
 * marker line. A delegate adds the rules around it, working on the model and on a page state it
 * shares with the test: moves write the drop spot there, leaving clears it, and a drop changes the
 * model's layout and ends the drag. Customizing must be on and a dragged tile set before a
 * delegate accepts anything.
 */
#include "SorrelbyApp/views/dashboard/TileDropDelegate.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include <QFile>

namespace Sorrelby {
namespace {

using T = DashboardTile;

// Four columns of 304 points (a pitch of 320); the third holds only the dragged tile, the fourth nothing.
const double gridWidth = 1264;
// Column n starts at 320 * n, and the grid is 4 * 304 + 3 * 16 = 1264 wide. In the first column
// device ends at 120 and appUse starts at 136, which leaves a gap of 16.
const std::map<DashboardTile, QRectF> frames{
    {T::device, QRectF(0, 20, 304, 100)},
    {T::appUse, QRectF(0, 136, 304, 200)},
    {T::battery, QRectF(320, 0, 304, 50)},
    {T::storage, QRectF(640, 0, 304, 80)},
};

TEST(TileDropSpotTest, PointerGivesColumnNeighboursAndMarker)
{
    // A spot lists the column, the tile above, the tile below, then the marker's x, y and width.
    struct Case {
        QPointF pointer;
        TileDropSpot spot;
        const char* what;
    };
    // A tile's midpoint decides whether the pointer is over or under it. For device that is 70, so
    // a pointer at 5 goes before it, with the marker at 20 - 8 = 12. In the gap the marker is at
    // (120 + 136) / 2 = 128. The midpoint of appUse is 136 + 100 = 236, and a pointer exactly
    // there already counts as under it: 336 + 8 = 344.
    const Case cases[] = {
        {{10, 5}, {0, {}, T::device, 0, 12, 304}, "above the column's first tile: 8 points over it"},
        {{330, 5}, {1, {}, T::battery, 320, 2, 304}, "above a tile at the top: never above 2"},
        {{10, 128}, {0, T::device, T::appUse, 0, 128, 304}, "between two tiles: the middle of the gap"},
        {{10, 236}, {0, T::appUse, {}, 0, 344, 304}, "at the last tile's midpoint: 8 points under it"},
        {{10, 900}, {0, T::appUse, {}, 0, 344, 304}, "below everything"},
        {{650, 40}, {2, {}, {}, 640, 2, 304}, "the dragged tile's own frame is no neighbour"},
        {{-50, 5}, {0, {}, T::device, 0, 12, 304}, "left of the grid: the first column"},
        {{5000, 5}, {3, {}, {}, 960, 2, 304}, "right of the grid: the last column"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TileDropDelegate::spot(frames, gridWidth, T::storage, c.pointer), c.spot) << c.what;
    EXPECT_EQ(TileDropDelegate::spot(frames, 0, T::storage, {10, 5}), std::nullopt) << "no width yet";
    // A narrower grid gets two columns: (616 - 16) / 2 = 300 wide with a pitch of 316, so x = 400
    // falls in column 1.
    EXPECT_EQ(TileDropDelegate::spot({}, 616, T::storage, {400, 5}), (TileDropSpot{1, {}, {}, 316, 2, 300}));
}

class TileDropDelegateTest : public ViewTest::ModelWidgetTest {
protected:
    // Delegates see later changes to this state, so a test may build one first and set the dragged
    // tile or the width afterwards.
    DashboardPageState state;

    void SetUp() override
    {
        ViewTest::ModelWidgetTest::SetUp();
        state.tileFrames = frames;
        // A tile that left the dashboard keeps its frame but never counts.
        state.tileFrames[T::stability] = QRectF(0, 0, 304, 1000);
        state.gridWidth = gridWidth;
    }

    // The raw bytes of the saved defaults, or nothing when the file can't be opened, so a file
    // missing both before and after compares as equal.
    QByteArray storedDefaults() const
    {
        QFile file(QString::fromStdString(world.defaultsFile.string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(TileDropDelegateTest, OnlyTheDraggedTileIsTakenWhileCustomizing)
{
    TileDropDelegate delegate(*model, state);
    const QString storage = TileDropDelegate::payload(T::storage);
    EXPECT_EQ(storage, "dashboard-tile:storage");

    state.draggingTile = T::storage;
    EXPECT_FALSE(delegate.validate(storage)) << "not customizing";
    EXPECT_FALSE(delegate.updated({10, 5}));
    EXPECT_EQ(state.dropSpot, std::nullopt);

    model->setIsCustomizingDashboard(true);
    struct Case {
        const char* text;
        bool taken;
    };
    // While storage is dragged, the payload must name that very tile: battery's is well formed and
    // still refused.
    const Case cases[] = {
        {"dashboard-tile:storage", true},   {"dashboard-tile:battery", false}, {"dashboard-number:photos", false},
        {"com.example.notes", false},       {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(delegate.validate(c.text), c.taken) << c.text;

    state.draggingTile.reset();
    EXPECT_FALSE(delegate.validate(storage)) << "no tile dragged";
    EXPECT_FALSE(delegate.updated({10, 5}));
}

TEST_F(TileDropDelegateTest, MovesSetTheSpotOnceAndLeavingClearsIt)
{
    model->setIsCustomizingDashboard(true);
    state.draggingTile = T::storage;
    // A delegate on a tile reports the pointer in the tile's own coordinates.
    TileDropDelegate onAppUse(*model, state, frames.at(T::appUse).topLeft());
    bool moved = false;
    // In grid coordinates this is (0 + 10, 136 - 8) = (10, 128), the middle of the gap between
    // device and appUse.
    EXPECT_TRUE(onAppUse.updated({10, -8}, &moved));
    EXPECT_TRUE(moved);
    EXPECT_EQ(state.dropSpot, (TileDropSpot{0, T::device, T::appUse, 0, 128, 304}));
    // Now (12, 130), still under device's midpoint of 70 and over the 236 of appUse, so the spot
    // is unchanged.
    EXPECT_TRUE(onAppUse.updated({12, -6}, &moved));
    EXPECT_FALSE(moved) << "the same spot starts no new move";
    onAppUse.exited();
    EXPECT_EQ(state.dropSpot, std::nullopt);

    state.gridWidth = 0;
    EXPECT_TRUE(onAppUse.updated({10, -8}, &moved)) << "a move is still proposed";
    EXPECT_EQ(state.dropSpot, std::nullopt);
}

TEST_F(TileDropDelegateTest, ADropPlacesTheTileAndPinsEveryFramedTile)
{
    model->setIsCustomizingDashboard(true);
    struct Case {
        QPointF pointer;
        std::int64_t column;
        std::optional<DashboardTile> after;
        std::optional<DashboardTile> before;
    };
    const Case cases[] = {
        {{10, 5}, 0, {}, T::device},
        {{10, 128}, 0, T::device, T::appUse},
        {{10, 600}, 0, T::appUse, {}},
        {{1000, 5}, 3, {}, {}},
    };
    const DashboardLayout start = model->dashboardLayout();
    for (const Case& c : cases) {
        // Every case starts from the same layout, and the dragged tile is set again because a drop
        // clears it.
        model->setDashboardLayout(start);
        state.draggingTile = T::storage;
        TileDropDelegate delegate(*model, state);
        ASSERT_TRUE(delegate.perform(c.pointer, "dashboard-tile:storage"));
        DashboardLayout expected = start;
        // The expected layout comes from place itself, given the columns in which the framed tiles
        // now stand, so this checks what the delegate passes on and not how place works.
        expected.place(T::storage, c.column, c.after, c.before,
                       {{T::device, 0}, {T::appUse, 0}, {T::battery, 1}, {T::storage, 2}});
        EXPECT_EQ(model->dashboardLayout().tiles, expected.tiles) << c.column;
        EXPECT_EQ(model->dashboardLayout().pins, expected.pins) << c.column;
        for (T framed : {T::device, T::appUse, T::battery, T::storage})
            EXPECT_TRUE(model->dashboardLayout().pins.count(framed)) << DashboardTiles::rawValue(framed);
        EXPECT_FALSE(model->dashboardLayout().pins.count(T::stability));
        EXPECT_EQ(state.draggingTile, std::nullopt);
        EXPECT_EQ(state.dropSpot, std::nullopt);
    }
}

TEST_F(TileDropDelegateTest, RefusedDropsLeaveTheLayoutAndItsSavedFormAlone)
{
    model->setIsCustomizingDashboard(true);
    const DashboardLayout start = model->dashboardLayout();
    // Taken before any drop, so that a refused one that saved the layout would show in the file.
    const QByteArray saved = storedDefaults();
    TileDropDelegate delegate(*model, state);

    // A tile drag that ended elsewhere, then other payloads dropped on the grid.
    state.draggingTile.reset();
    for (const char* text : {"dashboard-number:photos", "com.example.notes", "dashboard-tile:storage"}) {
        EXPECT_FALSE(delegate.validate(text)) << text;
        EXPECT_FALSE(delegate.perform({10, 5}, text)) << text;
    }
    // A dragged tile but another tile's payload, and a grid with no width yet.
    state.draggingTile = T::storage;
    EXPECT_FALSE(delegate.perform({10, 5}, "dashboard-tile:battery"));
    // A refused drop ends the drag too, which is why the tile is set again for the next attempt.
    EXPECT_EQ(state.draggingTile, std::nullopt);
    state.draggingTile = T::storage;
    // A spot is put in place by hand, so that its clearing can be seen although a grid without
    // width would give none.
    state.dropSpot = TileDropSpot{};
    state.gridWidth = 0;
    EXPECT_FALSE(delegate.perform({10, 5}, "dashboard-tile:storage"));
    EXPECT_EQ(state.draggingTile, std::nullopt);
    EXPECT_EQ(state.dropSpot, std::nullopt);

    EXPECT_EQ(model->dashboardLayout(), start);
    EXPECT_EQ(storedDefaults(), saved);
}

} // namespace
} // namespace Sorrelby
