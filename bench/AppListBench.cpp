// The Apps page with 5,000 apps, 90 % of them with a stored icon, in a window of 1280 × 760, against
// plain Qt views showing the same texts and icons:
// - table scroll: every viewport of the app table painted top to bottom, page by page, against a plain
//   QTableView over a QStandardItemModel; target ratio at most 2.0;
// - grid scroll: the same for the icon grid against a plain icon-mode QListView; target at most 2.0;
// - search change: a letter typed into the search that keeps about half the rows, until the table is
//   painted again, against the plain table behind a QSortFilterProxyModel filtering the texts the search
//   looks in (name, bundle identifier, seller, genre), so that both keep the same rows; target at most 2.5.
// It prints one line per pair with the medians of the processor time in ms and the ratio.
#include "MedianReporter.h"
#include "SeededInventory.h"

#include "SorrelbyApp/views/apps/AppGridView.h"
#include "SorrelbyApp/views/apps/AppTable.h"
#include "SorrelbyApp/views/apps/AppTableModel.h"
#include "SorrelbyApp/views/apps/AppTableView.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"


#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

using namespace Sorrelby;

namespace {

constexpr const char* udid = "00008120-00000000000BE7C4";
const QSize window(1280, 760);
constexpr int searchRole = Qt::UserRole + 1;

QByteArray iconPNG()
{
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString text(const std::string& value) { return QString::fromStdString(value); }

struct Fixture {
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    SeededInventory::Inventory inventory;
    std::unique_ptr<AppModel> model;
    ImageLoader loader;
    std::unique_ptr<AppTableView> page;
    QIcon plainIcon;
    QStandardItemModel plainTableModel;
    QStandardItemModel plainGridModel;
    QSortFilterProxyModel plainFilter;
    std::unique_ptr<QTableView> plainTable;
    std::unique_ptr<QTableView> plainFiltered;
    std::unique_ptr<QListView> plainGrid;
    QString letter;

    Fixture()
    {
        model = SeededInventory::modelWith(inventory, root);
        // The apps without a stored icon show the placeholder, as the plain views show no icon for them:
        // nothing is fetched from the web here.
        for (auto& [bundleID, result] : inventory.store)
            if (auto listing = result.listing()) {
                listing->iconURL.reset();
                result = AppStoreMetadata::StoreLookupResult::listed(*listing);
            }
        model->setStore(inventory.store);

        // Icons for 90 % of the apps.
        const QByteArray png = iconPNG();
        const DeviceCore::Bytes bytes(png.begin(), png.end());
        std::map<std::string, DeviceCore::Bytes> icons;
        for (std::size_t i = 0; i < inventory.apps.size(); ++i)
            if (i % 10 != 9)
                icons.emplace(inventory.apps[i].bundleID, bytes);
        model->iconStore()->activate(udid);
        model->iconStore()->store(icons, {});
        QPixmap pixmap;
        pixmap.loadFromData(png);
        plainIcon = QIcon(pixmap);

        // The web fallback is never fetched here: the bench measures drawing.
        page = std::make_unique<AppTableView>(*model, loader, LinkOpener{});
        page->resize(window);
        page->show();
        settle();

        letter = halfLetter();
        fillPlain();
        plainTable = plainTableView(&plainTableModel);
        plainFilter.setSourceModel(&plainTableModel);
        plainFilter.setFilterKeyColumn(0);
        plainFilter.setFilterRole(searchRole);
        plainFilter.setFilterCaseSensitivity(Qt::CaseInsensitive);
        plainFiltered = plainTableView(&plainFilter);
        plainGrid = std::make_unique<QListView>();
        plainGrid->setViewMode(QListView::IconMode);
        plainGrid->setResizeMode(QListView::Adjust);
        plainGrid->setMovement(QListView::Static);
        plainGrid->setUniformItemSizes(true);
        plainGrid->setIconSize(QSize(60, 60));
        plainGrid->setGridSize(QSize(116, 150));
        plainGrid->setWordWrap(true);
        plainGrid->setModel(&plainGridModel);
        plainGrid->resize(window);
        plainGrid->show();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // The letter whose search keeps the share of apps nearest one half.
    QString halfLetter() const
    {
        QString best = "a";
        double bestDistance = 1;
        for (char c = 'a'; c <= 'z'; ++c) {
            int kept = 0;
            for (const AppRow& row : model->allRows())
                kept += row.containsFolded(std::string(1, c)) ? 1 : 0;
            const double distance = std::abs(kept / static_cast<double>(model->allRows().size()) - 0.5);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = QString(QChar(c));
            }
        }
        return best;
    }

    void fillPlain()
    {
        const std::vector<AppRow> rows = model->visibleRows();
        plainTableModel.setColumnCount(AppTableModel::numberOfColumns);
        plainTableModel.setRowCount(static_cast<int>(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const int row = static_cast<int>(r);
            const AppRow& app = rows[r];
            for (int column = 0; column < AppTableModel::numberOfColumns; ++column) {
                const QModelIndex cell = page->rows()->index(row, column);
                auto* item = new QStandardItem(column == AppTableModel::nameColumn
                                                   ? text(app.name()) + "\n" + text(app.bundleID())
                                                   : cell.data().toString());
                if (column == AppTableModel::nameColumn && r % 10 != 9)
                    item->setIcon(plainIcon);
                if (column == AppTableModel::nameColumn)
                    item->setData(searchedText(app), searchRole);
                plainTableModel.setItem(row, column, item);
            }
            auto* tile = new QStandardItem(text(app.name()) + "\n" + text(ByteText::string(app.totalSize())));
            if (r % 10 != 9)
                tile->setIcon(plainIcon);
            plainGridModel.appendRow(tile);
        }
    }

    // What the model's search looks in, one text a line.
    static QString searchedText(const AppRow& app)
    {
        QString searched = text(app.name()) + "\n" + text(app.bundleID());
        if (const auto* listing = app.listing(); listing && listing->sellerName)
            searched += "\n" + text(*listing->sellerName);
        if (const std::optional<std::string> genre = app.genre())
            searched += "\n" + text(*genre);
        return searched;
    }

    std::unique_ptr<QTableView> plainTableView(QAbstractItemModel* source) const
    {
        auto view = std::make_unique<QTableView>();
        view->setModel(source);
        view->verticalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(AppTableDelegate::rowHeight);
        view->setIconSize(QSize(28, 28));
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        const auto& specs = AppTableModel::columns();
        for (std::size_t i = 0; i < specs.size(); ++i)
            view->horizontalHeader()->resizeSection(static_cast<int>(i), specs[i].ideal);
        view->resize(window);
        view->show();
        return view;
    }
};

// Made on first use and let go before the application object.
std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> instance;
    return instance;
}

Fixture& fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

// Paints every viewport of the view from the top to the bottom, one page at a time.
void scrollThrough(QAbstractScrollArea& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    const int page = std::max(1, bar->pageStep());
    for (int value = 0;; value += page) {
        bar->setValue(std::min(value, bar->maximum()));
        view.viewport()->repaint();
        if (value >= bar->maximum())
            break;
    }
    bar->setValue(0);
}

void BM_TableScroll(benchmark::State& state)
{
    Fixture& f = fixture();
    f.model->setAppsLayout(AppsLayout::list);
    Fixture::settle();
    for (auto _ : state)
        scrollThrough(*f.page->table());
}
BENCHMARK(BM_TableScroll)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);

void BM_PlainTableScroll(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        scrollThrough(*f.plainTable);
}
BENCHMARK(BM_PlainTableScroll)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);

