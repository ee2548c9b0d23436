/*
 * Runs the dashboard page in a real window against a simulated device, from connecting through the
 * scan to the placed tiles. The scanned helper adds a device from a profile, selects it and waits
 * for the scan to finish; dashboard then turns to the page and hands back its view with pending
 * work done. One test walks through several device states looking for placeholders and broken
 * figures, the other compares the tiles' geometry with the frames the page records for dropping. A
 * device has to be removed before the next one is added, so that each state starts unconnected.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/dashboard/DashboardTileFrame.h"
#include "SorrelbyApp/views/dashboard/DashboardView.h"
#include "SorrelbyApp/views/shell/ContentView.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"

#include "tools/devicesim/DeviceProfile.h"

#include <QLabel>
#include <QRegularExpression>

namespace Sorrelby {
namespace {

using ViewTest::profileDevice;
using ViewTest::pumpUntil;

// The Dashboard against the simulated device, end to end.
class DashboardPageDeviceTest : public ViewTest::SceneTest {
protected:
    AppModel& model() { return world.model(); }

    void SetUp() override
    {
        ViewTest::SceneTest::SetUp();
        // Without animations the tiles go straight to their final places, so geometry can be
        // compared soon after a flush.
        DashboardView::setAnimationsEnabled(false);
    }

    DashboardView* dashboard(ContentView& window)
    {
        model().setPage(Page::dashboard);
        // The cast gives null when the detail column shows something other than the dashboard, so
        // callers assert on the result first.
        auto* view = qobject_cast<DashboardView*>(window.detail()->content());
        if (view)
            view->flush();
        // The window keeps ownership; the pointer is good only while this page stays on show.
        return view;
    }

    bool scanned(const std::string& profile, std::int64_t& device)
    {
        // The handle goes to the caller before any waiting starts, so it is set even when this
        // returns false on a timeout.
        device = world.simulator.addDevice(profileDevice(profile));
        const std::string udid =
            DeviceSim::DeviceProfile::loadJSON(std::string(SORRELBY_PROFILES) + "/" + profile)["udid"].get<std::string>();
        model().setSidebarSelection(AppModel::SidebarItem(udid, Page::dashboard));
        // Compares the identifier as well, since a ready connection alone could belong to another
        // device. The second wait asks for a finished scan on top of the idle phase, because idle
        // also holds before a scan has begun.
        return pumpUntil([&] { return model().connectionState().isReady() && model().deviceInfo()
                                      && model().deviceInfo()->udid == udid; }, 30)
               && pumpUntil([&] { return model().scanPhase() == AppModel::ScanPhase::idle && model().lastScan(); }, 60);
    }

    // Every text the page shows; none may read as a figure that went wrong.
    static void expectNoBrokenFigure(DashboardView& view, const std::string& state)
    {
        // Word boundaries keep "info" from matching "inf", and a -1 counts only when it stands
        // alone between spaces or at the ends: "-1" matches, while "-12" and "262-1" don't.
        static const QRegularExpression broken("\\b(nan|inf)\\b|(^|\\s)-1(\\s|$)", QRegularExpression::CaseInsensitiveOption);
        for (QLabel* label : view.findChildren<QLabel*>())
            EXPECT_FALSE(broken.match(label->text()).hasMatch()) << state << ": " << label->text().toStdString();
    }
};

TEST_F(DashboardPageDeviceTest, EveryStateShowsItsPlaceholdersAndNoBrokenFigure)
{
    ContentView& window = openWindow();
    // Never connected and nothing saved.
    pumpUntil([&] { return !model().isLookingForDevices(); }, 10);
    struct State {
        std::string profile; // empty: no device
        QString deviceTitle;
        bool backupsKnown;
    };
    const State states[] = {
        {"", "This iPhone", false},
        {"iphone-full.json", "This iPhone", true},
        {"iphone-missing-values.json", "This iPhone", false},
        {"ipad.json", "This iPad", true},
    };
    for (const State& state : states) {
        std::int64_t device = 0;
        if (!state.profile.empty()) {
            ASSERT_TRUE(scanned(state.profile, device)) << state.profile;
        } else {
            // The page stands under the status screen while nothing is connected; its tiles are made alone.
            auto view = std::make_unique<DashboardView>(model());
            view->flush();
            expectNoBrokenFigure(*view, "no device");
            // There is no device to remove in this state, so the rest of the round is skipped.
            continue;
        }
        DashboardView* view = dashboard(window);
        ASSERT_NE(view, nullptr) << state.profile;
        const std::vector<DashboardTileFrame*> frames = view->frames();
        // Guards the loop below, which uses the same index for the frames and for the default
        // tiles: the page has to show them in the default order.
        ASSERT_EQ(frames.size(), 16u) << state.profile;
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i]->tile(), DashboardTiles::defaults()[i]);
        auto* card = qobject_cast<DashboardCard*>(view->frame(DashboardTile::device)->content());
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->title(), state.deviceTitle) << state.profile;
        // Built directly from the model instead of read off the tile, so the check depends on
        // nothing but whether an overview has arrived.
        const TileContent backups = DashboardView::backupsTile(model(), model().clock()->now());
        if (!model().overview()) {
            EXPECT_EQ(backups.lines.front().text, "Backup dates appear after connecting.");
        }
        expectNoBrokenFigure(*view, state.profile);
        world.simulator.removeDevice(device);
        // Waits until the connection is really down; otherwise the next round could find the old
        // device still ready.
        ASSERT_TRUE(pumpUntil([&] { return !model().connectionState().isReady(); }, 15));
    }
}

TEST_F(DashboardPageDeviceTest, TilesStandWhereTheirFramesSayAndKeepTheirGaps)
{
    ContentView& window = openWindow();
    window.resize(1280, 900);
    std::int64_t device = 0;
    ASSERT_TRUE(scanned("iphone-full.json", device));
    DashboardView* view = dashboard(window);
    ASSERT_NE(view, nullptr);
    for (const bool customizing : {false, true}) {
        model().setIsCustomizingDashboard(customizing);
        view->flush();
        // The condition never holds, so this simply keeps handling events for the given time and
        // lets the layout settle.
        pumpUntil([] { return false; }, 0.3);
        const DashboardPageState& state = view->state();
        std::map<std::int64_t, std::vector<QRect>> columns;
        for (DashboardTileFrame* frame : view->frames()) {
            // Drops are worked out from these recorded frames, not from the widgets. If the two
            // drifted apart, a tile would land somewhere other than where the pointer shows.
            const auto recorded = state.tileFrames.find(frame->tile());
            ASSERT_NE(recorded, state.tileFrames.end());
            EXPECT_EQ(frame->geometry(), recorded->second.toRect())
                << DashboardTiles::rawValue(frame->tile()) << (customizing ? " customizing" : "");
            // Groups by the same column rule that dropping uses, so the gaps are checked between
            // true neighbours.
            columns[TileDropDelegate::presentColumn(state.gridWidth, recorded->second)].push_back(frame->geometry());
        }
        for (auto& [column, shown] : columns) {
            // frames() follows the list order, which says nothing about the height at which a tile
            // ended up, so each column is sorted from top to bottom first.
            std::sort(shown.begin(), shown.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
            for (std::size_t i = 1; i < shown.size(); ++i)
                EXPECT_GE(shown[i].top() - (shown[i - 1].bottom() + 1), 16) << "column " << column << " tile " << i;
        }
        if (customizing) {
            // The marker for a tile held under the storage tile sits in the middle of the gap below it.
            DashboardPageState& held = view->state();
            // held refers to the view's own state, so these writes stand in for what a real drag
            // would record.
            held.draggingTile = DashboardTile::battery;
            const QRectF under = held.tileFrames[DashboardTile::storage];
            // Four pixels below the storage tile is inside the 16 pixel gap, so the spot has to
            // come out under that tile.
            held.dropSpot = TileDropDelegate::spot(held.tileFrames, held.gridWidth, DashboardTile::battery,
                                                   QPointF(under.center().x(), under.bottom() + 4));
            ASSERT_TRUE(held.dropSpot);
            view->refreshMarkerForPicture();
            pumpUntil([] { return false; }, 0.3);
            const QRect marker = view->marker()->geometry();
            const QRect storage = view->frame(DashboardTile::storage)->geometry();
            // The marker's middle lies 2 below its top and the gap's middle 8 below the tile. For
            // a tile ending at 100 the marker starts at 106 and both middles meet at 108.
            EXPECT_EQ(marker.y() + 2, storage.y() + storage.height() + 8);
            EXPECT_EQ(marker.width(), storage.width());
        }
    }
    world.simulator.removeDevice(device);
}

} // namespace
} // namespace Sorrelby
