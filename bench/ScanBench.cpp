// A scan (listing, then measuring) of a simulated device with 500 and with 5,000 apps (the benchmark's
// argument), timed in real time against moving the same reply bytes over a loopback socket and parsing each
// with pugixml alone: the scan's work is on the session's and the device's threads. The simulated device's
// replies are encoded before anything is timed. Targets: the 500-app scan takes at most 3 times the raw
// move with pugixml, and the 5,000-app scan grows no faster than its byte count.
#include "DeviceCore/session/DeviceSession.h"
#include "DeviceCore/services/InstallationProxyClient.h"
#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/plist/PlistCodecDetail.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/SocketStream.h"
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/SimSocket.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <time.h>

using namespace DeviceCore;

namespace {

struct ScanSetup {
    int appCount;
    DeviceSim::TemporarySocketPath socket;
    DeviceSim::DeviceSimulator simulator;
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
    std::shared_ptr<DeviceSession> session;
    std::vector<Bytes> frames; // every reply frame of one scan
    std::size_t totalBytes = 0;
    double sessionSeconds = 0; // the session thread's processor time at the end of the last scan

    explicit ScanSetup(int count)
        : appCount(count),
          proxy(std::make_shared<DeviceSim::InstallationProxyService>(DeviceSim::InstallationProxyService::sampleApps(count)))
    {
        simulator.start(socket.path());
        DeviceSim::SimulatedDevice device;
        device.udid = "BENCH-DEVICE";
        device.domains[""] = PlistDictionary{{"DeviceName", "Bench"}, {"ProductType", "iPhone15,2"},
                                             {"ProductVersion", "17.5"}};
        auto service = proxy;
        device.services[DeviceSim::InstallationProxyService::serviceName] =
            [service](DeviceSim::ServiceConnection& connection) { service->serve(connection.stream); };
        USBMuxDevice entry;
        entry.muxID = simulator.addDevice(device);
        entry.udid = "BENCH-DEVICE";
        entry.connectionType = "USB";
        session = DeviceSession::make(entry, std::make_shared<LiveTransport>(socket.path()));
        std::promise<void> connected;
        session->connect([&](Result<ConnectionState>) { connected.set_value(); });
        connected.get_future().get();
        if (!session->state().isReady()) {
            std::fprintf(stderr, "the simulated device did not connect\n");
            std::exit(1);
        }

        auto attributes = [](const std::vector<std::string>& names) {
            PlistArray array;
            for (const auto& name : names)
                array.emplace_back(name);
            return array;
        };
        for (const auto* names : {&InstallationProxyClient::identityAttributes(), &InstallationProxyClient::sizeAttributes()}) {
            const PlistDictionary options{{"ApplicationType", "User"}, {"ReturnAttributes", attributes(*names)}};
            for (const auto& reply : proxy->browseReplies(options)) {
                frames.push_back(PlistFraming::frame(reply));
                totalBytes += frames.back().size();
            }
            proxy->prepareBrowse(options);
        }
    }

    void scan()
    {
        std::promise<bool> done;
        session->scan({}, [&](Result<AppInventory> result) {
            timespec now{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now); // the completion runs on the session thread
            sessionSeconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
            done.set_value(result.ok() && result->apps.size() == static_cast<std::size_t>(appCount));
        });
        if (!done.get_future().get()) {
            std::fprintf(stderr, "the scan failed\n");
            std::exit(1);
        }
    }

    // The same reply bytes, frame by frame, from a writer thread to a reader over a socket pair; with
    // `parse`, each body is also parsed by pugixml, as the least a reader of the replies must do.
    void raw(bool parse = false)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            std::exit(1);
        auto reader = std::make_shared<SocketStream>(pair[0]);
        auto writer = std::make_shared<SocketStream>(pair[1]);
        std::thread sending([&] {
            for (const auto& frame : frames)
                writer->write(frame);
        });
        std::size_t received = 0;
        for (const auto& frame : frames) {
            const Bytes header = reader->read(4);
            const Bytes body = reader->read(frame.size() - 4);
            received += header.size() + body.size();
            if (parse) {
                pugi::xml_document document;
                received += document.load_buffer(body.data(), body.size()) ? 1 : 0;
            }
        }
        sending.join();
        benchmark::DoNotOptimize(received);
    }
};