void BM_GridScroll(benchmark::State& state)
{
    Fixture& f = fixture();
    f.model->setAppsLayout(AppsLayout::grid);
    Fixture::settle();
    for (auto _ : state)
        scrollThrough(*f.page->grid());
    f.model->setAppsLayout(AppsLayout::list);
    Fixture::settle();
}
BENCHMARK(BM_GridScroll)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);

void BM_PlainGridScroll(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        scrollThrough(*f.plainGrid);
}
BENCHMARK(BM_PlainGridScroll)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);

// One letter typed, until the table has read the rows and painted them.
void BM_SearchChange(benchmark::State& state)
{
    Fixture& f = fixture();
    AppTable& table = *f.page->table();
    const std::string letter = f.letter.toStdString();
    for (auto _ : state) {
        state.PauseTiming();
        f.model->setSearchText("");
        Fixture::settle();
        table.viewport()->repaint();
        state.ResumeTiming();
        f.model->setSearchText(letter);
        Fixture::settle();
        table.viewport()->repaint();
    }
    state.counters["kept"] = static_cast<double>(f.page->rows()->rows().size());
}
BENCHMARK(BM_SearchChange)->Unit(benchmark::kMillisecond)->Repetitions(7)->Iterations(5);

void BM_PlainSearchChange(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.plainFilter.setFilterFixedString({});
        Fixture::settle();
        f.plainFiltered->viewport()->repaint();
        state.ResumeTiming();
        f.plainFilter.setFilterFixedString(f.letter);
        Fixture::settle();
        f.plainFiltered->viewport()->repaint();
    }
    state.counters["kept"] = static_cast<double>(f.plainFilter.rowCount());
}
BENCHMARK(BM_PlainSearchChange)->Unit(benchmark::kMillisecond)->Repetitions(7)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Line {
        const char* label;
        const char* ours;
        const char* plain;
        double target;
    };
    const Line lines[] = {
        {"table scroll:", "BM_TableScroll", "BM_PlainTableScroll", 2.0},
        {"grid scroll:", "BM_GridScroll", "BM_PlainGridScroll", 2.0},
        {"search change:", "BM_SearchChange", "BM_PlainSearchChange", 2.5},
    };
    for (const Line& line : lines) {
        if (!reporter.medians.count(line.ours) || !reporter.medians.count(line.plain))
            continue;
        const double ours = reporter.medians[line.ours];
        const double plain = reporter.medians[line.plain];
        std::printf("%s %.2f ms against %.2f ms, ratio %.2f (target <= %.1f)\n", line.label, ours, plain, ours / plain,
                    line.target);
    }
    std::fflush(stdout);
    fixtureSlot().reset();
    benchmark::Shutdown();
    return 0;
}
