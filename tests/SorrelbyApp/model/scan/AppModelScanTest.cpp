/*
 * Runs AppModel through whole scans of simulated phones and checks the phases, the saved records,
 * the reconnects and what survives a stop, a reset, a lost connection or a change of device. The
 * fixture's request gate holds a named device request, so a test can act at a known point of the
 * scan and then let it go on. A test adds a phone, connects, which ends in a scan of its own, and
 * waits for that scan before it starts others. The model reacts while the event loop runs, so most
 * results are awaited rather than read at once. Two tests at the end need no device and check a
 * refused scan and the status line.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/text/ByteText.h"

#include "DeviceCore/services/SpringboardProtocol.h"
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/FileServices.h"
#include "tools/devicesim/SimulatedHouseArrest.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <set>

namespace Sorrelby {
namespace {

using DeviceCore::DeviceError;
using ModelTest::DeviceWorld;
using ModelTest::SimulatedDevices;

// The path climbs two levels from the fixtures folder to reach the simulator's profiles, so it
// depends on where that folder lies in the source tree.
std::string profilePath(const std::string& name)
{
    return std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/" + name;
}

// Searching backwards from position 0 can match at the start and nowhere else, so the rest of the
// text is not searched. An empty prefix matches any text.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The many-apps phone on the simulated multiplexer, its springboard and its gate at hand, scanned by a
// model over temporary stores with a fake store client and a virtual clock.
class ScanTest : public ModelTest::TaskTest {
protected:
    // The simulator and the world are declared before the model because members are destroyed in
    // reverse order: the model must not outlive the socket and stores it works with.
    SimulatedDevices sim;
    DeviceWorld world;
    std::unique_ptr<AppModel> model;
    DeviceSim::DeviceProfile profile = DeviceSim::DeviceProfile::load(profilePath("iphone-many.json"));
    std::shared_ptr<DeviceSim::SimulatedSpringboard> board;
    // Filled in by addPhone and still connected to the simulated phone, so a test can change the
    // installed apps between two scans.
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
    std::shared_ptr<DeviceSim::SimulatedSpringboard> secondBoard;
    // One gate serves the first phone even after it is removed and added again, so holds and
    // arrival counts carry over. Tests therefore compare arrivals with a count taken earlier
    // instead of with zero.
    std::shared_ptr<DeviceSim::RequestGate> gate = std::make_shared<DeviceSim::RequestGate>();
    std::string udid;
    std::int64_t muxID = 0;
    // The distinct status lines in the order they appeared. A test clears them before a rescan to
    // look at that scan alone.
    std::vector<std::string> lines;

    // The customizing function runs last before the device is handed over, so it can override what
    // was installed. The identifier is read after it for the same reason, and before the move. A
    // second call, after the phone was removed, replaces board, proxy and muxID, so that later
    // changes reach the new phone.
    void addPhone(const std::function<void(DeviceSim::SimulatedDevice&)>& customize = {})
    {
        DeviceSim::SimulatedDevice device = profile.simulatedDevice(&proxy);
        board = DeviceSim::installSpringboard(device, profile.springboard, proxy.get());
        device.lockdown.gate = gate;
        if (customize)
            customize(device);
        udid = device.udid;
        muxID = sim.add(std::move(device));
    }

    // Starts the model and waits for the device to be ready; the scan that follows is its own.
    void connect(DeviceCore::Timeouts timeouts = {2, 2, 2, 2, 2})
    {
        model = world.make(sim.socket.path(), timeouts);
        // One change can raise several of the signals below, so a line equal to the one before is
        // dropped. A text that returns later is recorded again.
        const auto record = [this] {
            const std::string line = model->statusLine();
            if (lines.empty() || lines.back() != line)
                lines.push_back(line);
        };
        // Connected before the model starts, so the lines of the first scan are caught as well.
        // The model is both sender and context, so the connections end with it.
        for (auto signal : {&AppModel::scanPhaseChanged, &AppModel::scanProgressChanged, &AppModel::iconProgressChanged,
                            &AppModel::storeProgressChanged, &AppModel::appsChanged})
            QObject::connect(model.get(), signal, model.get(), record);
        // The store thins on every save by the system's clock, months away from the virtual one.
        model->setScanRetentionPreset(ScanRetention::Preset::everything);
        model->start();
        // A failed assertion leaves this helper but not the test that called it. Ready alone is
        // not enough here: tests read the device's details, which have to have arrived too.
        ASSERT_TRUE(ModelTest::eventually([&] { return model->connectionState().isReady() && model->deviceInfo(); }))
            << model->connectionState().description();
    }

    // Another phone of the same apps, listed beside the first one, with a gate of its own.
    std::string addSecondPhone()
    {
        // This local pointer hides the member of the same name on purpose of scope: the member
        // keeps pointing at the first phone's service, and setApps in a test still changes that
        // phone.
        std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
        DeviceSim::SimulatedDevice device = profile.simulatedDevice(&proxy);
        secondBoard = DeviceSim::installSpringboard(device, profile.springboard, proxy.get());
        // The identifier stands in two places, the device's own field and its UniqueDeviceID
        // value. Both are changed, or the listed phone and the connected one would not match.
        device.udid = "00008120-0000SECOND0002";
        device.domains[""]["UniqueDeviceID"] = DeviceCore::Plist(device.udid);
        device.domains[""]["DeviceName"] = DeviceCore::Plist("Second iPhone");
        device.lockdown.gate = std::make_shared<DeviceSim::RequestGate>();
        // Copied before the device is moved into the simulator, because its fields must not be
        // relied on after the move.
        const std::string second = device.udid;
        sim.add(std::move(device));
        return second;
    }

    // Ends the held request's connection as a cable pulled out would, then lets later requests through (or
    // holds them again). The model hears of it only when the test next runs the event loop.
    void dropHeld(const std::string& name, bool holdAgain = false)
    {
        ASSERT_TRUE(ModelTest::heldAt(*gate, name));
        gate->shut();
        // Waits by yielding instead of running the event loop, so the model cannot react while the
        // gate is still shut. A new request from a reconnect thus meets the gate in its final
        // state. The wait ends after ten seconds at the latest.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (gate->waiting(name) > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Held again before the gate reopens, so that no request of that name slips through in between.
        if (holdAgain)
            gate->hold(name);
        gate->reopen();
    }

    // Holds measuring's browse: the one after the icons phase's first request.
    void holdMeasuring()
    {
        // Browse cannot be held from the start, because the listing browses first and would be
        // caught instead. Once the scan waits at getIconState the listing is over, and the next
        // Browse is the one wanted.
        gate->hold("getIconState");
        rescan();
        ASSERT_TRUE(ModelTest::heldAt(*gate, "getIconState"));
        gate->hold("Browse");
        // The new hold is in place before the old one opens; the other way round, the scan could
        // run past the browse.
        gate->open("getIconState");
        ASSERT_TRUE(inPhase(AppModel::ScanPhase::measuring));
        ASSERT_TRUE(ModelTest::heldAt(*gate, "Browse"));
    }

    // A scan a second after the last one: scans within one second share their file.
    void rescan()
    {
        world.stores.clock->advance(1);
        model->scan();
    }

    // Holds the request that a phase waits for: `after` first, so that `held` is the later one of its name.
    void holdIn(const char* held, const char* after = nullptr)
    {
        // Without `after` the first request named `held` is caught. With it, the hold on `held`
        // starts once the scan has reached `after`, which skips earlier requests of that name.
        gate->hold(after ? after : held);
        rescan();
        if (after) {
            ASSERT_TRUE(ModelTest::heldAt(*gate, after));
            gate->hold(held);
            gate->open(after);
        }
        ASSERT_TRUE(ModelTest::heldAt(*gate, held));
    }

    // Reads the model's current list without running the event loop, so a test that expects a
    // change wraps it in eventually.
    bool listed(const std::string& which)
    {
        return std::any_of(model->devices().begin(), model->devices().end(),
                           [&](const auto& device) { return device.udid == which; });
    }

    // Idle is also the state before the first scan begins, so a last scan is asked for as well.
    // For later scans the tests wait for the number of saved records to grow.
    bool scanEnded()
    {
        return ModelTest::eventually([&] { return model->scanPhase() == AppModel::ScanPhase::idle && model->lastScan(); });
    }
    bool idle()
    {
        return ModelTest::eventually([&] { return model->scanPhase() == AppModel::ScanPhase::idle; });
    }
    // Before waiting for a working phase the tests hold the request that it needs, so that the
    // phase cannot be over before it is seen.
    bool inPhase(AppModel::ScanPhase phase)
    {
        return ModelTest::eventually([&] { return model->scanPhase() == phase; });
    }

    void TearDown() override
    {
        // Held requests are ended first, so that nothing still waits at the gate while the model
        // is released. The model goes before the base class cleans up.
        gate->shut();
        ModelTest::releaseModel(model, *world.stores.clock);
        TaskTest::TearDown();
    }
};

TEST_F(ScanTest, AFullScanPassesThroughEveryPhaseAndSavesWhatItRead)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    const std::size_t count = model->apps().size();
    ASSERT_GE(count, 300u);

    // The status line as the views read it, phase by phase.
    const auto seen = [&](const std::string& prefix) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return startsWith(line, prefix); });
    };
    EXPECT_TRUE(seen("Listing apps\u2026 0"));
    EXPECT_TRUE(seen("Reading the Home Screen\u2026"));
    EXPECT_TRUE(seen("Fetching icons from the iPhone\u2026 "));
    EXPECT_TRUE(seen("Measuring sizes\u2026 "));
    // The last progress line has to reach the full count, with the number of listed apps as its
    // total.
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "Measuring sizes\u2026 " + std::to_string(count) + "/" +
                                                          std::to_string(count)) != lines.end());
    EXPECT_TRUE(seen("Fetching store details\u2026"));
    // The phase first shows its text alone and adds "done/total" once progress is known; the slash
    // tells the two apart.
    EXPECT_TRUE(seen("Fetching store details\u2026 ") && std::any_of(lines.begin(), lines.end(), [](const auto& line) {
                    return startsWith(line, "Fetching store details\u2026 ") && line.find('/') != std::string::npos;
                }));
    EXPECT_EQ(model->statusLine(), std::to_string(count) + " apps \u00B7 " + ByteText::string(model->totalAppBytes()) +
                                       " in apps \u00B7 " + ByteText::string(model->totalDataBytes()) + " in data");

    // What the scan keeps.
    ASSERT_EQ(model->scanRecords().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(model->scanRecords().front().url));
    // Scan files lie in a folder named after the device, which keeps the records of several phones
    // apart.
    EXPECT_EQ(model->scanRecords().front().url.parent_path().filename(), udid);
    EXPECT_FALSE(model->cachedScanDate());
    EXPECT_EQ(model->wallpaperChoice(), WallpaperComposer::Choice::home);
    // A second store opened on the same folder, so what it returns was written to disk by the scan
    // and is not just held by the model.
    DeviceHealthStore health(world.stores.root / "data" / "Health");
    const auto saved = health.lastHomeScreen(udid);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->metrics);
    EXPECT_FALSE(health.widgetCatalog().empty());
    EXPECT_TRUE(model->identities().count(udid));
    EXPECT_FALSE(model->store().empty());

    // Every listed or placed app was asked for once, in one request, in ascending order.
    const auto requests = board->iconRequests();
    ASSERT_FALSE(requests.empty());
    std::vector<std::string> asked;
    for (const auto& request : requests) {
        asked.push_back(request.bundleID);
        EXPECT_EQ(request.connection, requests.front().connection);
    }
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
    // A set drops duplicates, so equal sizes mean that no app was asked for twice.
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size());
    // The binary search depends on the ascending order checked above; if that check fails,
    // failures here may just follow from it.
    for (const auto& app : model->apps())
        EXPECT_TRUE(std::binary_search(asked.begin(), asked.end(), app.bundleID)) << app.bundleID;
    for (const auto& app : model->apps())
        EXPECT_TRUE(model->iconStore()->hasIcon(app.bundleID)) << app.bundleID;

    // The shared documents are measured after the scan and kept for the device.
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->documentSizes().empty(); }));
    ASSERT_TRUE(ModelTest::eventually([&] { return world.stores.defaults->dictionary("documents.sizes." + udid).has_value(); }));

    // A second scan asks for no icon and reads the Home Screen throughout.
    board->clearRequests();
    lines.clear();
    rescan();
    ASSERT_TRUE(inPhase(AppModel::ScanPhase::idle));
    ASSERT_TRUE(ModelTest::eventually([&] { return model->scanRecords().size() == 2; }));
    EXPECT_TRUE(board->iconRequests().empty());
    for (const auto& line : lines)
        EXPECT_FALSE(startsWith(line, "Fetching icons")) << line;
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "Reading the Home Screen\u2026") != lines.end());
    // Records are listed newest first, so with two of them the last entry is the first scan.
    EXPECT_EQ(model->comparisonScan(), model->scanRecords().back()) << "compared with the scan newest before";

    // One icon a second newer: exactly that one is asked for.
    const std::string moved = model->apps().front().bundleID;
    const auto dates = model->homeScreen()->iconModificationDates();
    // An app without a known date counts as 0, so the new date is later than the known one in
    // either case.
    const auto date = dates.count(moved) ? dates.at(moved) : DeviceCore::Date{0};
    board->setIconModificationDate(moved, date.adding(1));
    rescan();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->scanRecords().size() == 3; }));
    ASSERT_TRUE(idle());
    // The request log was cleared before the second scan, which added nothing, so a single entry
    // belongs to this scan.
    ASSERT_EQ(board->iconRequests().size(), 1u);
    EXPECT_EQ(board->iconRequests().front().bundleID, moved);
}

TEST_F(ScanTest, TheEarlierScansLeaveOutTheScanJustMadeEvenBeforeOneDatedLater)
{
    addPhone();
    const double now = world.stores.clock->now().secondsSince2001;
    const double day = 86400;
    // Saved before connecting, so the model finds both when it reads the phone's records: one 7 ×
    // 86400 seconds back, the other 365 days ahead.
    const ScanRecord lastWeek = ModelTest::saveScan(*world.stores.scanStore, udid, now - 7 * day, {});
    // Saved while the clock ran a year ahead.
    const ScanRecord ahead = ModelTest::saveScan(*world.stores.scanStore, udid, now + 365 * day, {});
    connect();
    ASSERT_TRUE(scanEnded());
    ASSERT_TRUE(ModelTest::eventually([&] { return model->scanRecords().size() == 3; }));

    // By date the three records are ahead, the new scan, lastWeek. The scan just made is in the
    // middle, so it has to be found as that scan; dropping the first entry would remove the wrong
    // one.
    EXPECT_EQ(model->earlierScans(), (std::vector<ScanRecord>{ahead, lastWeek}));
    EXPECT_EQ(model->comparisonScan(), ahead) << "the picker offers the scan the comparison uses";

    // A scan that couldn't be saved leaves every saved one to choose from.
    model->setLastScan(world.stores.clock->now().adding(60));
    EXPECT_EQ(model->earlierScans(), model->scanRecords());
}

TEST_F(ScanTest, AnIPadFetchesIconsFromTheIPad)
{
    // Apps and Home Screen stay those of the phone's profile; changing the class and product type
    // is enough for the status line to name the iPad.
    addPhone([](DeviceSim::SimulatedDevice& device) {
        device.domains[""]["DeviceClass"] = DeviceCore::Plist("iPad");
        device.domains[""]["ProductType"] = DeviceCore::Plist("iPad13,1");
    });
    connect();
    ASSERT_TRUE(scanEnded());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const auto& line) { return startsWith(line, "Fetching icons from the iPad\u2026 "); }));
}

TEST_F(ScanTest, ANewScreenIsNoticedAndKeptEditsAreSaid)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    // The first scan has no earlier screen to compare with, so it gives no message.
    EXPECT_FALSE(model->toast());
    // Setting the current layout as the edited one counts as having unapplied moves, even though
    // nothing was moved. Without it the rescan would have no edits to keep and no message about
    // them.
    model->setEditedHomeScreen(model->homeScreenState());
    // A closed foldable's screen with a grid of 5 × 6.
    DeviceCore::PlistDictionary folded = DeviceSim::SimulatedSpringboard::metrics(DeviceSim::MetricsPreset::foldableClosed);
    // Columns and rows are overridden on top of the preset, which supplies the 466 × 678 points
    // named in the message.
    folded[DeviceCore::SpringboardProtocol::Metrics::columns] = DeviceCore::Plist(5);
    folded[DeviceCore::SpringboardProtocol::Metrics::rows] = DeviceCore::Plist(6);
    board->setMetrics(folded);
    rescan();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->scanRecords().size() == 2; }));
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->message,
              "The iPhone now reports a Home Screen of 5 \u00D7 6 icons on a 466 \u00D7 678 point screen; last time it "
              "was 4 \u00D7 6 on 440 \u00D7 956. If it's a foldable, it may be folded the other way. The picture was "
              "redrawn for what it reports now.");
    EXPECT_EQ(model->toast()->style, Toast::Style::success);
    EXPECT_EQ(model->homeScreenApplyMessage(),
              "The iPhone's layout was read again; your unapplied moves were kept on top of it.");
}

// Stop while the phase's device request (or the store lookup) is held: the scan ends quietly, the
// device stays ready, nothing is saved before measuring ended, and a new scan runs to its end.
TEST_F(ScanTest, StopEndsTheScanInEveryPhase)
{
    struct Case {
        const char* held; // a device request, or "store" for the store lookup
        AppModel::ScanPhase phase;
        bool saved;
        const char* after = nullptr; // a request held first, so that `held` is the later one of its name
    };
    // Listing and measuring both browse installation_proxy: measuring's is the one after the icons.
    const Case cases[] = {{"Browse", AppModel::ScanPhase::listing, false},
                          {"getIconState", AppModel::ScanPhase::icons, false},
                          {"Browse", AppModel::ScanPhase::measuring, false, "getIconState"},
                          {"store", AppModel::ScanPhase::enriching, true}};
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    // Starts at 1. Each of the first three cases adds just the full scan that follows the stop,
    // giving 2, 3 and 4; the last adds the stopped scan as well, giving 5 and then 6.
    std::size_t records = model->scanRecords().size();
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.held) + " in phase " + std::to_string(static_cast<int>(each.phase)));
        const std::string held = each.held;
        const int storeRequests = world.storeClient->requests();
        // The store lookup does not pass through the phone's gate, so the fake store client has
        // its own hold.
        if (held == "store") {
            // Nothing answered from the cache: the lookup asks the store and waits.
            std::filesystem::remove_all(world.stores.root / "cache" / "StoreLookup");
            world.storeClient->hold();
        } else if (each.after)
            gate->hold(each.after);
        else
            gate->hold(held);
        rescan();
        if (each.after) {
            ASSERT_TRUE(ModelTest::heldAt(*gate, each.after));
            gate->hold(held);
            gate->open(each.after);
        }
        ASSERT_TRUE(inPhase(each.phase));
        if (held != "store") {
            ASSERT_TRUE(ModelTest::heldAt(*gate, held));
        } else {
            // The client's counter keeps rising from case to case, so the wait is for one more
            // than before this scan.
            ASSERT_TRUE(world.storeClient->waitForRequests(storeRequests + 1));
        }
        model->cancelScan();
        ASSERT_TRUE(idle());
        EXPECT_FALSE(model->lastError());
        if (held == "store")
            world.storeClient->release();
        else
            gate->open(held);
        // Records are written between measuring and the store lookup, so a stop in the last phase
        // finds the scan already saved.
        if (each.saved)
            ++records;
        EXPECT_EQ(model->scanRecords().size(), records);
        ASSERT_TRUE(ModelTest::eventually([&] { return model->connectionState().isReady(); }));

        // A new token shows at once that the scan was accepted. Without this check, a refused scan
        // would show up just as a timeout in the wait below.
        const QUuid before = model->scanToken();
        rescan();
        ASSERT_NE(model->scanToken(), before) << "the scan started";
        ASSERT_TRUE(ModelTest::eventually([&] {
            return model->scanPhase() == AppModel::ScanPhase::idle && model->scanRecords().size() == records + 1;
        })) << model->statusLine();
        ++records;
        EXPECT_FALSE(model->lastError());
        EXPECT_TRUE(model->connectionState().isReady());
    }
}

TEST_F(ScanTest, AStopDuringTheIconsPhaseLeavesThePhoneFreeForTheNextScan)
{
    addPhone();
    // A device limit far above the wait below: the next scan must not wait for it.
    connect({20, 20, 20, 20, 20});
    ASSERT_TRUE(scanEnded());
    gate->hold("getIconState");
    rescan();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "getIconState"));
    ASSERT_EQ(model->scanPhase(), AppModel::ScanPhase::icons);
    model->cancelScan();
    ASSERT_TRUE(idle());
    // Counted after the stop, so any further arrival comes from the next scan.
    const std::size_t browses = gate->arrived("Browse");
    rescan();
    // The wait of 8 seconds is well below the limit of 20 given to connect, so a scan that waited
    // for the stopped request to time out would fail here.
    EXPECT_TRUE(ModelTest::pumpUntil([&] { return gate->arrived("Browse") > browses; }, 8))
        << "the next scan lists at once: " << model->statusLine();
    EXPECT_EQ(gate->waiting("getIconState"), 1u) << "while the stopped request's answer is still held";
    // The hold applies to the new scan's getIconState too, so it has to be opened before that scan
    // can end.
    gate->open("getIconState");
    const std::size_t records = model->scanRecords().size();
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->scanPhase() == AppModel::ScanPhase::idle && model->scanRecords().size() > records;
    })) << model->statusLine();
    EXPECT_FALSE(model->lastError());
    EXPECT_TRUE(model->connectionState().isReady());
}

TEST_F(ScanTest, AResetOrAnotherDeviceLeavesTheNewerStateAlone)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    const std::size_t records = model->scanRecords().size();

    // A reset while the composer works: the run stops at its next step.
    std::atomic<bool> composerHeld{true};
    std::atomic<int> composed{0};
    model->setWallpaperComposer([&](const auto& set, const auto& covered) {
        ++composed;
        while (composerHeld)
            std::this_thread::yield();
        return WallpaperComposer::compose(set, covered);
    });
    // With the choice cleared, a picture kept by the superseded run would be visible at the end.
    model->setWallpaperChoice(std::nullopt);
    model->scan();
    ASSERT_TRUE(ModelTest::eventually([&] { return composed == 1; }));
    model->resetScanState();
    // Read after the reset and before the composer is let go. If the old run continued or another
    // scan began, the token would differ later.
    const QUuid token = model->scanToken();
    composerHeld = false;
    // The condition is never true, so the event loop runs for the whole 0.3 seconds and late
    // results get their chance to arrive. Other tests below use the same way to show that nothing
    // more happens.
    ModelTest::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(model->scanPhase(), AppModel::ScanPhase::idle);
    EXPECT_EQ(model->scanToken(), token);
    EXPECT_FALSE(model->wallpaperChoice()) << "a picture composed for a superseded scan is not kept";
    EXPECT_EQ(model->scanRecords().size(), records);
}

TEST_F(ScanTest, ALockedServiceKeepsTheDeviceReady)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    // The refusal is set after the first scan, so connecting succeeds and the next scan is the one
    // that meets it. The error concerns one service, which is why the connection has to stay
    // ready.
    sim.simulator.update(muxID, [](DeviceSim::SimulatedDevice& device) {
        device.lockdown.refusedServices[DeviceSim::InstallationProxyService::serviceName] = "PasswordProtected";
    });
    model->scan();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->scanPhase() == AppModel::ScanPhase::idle && model->lastError(); }));
    EXPECT_EQ(model->lastError()->kind(), DeviceError::Kind::locked) << model->lastError()->guidance();
    EXPECT_TRUE(model->connectionState().isReady());
}

TEST_F(ScanTest, ADisconnectWhileListingReconnectsOnceThenShowsIt)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    // The listings of the user's apps; the details read browses the built-in ones.
    const std::size_t browsed = gate->arrived("Browse User");

    // The first loss: no message, and the model connects once more and scans. Only the listing is held:
    // the reconnect's details read browses too, before or after it.
    gate->hold("Browse User");
    rescan();
    // Holding again makes the reconnect's scan stop at the same request, so the state between the
    // two losses can be checked.
    dropHeld("Browse User", true);
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Browse User")) << "the reconnect scans again";
    EXPECT_FALSE(model->lastError());
    EXPECT_TRUE(model->connectionState().isReady());

    // The same loss in the scan after the reconnect is shown.
    dropHeld("Browse User");
    ASSERT_TRUE(ModelTest::eventually([&] { return model->lastError().has_value(); }));
    EXPECT_EQ(model->lastError()->kind(), DeviceError::Kind::disconnected);
    EXPECT_TRUE(model->connectionState().isDisconnected()) << model->connectionState().description();
    EXPECT_FALSE(model->deviceInfo());
    EXPECT_EQ(model->scanPhase(), AppModel::ScanPhase::idle);
    ModelTest::pumpUntil([] { return false; }, 0.3);
    // One listing comes from the rescan and one from the reconnect. A third would mean a second
    // reconnect.
    EXPECT_EQ(gate->arrived("Browse User"), browsed + 2) << "one reconnect only";
}

TEST_F(ScanTest, ATimeoutWhileMeasuringFailsTheConnectionAndKeepsTheListing)
{
    addPhone();
    // Four of the limits stay at 2 and the fourth is cut to 0.3 seconds, which shortens the wait
    // for the timeout.
    connect({2, 2, 2, 0.3, 2});
    ASSERT_TRUE(scanEnded());
    const std::size_t records = model->scanRecords().size();
    const std::size_t listed = model->apps().size();
    holdMeasuring();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->lastError().has_value(); }));
    EXPECT_EQ(model->lastError()->kind(), DeviceError::Kind::timedOut);
    EXPECT_EQ(model->connectionState(), DeviceCore::ConnectionState::failed(DeviceError::timedOut()));
    EXPECT_EQ(model->scanPhase(), AppModel::ScanPhase::idle);
    ASSERT_EQ(model->apps().size(), listed);
    // The fresh listing has replaced the measured apps of the first scan, so the count is
    // unchanged while the app sizes are gone.
    EXPECT_TRUE(std::none_of(model->apps().begin(), model->apps().end(), [](const auto& app) { return app.appSize.has_value(); }))
        << "the listing, not yet measured";
    EXPECT_EQ(model->scanRecords().size(), records);
    gate->open("Browse");
}

TEST_F(ScanTest, ARefusedIconStateGoesOnToMeasuring)
{
    addPhone();
    // The fault is set before connecting, so it already meets the first scan.
    board->update([](DeviceSim::SpringboardContent& content) {
        content.faults["getIconState"] = DeviceSim::SpringboardFault{DeviceSim::SpringboardFault::Kind::errorReply};
    });
    connect();
    ASSERT_TRUE(scanEnded());
    EXPECT_FALSE(model->lastError());
    EXPECT_EQ(model->scanRecords().size(), 1u);
    // One measured size is enough to show that the scan went past the refused request.
    EXPECT_TRUE(std::any_of(model->apps().begin(), model->apps().end(), [](const auto& app) { return app.appSize.has_value(); }));
}

TEST_F(ScanTest, AnotherDeviceChosenWhileMeasuringKeepsItsOwnScan)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    const std::size_t records = world.stores.scanStore->list(udid).size();
    const std::string second = addSecondPhone();
    ASSERT_TRUE(ModelTest::eventually([&] {
        return std::any_of(model->devices().begin(), model->devices().end(), [&](const auto& device) { return device.udid == second; });
    }));
    // Holds the first phone's browse; the second phone has a gate of its own, so its scan can
    // finish meanwhile.
    holdMeasuring();

    model->setSidebarSelection(AppModel::SidebarItem(second, Page::apps));
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == second && model->scanPhase() == AppModel::ScanPhase::idle &&
               model->scanRecords().size() == 1;
    })) << model->statusLine();
    const auto apps = model->apps();
    // Opened once the second phone's scan is complete, so a late answer from the first would meet
    // finished state, where any change shows.
    gate->open("Browse");
    ModelTest::pumpUntil([] { return false; }, 0.5);
    EXPECT_EQ(model->deviceInfo()->udid, second);
    EXPECT_EQ(model->scanPhase(), AppModel::ScanPhase::idle);
    EXPECT_EQ(model->apps().size(), apps.size());
    EXPECT_FALSE(model->lastError());
    // Read from the scan store by the first phone's identifier, because the model lists the
    // records of the second by now.
    EXPECT_EQ(world.stores.scanStore->list(udid).size(), records) << "the first phone's stopped scan saved nothing";
}

TEST_F(ScanTest, AnotherDeviceChosenWhileTheComposerWorksKeepsItsOwnScan)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    const std::size_t records = world.stores.scanStore->list(udid).size();
    const std::string second = addSecondPhone();
    ASSERT_TRUE(ModelTest::eventually([&] {
        return std::any_of(model->devices().begin(), model->devices().end(), [&](const auto& device) { return device.udid == second; });
    }));

    // Only the first phone's composition is held.
    std::atomic<bool> composerHeld{true};
    std::atomic<int> composed{0};
    model->setWallpaperComposer([&](const auto& set, const auto& covered) {
        // The counter's old value is compared, so the first call spins and later ones, such as the
        // second phone's, compose at once.
        if (composed++ == 0)
            while (composerHeld)
                std::this_thread::yield();
        return WallpaperComposer::compose(set, covered);
    });
    model->setWallpaperChoice(std::nullopt);
    rescan();
    ASSERT_TRUE(ModelTest::eventually([&] { return composed == 1; }));

    model->setSidebarSelection(AppModel::SidebarItem(second, Page::apps));
    // The second phone's composition may wait for the same pool, so the first is let go once it is connected.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->deviceInfo() && model->deviceInfo()->udid == second; }));
    composerHeld = false;
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->scanPhase() == AppModel::ScanPhase::idle && model->scanRecords().size() == 1;
    })) << model->statusLine();
    // Taken after the second phone's scan has ended; the wait below then shows whether the first
    // phone's composition changes anything.
    const QUuid token = model->scanToken();
    const std::size_t shown = model->apps().size();
    ModelTest::pumpUntil([] { return false; }, 0.5);
    EXPECT_EQ(model->deviceInfo()->udid, second);
    EXPECT_EQ(model->scanPhase(), AppModel::ScanPhase::idle);
    EXPECT_EQ(model->scanToken(), token);
    EXPECT_EQ(model->apps().size(), shown);
    EXPECT_FALSE(model->lastError());
    EXPECT_EQ(world.stores.scanStore->list(udid).size(), records);
}

TEST_F(ScanTest, AShownSavedScanKeepsItsSizesUntilMeasuringAndTheBinLosesRemovedApps)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    std::vector<DeviceCore::InstalledApp> saved = model->apps();
    ASSERT_TRUE(saved.front().appSize);
    // A made-up size that serves as a marker: as long as it is seen, the value comes from the
    // shown scan and not from measuring.
    saved.front().appSize = 4242;
    model->setApps(saved);
    // Marks the shown apps as coming from a saved scan, which is the case in which the listing
    // keeps their sizes. Without such a date, as in the timeout test above, the listed apps have
    // no size until measured.
    model->setCachedScanDate(world.stores.clock->now());
    // One app that is installed and one that is not, so that the scan has something to keep and
    // something to drop.
    model->setTray({saved.front().bundleID, "com.example.removed"});

    holdMeasuring();
    const auto shown = std::find_if(model->apps().begin(), model->apps().end(),
                                    [&](const auto& app) { return app.bundleID == saved.front().bundleID; });
    ASSERT_NE(shown, model->apps().end());
    EXPECT_EQ(shown->appSize, std::optional<std::int64_t>(4242)) << "the saved size stays until measuring";
    gate->open("Browse");
    ASSERT_TRUE(ModelTest::eventually([&] { return model->scanPhase() == AppModel::ScanPhase::idle && model->scanRecords().size() == 2; }));
    EXPECT_FALSE(model->cachedScanDate());
    // The marker has been replaced by a measured size, and the apps no longer count as those of a
    // saved scan.
    EXPECT_NE(model->apps().front().appSize, std::optional<std::int64_t>(4242));
    EXPECT_EQ(model->tray(), std::vector<std::string>{saved.front().bundleID});
}

TEST_F(ScanTest, AScanThatMeasuresMakesTheReconnectAvailableAgain)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    // Two rounds, because the second loss would be shown as an error if the successful scan in
    // between had not made the reconnect available again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::size_t records = model->scanRecords().size();
        gate->hold("Browse");
        rescan();
        dropHeld("Browse");
        // The reconnect's scan runs to its end.
        ASSERT_TRUE(ModelTest::eventually([&] {
            // The scan that lost its connection saves nothing, so one more record is the
            // reconnect's scan.
            return model->scanPhase() == AppModel::ScanPhase::idle && model->scanRecords().size() == records + 1;
        })) << model->statusLine();
        EXPECT_FALSE(model->lastError());
        EXPECT_FALSE(model->reconnectedAfterFailure());
    }
}

// The phone unplugged while a phase waits for it: the scan ends without a message or a reconnect,
// nothing is saved, and once it is back Scan Now connects it and scans it.
TEST_F(ScanTest, APhoneUnpluggedDuringAScanEndsItQuietly)
{
    struct Case {
        const char* held;
        const char* after;
        AppModel::ScanPhase phase;
    };
    const Case cases[] = {{"Browse", nullptr, AppModel::ScanPhase::listing},
                          {"getIconPNGData", nullptr, AppModel::ScanPhase::icons},
                          {"Browse", "getIconState", AppModel::ScanPhase::measuring}};
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    const std::string moved = model->apps().front().bundleID;
    // Raised before each use, so each round's date is newer than that of the round before, and the
    // changed icon is fetched again. The icons case needs that: without a fetch there would be no
    // getIconPNGData to hold.
    double newer = 900000000;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.held);
        const std::size_t records = world.stores.scanStore->list(udid).size();
        // An icon to fetch, newer than the one kept.
        board->setIconModificationDate(moved, DeviceCore::Date{++newer});
        holdIn(each.held, each.after);
        ASSERT_EQ(model->scanPhase(), each.phase);
        // In the cases that hold Browse, the held one has already been counted as arrived, so the
        // number must not rise at all afterwards.
        const std::size_t browsed = gate->arrived("Browse");
        sim.simulator.removeDevice(muxID);
        ASSERT_TRUE(ModelTest::eventually([&] {
            // Idle alone could be seen before the model has dealt with the removal, so the end of
            // the session and the missing list entry are awaited too.
            return model->scanPhase() == AppModel::ScanPhase::idle && !model->session() && !listed(udid);
        }));
        // The phone that comes back uses the same gate, and a hold left in place would stop its
        // scan as well.
        gate->open(each.held);
        ModelTest::pumpUntil([] { return false; }, 0.3);
        EXPECT_FALSE(model->lastError());
        EXPECT_TRUE(model->connectionState().isDisconnected()) << model->connectionState().description();
        EXPECT_EQ(model->scanPhase(), AppModel::ScanPhase::idle);
        EXPECT_EQ(gate->arrived("Browse"), browsed) << "no reconnect";
        EXPECT_EQ(world.stores.scanStore->list(udid).size(), records);

        addPhone();
        ASSERT_TRUE(ModelTest::eventually([&] { return listed(udid); }));
        // The clock is moved by hand because scanNow is called directly rather than through
        // rescan; within the same second the scan would share a file and the count would not grow.
        world.stores.clock->advance(1);
        model->scanNow(udid);
        ASSERT_TRUE(ModelTest::eventually([&] {
            return model->scanPhase() == AppModel::ScanPhase::idle && model->connectionState().isReady() &&
                   world.stores.scanStore->list(udid).size() > records;
        })) << model->statusLine();
        EXPECT_FALSE(model->lastError());
    }
}

// A phone that the multiplexer no longer lists but whose connection still stands: when that
// connection is lost, there is nothing to reconnect to and the loss is shown.
TEST_F(ScanTest, ALossAfterThePhoneLeftTheListIsShownWithoutAReconnect)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    holdIn("Browse");
    const std::size_t browsed = gate->arrived("Browse");
    sim.simulator.update(muxID, [](DeviceSim::SimulatedDevice& device) { device.listed = false; });
    // Run to its end before the connection is dropped, so that the model no longer lists the phone
    // when the loss arrives. Were it still listed, the model could try to reconnect.
    ASSERT_TRUE(ModelTest::runToEnd(model->refreshDevices(false)));
    ASSERT_FALSE(listed(udid));
    dropHeld("Browse");
    ASSERT_TRUE(ModelTest::eventually([&] { return model->lastError().has_value(); }));
    EXPECT_EQ(model->lastError()->kind(), DeviceError::Kind::disconnected);
    EXPECT_TRUE(model->connectionState().isDisconnected()) << model->connectionState().description();
    EXPECT_FALSE(model->deviceInfo());
    EXPECT_EQ(model->scanPhase(), AppModel::ScanPhase::idle);
    ModelTest::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(gate->arrived("Browse"), browsed) << "no reconnect";
    EXPECT_FALSE(model->reconnectedAfterFailure());
}

TEST_F(ScanTest, ScanNowScansTheSelectedPhoneAndConnectsItFirstWhileItIsNotReady)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    std::size_t records = model->scanRecords().size();

    // Ready: the scan starts at once.
    world.stores.clock->advance(1);
    const QUuid before = model->scanToken();
    model->scanNow(udid);
    // Checked without running the event loop: with a ready phone the scan starts within the call.
    EXPECT_NE(model->scanToken(), before);
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->scanPhase() == AppModel::ScanPhase::idle && model->scanRecords().size() == records + 1;
    }));
    ++records;

    // Still connecting: Scan Now connects once more, and that connection ends in a scan.
    gate->hold("StartSession");
    const std::size_t sessions = gate->arrived("StartSession");
    model->retryConnection();
    ASSERT_TRUE(ModelTest::heldAt(*gate, "StartSession"));
    ASSERT_FALSE(model->connectionState().isReady());
    world.stores.clock->advance(1);
    model->scanNow(udid);
    // One waiting session belongs to retryConnection and the second to scanNow, so both attempts
    // are at the gate at the same time.
    ASSERT_TRUE(ModelTest::heldAt(*gate, "StartSession", 2)) << "a second connection attempt";
    gate->open("StartSession");
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->connectionState().isReady() && model->scanPhase() == AppModel::ScanPhase::idle &&
               model->scanRecords().size() > records;
    })) << model->connectionState().description() << " " << model->statusLine();
    // At least two more sessions than before: the two held ones. Further ones are allowed and not
    // counted against the test.
    EXPECT_GE(gate->arrived("StartSession"), sessions + 2);
    EXPECT_FALSE(model->lastError());
}

TEST_F(ScanTest, ScanNowOfAnotherPhoneFromAllDevicesShowsItsApps)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    const std::string second = addSecondPhone();
    ASSERT_TRUE(ModelTest::eventually([&] { return listed(second); }));
    model->setPage(Page::allDevices);
    model->scanNow(second);
    // Page and selection change within the call, before the second phone is connected; its details
    // and its scan are awaited below.
    EXPECT_EQ(model->page(), Page::apps);
    EXPECT_EQ(model->selectedUDID(), second);
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == second &&
               model->scanPhase() == AppModel::ScanPhase::idle && model->scanRecords().size() == 1;
    })) << model->statusLine();
    EXPECT_EQ(model->scanRecords().front().url.parent_path().filename(), second);
}

TEST_F(ScanTest, WithoutFileSharingAppsTheDocumentsTaskIsStillReplaced)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    // A copy of the handle, so that the old task can still be asked about after the model has
    // replaced it.
    const std::optional<TaskHandle> first = model->documentsMeasureTask();
    ASSERT_TRUE(first);

    std::vector<DeviceSim::SimulatedApp> apps = profile.apps;
    // The file sharing key is removed from a copy of the profile's apps, and setApps gives that
    // list to the phone, so the next scan reads apps with no documents to share.
    for (auto& app : apps)
        app.attributes.erase("UIFileSharingEnabled");
    proxy->setApps(apps);
    rescan();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->scanRecords().size() == 2; }));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(std::none_of(model->apps().begin(), model->apps().end(),
                             [](const auto& app) { return app.supportsFileSharing.value_or(false); }));
    ASSERT_TRUE(model->documentsMeasureTask());
    EXPECT_NE(*model->documentsMeasureTask(), *first) << "a new task, with nothing to measure";
    EXPECT_TRUE(first->isCancelled());
}

// The shared documents of a phone are measured for the phone and connection they started with: a
// size that comes back after another phone was chosen is kept for neither.
TEST_F(ScanTest, DocumentSizesThatComeBackAfterAnotherPhoneWasChosenAreDropped)
{
    // Kept outside the customizing function, so that the test can change the containers once the
    // phone is running.
    std::shared_ptr<DeviceSim::SimulatedHouseArrest> houseArrest;
    addPhone([&](DeviceSim::SimulatedDevice& device) {
        houseArrest = DeviceSim::FileServices::install(device, profile).houseArrest;
    });
    connect();
    ASSERT_TRUE(scanEnded());
    const auto sharing = std::find_if(model->apps().begin(), model->apps().end(),
                                      [](const auto& app) { return app.supportsFileSharing.value_or(false); });
    ASSERT_NE(sharing, model->apps().end());
    const std::string first = sharing->bundleID;

    // This phone's documents of that app take 12345 bytes.
    DeviceSim::SimulatedContainer container;
    container.root = DeviceSim::SimulatedFile::folder(
        {{"Documents", DeviceSim::SimulatedFile::folder({{"big.bin", DeviceSim::SimulatedFile::file(DeviceCore::Bytes(12345))}})}});
    houseArrest->setContainer(first, container);
    // Recognises the size by the 12345 bytes placed in big.bin, so another size measured for the
    // same app does not count.
    const auto measured = [&](const std::map<std::string, std::int64_t>& sizes) {
        const auto found = sizes.find(first);
        return found != sizes.end() && found->second == 12345;
    };
    rescan();
    ASSERT_TRUE(ModelTest::eventually([&] { return measured(model->documentSizes()); }));
    // Reads the saved sizes for the first phone's identifier, whichever phone is selected. The
    // result is empty when nothing is stored; values that are not integers are skipped.
    const auto storedSizes = [&] {
        std::map<std::string, std::int64_t> sizes;
        if (const auto stored = world.stores.defaults->dictionary("documents.sizes." + udid))
            for (const auto& [id, value] : *stored)
                if (const auto bytes = value.integer())
                    sizes[id] = *bytes;
        return sizes;
    };
    ASSERT_TRUE(measured(storedSizes()));

    // Measured again, held at the device; meanwhile the second phone is chosen.
    auto holding = std::make_shared<std::atomic<bool>>(true);
    auto arrived = std::make_shared<std::atomic<int>>(0);
    houseArrest->files(first)->setOnRequest([holding, arrived](const auto&) {
        ++*arrived;
        while (*holding)
            std::this_thread::yield();
    });
    // A failed assertion leaves the test early; the destructor then still ends the spinning, so
    // that the simulated device is not left waiting.
    struct Release {
        std::shared_ptr<std::atomic<bool>> holding;
        ~Release() { *holding = false; }
    } release{holding};
    const std::string second = addSecondPhone();
    ASSERT_TRUE(ModelTest::eventually([&] { return listed(second); }));
    ASSERT_TRUE(idle());
    rescan();
    // The size request has reached the device and is spinning there, so the change of phone
    // certainly falls within a measurement.
    ASSERT_TRUE(ModelTest::eventually([&] { return *arrived > 0; }));
    model->setSidebarSelection(AppModel::SidebarItem(second, Page::apps));
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == second &&
               model->scanPhase() == AppModel::ScanPhase::idle && model->scanRecords().size() == 1;
    })) << model->statusLine();
    // The sizes saved by the earlier scan are removed first, so anything found afterwards must
    // come from the late answer.
    world.stores.defaults->remove("documents.sizes." + udid);
    *holding = false;
    ModelTest::pumpUntil([] { return false; }, 0.5);
    // Both phones have the same apps, so a late size would find a matching identifier on the
    // second phone. The identifier alone therefore cannot keep the two apart.
    EXPECT_FALSE(measured(model->documentSizes())) << "the first phone's size is not shown for the second";
    EXPECT_TRUE(storedSizes().empty()) << "nothing saved for the phone left behind";
}

// Stop or a reset while the store details are fetched: the scan ends quietly, already saved.
TEST_F(ScanTest, AStopOrResetWhileFetchingStoreDetailsEndsTheSavedScanQuietly)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    // Both ways of ending the scan go through the same steps and must leave the same notice,
    // record count and connection.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "stop");
        const std::size_t records = model->scanRecords().size();
        const int requests = world.storeClient->requests();
        // Nothing answered from the cache: the lookup asks the store.
        std::filesystem::remove_all(world.stores.root / "cache" / "StoreLookup");
        world.storeClient->hold();
        rescan();
        ASSERT_TRUE(inPhase(AppModel::ScanPhase::enriching));
        ASSERT_TRUE(world.storeClient->waitForRequests(requests + 1));
        if (reset)
            model->resetScanState();
        else
            model->cancelScan();
        // Taken after the stop or reset. An unchanged token at the end shows that the released
        // store answers started nothing new.
        const QUuid token = model->scanToken();
        ASSERT_TRUE(idle());
        world.storeClient->release();
        ModelTest::pumpUntil([] { return false; }, 0.5);
        EXPECT_EQ(model->scanPhase(), AppModel::ScanPhase::idle);
        EXPECT_EQ(model->scanToken(), token);
        EXPECT_EQ(model->scanRecords().size(), records + 1) << "saved before the store details";
        // The stopped lookup's answers stand like any others, and the notice says what they are.
        const std::string count = std::to_string(model->apps().size());
        EXPECT_EQ(model->storeNotice(), "Store lookup was cancelled. (" + count + " of " + count + " apps)");
        EXPECT_FALSE(model->lastError());
        EXPECT_TRUE(model->connectionState().isReady());
    }
}

// One step of the Home Screen phase fails: the scan goes on, and only what that step gives is missed.
TEST_F(ScanTest, AFailedHomeScreenStepSkipsOnlyWhatComesOfIt)
{
    addPhone();
    connect();
    ASSERT_TRUE(scanEnded());
    DeviceHealthStore health(world.stores.root / "data" / "Health");

    // The metrics cannot be read: the ones known stay, shown and saved, and no screen change is noticed.
    const std::optional<DeviceCore::HomeScreenMetrics> metrics = model->homeScreenMetrics();
    ASSERT_TRUE(metrics);
    // The phone would report a different screen, but its metrics command fails. If the model took
    // over new metrics all the same, the comparison and the missing message below would show it.
    board->setMetricsPreset(DeviceSim::MetricsPreset::foldableClosed);
    board->update([](DeviceSim::SpringboardContent& content) {
        content.faults["getHomeScreenIconMetrics"] =
            DeviceSim::SpringboardFault{DeviceSim::SpringboardFault::Kind::errorReply, 0, "no metrics", -1};
    });
    rescan();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->scanRecords().size() == 2; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(model->homeScreenMetrics(), metrics);
    EXPECT_FALSE(model->toast());
    ASSERT_TRUE(health.lastHomeScreen(udid));
    EXPECT_EQ(health.lastHomeScreen(udid)->metrics, metrics);
    // The layout is read by another request and is still saved, next to the metrics known from
    // before.
    EXPECT_EQ(std::optional<DeviceCore::HomeScreenState>(health.lastHomeScreen(udid)->state), model->homeScreenState());
    EXPECT_FALSE(model->lastError());

    // No wallpaper can be read: the picture and its choice stay, and a changed icon is still fetched.
    board->update([](DeviceSim::SpringboardContent& content) {
        // Clearing first removes the metrics fault, so this scan differs from a normal one in the
        // wallpaper alone. The three wallpaper commands fail together, so that none can stand in
        // for another.
        content.faults.clear();
        for (const char* command : {"getHomeScreenWallpaperPNGData", "getWallpaperInfo", "getWallpaperPreviewImage"})
            content.faults[command] =
                DeviceSim::SpringboardFault{DeviceSim::SpringboardFault::Kind::errorReply, 0, "no picture", -1};
    });
    const std::optional<WallpaperComposer::Choice> choice = model->wallpaperChoice();
    ASSERT_TRUE(choice);
    const std::optional<QImage> picture = model->iconStore()->wallpaper();
    ASSERT_TRUE(picture);
    board->clearRequests();
    const std::string moved = model->apps().back().bundleID;
    const auto dates = model->homeScreen()->iconModificationDates();
    board->setIconModificationDate(moved, (dates.count(moved) ? dates.at(moved) : DeviceCore::Date{0}).adding(1));
    rescan();
    ASSERT_TRUE(ModelTest::eventually([&] { return model->scanRecords().size() == 3; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(model->wallpaperChoice(), choice);
    const std::optional<QImage> kept = model->iconStore()->wallpaper();
    ASSERT_TRUE(kept);
    // Compares the images themselves, so a picture that was replaced by a different one is noticed
    // as well.
    EXPECT_EQ(*kept, *picture);
    ASSERT_EQ(board->iconRequests().size(), 1u);
    EXPECT_EQ(board->iconRequests().front().bundleID, moved);
    EXPECT_FALSE(model->lastError());
}

TEST(ScanStart, IsRefusedWithoutAReadyDeviceAndKeepsTheLastError)
{
    ModelTest::ModelWorld world;
    auto model = world.make();
    // An error set beforehand shows that a refused scan leaves it in place; a scan that started
    // would be expected to begin without it.
    model->setLastError(DeviceError::timedOut());
    const QUuid token = model->scanToken();
    model->scan();
    EXPECT_EQ(model->scanToken(), token);
    EXPECT_FALSE(model->scanTask());
    EXPECT_EQ(model->lastError(), std::optional<DeviceError>(DeviceError::timedOut()));
}

// The status line outside a device: each phase's text from the progress fields.
TEST(ScanStatusLine, EachPhaseSaysWhatTheScanDoes)
{
    ModelTest::ModelWorld world;
    auto model = world.make();
    EXPECT_EQ(model->statusLine(), "");
    // The third app has no size: it counts among the 3 apps and adds nothing to the sum, 1,000,000
    // + 2,000,000 = 3,000,000.
    model->setApps({ModelTest::app("a", 1'000'000), ModelTest::app("b", 2'000'000), ModelTest::app("c")});
    EXPECT_EQ(model->statusLine(), "3 apps \u00B7 " + ByteText::string(3'000'000) + " in apps \u00B7 " +
                                       ByteText::string(0) + " in data");
    model->setScanPhase(AppModel::ScanPhase::listing);
    EXPECT_EQ(model->statusLine(), "Listing apps\u2026 0");
    model->setScanPhase(AppModel::ScanPhase::icons);
    // As long as no icon progress is set, the phase describes reading the Home Screen; with
    // progress it switches to fetching icons.
    EXPECT_EQ(model->statusLine(), "Reading the Home Screen\u2026");
    model->setIconProgress(AppModel::IconProgress{5, 40});
    EXPECT_EQ(model->statusLine(), "Fetching icons from the iPhone\u2026 5/40");
    model->setScanPhase(AppModel::ScanPhase::measuring);
    DeviceCore::ScanProgress listing;
    listing.phase = DeviceCore::ScanProgress::Phase::listing;
    listing.completed = 42;
    model->setScanProgress(listing);
    // No total is set yet, so the number of apps, 3, takes its place even though 42 are done. Once
    // the total is 1200, it is used instead.
    EXPECT_EQ(model->statusLine(), "Measuring sizes\u2026 42/3");
    listing.total = 1200;
    model->setScanProgress(listing);
    EXPECT_EQ(model->statusLine(), "Measuring sizes\u2026 42/1200");
    model->setScanPhase(AppModel::ScanPhase::enriching);
    EXPECT_EQ(model->statusLine(), "Fetching store details\u2026");
    // Store progress adds the numbers to the same text: 7 of 12 gives "7/12".
    model->setStoreProgress(AppModel::StoreProgress{7, 12});
    EXPECT_EQ(model->statusLine(), "Fetching store details\u2026 7/12");
}

} // namespace
} // namespace Sorrelby
