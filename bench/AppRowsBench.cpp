// The app list of a device with 5,000 apps: assigning the store results (which rebuilds every row) and
// reading the visible rows once, searched and sorted, against merely copying the 5,000 rows. Target: the
// pass takes at most 4 ms, a quarter of a frame at 60 Hz.
#include "SorrelbyApp/model/AppModel.h"

#include "AppStoreMetadata/URLSessionHTTPClient.h"
#include "DeviceCore/models/AppPermission.h"
#include "DeviceCore/transport/LiveTransport.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <random>

using namespace Sorrelby;
using AppStoreMetadata::StoreListing;
using AppStoreMetadata::StoreLookupError;
using AppStoreMetadata::StoreLookupResult;
using DeviceCore::InstalledApp;

namespace {

constexpr int appCount = 5'000;
constexpr int eventCount = 2'000;

const char* const words[] = {"Photo", "Banana", "Note", "Planet", "Maps", "Cinema", "Garden", "Runner", "Piano",
                             "Scanner", "Ocean", "Tandem", "Radio", "Lantern", "Weather", "Chess"};
const char* const accented[] = {"Caf\u00E9", "\u00D1and\u00FA", "\u00DCberweisung", "Cr\u00E8me", "S\u00E3o Paulo",
                                "Ma\u00F1ana"};
const char* const sensitive[] = {"Wallet", "Authenticator", "Signal", "Bank", "Verizon", "Passwords"};
const char* const knownIDs[] = {"com.google.Authenticator", "com.8bit.bitwarden", "net.whatsapp.WhatsApp",
                                "io.metamask.MetaMask", "com.viber", "com.tmobile.tuesdays"};
const char* const genres[] = {"Games", "Utilities", "Productivity", "Social Networking", "Finance", "Photo & Video",
                              "Entertainment", "Music"};
const char* const modes[] = {"audio", "location", "fetch", "remote-notification", "voip", "processing"};

struct Inventory {
    std::vector<InstalledApp> apps;
    AppRow::StoreResults store;
    UsageSummary usage;
    std::vector<DeviceCore::StabilityEvent> events;

