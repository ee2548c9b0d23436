/*
 * Checks the Dashboard page and the tiles it shows against a model the tests fill themselves. Some
 * tests build a real page with page(), change the model or send Qt events to widgets, and read the
 * outcome back from the model's layout or the page's state. Others call the static functions of
 * DashboardView, which turn a model into a TileContent value, and need no page. Model changes
 * reach the widgets later, so page tests run flush() or the event loop before they look at
 * widgets.
 */
#include "SorrelbyApp/views/dashboard/DashboardView.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/views/dashboard/DashboardTileFrame.h"
#include "SorrelbyApp/views/dashboard/DeviceCardView.h"
#include "SorrelbyApp/views/dashboard/NumbersRow.h"
#include "SorrelbyApp/views/dashboard/TileContentView.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QCheckBox>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QAccessible>
#include <QToolButton>

#include "SorrelbyApp/model/apps/AppFilter.h"
#include "SorrelbyApp/model/health/DeviceDetailsSnapshot.h"

namespace Sorrelby {
namespace {

using T = DashboardTile;

// Common ground for the tests here: the base fixture supplies the model and the world with its
// clock, and this class adds a settled page and small app records.
class DashboardViewTest : public ViewTest::ModelWidgetTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, and then animations go off, so that a tile's geometry can be
        // read right after a flush. The switch is static on DashboardView, so setting it here also
        // undoes whatever an earlier test left on.
        ViewTest::ModelWidgetTest::SetUp();
        DashboardView::setAnimationsEnabled(false);
    }

    // Returns a page that is already shown, laid out and drained of pending events, so rebuild
    // counts and frames taken afterwards start from a steady state. Whatever the first build
    // should show has to be put in the model before this call. The caller owns the page, and the
    // model must outlive it.
    std::unique_ptr<DashboardView> page()
    {
        auto view = std::make_unique<DashboardView>(*model);
        // The width fixes the column arithmetic: 1304 leaves a grid of 1264, which is four columns
        // of 304 with three gaps of 16 (1216 + 48). Another width would break the expected left
        // edges.
        view->resize(1304, 900);
        view->show();
        view->flush();
        QCoreApplication::processEvents();
        return view;
    }

    // Finds the title by either of two routes: the frame's content is a DashboardCard, or it is a
    // DeviceCardView that holds one. Content of neither kind gives an empty string, which then
    // fails the comparison instead of crashing.
    static QString cardTitle(DashboardTileFrame& frame)
    {
        auto* card = qobject_cast<DashboardCard*>(frame.content());
        // A card of its own lays its lines out in a card of the same kind.
        if (auto* own = qobject_cast<DeviceCardView*>(frame.content()))
            card = own->card();
        return card ? card->title() : QString();
    }

    // Leaves the sizes unset on purpose. Tests that want a measured app add sizes themselves, and
    // an app left as it is shows "n/a" in a size row.
    static DeviceCore::InstalledApp app(const std::string& id, const std::string& name)
    {
        DeviceCore::InstalledApp made;
        made.bundleID = id;
        made.displayName = name;
        made.applicationType = "User";
        return made;
    }
};

TEST_F(DashboardViewTest, DefaultTilesShowInOrderWithTheirCardTitles)
{
    const auto view = page();
    const std::vector<DashboardTileFrame*> frames = view->frames();
    ASSERT_EQ(frames.size(), 16u);
    // Order matters as well as membership: frames() has to follow the default list position by
    // position.
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i]->tile(), DashboardTiles::defaults()[i]);
    const std::pair<T, QString> titles[] = {
        {T::device, "This iPhone"},          {T::storage, "Storage"},
        {T::sharedFiles, "Files you can manage"}, {T::largest, "Largest apps"},
        {T::flags, "Think twice before deleting"}, {T::backups, "Backups"},
        {T::recentDeletions, "Recently removed"},  {T::categories, "Space by category"},
        {T::price, "Free vs paid"},           {T::listing, "App Store status"},
        // A card of its own.
        {T::power, "Charging and Power"},
    };
    for (const auto& [tile, title] : titles) {
        ASSERT_NE(view->frame(tile), nullptr);
        EXPECT_EQ(cardTitle(*view->frame(tile)), title) << DashboardTiles::rawValue(tile);
    }
    // Four columns of 304 at 1264 points.
    EXPECT_EQ(view->state().gridWidth, 1264);
    // The set folds tiles of one column into a single value, so four entries mean four columns in
    // use. The step of 320 is a column of 304 plus a gap of 16.
    std::set<double> lefts;
    for (const auto& [tile, frame] : view->state().tileFrames)
        lefts.insert(frame.left());
    EXPECT_EQ(lefts, (std::set<double>{0, 320, 640, 960}));
    // isHidden() reads the widget's own hide flag, whereas isVisible() would also depend on its
    // ancestors. The empty state is shown and hidden through its parent, so the parent is what
    // gets asked.
    EXPECT_TRUE(view->emptyState()->parentWidget()->isHidden());
    EXPECT_TRUE(view->banner()->isHidden());
}

TEST_F(DashboardViewTest, CustomizingOffersTheHiddenTilesAndResetKeepsTheMode)
{
    const auto view = page();
    view->toggleCustomizing();
    view->flush();
    EXPECT_TRUE(model->isCustomizingDashboard());
    EXPECT_FALSE(view->banner()->isHidden());
    // The palette is read through accessible names, which checks the spoken labels and the order
    // of the buttons together. The six names belong to tiles outside the sixteen defaults.
    std::vector<QString> offered;
    for (QAbstractButton* button : view->paletteButtons())
        offered.push_back(button->accessibleName());
    EXPECT_EQ(offered, (std::vector<QString>{"Add Apple's Apps", "Add Media Folders", "Add Connections",
                                             "Add Background Activity", "Add Offloaded Apps",
                                             "Add Crashes and Memory"}));
    // Adding from the palette puts the tile at the end of the layout and takes its button away, so
    // six offers become five.
    view->paletteButtons().front()->click();
    view->flush();
    EXPECT_EQ(model->dashboardLayout().tiles.back(), T::appleApps);
    EXPECT_EQ(view->paletteButtons().size(), 5u);

    // Moves the layout away from the defaults in three ways before the reset: an extra tile from
    // the click above, a pin, and no figures. Each one is checked afterwards, while the
    // customizing mode has to survive.
    DashboardLayout pinned = model->dashboardLayout();
    pinned.pins = {{T::device, 2}};
    pinned.numbers.clear();
    model->setDashboardLayout(pinned);
    view->flush();
    view->resetButton()->click();
    view->flush();
    EXPECT_EQ(model->dashboardLayout().tiles, DashboardTiles::defaults());
    EXPECT_EQ(model->dashboardLayout().numbers, DashboardNumbers::defaults());
    EXPECT_TRUE(model->dashboardLayout().pins.empty());
    EXPECT_TRUE(model->isCustomizingDashboard());

    // The checkbox writes showNumbers to the layout in the model, and the row hides once the page
    // has caught up.
    view->numbersCheck()->setChecked(false);
    view->flush();
    EXPECT_FALSE(model->dashboardLayout().showNumbers);
    EXPECT_TRUE(view->numbersRow()->isHidden());

    view->doneButton()->click();
    view->flush();
    EXPECT_FALSE(model->isCustomizingDashboard());
    EXPECT_TRUE(view->banner()->isHidden());
    // The palette is gone after Done, not just hidden, so code holding the pointer from
    // tilePalette() must not keep it past the mode.
    EXPECT_EQ(view->tilePalette(), nullptr);
}

