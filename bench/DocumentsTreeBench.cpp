// An app with 5,000 top-level entries in its shared Documents folder (one in ten a folder), against a
// plain QTreeView over a QStandardItemModel of the same names and sizes, each with a tick box:
// - open: the documents sheet made, shown and painted, against the plain tree filled, shown and painted;
//   target ratio at most 3.0;
// - tick: one line ticked by a click until the tree is painted again, against a click on the plain
//   tree's tick box; target at most 2.0.
// It prints one line per pair with the medians of the processor time in ms and the ratio.
#include "MedianReporter.h"
#include "SeededInventory.h"

#include "SorrelbyApp/views/documents/DocumentsList.h"
#include "SorrelbyApp/views/documents/DocumentsSheet.h"
#include "SorrelbyApp/views/documents/DocumentsTreeModel.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <memory>
#include <string>

using namespace Sorrelby;

namespace {

// Added to 100'000 in the entry names, so the numbers run from 100000 to 104999: each is different
// and all are equally long.
constexpr int entryCount = 5'000;
const std::string appID = "com.example.bench.files";

// The order of the members matters: `root` is initialised from `folder`, and `folder`, being
// declared first, is destroyed last, so the directory outlives the model that was given its path.
struct Fixture {
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    std::unique_ptr<AppModel> model;
    ImageLoader loader;
    std::vector<DeviceCore::DeviceSession::DocumentEntry> entries;
    std::optional<AppRow> row;

    // The app has to be in the model before its row can be looked up, and `at` throws if it is not
    // there. The row is copied last, after the documents are set, and each sheet is opened with
    // that copy.
    Fixture()
    {
        model = SeededInventory::detachedModel(root);
        DeviceCore::InstalledApp app;
        app.bundleID = appID;
        app.displayName = "Bench Files";
        app.supportsFileSharing = true;
        app.appSize = 40'000'000;
        app.dataSize = 900'000'000;
        model->setApps({app});
        for (int i = 0; i < entryCount; ++i) {
            DeviceCore::DeviceSession::DocumentEntry entry;
            // The words repeat once the list is used up; the number after the word is what keeps
            // the names distinct.
            const std::string word = SeededInventory::words[static_cast<std::size_t>(i) % std::size(SeededInventory::words)];
            // Entry 10 is a folder and gets no suffix, entry 11 is a file and ends in
            // "100011.txt".
            entry.name = word + " " + std::to_string(100'000 + i) + (i % 10 == 0 ? "" : ".txt");
            entry.path = "/Documents/" + entry.name;
            entry.isDirectory = i % 10 == 0;
            // Sizes rise by 37 bytes an entry, from 1,000 for the first to 185,963 for the last,
            // so no two are equal.
            entry.bytes = 1'000 + static_cast<std::int64_t>(i) * 37;
            entries.push_back(entry);
        }
        model->setDocuments({{appID, entries}});
        row = model->rowsByID().at(appID);
    }

    // Runs a fixed number of rounds, so that work posted while one round is handled can still be
    // done in a later one. It does not wait for events that have yet to arrive.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
};

// The fixture sits behind a pointer so that main can destroy it while the QApplication is still
// alive; a static object itself would only go after main has returned.
std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> instance;
    return instance;
}

// Built on the first call, which comes from a benchmark body and so after main has made the
// QApplication. The callers fetch it before their timed loop, which keeps the set-up out of the
// figures.
Fixture& fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

void BM_OpenSheet(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        auto sheet = std::make_unique<DocumentsSheet>(*f.row, *f.model, f.loader);
        sheet->show();
        Fixture::settle();
        // `repaint` paints at once, where `update` would only post a request. The tree's viewport
        // is a widget of its own and is repainted by name, so drawing its lines is certain to be
        // in the measured time.
        sheet->repaint();
        sheet->list()->tree()->viewport()->repaint();
        // Destroying the sheet is left out of the time, and the events this causes are drained
        // here so that they do not fall into the next opening.
        state.PauseTiming();
        sheet.reset();
        Fixture::settle();
        state.ResumeTiming();
    }
}
// Each of the 7 repetitions averages 5 openings. Repetitions are also what makes the library
// compute a median, the only figure the reporter keeps for main.
BENCHMARK(BM_OpenSheet)->Unit(benchmark::kMillisecond)->Repetitions(7)->Iterations(5);

