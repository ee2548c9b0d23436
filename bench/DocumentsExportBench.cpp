// Export of an app's Documents from a simulated device (house_arrest under TLS, then AFC in 1 MiB reads,
// written to disk with the modification times), side by side in one run:
// (a) 200 MB in 100 files against moving the same file bytes raw through TLS over a loopback socket;
//     target: at least 80 percent of raw;
// (b) the same with every AFC reply 1 ms after its request, as over USB, against the same bytes sent raw
//     through a socket whose reader waits 1 ms per 1 MiB read (the link's floor); target: at least 85
//     percent of the floor;
// (c) 5,000 files of 4 KB with the 1 ms reply delay; target: at most 0.5 ms per file (waiting for each
//     reply would cost at least 4 ms per file).
// (d) 500 folders of 10 files of 4 KB, three levels deep, with the 1 ms reply delay: time per file and per
//     folder (waiting for each folder's listing and then its names' information costs 2 ms per folder).
#include "DeviceCore/pairing/TLSIdentity.h"
#include "DeviceCore/pairing/TLSStream.h"
#include "DeviceCore/services/AFCClient.h"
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

// exportTree tells the apps apart by comparing these pointers, not the characters behind them, so
// callers pass these constants themselves and not a string with equal text.
constexpr const char* bundleID = "com.example.bench";
constexpr const char* smallFilesID = "com.example.bench.small";
constexpr const char* foldersID = "com.example.bench.folders";
// 5 folders of 10 folders of 10 folders of files: 500 folders of files below 55 of folders only.
constexpr int foldersWide = 5;
constexpr int foldersDeep = 10;
constexpr int filesPerSmallFolder = 10;
// 5 * 10 * 10 = 500 folders that hold files. allFolders adds the levels above them: 5 + 50 + 500 =
// 555, with Documents itself left out.
constexpr int leafFolders = foldersWide * foldersDeep * foldersDeep;
constexpr int allFolders = foldersWide + foldersWide * foldersDeep + leafFolders;
constexpr int smallFileCount = 5000;
constexpr std::size_t smallFileSize = 4096;
// In seconds. Both the simulated device's reply delay and the wait in rawFloor take this value, so
// changing it keeps the two sides of (b) comparable; the "1 ms" in the printed report is fixed
// text.
constexpr double replyDelay = 0.001;
constexpr int folderCount = 4;
constexpr int filesPerFolder = 25;
constexpr std::size_t fileSize = 2'000'000; // 100 files: 200 MB
// The largest piece the raw senders write and the raw readers ask for. A file of 2,000,000 bytes
// goes out as two writes, of 1,048,576 and 951,424 bytes.
constexpr std::size_t chunk = 1048576;

// Deterministic filler that depends on both position and index, so files differ from one another
// and every run moves the same data. The cast keeps the low 8 bits after the shift: for index 0,
// byte 0 is 0 and byte 1 is 239; for index 1, byte 0 is 19.
Bytes fileBytes(int index)
{
    Bytes bytes(fileSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 2654435761u + static_cast<unsigned>(index) * 40503u) >> 11);
    return bytes;
}

// Builds the device's side of the raw TLS link with the simulator's device identity. The caller
// owns the returned context and must free it, as rawLink does once its stream exists.
SSL_CTX* serverContext()
{
    const auto& identity = DeviceSim::SimPKI::shared().device;
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // Equal minimum and maximum pin the link to TLS 1.2. Level 0 lifts OpenSSL's lower limits on
    // key size and signature digest, and must be set before the certificate is loaded, because
    // loading applies the limits.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_use_certificate_ASN1(context, static_cast<int>(identity.certificateDER.size()), identity.certificateDER.data());
    SSL_CTX_use_PrivateKey_ASN1(EVP_PKEY_RSA, context, identity.keyDER.data(), static_cast<long>(identity.keyDER.size()));
    return context;
}

// The member order matters: destruction runs backwards, so this object lets go of the session
// before the simulator it talks to is destroyed, and the socket path, which both were given, goes
// last.
struct ExportSetup {
    DeviceSim::TemporarySocketPath socket;
    DeviceSim::DeviceSimulator simulator;
    std::shared_ptr<DeviceSession> session;
    // Kept for the whole run because raw and rawFloor send these same bytes, which makes their
    // rates comparable with the export's. totalBytes is their sum, 100 * 2,000,000, and tells the
    // readers when to stop.
    std::vector<Bytes> files;
    std::size_t totalBytes = 0;
    std::filesystem::path destination;
    DeviceSim::FileServices services;