TEST_F(DashboardViewTest, EveryTileOnOrNoneGiveThePaletteLineAndTheEmptyState)
{
    // Both settings go into the model before the page exists, so the first build already has to
    // cope with a palette that has nothing to offer. It shows one line of text in place of
    // buttons.
    DashboardLayout all = model->dashboardLayout();
    all.tiles = DashboardTiles::allCases();
    model->setDashboardLayout(all);
    model->setIsCustomizingDashboard(true);
    const auto view = page();
    EXPECT_TRUE(view->paletteButtons().empty());
    auto* line = view->tilePalette()->findChild<QLabel*>("everyTile");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "Every tile is on the Dashboard.");

    model->setIsCustomizingDashboard(false);
    DashboardLayout none = model->dashboardLayout();
    none.tiles.clear();
    model->setDashboardLayout(none);
    view->flush();
    EXPECT_FALSE(view->emptyState()->parentWidget()->isHidden());
    EXPECT_EQ(view->emptyState()->title(), "No tiles on the Dashboard");
    EXPECT_EQ(view->emptyStateButton()->text(), QString::fromUtf8("Customize Dashboard\u2026"));
    // The layout still has no tiles after this click, yet the empty state goes away: while
    // customizing, the palette takes its place.
    view->emptyStateButton()->click();
    view->flush();
    EXPECT_TRUE(model->isCustomizingDashboard());
    EXPECT_TRUE(view->emptyState()->parentWidget()->isHidden());
    EXPECT_NE(view->tilePalette(), nullptr);
}

// Sends enter, move and drop to the page and compares the resulting layout with one worked out
// beforehand through TileDropDelegate and DashboardLayout::place. The check for column 0 at the
// end stands apart from that calculation, so the two cannot agree on a wrong column unnoticed.
TEST_F(DashboardViewTest, TileDropOnTheGridPinsEveryFramedTile)
{
    model->setIsCustomizingDashboard(true);
    const auto view = page();
    DashboardPageState& state = view->state();
    ASSERT_GT(state.gridWidth, 0);
    QWidget* area = view->grid()->parentWidget();
    // The battery tile dragged to the top of the first column.
    state.draggingTile = T::battery;
    QMimeData data;
    data.setText(TileDropDelegate::payload(T::battery));
    // The expected layout is computed before any event is sent, since the drop changes both the
    // layout and the frames it is derived from.
    const DashboardLayout before = model->dashboardLayout();
    // Records the column in which each tile is shown at the moment. place() takes this map along
    // with the spot, so tiles that were not dragged can be pinned where they stand.
    std::map<DashboardTile, std::int64_t> current;
    for (const auto& [tile, frame] : state.tileFrames)
        current[tile] = TileDropDelegate::presentColumn(state.gridWidth, frame);
    const std::optional<TileDropSpot> spot = TileDropDelegate::spot(state.tileFrames, state.gridWidth, T::battery, {10, 1});
    ASSERT_TRUE(spot);
    DashboardLayout expected = before;
    expected.place(T::battery, spot->column, spot->after, spot->before, current);

    // Qt's drag events keep only a pointer to the mime data, so data has to stay alive until the
    // drop has been delivered.
    QDragEnterEvent enter(QPoint(10, 1), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(10, 1), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &move);
    // The move, not the enter, is where the test looks for a spot and a visible marker. After the
    // drop the dragged tile, the spot and the marker must all be cleared, or the next drag would
    // start from stale state.
    EXPECT_TRUE(state.dropSpot.has_value());
    EXPECT_TRUE(view->marker()->isVisible());
    QDropEvent drop(QPointF(10, 1), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &drop);
    view->flush();
    EXPECT_EQ(model->dashboardLayout().tiles, expected.tiles);
    EXPECT_EQ(model->dashboardLayout().pins, expected.pins);
    EXPECT_EQ(model->dashboardLayout().pins.at(T::battery), 0);
    EXPECT_FALSE(state.draggingTile);
    EXPECT_FALSE(state.dropSpot);
    EXPECT_FALSE(view->marker()->isVisible());
}

// A drop counts only when a drag is in progress and its text is the payload of that very tile. The
// cases break one half at a time: a correct battery payload with no drag, then a battery drag with
// the payload of another tile.
TEST_F(DashboardViewTest, DropsThatNameNoDraggedTileLeaveTheLayoutAlone)
{
    model->setIsCustomizingDashboard(true);
    const auto view = page();
    QWidget* area = view->grid()->parentWidget();
    const DashboardLayout before = model->dashboardLayout();
    // No tile is dragged (a cancelled drag cleared it), or the text names another tile.
    const std::pair<std::optional<DashboardTile>, QString> cases[] = {
        {std::nullopt, "dashboard-number:photos"},
        {std::nullopt, "com.example.notes"},
        {std::nullopt, TileDropDelegate::payload(T::battery)},
        {T::battery, "dashboard-number:photos"},
        {T::battery, TileDropDelegate::payload(T::power)},
    };
    for (const auto& [dragging, text] : cases) {
        // Set afresh for each case, so that no case depends on what the one before it left behind.
        view->state().draggingTile = dragging;
        QMimeData data;
        data.setText(text);
        QDropEvent drop(QPointF(10, 1), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &drop);
        view->flush();
        EXPECT_FALSE(drop.isAccepted()) << text.toStdString();
        EXPECT_EQ(model->dashboardLayout(), before) << text.toStdString();
    }
    // The toolbar button forgets any drag.
    view->state().draggingTile = T::battery;
    // A drag that never ended would otherwise leave its tile recorded when the mode changes, and a
    // later drop could match it.
    view->toggleCustomizing();
    EXPECT_FALSE(view->state().draggingTile);
}