    Inventory()
    {
        std::mt19937 random(20240501);
        auto pick = [&random](auto& list) { return list[random() % std::size(list)]; };
        const auto& keys = DeviceCore::AppPermissions::allKeys();
        const std::string description = [] {
            std::string text;
            while (text.size() < 1'500)
                text += "A longer description of what the app does, how it helps and what is new in it. ";
            return text;
        }();
        for (int i = 0; i < appCount; ++i) {
            InstalledApp app;
            app.bundleID = i < static_cast<int>(std::size(knownIDs)) ? knownIDs[i]
                                                                     : "com.example.app" + std::to_string(i);
            std::string name = std::string(pick(words)) + " " + pick(words);
            if (i % 10 == 1)
                name = std::string(pick(accented)) + " " + pick(words);
            if (i % 25 == 2)
                name += std::string(" ") + pick(sensitive);
            app.displayName = name;
            app.shortVersion = "1." + std::to_string(i % 40);
            if (i % 20 != 3)
                app.appSize = 1'000'000 + static_cast<std::int64_t>(random() % 900'000'000);
            if (i % 15 != 4)
                app.dataSize = static_cast<std::int64_t>(random() % 2'000'000'000);
            app.supportsFileSharing = i % 7 == 0;
            if (*app.supportsFileSharing)
                app.documentsSize = static_cast<std::int64_t>(random() % 100'000'000);
            std::map<std::string, std::string> purposes;
            for (unsigned n = random() % 9; n > 0; --n)
                purposes[keys[random() % keys.size()]] = "To do what the app does.";
            app.permissionPurposes = purposes;
            std::vector<std::string> background;
            for (unsigned n = random() % 3; n > 0; --n)
                background.push_back(pick(modes));
            app.backgroundModeValues = background;
            app.executable = "Exec" + std::to_string(i);
            if (const unsigned account = random() % 4; account < 3)
                app.accountKey = "account-" + std::to_string(account);
            DeviceCore::StoreMetadata metadata;
            metadata.genre = pick(genres);
            metadata.artistName = "Artist " + std::to_string(i % 300);
            metadata.hasInAppPurchases = i % 3 == 0;
            app.store = metadata;

            if (const int kind = i % 20; kind == 0) {
                store.emplace(app.bundleID, StoreLookupResult::notListed());
            } else if (kind == 10) {
                store.emplace(app.bundleID, StoreLookupResult::unavailable(StoreLookupError::rateLimited()));
            } else {
                StoreListing listing;
                listing.bundleID = app.bundleID;
                listing.trackID = 1'000'000 + i;
                listing.name = name;
                listing.sellerName = "Seller " + std::to_string(i % 500) + (i % 9 == 0 ? " Caf\u00E9 GmbH" : " Inc.");
                listing.description = description;
                listing.primaryGenre = pick(genres);
                listing.genres = {*listing.primaryGenre};
                listing.iconURL = "https://is1-ssl.mzstatic.com/image/thumb/" + std::to_string(i) + "/512x512bb.jpg";
                listing.price = i % 6 == 0 ? 2.99 : 0.0;
                listing.formattedPrice = i % 6 == 0 ? "$2.99" : "Free";
                listing.currency = "USD";
                listing.storefront = "US";
                listing.version = "1." + std::to_string(i % 40);
                listing.storeURL = "https://apps.apple.com/us/app/id" + std::to_string(1'000'000 + i);
                listing.contentRating = i % 8 == 0 ? "17+" : "4+";
                store.emplace(app.bundleID, StoreLookupResult::listed(std::move(listing)));
            }
            if (i % 5 != 0)
                usage.perApp[app.bundleID] = AppUsage{static_cast<std::int64_t>(random() % 200),
                                                      static_cast<std::int64_t>(random() % 50'000), std::nullopt};
            apps.push_back(std::move(app));
        }
        for (int e = 0; e < eventCount; ++e) {
            DeviceCore::StabilityEvent event;
            event.kind = static_cast<DeviceCore::StabilityEvent::Kind>(e % 3);
            const int app = static_cast<int>(random() % appCount);
            if (e % 2 == 0)
                event.bundleID = apps[static_cast<std::size_t>(app)].bundleID;
            else
                event.process = "Exec" + std::to_string(app);
            event.date = DeviceCore::Date{700'000'000.0 + e};
            events.push_back(std::move(event));
        }
    }
};

struct Setup {
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    Inventory inventory;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<const AppRow::StoreResults> shown; // the results as the model shows them

    Setup()
    {
        auto transport = std::make_shared<DeviceCore::LiveTransport>("/nonexistent/usbmuxd");
        model = std::make_unique<AppModel>(
            std::make_shared<DeviceCore::DeviceManager>(transport, DeviceCore::Timeouts{1, 1, 1, 1, 1}),
            std::make_shared<const AppStoreMetadata::URLSessionHTTPClient>(1), root / "StoreLookup",
            std::make_shared<DeletionHistory>(root / "deletions.json"),
            std::make_shared<UserDefaults>(root / "defaults.json", std::vector<std::string>{"bench"}),
            std::make_shared<IconStore>(root / "Icons"), std::make_shared<HomeScreenSnapshots>(root / "Layouts"),
            std::make_shared<ScanStore>(root / "Scans", ScanRetention::newest(50)),
            std::make_shared<DeviceHealthStore>(root / "Health"), std::make_shared<VirtualClock>());
        model->setApps(inventory.apps);
        model->setUsageSummary(inventory.usage);
        model->setStabilityEvents(inventory.events);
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
void BM_RowsPass(benchmark::State& state)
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
BENCHMARK(BM_RowsPass)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The same with results that differ from the ones shown (every listing's price), so that every row is
// made afresh, stored and announced.
void BM_RowsPassChanged(benchmark::State& state)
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
BENCHMARK(BM_RowsPassChanged)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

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