    ExportSetup()
    {
        DeviceSim::SimulatedContainer container;
        container.root = DeviceSim::SimulatedFile::folder();
        for (int folder = 0; folder < folderCount; ++folder) {
            for (int file = 0; file < filesPerFolder; ++file) {
                // Runs from 0 to 99 over all folders (folder 3, file 24 gives 99), so contents and
                // the number passed with them differ for each file even though names repeat
                // between folders.
                const int index = folder * filesPerFolder + file;
                files.push_back(fileBytes(index));
                totalBytes += files.back().size();
                container.root.add("Documents/Folder " + std::to_string(folder) + "/file-" + std::to_string(file) + ".bin",
                                   DeviceSim::SimulatedFile::file(files.back(), 1'714'400'000'000'000'000 + index));
            }
        }

        DeviceSim::SimulatedContainer small;
        small.root = DeviceSim::SimulatedFile::folder();
        // Integer division puts 1,000 files in each of five folders: file 4999 lands in "Folder
        // 4". The fill byte is the low 8 bits of the number, so files 0 and 256 have equal
        // contents.
        for (int file = 0; file < smallFileCount; ++file)
            small.root.add("Documents/Folder " + std::to_string(file / 1000) + "/note-" + std::to_string(file) + ".txt",
                           DeviceSim::SimulatedFile::file(Bytes(smallFileSize, static_cast<std::uint8_t>(file)),
                                                          1'714'400'000'000'000'000 + file));

        DeviceSim::SimulatedContainer tree;
        tree.root = DeviceSim::SimulatedFile::folder();
        for (int leaf = 0; leaf < leafFolders; ++leaf) {
            // Splits the leaf number into one digit per level, so each leaf gets its own path.
            // Leaf 237 becomes T2/M3/L7: 237 / 100 = 2, 237 / 10 % 10 = 3 and 237 % 10 = 7.
            const std::string folder = "Documents/T" + std::to_string(leaf / (foldersDeep * foldersDeep)) + "/M" +
                                       std::to_string(leaf / foldersDeep % foldersDeep) + "/L" +
                                       std::to_string(leaf % foldersDeep);
            for (int file = 0; file < filesPerSmallFolder; ++file) {
                const int index = leaf * filesPerSmallFolder + file;
                tree.root.add(folder + "/note-" + std::to_string(file) + ".txt",
                              DeviceSim::SimulatedFile::file(Bytes(smallFileSize, static_cast<std::uint8_t>(index)),
                                                             1'714'400'000'000'000'000 + index));
            }
        }

        simulator.start(socket.path());
        DeviceSim::SimulatedDevice device;
        device.udid = "BENCH-DEVICE";
        device.domains[""] = PlistDictionary{{"DeviceName", "Bench"}, {"ProductType", "iPhone15,2"},
                                             {"ProductVersion", "17.5"}};
        // The services go into the device before addDevice hands it to the simulator. The returned
        // object is kept because setDelay reaches each app's files through it later.
        services = DeviceSim::FileServices::install(device, DeviceSim::SimulatedFile::folder(),
                                                    DeviceSim::SimulatedFile::folder(),
                                                    {{bundleID, container}, {smallFilesID, small}, {foldersID, tree}});
        USBMuxDevice entry;
        entry.muxID = simulator.addDevice(device);
        entry.udid = "BENCH-DEVICE";
        entry.connectionType = "USB";
        session = DeviceSession::make(entry, std::make_shared<LiveTransport>(socket.path()));
        // connect reports through a callback, so the promise turns it into a wait. The callback's
        // result is not looked at; the session's own state decides below whether the run can go
        // on.
        std::promise<void> connected;
        session->connect([&](Result<ConnectionState>) { connected.set_value(); });
        connected.get_future().get();
        if (!session->state().isReady()) {
            std::fprintf(stderr, "the simulated device did not connect\n");
            std::exit(1);
        }
        // The process id keeps two benchmarks running at the same time from writing into, or
        // deleting, each other's export.
        destination = std::filesystem::temp_directory_path() /
                      ("sorrelby-export-bench-" + std::to_string(static_cast<long>(::getpid())));
    }

    ~ExportSetup()
    {
        // The overload taking an error code reports failure there instead of throwing, which in a
        // destructor would end the program. A destination that was never created is no error.
        std::error_code ignored;
        std::filesystem::remove_all(destination, ignored);
    }