// Calls drop() on the row directly, with the figure dropped on and the dragged texts. It returns
// whether the texts were taken, and a refusal must leave the layout exactly as it was.
TEST_F(DashboardViewTest, NumbersRowRefusesForeignDropsAndMovesFigures)
{
    model->setIsCustomizingDashboard(true);
    const auto view = page();
    NumbersRow* row = view->numbersRow();
    ASSERT_EQ(row->chips().size(), 6u);
    ASSERT_NE(row->addButton(), nullptr);
    const DashboardLayout before = model->dashboardLayout();
    // In order: no text at all, a tile's payload, the right prefix with an unknown figure, and two
    // texts of which only the second is valid. The last shows that a good payload does not rescue
    // a drop that begins with a foreign one.
    const QStringList refused[] = {{}, {TileDropDelegate::payload(T::device)}, {"dashboard-number:nothing"},
                                   {"com.example.notes", "dashboard-number:free"}};
    for (const QStringList& texts : refused) {
        EXPECT_FALSE(row->drop(DashboardNumber::appCount, texts)) << texts.join(",").toStdString();
        EXPECT_EQ(model->dashboardLayout(), before);
    }
    // Dropping one figure on another moves it to that place, here to the front of the list.
    EXPECT_TRUE(row->drop(DashboardNumber::appCount, {"dashboard-number:recycleBin"}));
    EXPECT_EQ(model->dashboardLayout().numbers.front(), DashboardNumber::recycleBin);
    view->flush();
    // The flush lets the row catch up with the new order before one of its buttons is looked up
    // and pressed.
    ASSERT_NE(row->removeButton(DashboardNumber::free), nullptr);
    EXPECT_EQ(row->removeButton(DashboardNumber::free)->accessibleName(), "Remove Free right now");
    row->removeButton(DashboardNumber::free)->click();
    const auto& numbers = model->dashboardLayout().numbers;
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), DashboardNumber::free), 0);

    // Outside the mode even a well-formed payload is refused and there is no add button, so
    // figures cannot be moved by accident.
    model->setIsCustomizingDashboard(false);
    view->flush();
    EXPECT_FALSE(row->drop(DashboardNumber::appCount, {"dashboard-number:free"}));
    EXPECT_EQ(row->addButton(), nullptr);
}

// With a model that has seen no device, each list tile must give exactly one line that says when
// its content will appear or that there is nothing to show. An empty tile or a row of zeros would
// fail.
TEST_F(DashboardViewTest, PlaceholdersBeforeAnyDevice)
{
    const DeviceCore::Date now = world.clock->now();
    const std::pair<TileContent, QString> cases[] = {
        {DashboardView::storageTile(*model), "Storage appears after the first scan."},
        {DashboardView::sharedFilesTile(*model, {}), "Appears after the first scan."},
        {DashboardView::categoriesTile(*model), "Sizes appear once the scan has measured them."},
        {DashboardView::largestTile(*model), "Apps appear after the first scan."},
        {DashboardView::flagsTile(*model), "No authenticators, password managers, wallets or similar apps were flagged."},
        {DashboardView::backupsTile(*model, now), "Backup dates appear after connecting."},
        {DashboardView::recentDeletionsTile(*model, now), "Nothing removed with Sorrelby yet."},
    };
    for (const auto& [content, text] : cases) {
        ASSERT_EQ(content.lines.size(), 1u) << text.toStdString();
        EXPECT_EQ(content.lines.front().text, text);
    }
    const TileContent device = DashboardView::deviceTile(*model, now);
    // The outline is drawn without any home screen metrics, so its height here comes from a
    // fallback. The second line beside it stays in place with empty text.
    ASSERT_TRUE(device.outline);
    EXPECT_NEAR(device.outline->height(), 208.58181818, 1e-6);
    ASSERT_EQ(device.beside.size(), 2u);
    EXPECT_EQ(device.beside[0].text, "iPhone");
    EXPECT_EQ(device.beside[1].text, "");
    const TileContent price = DashboardView::priceTile(*model);
    EXPECT_EQ(price.ring->centre, "0 paid");
    // With no apps, the first two rows beside the ring stay enabled and only the third is
    // disabled.
    EXPECT_TRUE(price.beside[0].enabled);
    EXPECT_TRUE(price.beside[1].enabled);
    EXPECT_FALSE(price.beside[2].enabled);
    EXPECT_EQ(DashboardView::listingTile(*model).ring->centre, "0 gone");
    // Tiles for which content() returns nothing are skipped. For the rest, the substrings catch a
    // division by zero or a missing value printed as a number. The match is plain and
    // case-sensitive, so harmless words such as "info" would trip it too.
    for (DashboardTile tile : DashboardTiles::allCases())
        if (const std::optional<TileContent> content = DashboardView::content(*model, tile, now)) {
            for (const QString& text : content->texts())
                for (const char* leak : {"nan", "inf", "-1"})
                    EXPECT_FALSE(text.contains(leak)) << text.toStdString();
        }
}

// Ages count in whole periods of 24 hours, rounded down: 23 hours is "Today", 47 hours is
// "Yesterday", and 8 * 24 + 1 = 193 hours is "8 days ago". The case with -5 is a date in the
// future, which has to read "Today" and not a negative age.
TEST_F(DashboardViewTest, BackupRowsAndAdvice)
{
    const DeviceCore::Date now = world.clock->now();
    struct Case {
        std::optional<bool> cloudEnabled;
        std::optional<double> cloudHoursAgo;
        std::optional<double> localHoursAgo;
        QString cloud;
        QString local;
        // True only for the cases where neither an iCloud nor a local date is known. The third
        // line exists either way, so the test compares its text and not the number of lines.
        bool advisesFirstBackup;
    };
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, "Never (off)", "Never", true},
        {true, std::nullopt, std::nullopt, "Never", "Never", true},
        {std::nullopt, 23, std::nullopt, "Today", "Never", false},
        {std::nullopt, 47, 8 * 24 + 1, "Yesterday", "8 days ago", false},
        {true, -5, 7 * 24 + 3, "Today", "7 days ago", false},
    };
    for (const Case& c : cases) {
        DeviceCore::DeviceOverview overview;
        overview.backups.cloudEnabled = c.cloudEnabled;
        // Hours become seconds and are subtracted from now, so negative hours land after it. A
        // missing value leaves the date unset, which is different from an age of zero.
        if (c.cloudHoursAgo)
            overview.backups.lastCloud = now.adding(-*c.cloudHoursAgo * 3600);
        if (c.localHoursAgo)
            overview.backups.lastLocal = now.adding(-*c.localHoursAgo * 3600);
        model->setOverview(overview);
        const TileContent content = DashboardView::backupsTile(*model, now);
        ASSERT_EQ(content.lines.size(), 3u);
        EXPECT_EQ(content.lines[0].text, "iCloud");
        EXPECT_EQ(content.lines[0].trailing, c.cloud);
        EXPECT_EQ(content.lines[1].text, "This computer");
        EXPECT_EQ(content.lines[1].trailing, c.local);
        EXPECT_EQ(content.lines[2].text == "Back up before deleting apps.", c.advisesFirstBackup) << c.cloud.toStdString();
    }
}

