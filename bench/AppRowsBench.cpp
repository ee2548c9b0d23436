// The app list of a device with 5,000 apps: assigning the store results and reading the visible rows once,
// searched and sorted, against merely copying the 5,000 rows. Two passes: one whose rows all stand (the same
// snapshot handed back, rows only compared) and one whose every row is made again. Target: the pass that
// makes every row again takes at most 4 ms, a quarter of a frame at 60 Hz.
#include "SorrelbyApp/model/AppModel.h"

#include "DeviceCore/models/AppPermission.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <random>

#include "SeededInventory.h"

using namespace Sorrelby;
using AppStoreMetadata::StoreListing;
using AppStoreMetadata::StoreLookupError;
using AppStoreMetadata::StoreLookupResult;
using DeviceCore::InstalledApp;

namespace {

using SeededInventory::Inventory;

struct Setup {
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    Inventory inventory;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<const AppRow::StoreResults> shown; // the results as the model shows them

    Setup()
    {
        model = SeededInventory::modelWith(inventory, root);
        shown = std::make_shared<const AppRow::StoreResults>(inventory.store);
        model->setStoreSnapshot(shown);
        model->applyFilter(AppFilter::all);
        model->setSearchText("an");
        model->setSortOrder({AppSortKeys::comparator(AppSortKey::name, true),
                             AppSortKeys::comparator(AppSortKey::total, false)});
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

// The store results are assigned again as a rescan answered from the store cache does it: the lookup
// finds the same results off the main thread and hands over the snapshot shown, so the rebuild checks
// every row's parts; then the list is read once, filtered, searched and sorted.
void BM_RowsPassRowsCompared(benchmark::State& state)
{
    Setup& s = setup();
    std::size_t visible = 0;
    for (auto _ : state) {
        s.model->setStoreSnapshot(s.shown);
        visible = s.model->visibleRows().size();
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = static_cast<double>(visible);
}
BENCHMARK(BM_RowsPassRowsCompared)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The same with results that differ from the ones shown (every listing's price), so that every row is
// made afresh, stored and announced.
void BM_RowsPassEveryRowMadeAgain(benchmark::State& state)
{
    Setup& s = setup();
    AppRow::StoreResults other;
    for (const auto& [bundleID, result] : s.inventory.store) {
        auto listing = result.listing();
        if (listing)
            listing->price = *listing->price + 1;
        other.emplace(bundleID, listing ? StoreLookupResult::listed(*listing) : result);
    }
    const std::shared_ptr<const AppRow::StoreResults> answers[] = {
        std::make_shared<const AppRow::StoreResults>(std::move(other)), s.shown};
    std::size_t next = 0;
    for (auto _ : state) {
        s.model->setStoreSnapshot(answers[next]);
        next = 1 - next;
        benchmark::DoNotOptimize(s.model->visibleRows().size());
    }
    s.model->setStoreSnapshot(s.shown);
}
BENCHMARK(BM_RowsPassEveryRowMadeAgain)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The pass with the results handed over by value, as a fresh map: the setter then compares the 5,000
// listings on the main thread and lets the copy go there (the lookup does both on its worker thread).
void BM_RowsPassByValue(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        AppRow::StoreResults answer = s.inventory.store;
        state.ResumeTiming();
        s.model->setStore(std::move(answer));
        benchmark::DoNotOptimize(s.model->visibleRows().size());
    }
}
BENCHMARK(BM_RowsPassByValue)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The pass with the results handed over as a fresh snapshot of equal results: equal contents, another
// pointer, compared and let go on the main thread.
void BM_RowsPassFreshSnapshot(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        auto answer = std::make_shared<const AppRow::StoreResults>(s.inventory.store);
        state.ResumeTiming();
        s.model->setStoreSnapshot(std::move(answer));
        benchmark::DoNotOptimize(s.model->visibleRows().size());
    }
}
BENCHMARK(BM_RowsPassFreshSnapshot)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RowsCopy(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        std::vector<AppRow> copy = s.model->allRows();
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_RowsCopy)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
