// Export of an app's 200 MB Documents tree from a simulated device (house_arrest under TLS, then AFC in
// 1 MiB reads, written to disk with the modification times) against moving the same file bytes raw
// through TLS over a loopback socket. Target: the export reaches at least 80 percent of the raw
// throughput.
#include "DeviceCore/pairing/TLSIdentity.h"
#include "DeviceCore/pairing/TLSStream.h"
#include "DeviceCore/session/DeviceSession.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/SocketStream.h"
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/FileServices.h"
#include "tools/devicesim/SimPKI.h"
#include "tools/devicesim/SimSocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include <openssl/ssl.h>
#include <sys/socket.h>

using namespace DeviceCore;

namespace {

constexpr const char* bundleID = "com.example.bench";
constexpr int folderCount = 4;
constexpr int filesPerFolder = 25;
constexpr std::size_t fileSize = 2'000'000; // 100 files: 200 MB
constexpr std::size_t chunk = 1048576;

Bytes fileBytes(int index)
{
    Bytes bytes(fileSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u + static_cast<unsigned>(index) * 40503u) >> 11);
    return bytes;
}

SSL_CTX* serverContext()
{
    const auto& identity = DeviceSim::SimPKI::shared().device;
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_use_certificate_ASN1(context, static_cast<int>(identity.certificateDER.size()), identity.certificateDER.data());
    SSL_CTX_use_PrivateKey_ASN1(EVP_PKEY_RSA, context, identity.keyDER.data(), static_cast<long>(identity.keyDER.size()));
    return context;
}

struct ExportSetup {
    DeviceSim::TemporarySocketPath socket;
    DeviceSim::DeviceSimulator simulator;
    std::shared_ptr<DeviceSession> session;
    std::vector<Bytes> files;
    std::size_t totalBytes = 0;
    std::filesystem::path destination;

    ExportSetup()
    {
        DeviceSim::SimulatedContainer container;
        container.root = DeviceSim::SimulatedFile::folder();
        for (int folder = 0; folder < folderCount; ++folder) {
            for (int file = 0; file < filesPerFolder; ++file) {
                const int index = folder * filesPerFolder + file;
                files.push_back(fileBytes(index));
                totalBytes += files.back().size();
                container.root.add("Documents/Folder " + std::to_string(folder) + "/file-" + std::to_string(file) + ".bin",
                                   DeviceSim::SimulatedFile::file(files.back(), 1'714'400'000'000'000'000 + index));
            }
        }

        simulator.start(socket.path());
        DeviceSim::SimulatedDevice device;
        device.udid = "BENCH-DEVICE";
        device.domains[""] = PlistDictionary{{"DeviceName", "Bench"}, {"ProductType", "iPhone15,2"},
                                             {"ProductVersion", "17.5"}};
        DeviceSim::FileServices::install(device, DeviceSim::SimulatedFile::folder(), DeviceSim::SimulatedFile::folder(),
                                         {{bundleID, container}});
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
        destination = std::filesystem::temp_directory_path() /
                      ("sorrelby-export-bench-" + std::to_string(static_cast<long>(::getpid())));
    }

    ~ExportSetup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(destination, ignored);
    }

    void clear()
    {
        std::error_code ignored;
        std::filesystem::remove_all(destination, ignored);
    }

    void exportTree()
    {
        std::promise<bool> done;
        session->exportDocuments(bundleID, destination, {}, [&](Result<DeviceSession::ExportSummary> result) {
            done.set_value(result.ok() && result->bytes == static_cast<std::int64_t>(totalBytes));
        });
        if (!done.get_future().get()) {
            std::fprintf(stderr, "the export failed\n");
            std::exit(1);
        }
    }

    // The same file bytes, in 1 MiB writes, from a TLS server thread to a TLS client over a socket pair;
    // the handshake is not timed.
    struct RawLink {
        std::shared_ptr<TLSStream> server;
        std::shared_ptr<TLSStream> client;
    };
    RawLink rawLink()
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            std::exit(1);
        auto serverSocket = std::make_shared<SocketStream>(pair[0]);
        auto clientSocket = std::make_shared<SocketStream>(pair[1]);
        const auto& pki = DeviceSim::SimPKI::shared();
        auto server = std::async(std::launch::async, [&] {
            SSL_CTX* context = serverContext();
            auto stream = std::make_shared<TLSStream>(serverSocket, context, TLSStream::Role::server,
                                                      pki.host.certificateDER);
            SSL_CTX_free(context);
            return stream;
        });
        auto client = TLSStream::connect(clientSocket, TLSIdentity(pki.host.certificateDER, pki.host.keyDER),
                                         pki.device.certificateDER);
        return RawLink{server.get(), client};
    }

    void raw(const RawLink& link)
    {
        std::thread sending([&] {
            for (const auto& file : files) {
                for (std::size_t offset = 0; offset < file.size(); offset += chunk)
                    link.server->write(std::span(file).subspan(offset, std::min(chunk, file.size() - offset)));
            }
        });
        std::size_t received = 0;
        while (received < totalBytes)
            received += link.client->read(std::min(chunk, totalBytes - received)).size();
        sending.join();
        benchmark::DoNotOptimize(received);
    }
};

ExportSetup& setup()
{
    static ExportSetup instance;
    return instance;
}

void BM_Export200MB(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        setup().clear();
        state.ResumeTiming();
        setup().exportTree();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * setup().totalBytes));
}
BENCHMARK(BM_Export200MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawTLS200MB(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const auto link = setup().rawLink();
        state.ResumeTiming();
        setup().raw(link);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * setup().totalBytes));
}
BENCHMARK(BM_RawTLS200MB)->Unit(benchmark::kMillisecond)->UseRealTime();

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    setup(); // the tree, the certificates and the connection are made before anything is timed
    benchmark::RunSpecifiedBenchmarks();

    // Alternating rounds, so that both see the same machine; the median, and the best round of each (the
    // one least disturbed by other work on the machine).
    std::vector<double> exportTimes;
    std::vector<double> rawTimes;
    const int rounds = std::getenv("SORRELBY_BENCH_ROUNDS") ? std::atoi(std::getenv("SORRELBY_BENCH_ROUNDS")) : 11;
    for (int round = 0; round < std::max(rounds, 1); ++round) {
        setup().clear();
        auto start = std::chrono::steady_clock::now();
        setup().exportTree();
        exportTimes.push_back(seconds(std::chrono::steady_clock::now() - start));
        const auto link = setup().rawLink();
        start = std::chrono::steady_clock::now();
        setup().raw(link);
        rawTimes.push_back(seconds(std::chrono::steady_clock::now() - start));
    }
    const double megabytes = static_cast<double>(setup().totalBytes) / 1e6;
    const auto report = [&](const char* what, double exportSeconds, double rawSeconds) {
        const double exportRate = megabytes / exportSeconds;
        const double rawRate = megabytes / rawSeconds;
        std::printf("%s: export of %.0f MB (%d files) %.1f MB/s; the same bytes raw through TLS %.1f MB/s; "
                    "%.0f%% of raw (target >= 80%%)\n",
                    what, megabytes, folderCount * filesPerFolder, exportRate, rawRate, 100 * exportRate / rawRate);
    };
    report("median", median(exportTimes), median(rawTimes));
    report("best", *std::min_element(exportTimes.begin(), exportTimes.end()),
           *std::min_element(rawTimes.begin(), rawTimes.end()));
    benchmark::Shutdown();
    return 0;
}