// Seven records go in and the five newest must come out, ordered by date and not by their place in
// the list.
TEST_F(DashboardViewTest, RecentlyRemovedShowsTheFiveNewest)
{
    const DeviceCore::Date now = world.clock->now();
    std::vector<DeletionRecord> records;
    for (int i = 0; i < 7; ++i) {
        DeletionRecord record;
        // Record 3 is half an hour old and the others are 10 to 16 hours old, so the order is 3,
        // 0, 1, 2, 4, while 5 and 6 drop out. Record 3 also has no size, so the first line must
        // end in "n/a".
        record.date = now.adding(-3600.0 * (i == 3 ? 0.5 : 10 + i));
        record.bundleID = "com.example.app" + std::to_string(i);
        // The name looks like markup, so a label that guessed its text format would swallow the
        // tags. The row must keep the characters and use plain text.
        record.name = "<b>App " + std::to_string(i) + " & Co</b>";
        if (i != 3)
            record.appSize = 1000;
        records.push_back(record);
    }
    model->setDeletionRecords(records);
    const TileContent content = DashboardView::recentDeletionsTile(*model, now);
    ASSERT_EQ(content.lines.size(), 5u);
    const QString names[] = {"<b>App 3 & Co</b>", "<b>App 0 & Co</b>", "<b>App 1 & Co</b>", "<b>App 2 & Co</b>",
                             "<b>App 4 & Co</b>"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(content.lines[i].text, names[i]);
    EXPECT_TRUE(content.lines[0].trailing.endsWith("n/a"));
    // Outside text reads literally.
    TileRow row(*model, content.lines[0]);
    EXPECT_EQ(row.text(), "<b>App 3 & Co</b>");
    EXPECT_EQ(row.findChild<QLabel*>("rowText")->textFormat(), Qt::PlainText);
}

// Ten lines are one line ahead of the list, eight apps, and the closing count for the ninth.
TEST_F(DashboardViewTest, SharedFilesListsEightAndCountsTheRest)
{
    std::vector<DeviceCore::InstalledApp> apps;
    for (int i = 0; i < 9; ++i) {
        DeviceCore::InstalledApp made = app("com.example.share" + std::to_string(i), "Share " + std::to_string(i));
        made.supportsFileSharing = true;
        // Sizes run from 1000 to 8000 and the last app has none. Share 7, with 8000, has to lead
        // the list, so an unmeasured app must not sort above a measured one.
        if (i != 8)
            made.documentsSize = 1000 * (i + 1);
        apps.push_back(made);
    }
    model->setApps(apps);
    const std::vector<AppRow> rows = AppFilters::apply(AppFilter::sharesFiles, model->allRows());
    ASSERT_EQ(rows.size(), 9u);
    const TileContent content = DashboardView::sharedFilesTile(*model, rows);
    ASSERT_EQ(content.lines.size(), 10u);
    EXPECT_EQ(content.lines.back().text, "and 1 more");
    EXPECT_EQ(content.lines[1].text, "Share 7");
    EXPECT_EQ(content.lines[1].dragPayload, "com.example.share7");

    std::vector<DeviceCore::InstalledApp> one{apps.front()};
    model->setApps(one);
    // The app in the model does share files, but the rows passed in are empty and the tile goes by
    // the rows. Because the model has apps, the text is not the one shown before the first scan.
    const TileContent storage = DashboardView::sharedFilesTile(*model, {});
    EXPECT_EQ(storage.lines.front().text, "None of these apps share their files with a computer.");
}

// Twelve apps give at most ten rows. Only three are measured, at 1000, 2000 and 3000, so the list
// goes on into apps without a size.
TEST_F(DashboardViewTest, LargestRowsScaleToTheFirstAndSelectTheApp)
{
    std::vector<DeviceCore::InstalledApp> apps;
    for (int i = 0; i < 12; ++i) {
        DeviceCore::InstalledApp made = app("com.example.big" + std::to_string(i), "Big " + std::to_string(i));
        if (i < 3)
            made.dataSize = 1000 * (i + 1);
        apps.push_back(made);
    }
    model->setApps(apps);
    const TileContent content = DashboardView::largestTile(*model);
    ASSERT_EQ(content.lines.size(), 10u);
    EXPECT_EQ(content.lines[0].text, "Big 2");
    // Bars are relative to the largest app: 3000 / 3000 = 1 and 2000 / 3000 = 2/3. An unmeasured
    // app gets an empty bar of 0 next to "n/a", so the bar is present even without a size.
    EXPECT_DOUBLE_EQ(*content.lines[0].bar, 1.0);
    EXPECT_NEAR(*content.lines[1].bar, 2.0 / 3.0, 1e-9);
    EXPECT_EQ(content.lines[3].trailing, "n/a");
    EXPECT_DOUBLE_EQ(*content.lines[3].bar, 0.0);
    // A filter other than the default is set first, to show that the row's action opens the Apps
    // page and selects the app without touching the filter.
    model->setFilter(AppFilter::paid);
    content.lines[1].action(*model);
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.example.big1"}));
    EXPECT_EQ(model->filter(), AppFilter::paid);
}

// Each case combines three independent inputs: a free figure that counts purgeable space, apps
// that do or do not fit the disk, and the progress of the storage reading. The centre must say "50
// GB" throughout, so none of them may change the free space shown there.
TEST_F(DashboardViewTest, StorageTileSentencesFollowTheReportedFigures)
{
    constexpr std::int64_t gb = 1'000'000'000;
    struct Case {
        std::optional<std::int64_t> withPurgeable; // free, counting purgeable space
        std::int64_t appBytes;                     // more than in use scales the parts
        bool reading;
        bool categoriesKnown;
        std::optional<QString> sentence;
        bool hourglass;
    };
    // An app of 200 GB is larger than the whole 128 GB disk, so its part has to be scaled and the
    // sentence about scaling is added. With 1 GB everything fits and that sentence is absent. The
    // last two cases differ in whether the categories are known while a reading is under way.
    const Case cases[] = {
        {std::nullopt, gb, false, false, std::nullopt, false},
        {60 * gb, gb, false, false,
         "Up to 60 GB once iOS clears purgeable space. Settings on the iPhone shows a figure in between.", false},
        {60 * gb, 200 * gb, true, false,
         "Up to 60 GB once iOS clears purgeable space. Settings on the iPhone shows a figure in between. Measured "
         "parts scaled to fit; scan again for exact figures.",
         true},
        {std::nullopt, 200 * gb, true, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        DeviceCore::DeviceOverview overview;
        overview.storage.totalDiskCapacity = 128 * gb;
        overview.storage.totalDataCapacity = 110 * gb;
        overview.storage.amountDataAvailable = 50 * gb;
        overview.storage.totalDataAvailable = c.withPurgeable;
        model->setOverview(overview);
        DeviceCore::InstalledApp big = app("com.example.big", "Big");
        big.appSize = c.appBytes;
        model->setApps({big});
        model->setIsReadingStorageDetails(c.reading);
        DeviceDetailsSnapshot details;
        // Present but empty categories count as known. That is why the last case shows no reading
        // line although the reading flag is set.
        if (c.categoriesKnown)
            details.storageCategories = DeviceCore::StorageCategories{};
        model->setDetails(details);
        const TileContent content = DashboardView::storageTile(*model);
        ASSERT_TRUE(content.ring);
        EXPECT_EQ(content.ring->centre, "50 GB");
        EXPECT_EQ(content.beside.back().text, "Free");
        QStringList lines;
        for (const TileLine& line : content.lines)
            lines << line.text;
        // A case without a sentence only requires that no line starts with "Up to"; other lines
        // may still be there.
        if (c.sentence)
            EXPECT_TRUE(lines.contains(*c.sentence)) << lines.join("|").toStdString();
        else
            EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("Up to"); }));
        EXPECT_EQ(lines.contains(QString::fromUtf8("Reading photo and Apple-app sizes\u2026")), c.hourglass);
    }
}

