/*
 * Tests the page that shows the apps as a table, together with its header, context menu, overlay
 * and bars. The page and the tests share one model that holds sort order, selection, filter and
 * bin, so a test changes one side and checks the other. The row model collects changes and reads
 * the rows again later in the event loop, which is why the helpers that read rows or cells let
 * events run first. The bin is stored under a key that ends in the selected device's id.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/apps/AppListOverlay.h"
#include "SorrelbyApp/views/apps/AppTable.h"
#include "SorrelbyApp/views/apps/AppTableModel.h"
#include "SorrelbyApp/views/apps/AppTableView.h"
#include "SorrelbyApp/views/apps/AppsPageBars.h"
#include "SorrelbyApp/views/apps/StatusBar.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/NoticeBar.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Strings = std::vector<std::string>;
using Col = AppTableModel::Column;

constexpr const char* udid = "00008120-0000000000000007";

// An empty size means unknown and shows as "n/a", while 0 is a known size. With the default data
// size of 0 the total equals the app size, which makes the order by size easy to foresee.
InstalledApp sized(const std::string& id, const std::string& name, std::optional<std::int64_t> appSize,
                   std::optional<std::int64_t> dataSize = 0)
{
    return app(id, [&](InstalledApp& a) {
        a.displayName = name;
        a.appSize = appSize;
        a.dataSize = dataSize;
    });
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class AppTableViewTest : public ViewTest::ModelWidgetTest {
protected:
    ImageLoader loader;
    std::vector<QUrl> opened;
    std::unique_ptr<AppTableView> page;

    // The device is selected before the page is built. Links go into a vector, so no test opens a
    // browser.
    void SetUp() override
    {
        model->setSelectedUDID(std::string(udid));
        page = std::make_unique<AppTableView>(*model, loader, [this](const QUrl& url) { opened.push_back(url); });
        page->resize(1280, 760);
        page->show();
    }
    // The page refers to the model and the image loader, so it is destroyed before the base
    // fixture cleans up.
    void TearDown() override
    {
        page.reset();
        ViewTest::ModelWidgetTest::TearDown();
    }

    AppTable& table() { return *page->table(); }
    AppTableModel& rows() { return *page->rows(); }
    // The ids in the table's order, after any waiting read of the rows. Tests also call it just to
    // let that read happen and ignore the result.
    Strings shown()
    {
        settle();
        Strings ids;
        for (const AppRow& row : rows().rows())
            ids.push_back(row.bundleID());
        return ids;
    }
    // A role without data gives an empty string here. Tests that must tell "no data" from "empty"
    // ask the index directly.
    QString cell(int row, int column, int role = Qt::DisplayRole)
    {
        settle();
        return rows().index(row, column).data(role).toString();
    }
    void clickHeader(int section)
    {
        QHeaderView* header = table().horizontalHeader();
        // The position within the viewport takes sideways scrolling into account, and the middle
        // of the section keeps clear of the edges, where a press would start a resize.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    QPoint rowPoint(int row) { return table().visualRect(rows().index(row, Col::categoryColumn)).center(); }
    void threeApps()
    {
        // By size the order is charlie, bravo, alpha, by name the exact reverse, and neither is
        // the order given here. The small "a" of alpha matters: compared byte by byte, it would
        // sort after "Charlie".
        model->setApps({sized("com.example.bravo", "Bravo", 200), sized("com.example.alpha", "alpha", 100),
                        sized("com.example.charlie", "Charlie", 300)});
    }
};

TEST_F(AppTableViewTest, LargestFirstAndTheHeaderWritesTheModelsOrder)
{
    threeApps();
    EXPECT_EQ(shown(), (Strings{"com.example.charlie", "com.example.bravo", "com.example.alpha"}));
    QHeaderView* header = table().horizontalHeader();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), Col::totalColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    clickHeader(Col::nameColumn);
    EXPECT_EQ(model->sortKey(), AppSortKey::name);
    EXPECT_TRUE(model->sortAscending()) << "a name starts A to Z";
    EXPECT_EQ(shown(), (Strings{"com.example.alpha", "com.example.bravo", "com.example.charlie"}));
    // A second click on the same column turns the direction round instead of starting afresh.
    clickHeader(Col::nameColumn);
    EXPECT_FALSE(model->sortAscending());
    EXPECT_EQ(shown(), (Strings{"com.example.charlie", "com.example.bravo", "com.example.alpha"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    const auto before = model->sortOrder();
    // QHeaderView moves its indicator on a click by itself, so after a click on a column that does
    // not sort it has to go back to the column and direction of the model's order.
    clickHeader(Col::storeColumn);
    EXPECT_EQ(model->sortOrder(), before) << "the Store column does not sort";
    EXPECT_EQ(header->sortIndicatorSection(), Col::nameColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    clickHeader(Col::appAndDataColumn);
    EXPECT_FALSE(model->sortAscending()) << "a size starts with the largest";
    // A text column starts ascending, unlike the size column just before it.
    clickHeader(Col::categoryColumn);
    EXPECT_TRUE(model->sortAscending());

    // Another writer of the order moves the indicator; an empty order shows none.
    model->setSort(AppSortKey::usage);
    // No events are run in between: the indicator follows the model's order at once.
    EXPECT_EQ(header->sortIndicatorSection(), Col::screenTimeColumn);
    model->setSortOrder({});
    EXPECT_FALSE(header->isSortIndicatorShown());
}

TEST_F(AppTableViewTest, TheSelectionIsTheModelsBothWaysAndSurvivesAReset)
{
    threeApps();
    // Lets the rows reach the table, so that the selection set next finds rows to mark.
    shown();
    model->setSelection({"com.example.alpha", "com.example.charlie"});
    auto selectedRows = [&] {
        std::set<int> selected;
        for (const QModelIndex& index : table().selectionModel()->selectedRows())
            selected.insert(index.row());
        return selected;
    };
    // By size charlie is row 0, bravo row 1 and alpha row 2, so alpha and charlie are rows 0 and
    // 2.
    EXPECT_EQ(selectedRows(), (std::set<int>{0, 2}));
    // Counts what the table has written to the model. Writing back a change that came from the
    // model would set off a loop of updates or overwrite the selection.
    EXPECT_EQ(table().selectionWrites(), 0) << "the model's change is not written back";

    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, rowPoint(1));
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.example.bravo"}));
    QTest::mouseClick(table().viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(0));
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.example.bravo", "com.example.charlie"}));

    // Another order resets the table; the selection comes back on the rows' new places.
    model->setSort(AppSortKey::name);
    EXPECT_EQ(shown(), (Strings{"com.example.alpha", "com.example.bravo", "com.example.charlie"}));
    EXPECT_EQ(selectedRows(), (std::set<int>{1, 2}));
    // A reset empties Qt's own selection. That must not reach the model as an empty choice, or the
    // selection would be lost with each new order.
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.example.bravo", "com.example.charlie"}));
}

TEST_F(AppTableViewTest, SelectingThousandsOfRowsMakesOneRange)
{
    std::vector<InstalledApp> apps;
    std::set<std::string> all;
    for (int i = 0; i < 5000; ++i) {
        apps.push_back(sized("com.example.a" + std::to_string(i), "App " + std::to_string(i), i));
        all.insert(apps.back().bundleID);
    }
    model->setApps(apps);
    shown();
    model->setSelection(all);
    // All rows are selected, so they join into one range from row 0 to 4999. Qt walks the list of
    // ranges to find out whether an index is selected, so one range per row would make thousands
    // of rows slow.
    EXPECT_EQ(table().selectionModel()->selection().size(), 1);
    EXPECT_EQ(table().selectionModel()->selectedRows().size(), 5000);
}

TEST_F(AppTableViewTest, DeleteAndBackspacePutTheSelectionIntoTheBinAndKeepIt)
{
    model->setApps({sized("d", "D", 1), sized("b", "B", 2), sized("c", "C", 3), sized("a", "A", 4)});
    shown();
    model->setSelection({"d", "b", "c"});
    table().setFocus();
    QTest::keyClick(&table(), Qt::Key_Delete);
    // By size the table shows a, c, b, d; the bin takes the ids in the order of the selection, a
    // std::set, and not in the table's order.
    EXPECT_EQ(model->tray(), (Strings{"b", "c", "d"}));
    const auto stored = model->defaults()->array(std::string("tray.") + udid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 3u);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"b", "c", "d"}));

    model->setSelection({"a"});
    QTest::keyClick(&table(), Qt::Key_Backspace);
    // The later app goes to the end: the bin keeps the order of adding and is not sorted again.
    EXPECT_EQ(model->tray(), (Strings{"b", "c", "d", "a"}));
}

TEST_F(AppTableViewTest, ARightClickKeepsTheSelectionAndChoosesTheMenusApps)
{
    threeApps();
    shown();
    model->setSelection({"com.example.charlie", "com.example.bravo"});
    QTest::mouseClick(table().viewport(), Qt::RightButton, {}, rowPoint(2));
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.example.charlie", "com.example.bravo"}));

    EXPECT_EQ(table().menuTarget(rowPoint(2)), (std::set<std::string>{"com.example.alpha"})) << "an unselected row alone";
    EXPECT_EQ(table().menuTarget(rowPoint(0)), model->selection()) << "a selected row: the selection";
    // Three rows do not reach down to the last pixels of the viewport, so this point is below them
    // all.
    const QPoint below(20, table().viewport()->height() - 5);
    EXPECT_TRUE(table().menuTarget(below).empty());
    // An empty target is what a click below the rows gives. Single-app items would come after the
    // separator, so a menu that ends in one has none of them.
    QMenu* menu = page->showMenu({}, QPoint(0, 0));
    ASSERT_TRUE(menu);
    // Below the rows the menu is for the selection: no single-app items.
    EXPECT_EQ(menu->actions().back()->isSeparator(), true);
    menu->close();

    // Row 1 is bravo. Charlie is selected too, but the data names only the dragged row.
    std::unique_ptr<QMimeData> dragged(table().dragData(1));
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->text(), "com.example.bravo");
}

TEST_F(AppTableViewTest, CellsFollowTheRowsValues)
{
    InstalledApp notes = sized("com.example.notesplus", "Notes Plus", 2'000'000, 500'000);
    // A genre kept with the app itself. It fills the category until the store answers, and the
    // listing's own genre then replaces it: first "Productivity", later "Utilities".
    notes.store.emplace();
    notes.store->genre = "Productivity";
    notes.documentsSize = 100'000;
    // The documents are part of the data and are shown apart for an app that shares files: App and
    // Data reads 1,000,000 + 400,000 - 100,000 = 1,300,000. Notes Plus has documents too but does
    // not share them, so its cell reads "n/a".
    InstalledApp shares = sized("com.example.shares", "Shares", 1'000'000, 400'000);
    shares.supportsFileSharing = true;
    shares.documentsSize = 100'000;
    model->setApps({notes, sized("com.example.unsized", "Unsized", std::nullopt, std::nullopt), shares});
    EXPECT_EQ(shown().back(), "com.example.unsized") << "no size: last when sorting descending";
    const QPalette palette = QApplication::palette();
    // By total size Notes Plus comes first with 2,500,000, Shares second with 1,400,000, and the
    // app without sizes is last, in row 2.
    const int unsized = 2;

    for (int column : {Col::appAndDataColumn, Col::documentsColumn, Col::totalColumn}) {
        EXPECT_EQ(cell(unsized, column), "n/a");
        EXPECT_EQ(rows().index(unsized, column).data(Qt::ForegroundRole).value<QColor>(), ViewStyle::secondaryText(palette));
    }
    EXPECT_EQ(cell(0, Col::documentsColumn), "n/a") << "an app that does not share files";
    EXPECT_EQ(cell(0, Col::totalColumn), QString::fromStdString(ByteText::string(2'500'000)));
    EXPECT_EQ(cell(1, Col::documentsColumn), QString::fromStdString(ByteText::string(100'000)));
    EXPECT_EQ(cell(1, Col::appAndDataColumn), QString::fromStdString(ByteText::string(1'300'000)));

    // Before the store answers.
    EXPECT_EQ(cell(0, Col::priceColumn), "\u2026");
    EXPECT_EQ(cell(0, Col::categoryColumn), "Productivity");
    EXPECT_EQ(cell(1, Col::categoryColumn), "\u2014");
    EXPECT_EQ(rows().index(1, Col::categoryColumn).data(Qt::ForegroundRole).value<QColor>(), ViewStyle::secondaryText(palette));
    EXPECT_EQ(cell(0, Col::storeColumn), "\u2014");
    // Without a usable page the link role has no data at all, which is not the same as an empty
    // address.
    EXPECT_FALSE(rows().index(0, Col::storeColumn).data(AppTableModel::StoreLinkRole).isValid());

    EXPECT_EQ(cell(0, Col::nameColumn, Qt::AccessibleTextRole), "Notes Plus, com.example.notesplus");
    // The spoken text of a cell carries the column's meaning, because the bare value says little
    // without its header.
    EXPECT_EQ(cell(0, Col::totalColumn, Qt::AccessibleTextRole),
              "Total size: " + QString::fromStdString(ByteText::string(2'500'000)));
    EXPECT_EQ(cell(0, Col::priceColumn, Qt::AccessibleTextRole), "Current App Store price: \u2026");

    // The store answers: a listing with an https page gets a link, one without gets none.
    model->setStore({{"com.example.notesplus", listed("Notes Plus", [](StoreListing& l) {
                          l.formattedPrice = "Free";
                          l.primaryGenre = "Utilities";
                          l.storeURL = "https://apps.example.com/notes";
                      })},
                     {"com.example.shares", listed("Shares", [](StoreListing& l) { l.storeURL = "javascript:alert(1)"; })},
                     {"com.example.unsized", StoreLookupResult::notListed()}});
    EXPECT_EQ(cell(0, Col::priceColumn), "Free");
    EXPECT_EQ(cell(0, Col::categoryColumn), "Utilities");
    EXPECT_EQ(cell(0, Col::storeColumn, AppTableModel::StoreLinkRole), "https://apps.example.com/notes");
    EXPECT_EQ(cell(0, Col::storeColumn, Qt::AccessibleTextRole), "View Notes Plus in the App Store");
    EXPECT_EQ(cell(1, Col::storeColumn), "\u2014") << "only an https page is a link";
    EXPECT_EQ(cell(2, Col::priceColumn), "No store listing");
}

TEST_F(AppTableViewTest, OutsideTextReadsLiterallyInCellsAndTooltips)
{
    model->setApps({sized("com.example.markup", "<b>A & B</b>", 10)});
    model->setStore({{"com.example.markup", listed("M", [](StoreListing& l) { l.storeURL = "https://a.example/x"; })}});
    EXPECT_EQ(cell(0, Col::nameColumn), "<b>A & B</b>");
    EXPECT_EQ(cell(0, Col::nameColumn, Qt::AccessibleTextRole), "<b>A & B</b>, com.example.markup");
    // Qt shows a tooltip that looks like markup as rich text, so the name is escaped there. The
    // cell and its accessible text hold the name unescaped, since escaping would put the entities
    // themselves before the reader.
    const QString tip = cell(0, Col::storeColumn, Qt::ToolTipRole);
    EXPECT_TRUE(tip.contains("&lt;b&gt;A &amp; B&lt;/b&gt;")) << tip.toStdString();
}

TEST_F(AppTableViewTest, TheScreenTimeHelpSwitchesForEveryRowWithTheSummary)
{
    threeApps();
    shown();
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(cell(row, Col::screenTimeColumn, Qt::ToolTipRole).contains("Usage appears after the device")) << row;
    // None of the apps has any usage of its own, yet the help changes for all three rows: it
    // depends on whether a summary exists. Both ends of the period are set because the tip joins
    // them with a dash.
    UsageSummary summary;
    summary.observedFrom = DeviceCore::Date{731000000};
    summary.observedTo = DeviceCore::Date{731600000};
    model->setUsageSummary(summary);
    for (int row = 0; row < 3; ++row) {
        const QString tip = cell(row, Col::screenTimeColumn, Qt::ToolTipRole);
        EXPECT_TRUE(tip.contains("While watched: ")) << tip.toStdString();
        EXPECT_TRUE(tip.contains(" \u2013 ")) << tip.toStdString();
    }
}

TEST_F(AppTableViewTest, RowsAreReadOncePerTurnAndTheSameOrderKeepsTheTable)
{
    threeApps();
    shown();
    // The table was filled before, so the counts taken here are a base and the checks below look
    // only at the increase.
    const int reads = rows().reads();
    const int resets = rows().resets();
    // The same apps in the same order: a redraw, no reset.
    model->setUsageSummary(UsageSummary{});
    model->setSearchText("");
    model->setFilter(AppFilter::all);
    shown();
    // Three changes to the model, but one read, since it waits for the event loop. The ids and
    // their order came out the same, so the table keeps its contents and with them the scroll
    // position and selection.
    EXPECT_EQ(rows().reads(), reads + 1);
    EXPECT_EQ(rows().resets(), resets);
    model->setSearchText("a");
    model->setSearchText("al");
    // "al" leaves alpha alone. The list of ids differs now, and this time a reset is due.
    EXPECT_EQ(shown(), Strings{"com.example.alpha"});
    EXPECT_EQ(rows().reads(), reads + 2) << "two changes in one turn, one read";
    EXPECT_EQ(rows().resets(), resets + 1);
}

TEST_F(AppTableViewTest, AColumnNeverGetsNarrowerThanItsMinimum)
{
    QHeaderView* header = table().horizontalHeader();
    for (int column = 0; column < Col::numberOfColumns; ++column) {
        header->resizeSection(column, 5);
        // A request for 5 pixels ends at the minimum of that column, and each column has its own.
        EXPECT_EQ(header->sectionSize(column), AppTableModel::columns()[static_cast<std::size_t>(column)].minimum) << column;
    }
}

TEST_F(AppTableViewTest, TheColumnsFitTheTablesWidthUntilTheUserSizesOne)
{
    const auto& specs = AppTableModel::columns();
    int ideal = 0;
    int minimum = 0;
    for (const auto& spec : specs) {
        ideal += spec.ideal;
        minimum += spec.minimum;
    }
    // From more than enough room, over the exact fit and one pixel less, down to less than the
    // minimum widths need.
    for (int available : {ideal + 300, ideal, ideal - 1, (ideal + minimum) / 2, minimum + 1, minimum, minimum - 100}) {
        SCOPED_TRACE(available);
        const std::vector<int> widths = AppTable::fittedWidths(available);
        ASSERT_EQ(widths.size(), specs.size());
        int sum = 0;
        for (std::size_t i = 0; i < specs.size(); ++i) {
            EXPECT_GE(widths[i], specs[i].minimum) << i;
            // The name column alone may grow past its ideal width, as it takes up the spare room.
            if (i != Col::nameColumn) {
                EXPECT_LE(widths[i], specs[i].ideal) << i;
            }
            sum += widths[i];
        }
        // The widths fill the table exactly, with no gap and no sideways scrolling. Below the sum
        // of the minimums they stop shrinking: with 100 too few the sum is still the minimum, and
        // the table has to scroll.
        EXPECT_EQ(sum, std::max(available, minimum));
    }
    // All of the 300 spare pixels go to the name column.
    EXPECT_EQ(AppTable::fittedWidths(ideal + 300)[Col::nameColumn], specs[Col::nameColumn].ideal + 300);

    // Beside the inspector the table is narrower than its columns' ideal widths: the sorted Total column
    // stays in view.
    QHeaderView* header = table().horizontalHeader();
    const auto totalInView = [&] {
        return header->sectionViewportPosition(Col::totalColumn) + header->sectionSize(Col::totalColumn) <=
               table().viewport()->width();
    };
    for (int width : {1060, 860, 722}) {
        SCOPED_TRACE(width);
        page->resize(width, 700);
        settle();
        int sum = 0;
        for (int column = 0; column < Col::numberOfColumns; ++column)
            sum += header->sectionSize(column);
        // The same rule as above, now measured on the real header after the page has changed its
        // size.
        EXPECT_EQ(sum, std::max(table().viewport()->width(), minimum));
        EXPECT_TRUE(totalInView());
    }

    // New rows keep the widths.
    const int fitted = header->sectionSize(Col::priceColumn);
    threeApps();
    shown();
    EXPECT_EQ(header->sectionSize(Col::priceColumn), fitted);
    EXPECT_TRUE(totalInView());

    // A column sized by hand stays as it is.
    header->resizeSection(Col::nameColumn, 300);
    page->resize(1280, 700);
    settle();
    EXPECT_EQ(header->sectionSize(Col::nameColumn), 300);
    threeApps();
    model->setApps({sized("com.example.delta", "Delta", 400)});
    shown();
    EXPECT_EQ(header->sectionSize(Col::nameColumn), 300);
}

TEST_F(AppTableViewTest, AColumnTitleTooLongForItsSectionEndsInAnEllipsis)
{
    auto* header = qobject_cast<AppTableHeader*>(table().horizontalHeader());
    ASSERT_NE(header, nullptr);
    const QString price = AppTableModel::columns()[Col::priceColumn].title;
    // Fixes the title that the next steps rely on; a shorter one might fit into the minimum width
    // and need no ellipsis.
    ASSERT_EQ(price, "Current App Store price");
    header->resizeSection(Col::priceColumn, AppTableModel::columns()[Col::priceColumn].minimum);
    const QString shown = header->shownTitle(Col::priceColumn);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Without its last character, the ellipsis, the shown text must be the beginning of the full
    // title.
    EXPECT_TRUE(price.startsWith(shown.chopped(1))) << shown.toStdString();
    header->resizeSection(Col::priceColumn, 400);
    EXPECT_EQ(header->shownTitle(Col::priceColumn), price);
    EXPECT_EQ(header->shownTitle(Col::nameColumn), "Name");
}

TEST_F(AppTableViewTest, TheOverlayShowsTheFirstScanAndASearchWithoutResults)
{
    AppListOverlay& overlay = *page->overlay();
    EXPECT_EQ(overlay.shownKind(), AppListOverlay::Kind::none) << "no apps, no scan: an empty table";
    model->setScanPhase(AppModel::ScanPhase::listing);
    EXPECT_EQ(overlay.shownKind(), AppListOverlay::Kind::progress);
    EXPECT_FALSE(overlay.isHidden());
    // The apps arrive while the phase is still "listing", which shows that the first app takes the
    // progress away and not the end of the scan.
    threeApps();
    settle();
    EXPECT_EQ(overlay.shownKind(), AppListOverlay::Kind::none) << "the first app ends it";
    model->setScanPhase(AppModel::ScanPhase::idle);

    model->setSearchText("  zzz ");
    settle();
    ASSERT_EQ(overlay.shownKind(), AppListOverlay::Kind::noResults);
    // The title quotes the search text without the blanks around it.
    EXPECT_EQ(overlay.noResults()->title(), "No Results for \u201Czzz\u201D");
    EXPECT_EQ(overlay.noResults()->description(), "Check the spelling or try a new search.");
    EXPECT_EQ(overlay.noResults()->symbol(), "magnifyingglass");
    model->setSearchText("");
    EXPECT_EQ(shown().size(), 3u);
    EXPECT_EQ(overlay.shownKind(), AppListOverlay::Kind::none);

    EXPECT_EQ(AppListOverlay::noResultsTitle(""), "No Results");
    // Blanks alone count as no search text, so the title does not quote them.
    EXPECT_EQ(AppListOverlay::noResultsTitle(" \t"), "No Results");
}

TEST_F(AppTableViewTest, TheBarsStandInTheirOrderAndTheBackBarLeadsBack)
{
    threeApps();
    model->setSelection({"com.example.alpha"});
    model->setSort(AppSortKey::name);
    // The shown parts from top to bottom; hidden bars are left out, so an index here depends on
    // which bars are showing.
    auto parts = page->shownParts();
    ASSERT_EQ(parts.size(), 2u) << "the list and the status bar";
    EXPECT_EQ(parts.back(), page->statusBar());

    model->setStoreNotice(std::string());
    // Having come from another page is what brings up the back bar. It goes to the very top, above
    // the store notice, and selection and sort order stay as they were.
    model->setAppsOrigin(Page::dashboard);
    parts = page->shownParts();
    ASSERT_EQ(parts.size(), 4u);
    ASSERT_EQ(parts[0], page->backBar());
    EXPECT_EQ(parts[1], page->storeNotice()) << "an empty notice still shows";
    EXPECT_EQ(page->backBar()->backButton()->text(), "Back to Dashboard");
    EXPECT_EQ(page->backBar()->descriptionLabel()->text(), "");
    EXPECT_TRUE(page->backBar()->showAllButton()->isHidden());
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.example.alpha"}));
    EXPECT_EQ(model->sortKey(), AppSortKey::name);

    model->applyPermissionFilter(DeviceCore::AppPermission::camera);
    EXPECT_EQ(page->backBar()->descriptionLabel()->text(), "Showing apps that can ask for camera");
    ASSERT_FALSE(page->backBar()->showAllButton()->isHidden());
    // "Show all" takes away the filter but not the page one came from, which is why the bar is
    // still there afterwards.
    page->backBar()->showAllButton()->click();
    EXPECT_FALSE(model->permissionFilter());
    EXPECT_EQ(page->backBar()->descriptionLabel()->text(), "");
    EXPECT_EQ(page->shownParts()[0], page->backBar()) << "the bar stays";

    model->setPage(Page::apps);
    model->applyFilter(AppFilter::paid);
    EXPECT_EQ(page->backBar()->descriptionLabel()->text(), "Showing: Paid");
    // Qt delivers a shortcut only in the active window, so the key press has to wait for the page
    // to become active.
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QTest::keyClick(page.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    // A button's shortcut clicks it a moment later.
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return model->page() == Page::dashboard; }, 2));
    // Going back also clears the origin and the filter, so a later visit to the apps starts with
    // the full list and no back bar. The store notice then moves up to the first place.
    EXPECT_FALSE(model->appsOrigin());
    EXPECT_EQ(model->filter(), AppFilter::all);
    settle();
    EXPECT_EQ(page->shownParts()[0], page->storeNotice());
}

} // namespace
} // namespace Sorrelby
