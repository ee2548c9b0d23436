// A device folder with three years of daily usage reports (about 55,000 events, 7 MB) and 2,000 stability
// events. HealthRefreshStore is one health refresh's store work: merging one new usage report and one new
// stability report, then reading the device's cached health back; PlainParse merely parses that
// "usage.json" once with nlohmann-json. Target: the store work takes at most 5 x the plain parse.
// HealthReload is a real model reloading that folder (loadCachedHealth) while a 1 ms timer on the GUI
// thread notes the longest gap between its ticks, reported as stall_ms. Target: at most 30 ms.
#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/health/CachedHealth.h"

#include "AppStoreMetadata/URLSessionHTTPClient.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "tools/devicesim/DeviceProfile.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>


using namespace Sorrelby;
using nlohmann::json;

namespace {

constexpr const char* udid = "00008120-0000BENCH00001";
// 1,095 days with 50 apps each make 54,750 usage events.
constexpr int days = 3 * 365;
constexpr int appsPerDay = 50;
constexpr int stabilityEvents = 2000;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which the JSON
// parser then rejects with an exception.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces the whole file. The folders are made first because a stream does not create them, and
// the temporary stream closes at the end of its statement, so the content is written out before
// the function returns.
void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Day 0 is 2023-01-01, day 1094 the last day of the usage history, and day 1095, the one the new
// reports carry, is 2025-12-31.
std::string isoDay(int day)
{
    // Days counted from 2023-01-01.
    return DeviceCore::Date::fromUnix(1672531200.0 + day * 86400.0).iso8601();
}

// Each path is initialised from the member above it, so the order of `folder`, `root` and `device`
// must stay. The two texts hold the history in memory, ready to be written again without
// serialising it anew.
struct Setup {
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    std::filesystem::path device = root / "Health" / udid;
    std::string usageText;
    std::string stabilityText;
    std::vector<DeviceHealthStore::ReportFile> newUsage;
    std::vector<DeviceHealthStore::ReportFile> newStability;
    std::unique_ptr<DeviceHealthStore> store;

    Setup()
    {
        DeviceHealthStore::UsageFile usage;
        for (int day = 0; day < days; ++day) {
            usage.processed.push_back("xp_amp_app_usage_dnu-" + isoDay(day) + ".ips");
            for (int app = 0; app < appsPerDay; ++app) {
                DeviceCore::AppUsageEvent event;
                event.bundleID = "com.example.app" + std::to_string(app);
                // The values vary by day and app but are the same in each run. Day 1 and app 3
                // give 1 + 4 % 9 = 5 launches and 60 * (10 % 50) = 600 seconds; the ranges are 1
                // to 9 launches and 0 to 49 minutes.
                event.launches = 1 + (day + app) % 9;
                event.foregroundSeconds = 60 * ((day * 7 + app) % 50);
                event.start = *DeviceCore::Date::parseISO8601(isoDay(day));
                event.end = event.start.adding(86400);
                usage.events.push_back(event);
            }
        }
        DeviceHealthStore::StabilityFile stability;
        for (int n = 0; n < stabilityEvents; ++n) {
            // The running number makes 2,000 different report names although only 40 apps occur.
            stability.processed.push_back("App" + std::to_string(n % 40) + "-" + std::to_string(n) + ".ips");
            DeviceCore::StabilityEvent event;
            event.kind = static_cast<DeviceCore::StabilityEvent::Kind>(n % 3);
            event.bundleID = "com.example.app" + std::to_string(n % 40);
            event.process = "App" + std::to_string(n % 40);
            // The events go round the 1,095 days: number 1095 falls on day 0 again, so the first
            // 905 days get two events and the others one.
            event.date = *DeviceCore::Date::parseISO8601(isoDay(n % days));
            stability.events.push_back(event);
        }
        usageText = json(usage).dump();
        stabilityText = json(stability).dump();

        // One more day of usage and one more crash, as the device's report files give them.
        json profile = {{"udid", udid},
                        {"usageEvents", json::array()},
                        {"stabilityEvents",
                         json::array({{{"kind", "crash"}, {"bundleID", "com.example.app1"}, {"process", "App1"},
                                       {"date", isoDay(days)}}})}};
        for (int app = 0; app < appsPerDay; ++app)
            profile["usageEvents"].push_back({{"bundleID", "com.example.app" + std::to_string(app)},
                                              {"launches", 3},
                                              {"foregroundSeconds", 120},
                                              {"start", isoDay(days)},
                                              {"end", isoDay(days + 1)}});
        const DeviceSim::DeviceProfile reports = DeviceSim::DeviceProfile::fromJSON(profile);
        for (const auto& [name, data] : reports.crashReportFiles) {
            // `rfind` with position 0 tests for a prefix only. Usage reports are told apart by
            // their name, and whatever else the profile produced counts as a stability report.
            if (name.rfind("xp_amp_app_usage", 0) == 0)
                newUsage.push_back({name, data});
            else
                newStability.push_back({name, data});
        }
        // The files are put in place before the store is opened on their folder.
        restore();
        store = std::make_unique<DeviceHealthStore>(root / "Health");
    }