// Checks the singular and plural wording and the total: 1000 gives 1 KB, 1000 + 2000 gives 3 KB,
// and three apps at INT64_MAX must stay at INT64_MAX.
TEST_F(DashboardViewTest, TheFilesLinkCountsAppsAndTheirDocuments)
{
    DeviceCore::DeviceOverview overview;
    overview.storage.totalDiskCapacity = 128'000'000'000;
    overview.storage.totalDataCapacity = 110'000'000'000;
    overview.storage.amountDataAvailable = 50'000'000'000;
    model->setOverview(overview);
    struct Case {
        int count;
        std::optional<std::int64_t> each; // none: 1000, 2000, ...
        QString text;
    };
    // Sizes come from the phone: the sum saturates rather than overflows.
    const QString most = QString::fromStdString(ByteText::string(INT64_MAX));
    const Case cases[] = {
        {1, std::nullopt, "1 app let you manage their files (1 KB)"},
        {2, std::nullopt, "2 apps let you manage their files (3 KB)"},
        {3, INT64_MAX, "3 apps let you manage their files (" + most + ")"},
    };
    for (const auto& [count, each, text] : cases) {
        std::vector<DeviceCore::InstalledApp> apps;
        for (int i = 0; i < count; ++i) {
            DeviceCore::InstalledApp made = app("com.example.s" + std::to_string(i), "S");
            made.supportsFileSharing = true;
            made.documentsSize = each.value_or(1000 * (i + 1));
            apps.push_back(made);
        }
        model->setApps(apps);
        const TileContent content = DashboardView::storageTile(*model);
        ASSERT_FALSE(content.lines.empty());
        EXPECT_EQ(content.lines.back().text, text);
        // The line is also a link. Its action must set the filter to the same group of apps that
        // the sentence counts.
        content.lines.back().action(*model);
        EXPECT_EQ(model->filter(), AppFilter::sharesFiles);
    }
}

// The tint turns orange between 7 and 8 days and is red when there was no backup at all, which
// also changes the symbol. 47.0 / 24 days is 47 hours and reads "yesterday"; -2 lies in the future
// and reads "today".
TEST_F(DashboardViewTest, DeviceTileNamesTheDeviceAndItsBackup)
{
    const DeviceCore::Date now = world.clock->now();
    DeviceCore::HomeScreenMetrics metrics;
    metrics.widthPoints = 400;
    metrics.heightPoints = 900;
    model->setHomeScreenMetrics(metrics);
    struct Case {
        std::optional<double> daysAgo;
        QString text;
        std::string symbol;
        std::optional<ViewStyle::Tint> tint;
    };
    const Case cases[] = {
        {8, "iCloud backup: 8 days ago", "checkmark.icloud", ViewStyle::Tint::orange},
        {7, "iCloud backup: 7 days ago", "checkmark.icloud", std::nullopt},
        {47.0 / 24, "iCloud backup: yesterday", "checkmark.icloud", std::nullopt},
        {-2, "iCloud backup: today", "checkmark.icloud", std::nullopt},
        {std::nullopt, "iCloud backup: never", "xmark.icloud", ViewStyle::Tint::red},
    };
    for (const Case& c : cases) {
        DeviceCore::DeviceOverview overview;
        if (c.daysAgo)
            overview.backups.lastCloud = now.adding(-*c.daysAgo * 86400);
        overview.storage.totalDiskCapacity = 256'000'000'000;
        model->setOverview(overview);
        const TileContent content = DashboardView::deviceTile(*model, now);
        ASSERT_TRUE(content.outline);
        // The outline follows the proportions of the screen: 900 / 400 = 2.25, and 216 is 96 times
        // that.
        EXPECT_NEAR(content.outline->height(), 216, 1e-9);
        // Found by its prefix and not by an index, so other lines beside the outline can come or
        // go without breaking the test.
        const auto backup = std::find_if(content.beside.begin(), content.beside.end(),
                                         [](const TileLine& line) { return line.text.startsWith("iCloud backup: "); });
        ASSERT_NE(backup, content.beside.end());
        EXPECT_EQ(backup->text, c.text);
        EXPECT_EQ(backup->symbol, c.symbol);
        EXPECT_EQ(backup->tint, c.tint) << c.text.toStdString();
        EXPECT_TRUE(std::any_of(content.beside.begin(), content.beside.end(),
                                [](const TileLine& line) { return line.text == "256 GB capacity"; }));
    }
}

// Ninety setter calls arrive within one turn of the event loop and must cost a single rebuild. The
// capacity differs in each round, so the calls cannot be dismissed as repeating the same value.
TEST_F(DashboardViewTest, SignalsOfOneTurnRebuildTheTilesOnce)
{
    const auto view = page();
    const int before = view->rebuilds();
    for (int i = 0; i < 30; ++i) {
        DeviceCore::DeviceOverview overview;
        overview.storage.totalDiskCapacity = 1000 + i;
        model->setOverview(overview);
        model->setDeletionRecords({});
        model->setIsReadingStorageDetails(i % 2 == 0);
    }
    // Runs the event loop in place of flush(), which shows that the postponed rebuild arrives by
    // itself and that the page need not be asked for it.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->rebuilds(), before + 1);
}