// Fills `items`, which the caller owns: `setModel` takes no ownership, so the model has to stay
// alive for as long as the tree shows it.
std::unique_ptr<QTreeView> plainTree(QStandardItemModel& items, const Fixture& f)
{
    items.setColumnCount(1);
    for (const auto& entry : f.entries) {
        auto* item = new QStandardItem(QString::fromStdString(entry.name) + "    " +
                                       QString::fromStdString(ByteText::formatter().string(entry.bytes)));
        item->setCheckable(true);
        item->setEditable(false);
        items.appendRow(item);
    }
    auto tree = std::make_unique<QTreeView>();
    tree->setHeaderHidden(true);
    // Lets the view measure one line and use its height for all 5,000, instead of asking each line
    // for its own.
    tree->setUniformRowHeights(true);
    tree->setModel(&items);
    tree->setFixedHeight(DocumentsSheet::treeMaximumHeight);
    tree->setFixedWidth(DocumentsSheet::sheetWidth - 40);
    return tree;
}

void BM_PlainOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        auto items = std::make_unique<QStandardItemModel>();
        auto tree = plainTree(*items, f);
        tree->show();
        Fixture::settle();
        tree->viewport()->repaint();
        state.PauseTiming();
        // The tree goes before the model it shows.
        tree.reset();
        items.reset();
        Fixture::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainOpen)->Unit(benchmark::kMillisecond)->Repetitions(7)->Iterations(5);

// Where a click turns the tick of the tree's third line.
QPoint tickPoint(QTreeView& tree, const QModelIndex& index)
{
    // `visualRect` answers in viewport coordinates, which is why the clicks are sent to the
    // viewport and not to the tree.
    const QRect line = tree.visualRect(index);
    return {line.left() + 6, line.center().y()};
}

void BM_Tick(benchmark::State& state)
{
    Fixture& f = fixture();
    DocumentsSheet sheet(*f.row, *f.model, f.loader);
    sheet.show();
    Fixture::settle();
    QTreeView& tree = *sheet.list()->tree();
    const QModelIndex index = tree.model()->index(2, 0);
    // Worked out only after the sheet is shown and settled, when the line has its final place. The
    // same point serves for each click.
    const QPoint at = tickPoint(tree, index);
    for (auto _ : state) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
        Fixture::settle();
        tree.viewport()->repaint();
    }
    state.counters["ticked"] = static_cast<double>(f.model->selectedDocuments().size());
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond)->Repetitions(7)->Iterations(20);

void BM_PlainTick(benchmark::State& state)
{
    Fixture& f = fixture();
    QStandardItemModel items;
    auto tree = plainTree(items, f);
    tree->show();
    Fixture::settle();
    const QModelIndex index = items.index(2, 0);
    // Asks the style where it draws the tick box instead of assuming an offset. Without
    // `HasCheckIndicator` the style would reserve no room for a box and the rectangle would be of
    // no use.
    QStyleOptionViewItem option;
    option.initFrom(tree.get());
    option.rect = tree->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree.get());
    const QPoint at = box.center();
    for (auto _ : state) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        Fixture::settle();
        tree->viewport()->repaint();
    }
    // The item starts unticked, so an odd number of toggles ends in 1 and an even number in 0.
    state.counters["ticked"] = items.item(2)->checkState() == Qt::Checked ? 1 : 0;
}
BENCHMARK(BM_PlainTick)->Unit(benchmark::kMillisecond)->Repetitions(7)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, whose constructor picks the platform plugin.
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
        {"open:", "BM_OpenSheet", "BM_PlainOpen", 3.0},
        {"tick:", "BM_Tick", "BM_PlainTick", 2.0},
    };
    for (const Line& line : lines) {
        // A benchmark left out by a command-line filter has no median. Its pair is skipped, as
        // `operator[]` would otherwise insert a zero and the ratio would be meaningless.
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