    // Puts both files back to the history without the extra day, so that each measured refresh
    // merges the same reports into the same content instead of into the result of the last one.
    void restore() const
    {
        writeFile(device / "usage.json", usageText);
        writeFile(device / "stability.json", stabilityText);
    }
};

// Built once, on the first call. The benchmarks call it ahead of their loops, so generating the
// history is not timed.
Setup& setup()
{
    static Setup instance;
    return instance;
}

void BM_HealthRefreshStore(benchmark::State& state)
{
    Setup& s = setup();
    std::size_t events = 0;
    for (auto _ : state) {
        // Rewriting megabytes of JSON is preparation, not part of a refresh, so the clock stands
        // still for it.
        state.PauseTiming();
        s.restore();
        state.ResumeTiming();
        s.store->addUsageReports(s.newUsage, udid);
        s.store->addStabilityReports(s.newStability, udid);
        // Read after both merges, so the result covers the new reports too.
        const CachedHealth health = readCachedHealth(*s.store, udid);
        events = health.stabilityEvents.size();
        benchmark::DoNotOptimize(health.usageSummary);
    }
    state.counters["stability_events"] = static_cast<double>(events);
    state.counters["usage_MB"] = static_cast<double>(s.usageText.size()) / 1e6;
}
BENCHMARK(BM_HealthRefreshStore)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainParse(benchmark::State& state)
{
    // Fetched even though only the file is needed: building the setup writes "usage.json", so this
    // benchmark also works when it is the only one selected.
    Setup& s = setup();
    for (auto _ : state) {
        // Reading from disk is inside the timed part, as the store has to read its file too.
        const std::string text = readFile(s.device / "usage.json");
        json parsed = json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HealthReload(benchmark::State& state)
{
    Setup& s = setup();
    // An earlier benchmark may have left merged files behind; the reload should start from the
    // plain history.
    s.restore();
    // A model over the same health folder.
    auto transport = std::make_shared<DeviceCore::LiveTransport>("/nonexistent/usbmuxd");
    // Each store gets a path under the temporary root, so the model works on the benchmark's own
    // files and not on a user's.
    AppModel model(std::make_shared<DeviceCore::DeviceManager>(transport, DeviceCore::Timeouts{1, 1, 1, 1, 1}),
                   std::make_shared<const AppStoreMetadata::URLSessionHTTPClient>(1), s.root / "StoreLookup",
                   std::make_shared<DeletionHistory>(s.root / "deletions.json"),
                   std::make_shared<UserDefaults>(s.root / "defaults.json", std::vector<std::string>{"bench"}),
                   std::make_shared<IconStore>(s.root / "Icons"), std::make_shared<HomeScreenSnapshots>(s.root / "Layouts"),
                   std::make_shared<ScanStore>(s.root / "Scans", ScanRetention::newest(50)),
                   std::make_shared<DeviceHealthStore>(s.root / "Health"), std::make_shared<VirtualClock>());
    model.setSelectedUDID(std::string(udid));
    double longest = 0;
    for (auto _ : state) {
        // Cleared before each reload, so that a summary found afterwards must come from this
        // reload and not from the one before.
        model.setUsageSummary(std::nullopt);
        QElapsedTimer sinceTick;
        double gap = 0;
        QTimer ticks;
        // The default coarse timer may shift its ticks to save wake-ups, which would blur gaps of
        // a few milliseconds.
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            // Ticks due every millisecond can only be delivered while the thread returns to its
            // event loop. If something holds the thread for 20 ms, the next tick arrives late and
            // records about 20 here.
            gap = std::max(gap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        bool ended = false;
        QCoro::Task<> reload = model.loadCachedHealth(udid);
        auto done = reload.then([&] { ended = true; });
        sinceTick.start();
        ticks.start();
        // Keeps the event loop turning, which both the ticks and the coroutine need, and looks at
        // `ended` again after at most about 5 ms of waiting.
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Takes in the stretch since the last tick: a stall that lasts until the reload ends has
        // no later tick to record it.
        gap = std::max(gap, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        ticks.stop();
        // The worst gap of all iterations, not an average: gaps of 2, 12 and 3 ms are reported as
        // 12.
        longest = std::max(longest, gap);
        if (!model.usageSummary())
            state.SkipWithError("the reload showed nothing");
    }
    state.counters["stall_ms"] = longest;
}
BENCHMARK(BM_HealthReload)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // Timers and `processEvents` need an application object, so it is made before a benchmark
    // runs.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