// What the row shows and what it drags are separate: the name is for reading, while the bundle
// identifier travels with the drag and ends up in the selection. The accessible name joins the
// name and the size with a comma.
TEST_F(DashboardViewTest, RowsOfSingleAppsDragTheirBundleIdentifier)
{
    model->setApps({app("com.example.one", "<b>A & B</b>")});
    const TileContent content = DashboardView::largestTile(*model);
    ASSERT_EQ(content.lines.size(), 1u);
    TileRow row(*model, content.lines.front());
    row.resize(300, 24);
    EXPECT_EQ(row.line().dragPayload, "com.example.one");
    EXPECT_EQ(row.text(), "<b>A & B</b>");
    EXPECT_EQ(row.accessibleName(), "<b>A & B</b>, n/a");
    EXPECT_TRUE(row.click());
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.example.one"}));
}

TEST_F(DashboardViewTest, ReturnPressesDoneWhileCustomizing)
{
    model->setIsCustomizingDashboard(true);
    const auto view = page();
    QApplication::setActiveWindow(view.get());
    view->doneButton()->setFocus();
    // The key is sent to the page and not to the button, so the page itself has to pass Return on
    // to Done.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(model->isCustomizingDashboard());
    // Outside the mode Return does nothing to it.
    view->flush();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(model->isCustomizingDashboard());
}

// A tick of the timer must rebuild only if some shown tile contains a time relative to now. With
// just the price tile nothing ages, so the count stays the same.
TEST_F(DashboardViewTest, ThePageTimerMakesOnlyRelativeTimesAgain)
{
    DashboardLayout layout = model->dashboardLayout();
    layout.tiles = {DashboardTile::price};
    model->setDashboardLayout(layout);
    const auto view = page();
    int before = view->rebuilds();
    view->refreshTimes();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->rebuilds(), before);

    // A scan from two minutes ago gives the device tile an age to keep current. The count is read
    // again after the flush, because changing the layout causes rebuilds of its own.
    model->setLastScan(world.clock->now().adding(-120));
    layout.tiles = {DashboardTile::device};
    model->setDashboardLayout(layout);
    view->flush();
    before = view->rebuilds();
    view->refreshTimes();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->rebuilds(), before + 1);
}

// A rebuild keeps the frame of a plain card whose content is unchanged and replaces the others.
// Pointer identity is the proof, so the frames are held from before the change.
TEST_F(DashboardViewTest, PlainCardsStayWhileTheyWouldShowTheSame)
{
    model->setApps({app("com.example.one", "One"), app("com.example.two", "Two")});
    const auto view = page();
    // QPointer turns null when its widget is destroyed. A raw pointer could by chance equal the
    // address of a new frame and make a replaced card look kept.
    QPointer<DashboardTileFrame> storage = view->frame(T::storage);
    QPointer<DashboardTileFrame> removed = view->frame(T::recentDeletions);
    QPointer<DashboardTileFrame> largest = view->frame(T::largest);
    ASSERT_TRUE(storage && removed && largest);
    const int before = view->rebuilds();
    DeletionRecord record(world.clock->now().adding(-60), "udid", "Phone", "com.example.gone", "Gone", 1'000'000,
                          std::nullopt, std::nullopt, std::nullopt, false);
    model->setDeletionRecords({record});
    view->flush();
    ASSERT_EQ(view->rebuilds(), before + 1);
    EXPECT_EQ(view->frame(T::storage), storage.data());
    EXPECT_NE(view->frame(T::recentDeletions), removed.data());
    ASSERT_TRUE(view->frame(T::recentDeletions));
    EXPECT_TRUE(view->frame(T::recentDeletions)->content()->findChild<TileContentView*>()->content().texts().contains("Gone"));

    // Another app of the same name is another row: it is made again.
    model->setApps({app("com.example.one", "One"), app("com.example.three", "Two")});
    view->flush();
    EXPECT_NE(view->frame(T::largest), largest.data());
}

// A card with its own widget keeps its frame through changes of data and of position, whereas a
// plain card is replaced when its content changes. Removing the tile is what ends the card's life.
TEST_F(DashboardViewTest, CardsOfTheirOwnStayWhilePlainCardsAreMadeAgain)
{
    const auto view = page();
    QPointer<DashboardTileFrame> own = view->frame(T::osUpdate);
    QPointer<DashboardTileFrame> plain = view->frame(T::recentDeletions);
    ASSERT_TRUE(own && plain);
    DeviceCore::DeviceOverview overview;
    overview.storage.totalDiskCapacity = 64'000'000'000;
    model->setOverview(overview);
    // A change the plain card shows.
    DeletionRecord record;
    record.date = world.clock->now().adding(-60);
    record.bundleID = "com.example.gone";
    record.name = "Gone";
    model->setDeletionRecords({record});
    DashboardLayout moved = model->dashboardLayout();
    moved.nudge(T::osUpdate, -3);
    model->setDashboardLayout(moved);
    view->flush();
    EXPECT_EQ(view->frame(T::osUpdate), own.data());
    EXPECT_NE(view->frame(T::recentDeletions), plain.data());
    // Taken off the Dashboard, the card goes with its tile.
    DashboardLayout removed = model->dashboardLayout();
    removed.remove(T::osUpdate);
    model->setDashboardLayout(removed);
    view->flush();
    EXPECT_EQ(view->frame(T::osUpdate), nullptr);
    // Either outcome is accepted, since the widget may be destroyed at once or merely hidden until
    // a later deletion.
    EXPECT_TRUE(own.isNull() || own->isHidden());
}

} // namespace
} // namespace Sorrelby