// One simulated device per app count, made once.
ScanSetup& setup(int appCount = 500)
{
    static std::map<int, std::unique_ptr<ScanSetup>> setups;
    auto& instance = setups[appCount];
    if (!instance)
        instance = std::make_unique<ScanSetup>(appCount);
    return *instance;
}

void BM_Scan(benchmark::State& state)
{
    ScanSetup& scan = setup(static_cast<int>(state.range(0)));
    scan.scan();
    const double before = scan.sessionSeconds;
    for (auto _ : state)
        scan.scan();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scan.totalBytes));
    // The session thread does only this scan's work: the part of its wall time that is the client's.
    state.counters["session_cpu_ms"] =
        benchmark::Counter((scan.sessionSeconds - before) * 1e3 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Scan)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawLoopback(benchmark::State& state)
{
    ScanSetup& scan = setup(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scan.raw();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scan.totalBytes));
}
BENCHMARK(BM_RawLoopback)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawLoopbackWithPugixml(benchmark::State& state)
{
    ScanSetup& scan = setup(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scan.raw(true);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scan.totalBytes));
}
BENCHMARK(BM_RawLoopbackWithPugixml)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the time goes: the client's parsing of the same frames without any socket, and the simulated
// device's writing of them.
void BM_ClientDecodeOnly(benchmark::State& state)
{
    for (auto _ : state) {
        std::size_t apps = 0;
        for (const auto& frame : setup().frames) {
            Plist value = decodePlist(std::span(frame).subspan(4));
            if (const Plist* list = value.get("CurrentList"); list && list->array())
                for (const auto& entry : *list->array())
                    apps += InstalledApp::fromBrowseEntry(*entry.dictionary()).has_value();
        }
        benchmark::DoNotOptimize(apps);
    }
}
BENCHMARK(BM_ClientDecodeOnly)->Unit(benchmark::kMillisecond);

// The same with every reply read the careful way (pugixml's document, then a walk of it): what the one-pass
// reader saves.
void BM_ClientDecodeCarefully(benchmark::State& state)
{
    for (auto _ : state) {
        std::size_t apps = 0;
        for (const auto& frame : setup().frames) {
            const std::string_view body(reinterpret_cast<const char*>(frame.data()) + 4, frame.size() - 4);
            Plist value = PlistDetail::decodeXMLCarefully(body);
            if (const Plist* list = value.get("CurrentList"); list && list->array())
                for (const auto& entry : *list->array())
                    apps += InstalledApp::fromBrowseEntry(*entry.dictionary()).has_value();
        }
        benchmark::DoNotOptimize(apps);
    }
}
BENCHMARK(BM_ClientDecodeCarefully)->Unit(benchmark::kMillisecond);

void BM_DeviceEncodeOnly(benchmark::State& state)
{
    const auto& names = InstallationProxyClient::identityAttributes();
    PlistArray attributes(names.begin(), names.end());
    const PlistDictionary options{{"ApplicationType", "User"}, {"ReturnAttributes", attributes}};
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& reply : setup().proxy->browseReplies(options))
            bytes += PlistFraming::frame(reply).size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_DeviceEncodeOnly)->Unit(benchmark::kMillisecond);

template <typename F> double medianMilliseconds(F&& run, int rounds)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const int count : {500, 5000})
        setup(count); // certificates, simulators and connections are made before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    std::map<int, std::pair<double, std::size_t>> scans; // ms and bytes by app count
    for (const int count : {500, 5000}) {
        ScanSetup& each = setup(count);
        const int rounds = count > 500 ? 5 : 15;
        const double scan = medianMilliseconds([&] { each.scan(); }, rounds);
        const double raw = medianMilliseconds([&] { each.raw(); }, rounds);
        const double parsed = medianMilliseconds([&] { each.raw(true); }, rounds);
        scans[count] = {scan, each.totalBytes};
        std::printf("scan of %d apps: %.2f ms; the same %zu reply bytes raw: %.2f ms (ratio %.2f), raw and parsed "
                    "by pugixml: %.2f ms (ratio %.2f, target <= 3)\n",
                    count, scan, each.totalBytes, raw, scan / raw, parsed, scan / parsed);
    }
    std::printf("5,000 apps against 500: %.2f times the time for %.2f times the bytes (target: no faster growth)\n",
                scans[5000].first / scans[500].first,
                static_cast<double>(scans[5000].second) / static_cast<double>(scans[500].second));
    benchmark::Shutdown();
    return 0;
}