    // Called before each export and outside the timed part, so that an export starts without the
    // files of the previous one and the deletion does not count as export time.
    void clear()
    {
        std::error_code ignored;
        std::filesystem::remove_all(destination, ignored);
    }

    // Every AFC reply of the app's files this long after its request.
    void setDelay(const char* app, double seconds) { services.houseArrest->files(app)->setReplyDelay(seconds); }

    // Blocks until the export's callback has run, so timing this call times the whole export. A
    // failed or short export ends the program, since its time would look better than it is.
    void exportTree(const char* app = bundleID)
    {
        // 200,000,000 bytes for the large files; the other two trees both come to 5,000 * 4,096 =
        // 20,480,000. The 64-bit operands keep the products out of int. An app that is neither of
        // the first two is taken for the small files, so a new tree needs its own case here.
        const std::int64_t expected =
            app == bundleID      ? static_cast<std::int64_t>(totalBytes)
            : app == foldersID ? std::int64_t{leafFolders} * filesPerSmallFolder * std::int64_t{smallFileSize}
                               : std::int64_t{smallFileCount} * std::int64_t{smallFileSize};
        std::promise<bool> done;
        // The callback captures locals by reference, which holds because the wait on the future
        // below keeps this frame alive until the result is set.
        session->exportDocuments(app, destination, {}, [&](Result<DeviceSession::ExportSummary> result) {
            done.set_value(result.ok() && result->bytes == expected);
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
        // The handshake needs both ends at once: each waits for messages from the other, so
        // running them one after the other on this thread would hang. server.get() below then
        // waits for the server's end and hands over its stream.
        auto server = std::async(std::launch::async, [&] {
            SSL_CTX* context = serverContext();
            auto stream = std::make_shared<TLSStream>(serverSocket, context, TLSStream::Role::server,
                                                      pki.host.certificateDER);
            SSL_CTX_free(context);
            return stream;
        });
        // The client presents the host's identity and is given the device's certificate for its
        // peer; the server above has the mirror image.
        auto client = TLSStream::connect(clientSocket, TLSIdentity(pki.host.certificateDER, pki.host.keyDER),
                                         pki.device.certificateDER);
        return RawLink{server.get(), client};
    }

    void raw(const RawLink& link)
    {
        // Sending needs its own thread: a socket buffer holds far less than 200 MB, so a write on
        // the reading thread would block with nobody left to drain it.
        std::thread sending([&] {
            for (const auto& file : files) {
                for (std::size_t offset = 0; offset < file.size(); offset += chunk)
                    link.server->write(std::span(file).subspan(offset, std::min(chunk, file.size() - offset)));
            }
        });
        std::size_t received = 0;
        // A read may return less than asked, so the loop counts bytes, not reads. Asking for no
        // more than what is left keeps the last read from waiting for bytes that are never sent.
        while (received < totalBytes)
            received += link.client->read(std::min(chunk, totalBytes - received)).size();
        sending.join();
        benchmark::DoNotOptimize(received);
    }
};

// The link's floor: the same bytes through a plain socket pair, the reader waiting 1 ms per 1 MiB read.
void rawFloor(const std::vector<Bytes>& files, std::size_t totalBytes)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        std::exit(1);
    auto server = std::make_shared<SocketStream>(pair[0]);
    auto client = std::make_shared<SocketStream>(pair[1]);
    std::thread sending([&] {
        for (const auto& file : files) {
            for (std::size_t offset = 0; offset < file.size(); offset += chunk)
                server->write(std::span(file).subspan(offset, std::min(chunk, file.size() - offset)));
        }
    });
    std::size_t received = 0;
    // Asking for at most 1 MiB at a time, the loop needs at least 191 reads for 200,000,000 bytes,
    // so its waits alone come to at least 0.191 s. The sleep follows the read, so the sender can
    // refill the socket meanwhile.
    while (received < totalBytes) {
        received += client->read(std::min(chunk, totalBytes - received)).size();
        std::this_thread::sleep_for(std::chrono::duration<double>(replyDelay));
    }
    sending.join();
    benchmark::DoNotOptimize(received);
}

ExportSetup& setup()
{
    // Built on the first call and shared by every benchmark, so the simulator and the connection
    // are set up once. It is destroyed at normal program end and also by std::exit, which removes
    // the exported files after a failed export too.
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
// Wall-clock time is what counts: the calling thread mostly sleeps on a future while other threads
// work, so its CPU time would say little.
BENCHMARK(BM_Export200MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawTLS200MB(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh link for each iteration, made while the clock is stopped to keep certificates
        // and handshake out of the rate.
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

// Takes a copy, so sorting leaves the caller's list in round order. The list must not be empty.
// With an even count it picks the upper of the two middle values: of four times, the third
// smallest.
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

    // Alternating rounds, so that each pair sees the same machine; the median, and the best round of each
    // (the one least disturbed by other work on the machine).
    std::vector<double> exportTimes, rawTimes, slowTimes, floorTimes, smallTimes, folderTimes;
    // Text that is not a number gives 0, and the loop below raises anything under 1 to one round,
    // so median and min_element always have a value to work on.
    const int rounds = std::getenv("SORRELBY_BENCH_ROUNDS") ? std::atoi(std::getenv("SORRELBY_BENCH_ROUNDS")) : 5;
    const auto timed = [](std::vector<double>& times, const auto& body) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(seconds(std::chrono::steady_clock::now() - start));
    };
    for (int round = 0; round < std::max(rounds, 1); ++round) {
        // Needed in every round, not just the first: the slow export further down leaves this app
        // with the 1 ms delay.
        setup().setDelay(bundleID, 0);
        setup().clear();
        timed(exportTimes, [] { setup().exportTree(); });
        const auto link = setup().rawLink();
        timed(rawTimes, [&] { setup().raw(link); });

        setup().setDelay(bundleID, replyDelay);
        setup().clear();
        timed(slowTimes, [] { setup().exportTree(); });
        timed(floorTimes, [] { rawFloor(setup().files, setup().totalBytes); });

        // Delays are set per app, so the one still in force for the large files has no bearing on
        // this export.
        setup().setDelay(smallFilesID, replyDelay);
        setup().clear();
        timed(smallTimes, [] { setup().exportTree(smallFilesID); });

        setup().setDelay(foldersID, replyDelay);
        setup().clear();
        timed(folderTimes, [] { setup().exportTree(foldersID); });
    }
    const double megabytes = static_cast<double>(setup().totalBytes) / 1e6;
    // pick reduces a list of times to one number and is applied to each list separately, so a
    // "best" percentage may set an export from one round against a raw run from another. With
    // times of 2 s and 1.6 s the rates are 100 and 125 MB/s, or 80%.
    const auto report = [&](const char* what, const auto& pick) {
        const double exportRate = megabytes / pick(exportTimes), rawRate = megabytes / pick(rawTimes);
        const double slowRate = megabytes / pick(slowTimes), floorRate = megabytes / pick(floorTimes);
        std::printf("%s (a): export of %.0f MB (%d files) %.1f MB/s; the same bytes raw through TLS %.1f MB/s; "
                    "%.0f%% of raw (target >= 80%%)\n",
                    what, megabytes, folderCount * filesPerFolder, exportRate, rawRate, 100 * exportRate / rawRate);
        std::printf("%s (b): with a 1 ms reply delay %.1f MB/s; the link's floor (1 ms per MiB read) %.1f MB/s; "
                    "%.0f%% of the floor (target >= 85%%)\n",
                    what, slowRate, floorRate, 100 * slowRate / floorRate);
        std::printf("%s (c): %d files of 4 KB with a 1 ms reply delay: %.3f ms per file (target <= 0.5 ms)\n", what,
                    smallFileCount, 1000 * pick(smallTimes) / smallFileCount);
        // Both figures divide the same total time: 2.5 s would give 0.5 ms per file over 5,000
        // files and 5 ms per folder over 500. The 55 folders that hold only folders add to the
        // time but not to the divisor.
        std::printf("%s (d): %d folders of %d files of 4 KB (%d folders in all) with a 1 ms reply delay: %.3f ms per "
                    "file, %.3f ms per folder of files\n",
                    what, leafFolders, filesPerSmallFolder, allFolders,
                    1000 * pick(folderTimes) / (leafFolders * filesPerSmallFolder), 1000 * pick(folderTimes) / leafFolders);
    };
    report("median", [](const std::vector<double>& times) { return median(times); });
    // The lists hold times, so the smallest entry gives the highest rate.
    report("best", [](const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); });
    std::printf("at most %zu requests in flight asking for at most %llu MiB of file data, of at most %zu open files; "
                "replies pass to the disk in pieces of %zu KiB, at most 8 waiting\n",
                AFCClient::maximumRequestsInFlight,
                static_cast<unsigned long long>(AFCClient::maximumBytesInFlight / 1048576), AFCClient::maximumOpenFiles,
                AFCClient::copyPiece / 1024);
    benchmark::Shutdown();
    return 0;
}