namespace Sorrelby {
namespace {

// The store metadata has to be created before its genre can be set, because it is optional on an
// app. A size of nullopt stands for an unmeasured app, which differs from a measured size of 0.
DeviceCore::InstalledApp genreApp(const std::string& id, const std::string& name, const std::string& genre,
                                  std::optional<std::int64_t> size)
{
    DeviceCore::InstalledApp made;
    made.bundleID = id;
    made.displayName = name;
    made.applicationType = "User";
    made.store = DeviceCore::StoreMetadata{};
    made.store->genre = genre;
    made.appSize = size;
    return made;
}

// Wallets rank above the bank, and at most eight apps are listed. Five extra wallets make eight
// apps and need no closing line. Six make nine, so the bank drops off the end and "and 1 more"
// appears.
TEST_F(DashboardViewTest, ThinkTwiceRowsPutSeriousKindsFirstAndCountTheRest)
{
    struct Case {
        const char* name;
        int wallets; // more wallets named "Wallet 1" on, beside the known Alpha and Beta
        std::vector<QString> firstNames;
        QString closing; // empty: no closing line
    };
    // Every app has size 1, so size cannot decide the order. Among the wallets the expected order
    // is the reverse both of how they are added and of their names.
    const Case cases[] = {
        {"two wallets and a bank", 0, {"Beta", "Alpha", "Bank"}, ""},
        {"eight in all", 5, {"Wallet 5", "Wallet 4", "Wallet 3", "Wallet 2", "Wallet 1", "Beta", "Alpha", "Bank"}, ""},
        {"nine in all", 6, {"Wallet 6", "Wallet 5", "Wallet 4", "Wallet 3", "Wallet 2", "Wallet 1", "Beta", "Alpha"},
         "and 1 more"},
    };
    for (const Case& c : cases) {
        std::vector<DeviceCore::InstalledApp> apps{genreApp("com.example.bank", "Bank", "Finance", 1),
                                                   genreApp("org.toshi", "Alpha", "Utilities", 1),
                                                   genreApp("io.metamask.MetaMask", "Beta", "Utilities", 1)};
        for (int i = 1; i <= c.wallets; ++i)
            apps.push_back(genreApp("com.example.wallet." + std::to_string(i), "Wallet " + std::to_string(i),
                                    "Utilities", 1));
        model->setApps(apps);
        const TileContent content = DashboardView::flagsTile(*model);
        std::vector<QString> names;
        QString closing;
        for (const TileLine& line : content.lines) {
            // An app row carries the bundle identifier of its icon and the closing line has none,
            // which is how the two are told apart here.
            if (!line.iconBundleID) {
                closing = line.text;
                continue;
            }
            names.push_back(line.text);
            EXPECT_EQ(line.dragPayload, QString::fromStdString(*line.iconBundleID)) << c.name;
            if (line.text == "Bank") {
                EXPECT_EQ(line.trailing, "Banking or finance app");
                // Only the more serious kind is coloured; the bank row has a reason but no tint.
                EXPECT_FALSE(line.trailingTint) << c.name;
            } else {
                EXPECT_EQ(line.trailing, "Wallet or crypto app") << c.name;
                EXPECT_EQ(line.trailingTint, ViewStyle::Tint::orange) << c.name;
            }
        }
        EXPECT_EQ(names, c.firstNames) << c.name;
        EXPECT_EQ(closing, c.closing) << c.name;
    }
}

// Seven genres get a bar each and what lies beyond them is summed into "Other". That bar appears
// only if the sum is above zero, so empty and unmeasured genres both leave seven bars.
TEST_F(DashboardViewTest, CategoryBarsEndWithOtherOnlyWhenTheRestTakesSpace)
{
    struct Case {
        const char* name;
        int genres;
        std::optional<std::int64_t> restSize; // size of every app past the seventh genre
        std::size_t bars;
        bool other;
    };
    const Case cases[] = {
        {"seven genres", 7, 0, 7, false},
        {"nine genres, the last two empty", 9, 0, 7, false},
        {"nine genres, the last two unmeasured", 9, std::nullopt, 7, false},
        {"nine genres, the last two measured", 9, 5, 8, true},
    };
    for (const Case& c : cases) {
        std::vector<DeviceCore::InstalledApp> apps;
        for (int i = 0; i < c.genres; ++i)
            apps.push_back(genreApp("com.example.g" + std::to_string(i), "G" + std::to_string(i),
                                    "Genre " + std::to_string(i),
                                    i < 7 ? std::optional<std::int64_t>(1000 * (10 - i)) : c.restSize));
        model->setApps(apps);
        const TileContent content = DashboardView::categoriesTile(*model);
        ASSERT_TRUE(content.bars) << c.name;
        ASSERT_EQ(content.bars->bars.size(), c.bars) << c.name;
        EXPECT_EQ(content.bars->bars.back().name == "Other", c.other) << c.name;
        EXPECT_EQ(content.bars->bars.front().name, "Genre 0") << c.name;
        // The height grows by 24 for each bar with 10 on top: 7 bars give 178 and 8 give 202.
        EXPECT_DOUBLE_EQ(content.bars->height(), 24.0 * static_cast<double>(c.bars) + 10) << c.name;
        if (c.other) {
            EXPECT_EQ(content.bars->bars.back().label, QString::fromStdString(ByteText::string(10))) << c.name;
        }
    }
}

} // namespace
} // namespace Sorrelby

