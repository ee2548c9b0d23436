/*
 * Checks the table of deleted apps in two layers. The model's part covers the order of the records
 * and the texts for size, category and store link, with plain values and no window. The view's
 * part shows a real table and clicks its cells to see which addresses reach the callback that
 * opens links. The link rule matters in both layers: the model decides whether a record has a
 * link, and a click on a cell without one must open nothing.
 */
#include "SorrelbyApp/views/insights/DeletionHistoryTable.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/widgets/ImageLoader.h"

#include <QHeaderView>
#include <QTest>
#include <QUrl>

namespace Sorrelby {
namespace {

using Column = DeletionHistoryModel::Column;

// The defaults describe a listed app of 1 MB without a store address, so a test names just what it
// varies. The name is made from the id ("Name a"), which lets the texts below be traced to their
// record.
DeletionRecord record(const std::string& bundleID, double date, std::optional<std::int64_t> appSize = 1'000'000,
                      std::optional<std::int64_t> dataSize = 0, std::optional<std::string> storeURL = std::nullopt,
                      bool wasListed = true, std::optional<std::string> genre = std::nullopt)
{
    return DeletionRecord(DeviceCore::Date{date}, "udid", "Anna's iPhone", bundleID, "Name " + bundleID, appSize, dataSize,
                          std::move(genre), std::move(storeURL), wasListed);
}

// Reduces records to their ids, which makes an order readable in a failed assertion.
std::vector<std::string> order(const std::vector<DeletionRecord>& records)
{
    std::vector<std::string> ids;
    for (const DeletionRecord& r : records)
        ids.push_back(r.bundleID);
    return ids;
}

TEST(DeletionHistoryTableTest, NewestFirstAndRecordsOfOneMomentKeepTheirOrder)
{
    // Three moments, two of them shared by several records. By date alone b, d and f are equal, so
    // the expected "b d f" holds only with a stable sort.
    const std::vector<DeletionRecord> given{record("a", 100), record("b", 300), record("c", 200), record("d", 300),
                                            record("e", 100), record("f", 300)};
    EXPECT_EQ(order(DeletionHistoryModel::ordered(given)), (std::vector<std::string>{"b", "d", "f", "c", "a", "e"}));
    DeletionHistoryModel model;
    model.setRecords(given);
    // The model sorts by itself: the records were passed unsorted, yet row 1 is d and row 5 is e.
    EXPECT_EQ(model.data(model.index(1, Column::appColumn), Qt::DisplayRole).toString(), "Name d");
    EXPECT_EQ(model.data(model.index(5, Column::appColumn), Qt::DisplayRole).toString(), "Name e");
}

TEST(DeletionHistoryTableTest, FreedAddsTheKnownSizes)
{
    struct Case {
        std::optional<std::int64_t> appSize;
        std::optional<std::int64_t> dataSize;
        QString freed;
    };
    // An unknown size is left out of the sum instead of making it unknown, so 120 MB and nothing
    // give 120 MB. With neither size known the text is "n/a", while two known zeros are a real
    // result and read "Zero KB". Megabytes are decimal: 150,000,000 bytes are 150 MB.
    const Case cases[] = {
        {120'000'000, 30'000'000, "150 MB"},
        {120'000'000, std::nullopt, "120 MB"},
        {std::nullopt, 30'000'000, "30 MB"},
        {std::nullopt, std::nullopt, "n/a"},
        {0, 0, "Zero KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeletionHistoryModel::freedText(record("a", 1, c.appSize, c.dataSize)), c.freed) << c.freed.toStdString();
}

TEST(DeletionHistoryTableTest, TheStoreCellLinksOrSaysWhyNot)
{
    const QString dash = QString::fromUtf8("\u2014");
    struct Case {
        const char* what;
        std::optional<std::string> storeURL;
        bool wasListed;
        std::optional<QString> help;
        bool link;
    };
    // A link needs both a listed app and a web address. An app that was never listed gets the
    // explanation even if it has an address. A listed app whose address is missing or unusable
    // gets neither link nor help, since saying it had no listing would be untrue.
    const Case cases[] = {
        {"a store page", "https://apps.apple.com/app/id1", true, "View in the App Store", true},
        {"listed without an address", std::nullopt, true, std::nullopt, false},
        {"never listed", std::nullopt, false, "Had no store listing", false},
        {"listed with an address that is no web page", "javascript:alert(1)", true, std::nullopt, false},
        {"never listed, with a plain web address", "http://apps.apple.com/app/id1", false, "Had no store listing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeletionRecord r = record("a", 1, 1, 1, c.storeURL, c.wasListed);
        EXPECT_EQ(DeletionHistoryModel::storeHelp(r), c.help);
        DeletionHistoryModel model;
        model.setRecords({r});
        const QModelIndex store = model.index(0, Column::storeColumn);
        // An invalid QVariant means that the cell has no tooltip or link at all, which differs
        // from having an empty one.
        EXPECT_EQ(model.data(store, Qt::ToolTipRole).isValid(), c.help.has_value());
        EXPECT_EQ(model.data(store, DeletionHistoryModel::StoreLinkRole).isValid(), c.link);
        // A screen reader hears the app's name with the link, so that links in different rows can
        // be told apart; without a link it gets the dash.
        EXPECT_EQ(model.data(store, Qt::AccessibleTextRole).toString(), c.link ? "View Name a in the App Store" : dash);
    }
    EXPECT_EQ(DeletionHistoryModel::categoryText(record("a", 1)), dash);
    EXPECT_EQ(DeletionHistoryModel::categoryText(record("a", 1, 1, 1, std::nullopt, true, std::string("Games"))), "Games");
}

// The view tests need the model for its icon store, which the plain tests above can do without.
class DeletionHistoryTableViewTest : public ViewTest::ModelWidgetTest {};

TEST_F(DeletionHistoryTableViewTest, ColumnsHaveTheirWidthsAndOnlyWebLinksOpen)
{
    // Declared before the table, whose callback refers to it, so it is destroyed after the table.
    std::vector<QUrl> opened;
    DeletionHistoryTable table({record("web", 300, 1, 1, std::string("https://apps.apple.com/app/id1")),
                                record("other", 200, 1, 1, std::string("javascript:alert(1)")), record("none", 100)},
                               model->iconStore().get(), ImageLoader::shared(),
                               [&](const QUrl& url) { opened.push_back(url); });
    table.resize(900, 200);
    // Shown so that the cells are laid out and the clicks below have real positions to hit.
    table.show();
    QStringList headers;
    for (int column = 0; column < DeletionHistoryModel::columnCount_; ++column)
        headers << table.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, (QStringList{"When", "App", "Category", "Phone", "Freed", "Store"}));
    // Column 1, the app, is left out because its width isn't one of those compared with the fixed
    // widths.
    for (int column : {0, 2, 3, 4, 5})
        EXPECT_EQ(table.horizontalHeader()->sectionSize(column), DeletionHistoryTable::fixedWidths[column]) << column;
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(table.isSortingEnabled());

    // Clicks the store cell of all three rows: a web page, an address that isn't one, and no
    // address. One opened URL in the end means that the other two clicks did nothing.
    for (int row = 0; row < 3; ++row) {
        const QRect cell = table.visualRect(table.model()->index(row, Column::storeColumn));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://apps.apple.com/app/id1")}));

    // An empty history with no callback must still build a table with all its columns.
    DeletionHistoryTable empty({}, model->iconStore().get(), ImageLoader::shared(), {});
    EXPECT_EQ(empty.model()->rowCount(), 0);
    EXPECT_EQ(empty.model()->columnCount(), 6);
}

} // namespace
} // namespace Sorrelby