namespace Sorrelby {
namespace {

// Events sent to a tile carry positions relative to that tile, while spots are computed in grid
// coordinates. The frame has to add its own top left corner on the way.
TEST_F(DashboardViewTest, DragsOverATileFindTheSpotInGridCoordinates)
{
    model->setIsCustomizingDashboard(true);
    const auto view = page();
    DashboardPageState& state = view->state();
    ASSERT_GT(state.gridWidth, 0);
    state.draggingTile = T::battery;
    QMimeData data;
    data.setText(TileDropDelegate::payload(T::battery));
    // Over the upper and the lower half of the storage tile, which is not at the grid's corner.
    DashboardTileFrame* storage = view->frame(T::storage);
    ASSERT_NE(storage, nullptr);
    const QRectF frame = state.tileFrames.at(T::storage);
    // At the left edge of the grid a missing horizontal offset would go unnoticed, so the test
    // insists on a tile further to the right.
    ASSERT_GT(frame.left(), 0);
    QDragEnterEvent enter(QPoint(10, 4), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(storage, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // One point near the top and one near the bottom, since the half under the pointer decides
    // whether the drop goes before or after the tile. The column is the storage tile's own in both
    // cases.
    for (const QPoint inside : {QPoint(10, 4), QPoint(10, storage->height() - 4)}) {
        const std::optional<TileDropSpot> expected =
            TileDropDelegate::spot(state.tileFrames, state.gridWidth, T::battery, frame.topLeft() + QPointF(inside));
        ASSERT_TRUE(expected);
        EXPECT_EQ(expected->column, TileDropDelegate::presentColumn(state.gridWidth, frame));
        QDragMoveEvent move(inside, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(storage, &move);
        EXPECT_TRUE(move.isAccepted());
        ASSERT_TRUE(state.dropSpot);
        EXPECT_EQ(*state.dropSpot, *expected) << inside.y();
        EXPECT_TRUE(view->marker()->isVisible());
        // The marker sits centred on the gap's line, starting 2 above the computed y, and is
        // rounded the same way as the page rounds it.
        EXPECT_EQ(view->marker()->geometry().top(), qRound(expected->y - 2));
    }
    // Dropped on the lower half: the battery tile goes right under the storage tile in its column.
    const QPointF lower(10, storage->height() - 4);
    const std::optional<TileDropSpot> spot =
        TileDropDelegate::spot(state.tileFrames, state.gridWidth, T::battery, frame.topLeft() + lower);
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->after, T::storage);
    // As with a drop on the bare grid, the columns and the expected layout are taken before the
    // drop, because the drop rewrites both.
    std::map<DashboardTile, std::int64_t> current;
    for (const auto& [tile, shown] : state.tileFrames)
        current[tile] = TileDropDelegate::presentColumn(state.gridWidth, shown);
    DashboardLayout expected = model->dashboardLayout();
    expected.place(T::battery, spot->column, spot->after, spot->before, current);
    QDropEvent drop(lower, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(storage, &drop);
    EXPECT_TRUE(drop.isAccepted());
    view->flush();
    EXPECT_EQ(model->dashboardLayout().tiles, expected.tiles);
    EXPECT_EQ(model->dashboardLayout().pins, expected.pins);
    EXPECT_EQ(model->dashboardLayout().pins.at(T::battery), TileDropDelegate::presentColumn(state.gridWidth, frame));
    EXPECT_FALSE(state.draggingTile);
    EXPECT_FALSE(state.dropSpot);
}

// Covers two ways of acting on a tile without dragging it: the spoken actions of its frame and the
// remove button shown while customizing.
TEST_F(DashboardViewTest, TheFramesOfThePageCarryTheirActions)
{
    // Animations are switched on for this test, since the check that moved tiles are already in
    // place would prove nothing with them off. The switch is static, hence the reset at the end.
    DashboardView::setAnimationsEnabled(true);
    const auto view = page();
    DashboardTileFrame* second = view->frames().at(1);
    // The tile is copied out because the frame itself may be replaced by the flushes that follow.
    const DashboardTile tile = second->tile();
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(second);
    ASSERT_NE(spoken, nullptr);
    ASSERT_NE(spoken->actionInterface(), nullptr);
    EXPECT_EQ(spoken->actionInterface()->actionNames(), DashboardTileFrame::accessibilityActions());
    // The second tile is moved one place and so becomes the first. That is why the frame taken
    // from the front further down belongs to the same tile.
    spoken->actionInterface()->doAction("Move Earlier");
    EXPECT_EQ(model->dashboardLayout().tiles.front(), tile);
    view->flush();
    // Spoken actions land at once: no tile is on its way anywhere.
    for (DashboardTileFrame* frame : view->frames())
        EXPECT_EQ(frame->geometry(), view->state().tileFrames.at(frame->tile()).toRect())
            << DashboardTiles::rawValue(frame->tile());
    model->setIsCustomizingDashboard(true);
    view->flush();
    DashboardTileFrame* first = view->frames().front();
    auto* remove = first->findChild<QToolButton*>("removeTile");
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isVisible());
    remove->click();
    const auto& tiles = model->dashboardLayout().tiles;
    EXPECT_EQ(std::count(tiles.begin(), tiles.end(), tile), 0);
    // Removing a tile must also forget its pin, or a pin would remain for a tile that is not on
    // the page.
    EXPECT_EQ(model->dashboardLayout().pins.count(tile), 0u);
    DashboardView::setAnimationsEnabled(false);
}

} // namespace
} // namespace Sorrelby

namespace Sorrelby {
namespace {

// The name is far wider than the 300 units given to the tile, so something has to yield, and it
// must be the name and not the size. The same app is put through both tiles that pair a name with
// a size.
TEST_F(DashboardViewTest, LongNamesLeaveTheSizesInTheRow)
{
    // A phone may report any name; the size beside it must still show within the tile.
    const std::string longName(300, 'W');
    DeviceCore::InstalledApp shares = app("com.example.long", longName);
    shares.supportsFileSharing = true;
    shares.documentsSize = 2048;
    shares.appSize = 4096;
    model->setApps({shares});
    const std::vector<AppRow> rows = AppFilters::apply(AppFilter::sharesFiles, model->allRows());
    const std::pair<const char*, TileContent> contents[] = {
        {"shared files", DashboardView::sharedFilesTile(*model, rows)},
        {"largest", DashboardView::largestTile(*model)},
    };
    for (const auto& [name, content] : contents) {
        TileContentView view(*model, content);
        // heightForWidth() returns -1 for a widget whose height does not depend on its width, so a
        // fixed 400 stands in to keep the size valid.
        view.resize(300, view.heightForWidth(300) > 0 ? view.heightForWidth(300) : 400);
        view.show();
        QCoreApplication::processEvents();
        // Without this flag the loop could pass by finding no matching row at all. Rows with
        // another text or no size label are skipped.
        bool found = false;
        for (TileRow* row : view.rows()) {
            auto* trailing = row->findChild<QLabel*>("rowTrailing");
            if (!trailing || row->text() != QString::fromStdString(longName))
                continue;
            found = true;
            EXPECT_LE(row->geometry().right(), view.width()) << name;
            EXPECT_LE(trailing->geometry().right(), row->width()) << name;
            auto* text = row->findChild<QLabel*>("rowText");
            ASSERT_NE(text, nullptr);
            // The chain of limits is name, then size, then the edge of the row, then the edge of
            // the tile. The name may be cut short but must not run under the size.
            EXPECT_LE(text->geometry().right(), trailing->geometry().left()) << name;
        }
        EXPECT_TRUE(found) << name;
    }
}

} // namespace
} // namespace Sorrelby

namespace Sorrelby {
namespace {

// The freed size is the app's size plus its data. One missing part counts as nothing, as in 500
// alone or 700 alone, but two missing parts give "n/a" and not zero. 700 + 500 gives 1200, and
// INT64_MAX + 1 stays at INT64_MAX instead of wrapping to a negative size.
TEST_F(DashboardViewTest, RecentlyRemovedFreedSizesFromAnyHistory)
{
    // The history is a file on disk; its sizes can be anything.
    struct Case {
        std::optional<std::int64_t> appSize;
        std::optional<std::int64_t> dataSize;
        std::optional<std::int64_t> freed; // none: "n/a"
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, 500, 500},
        {700, std::nullopt, 700},
        {700, 500, 1200},
        {INT64_MAX, 1, INT64_MAX},
        {INT64_MAX, INT64_MAX, INT64_MAX},
    };
    const DeviceCore::Date now = world.clock->now();
    for (const Case& c : cases) {
        DeletionRecord record;
        record.date = now.adding(-60);
        record.bundleID = "com.example.removed";
        record.name = "Removed";
        record.appSize = c.appSize;
        record.dataSize = c.dataSize;
        model->setDeletionRecords({record});
        const TileContent content = DashboardView::recentDeletionsTile(*model, now);
        ASSERT_EQ(content.lines.size(), 1u);
        // Only the end of the text is compared, so whatever precedes the size in the trailing text
        // does not matter here. The formatter takes the optional as it is, so the missing case
        // goes through the same line.
        EXPECT_TRUE(content.lines[0].trailing.endsWith(QString::fromStdString(ByteText::string(c.freed))))
            << content.lines[0].trailing.toStdString();
    }
}

} // namespace
} // namespace Sorrelby
