#include "DeviceCore/session/DeviceSession.h"

#include "SessionTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchFolder.h"
#include "tools/devicesim/DocumentFixtures.h"
#include "tools/devicesim/FileServices.h"
#include "tools/devicesim/SimulatedAFC.h"
#include "tools/devicesim/SimulatedHouseArrest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceCoreTest::ScratchFolder;
using DeviceSim::AFCFault;
using DeviceSim::FileServices;
using DeviceSim::SimulatedContainer;
using DeviceSim::SimulatedFile;
using Entry = DeviceSession::DocumentEntry;
using Summary = DeviceSession::ExportSummary;
using Op = AFCProtocol::Operation;

namespace {

constexpr const char* appID = "com.example.notes";
constexpr std::int64_t cTime = 1'714'400'000'123'456'789;
constexpr std::int64_t aTime = 1'700'000'000'000'000'000;
constexpr std::int64_t deepTime = 1'600'000'000'500'000'000;

Bytes pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// An app's container: files in mixed case in the device's own order, a folder with a file of several
// chunks and a nested folder, a symbolic link, an empty folder, and the rest of the container.
SimulatedContainer notesContainer()
{
    SimulatedContainer container;
    container.root = SimulatedFile::folder();
    container.root.add("Documents/c.txt", SimulatedFile::file("ccc", cTime));
    container.root.add("Documents/a.txt", SimulatedFile::file("a", aTime));
    container.root.add("Documents/B.txt", SimulatedFile::file("BB"));
    container.root.add("Documents/Sub/deep.bin", SimulatedFile::file(pattern(3 * 1048576 + 17), deepTime));
    container.root.add("Documents/Sub/Inner/x.txt", SimulatedFile::file("xxxx", aTime));
    container.root.add("Documents/link", SimulatedFile::symlink("/Documents/a.txt"));
    container.root.add("Documents/Empty", SimulatedFile::folder());
    container.root.add("Library/Preferences/p.plist", SimulatedFile::file("prefs"));
    container.vendsContainer = false;
    return container;
}

constexpr std::int64_t documentsBytes = 3 + 1 + 2 + 3 * 1048576 + 17 + 4;

// Long enough for many TLS handshakes on a loaded machine; no test here waits for it to pass.
Timeouts roomyTimeouts()
{
    return shortTimeouts(5);
}

struct Phone {
    FileServices files;
    std::unique_ptr<SimulatedPhone> phone;
    std::shared_ptr<DeviceSession> session;

    explicit Phone(std::map<std::string, SimulatedContainer> containers = {{appID, notesContainer()}},
                   Timeouts timeouts = roomyTimeouts(), bool secure = true)
    {
        phone = std::make_unique<SimulatedPhone>([&](DeviceSim::SimulatedDevice& device) {
            files = FileServices::install(device, SimulatedFile::folder(), SimulatedFile::folder(), containers);
            if (!secure)
                device.secureServices.erase(DeviceSim::SimulatedHouseArrest::serviceName);
        });
        session = phone->connected(timeouts);
    }

    std::shared_ptr<DeviceSim::SimulatedFileService> appFiles(const std::string& bundleID = appID)
    {
        return files.houseArrest->files(bundleID);
    }

    Result<std::vector<Entry>> entries(const std::string& folder, const std::string& bundleID = appID)
    {
        return await<std::vector<Entry>>([&](auto done) { session->documentEntries(bundleID, folder, done); });
    }
    Result<std::int64_t> size(const std::string& bundleID = appID)
    {
        return await<std::int64_t>([&](auto done) { session->documentsSize(bundleID, done); });
    }
    Result<void> remove(std::vector<std::string> paths)
    {
        return await<void>([&](auto done) { session->deleteDocuments(appID, paths, done); });
    }
    Result<Summary> exportTo(const std::filesystem::path& destination, DeviceSession::ExportProgressCallback progress = {},
                             const std::string& bundleID = appID)
    {
        return await<Summary>([&](auto done) { session->exportDocuments(bundleID, destination, progress, done); });
    }
    Result<std::map<std::string, std::string>> probe(const std::string& bundleID = appID)
    {
        return await<std::map<std::string, std::string>>(
            [&](auto done) { session->probeContainerAccess(bundleID, done); });
    }

    bool has(const std::string& path) { return appFiles()->root().find(path) != nullptr; }
    std::vector<std::string> documentNames()
    {
        std::vector<std::string> names;
        const SimulatedFile root = appFiles()->root();
        if (const SimulatedFile* documents = root.find("Documents"); documents) {
            for (const auto& [name, node] : documents->children)
                names.push_back(name);
        }
        return names;
    }
    std::size_t removals()
    {
        std::size_t count = 0;
        for (const auto& request : appFiles()->requests())
            count += request.operation == Op::removePath || request.operation == Op::removePathAndContents;
        return count;
    }
};

AFCFault fault(AFCFault::Kind kind, Op operation, std::uint64_t status = 1, std::optional<std::string> path = {},
               int skip = 0)
{
    AFCFault result;
    result.kind = kind;
    result.operation = operation;
    result.status = status;
    result.path = std::move(path);
    result.skip = skip;
    return result;
}

Bytes contents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

double modificationSeconds(const std::filesystem::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9;
}

} // namespace

TEST(DeviceSessionDocuments, ListsAFolderSortedWithoutRegardToCase)
{
    Phone phone;
    auto entries = phone.entries("/Documents");
    ASSERT_TRUE(entries.ok()) << entries.error().what();
    const std::vector<Entry> expected{
        {"a.txt", "/Documents/a.txt", false, 1, Date::fromUnix(aTime / 1e9)},
        {"B.txt", "/Documents/B.txt", false, 2, std::nullopt},
        {"c.txt", "/Documents/c.txt", false, 3, Date::fromUnix(cTime / 1e9)},
        {"Empty", "/Documents/Empty", true, 0, std::nullopt},
        {"link", "/Documents/link", false, 0, std::nullopt},
        {"Sub", "/Documents/Sub", true, 3 * 1048576 + 17 + 4, std::nullopt},
    };
    EXPECT_EQ(*entries, expected);

    auto sub = phone.entries("/Documents/Sub");
    ASSERT_TRUE(sub.ok()) << sub.error().what();
    ASSERT_EQ(sub->size(), 2u);
    EXPECT_EQ((*sub)[0].path, "/Documents/Sub/deep.bin");
    EXPECT_EQ((*sub)[1].path, "/Documents/Sub/Inner");

    // Each listing vends Documents on a connection of its own, whose AFC packets start at 1.
    const auto vends = phone.files.houseArrest->requests();
    ASSERT_EQ(vends.size(), 2u);
    EXPECT_EQ(vends[0], (PlistDictionary{{"Command", "VendDocuments"}, {"Identifier", appID}}));
    const auto requests = phone.appFiles()->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().packetNumber, 1u);
    EXPECT_EQ(requests.front().operation, Op::readDirectory);
    EXPECT_TRUE(phone.session->state().isReady());
}

TEST(DeviceSessionDocuments, ListingAndMeasuringWorkWithoutTLSToo)
{
    Phone phone({{appID, notesContainer()}}, roomyTimeouts(), false);
    auto entries = phone.entries("/Documents");
    ASSERT_TRUE(entries.ok()) << entries.error().what();
    EXPECT_EQ(entries->size(), 6u);
    auto size = phone.size();
    ASSERT_TRUE(size.ok()) << size.error().what();
    EXPECT_EQ(*size, documentsBytes);
}

TEST(DeviceSessionDocuments, ListingOutsideDocumentsIsRefusedBeforeAnyRequest)
{
    Phone phone;
    using namespace std::string_literals;
    for (const std::string& folder : {"/Documents/../Library"s, "/Private"s, "/Documents/.."s, "/Documents/"s,
                                     "/Documents//Sub"s, "/Documents/./Sub"s, "Documents"s, "/Documentsx"s, "/"s,
                                     ""s, "/Documents/Sub/../.."s, "/Documents/a\0b"s}) {
        auto result = phone.entries(folder);
        ASSERT_FALSE(result.ok()) << folder;
        EXPECT_EQ(result.error(), DeviceError::protocolFailure("refusing to list outside Documents: " + folder));
    }
    EXPECT_TRUE(phone.files.houseArrest->requests().empty());
    EXPECT_TRUE(phone.entries("/Documents/Sub/Inner").ok());
}

TEST(DeviceSessionDocuments, MeasuresAndDeletes)
{
    Phone phone;
    auto size = phone.size();
    ASSERT_TRUE(size.ok()) << size.error().what();
    EXPECT_EQ(*size, documentsBytes);

    auto removed = phone.remove({"/Documents/Sub", "/Documents/link"});
    ASSERT_TRUE(removed.ok()) << removed.error().what();
    EXPECT_EQ(phone.documentNames(), (std::vector<std::string>{"c.txt", "a.txt", "B.txt", "Empty"}));
    EXPECT_EQ(*phone.size(), 6);
    // The link went, not what it points to.
    EXPECT_TRUE(phone.has("Documents/a.txt"));
}

TEST(DeviceSessionDocuments, DeletingStopsAtAPathOutsideDocuments)
{
    Phone phone;
    auto result = phone.remove({"/Documents/a.txt", "/Library/Preferences", "/Documents/c.txt"});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), DeviceError::protocolFailure("refusing to delete outside Documents: /Library/Preferences"));
    const auto names = phone.documentNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "a.txt"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "c.txt"), 1);
    EXPECT_TRUE(phone.has("Library/Preferences"));
    EXPECT_TRUE(phone.session->state().isReady());
}

TEST(DeviceSessionDocuments, DocumentsItselfAndTheContainerAreNeverDeleted)
{
    Phone phone;
    for (const char* path : {"/Documents", "/Documents/", "/Documents/..", "/Documents/./", "/Documents/Sub/..",
                             "/Documents/Sub/../..", "/Documents//", "/", "/Documents/Sub/./"}) {
        auto result = phone.remove({path});
        ASSERT_FALSE(result.ok()) << path;
        EXPECT_EQ(result.error(), DeviceError::protocolFailure(std::string("refusing to delete outside Documents: ") + path));
    }
    EXPECT_EQ(phone.removals(), 0u);
    EXPECT_EQ(phone.documentNames().size(), 6u);
    EXPECT_TRUE(phone.has("Library"));
}

TEST(DeviceSessionDocuments, DeletionFallsBackWhenTheDeviceCannotRemoveATreeAtOnce)
{
    Phone phone;
    phone.appFiles()->addFault(fault(AFCFault::Kind::status, Op::removePathAndContents, 8, "/Documents/Sub"));
    ASSERT_TRUE(phone.remove({"/Documents/Sub"}).ok());
    EXPECT_FALSE(phone.has("Documents/Sub"));

    // A refusal for lack of permission is the answer: nothing else is tried.
    phone.appFiles()->addFault(fault(AFCFault::Kind::status, Op::removePathAndContents, 10));
    phone.appFiles()->clearRequests();
    auto refused = phone.remove({"/Documents/c.txt"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), DeviceError::protocolFailure("AFC operation 34 failed with status 10 (permission denied)"));
    EXPECT_EQ(phone.removals(), 1u);
    EXPECT_TRUE(phone.has("Documents/c.txt"));
    EXPECT_TRUE(phone.session->state().isReady());
}

TEST(DeviceSessionDocuments, ExportCopiesBytesAndTimesAndSkipsLinks)
{
    ScratchFolder folder;
    const auto destination = folder.path() / "export" / "Notes";
    Phone phone;
    std::vector<std::pair<Summary, std::string>> progress;
    auto summary = phone.exportTo(destination, [&](const Summary& s, const std::string& name) {
        progress.emplace_back(s, name);
    });
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_EQ(*summary, (Summary{5, documentsBytes, {"/Documents/link"}}));

    EXPECT_EQ(contents(destination / "c.txt"), Bytes({'c', 'c', 'c'}));
    EXPECT_EQ(contents(destination / "a.txt"), Bytes({'a'}));
    EXPECT_EQ(contents(destination / "B.txt"), Bytes({'B', 'B'}));
    EXPECT_EQ(contents(destination / "Sub" / "deep.bin"), pattern(3 * 1048576 + 17));
    EXPECT_EQ(contents(destination / "Sub" / "Inner" / "x.txt"), Bytes({'x', 'x', 'x', 'x'}));
    EXPECT_TRUE(std::filesystem::is_directory(destination / "Empty"));
    EXPECT_TRUE(std::filesystem::is_empty(destination / "Empty"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(destination / "link")));

    EXPECT_NEAR(modificationSeconds(destination / "c.txt"), cTime / 1e9, 1e-6);
    EXPECT_NEAR(modificationSeconds(destination / "a.txt"), aTime / 1e9, 1e-6);
    EXPECT_NEAR(modificationSeconds(destination / "Sub" / "deep.bin"), deepTime / 1e9, 1e-6);
    // Without a device time the file keeps the computer's own.
    EXPECT_GT(modificationSeconds(destination / "B.txt"), Date::now().unixSeconds() - 600);

    // Twice per file, in the device's order, with the summary before and after the file.
    const std::vector<std::pair<Summary, std::string>> expected{
        {{0, 0, {}}, "c.txt"},
        {{1, 3, {}}, "c.txt"},
        {{1, 3, {}}, "a.txt"},
        {{2, 4, {}}, "a.txt"},
        {{2, 4, {}}, "B.txt"},
        {{3, 6, {}}, "B.txt"},
        {{3, 6, {}}, "deep.bin"},
        {{4, 6 + 3 * 1048576 + 17, {}}, "deep.bin"},
        {{4, 6 + 3 * 1048576 + 17, {}}, "x.txt"},
        {{5, documentsBytes, {}}, "x.txt"},
    };
    EXPECT_EQ(progress, expected);

    // The file went in 1 MiB reads.
    std::size_t reads = 0;
    for (const auto& request : phone.appFiles()->requests())
        reads += request.operation == Op::fileRead;
    EXPECT_EQ(reads, 5u + 2 + 2 + 2 + 2); // deep.bin: 4 chunks and the end; the small files 2 each
}

TEST(DeviceSessionDocuments, AnEmptyDocumentsFolderExportsNothing)
{
    ScratchFolder folder;
    SimulatedContainer empty;
    Phone phone({{"com.example.empty", empty}});
    auto summary = phone.exportTo(folder.path() / "out", {}, "com.example.empty");
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_EQ(*summary, (Summary{0, 0, {}}));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "out"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "out"));
}

TEST(DeviceSessionDocuments, ExportNeverLeavesTheChosenFolder)
{
    ScratchFolder folder;
    SimulatedContainer hostile;
    hostile.root.add("Documents/save.dat", SimulatedFile::file("save"));
    hostile.root.children.front().second.children.emplace_back("../escaped.txt", SimulatedFile::file("outside"));
    hostile.root.children.front().second.children.emplace_back("..", SimulatedFile::file("dots"));
    hostile.root.add("escaped.txt", SimulatedFile::file("the container's own file"));
    Phone phone({{"com.example.hostile", hostile}});

    const auto destination = folder.path() / "inside" / "out";
    auto summary = phone.exportTo(destination, {}, "com.example.hostile");
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_EQ(*summary, (Summary{1, 4, {"/Documents/../escaped.txt"}}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "inside" / "escaped.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(destination), {}), 1);
    // The device was never asked about the hostile path.
    for (const auto& request : phone.appFiles("com.example.hostile")->requests())
        EXPECT_EQ(request.path.find("escaped"), std::string::npos) << request.path;
}

TEST(DeviceSessionDocuments, ExportDoesNotWriteThroughLinksInTheDestination)
{
    ScratchFolder folder;
    const auto outside = folder.path() / "outside";
    std::filesystem::create_directories(outside);
    {
        std::ofstream file(outside / "a.txt");
        file << "keep";
    }
    // A link where a folder goes, the destination itself included, ends the export before anything is
    // written through it.
    const auto linkedFolder = folder.path() / "out-Sub";
    std::filesystem::create_directories(linkedFolder);
    std::filesystem::create_symlink(outside, linkedFolder / "Sub");
    const auto linkedDestination = folder.path() / "out-link";
    std::filesystem::create_symlink(outside, linkedDestination);
    for (const auto& [destination, refused] :
         {std::pair{linkedFolder, linkedFolder / "Sub"}, std::pair{linkedDestination, linkedDestination}}) {
        Phone phone;
        auto result = phone.exportTo(destination);
        ASSERT_FALSE(result.ok()) << destination;
        EXPECT_EQ(result.error(),
                  DeviceError::protocolFailure("refusing to write through the symbolic link " + refused.string()));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);

    // A link where a file goes is replaced by the file; what it pointed to stays.
    const auto linkedFile = folder.path() / "out-a";
    std::filesystem::create_directories(linkedFile);
    std::filesystem::create_symlink(outside / "a.txt", linkedFile / "a.txt");
    Phone phone;
    auto summary = phone.exportTo(linkedFile);
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_FALSE(std::filesystem::is_symlink(linkedFile / "a.txt"));
    EXPECT_EQ(contents(linkedFile / "a.txt"), Bytes({'a'}));
    EXPECT_EQ(contents(outside / "a.txt"), Bytes({'k', 'e', 'e', 'p'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);
}

TEST(DeviceSessionDocuments, CancelDuringAnExportKeepsWhatWasCopied)
{
    ScratchFolder folder;
    Phone phone;
    int calls = 0;
    auto result = phone.exportTo(folder.path(), [&](const Summary&, const std::string&) {
        if (++calls == 2) // the first file is done
            phone.session->cancel();
    });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), DeviceError::cancelled());
    EXPECT_EQ(contents(folder.path() / "c.txt"), Bytes({'c', 'c', 'c'}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "a.txt"));

    // A cancel in the middle of a file ends the blocked copy as well, and leaves no part of that file. Several
    // files are copied at once, so which one the held read belongs to is not fixed: the cancel comes once it
    // is held, and every file that stays must be whole.
    // The read limit is long, so that on a loaded machine the cancel, not the limit, ends the held read.
    Phone stalled({{appID, notesContainer()}}, shortTimeouts(60));
    stalled.appFiles()->addFault(fault(AFCFault::Kind::stall, Op::fileRead, 1, std::nullopt, 2));
    std::atomic<int> reads = 0;
    stalled.appFiles()->setOnRequest([&](const DeviceSim::SimulatedFileService::Request& request) {
        if (request.operation == Op::fileRead)
            ++reads;
    });
    std::thread canceller([&reads, session = stalled.session] {
        for (int waited = 0; reads < 3 && waited < 3000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        session->cancel();
    });
    auto interrupted = stalled.exportTo(folder.path() / "second");
    canceller.join();
    ASSERT_FALSE(interrupted.ok());
    EXPECT_EQ(interrupted.error(), DeviceError::cancelled());
    const std::map<std::string, Bytes> sources{{"c.txt", Bytes({'c', 'c', 'c'})}, {"a.txt", Bytes({'a'})},
                                               {"B.txt", Bytes({'B', 'B'})}, {"Sub/deep.bin", pattern(3 * 1048576 + 17)},
                                               {"Sub/Inner/x.txt", Bytes({'x', 'x', 'x', 'x'})}};
    int whole = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path() / "second")) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = std::filesystem::relative(entry.path(), folder.path() / "second").generic_string();
        const auto source = sources.find(name);
        ASSERT_NE(source, sources.end()) << "a part left behind: " << name;
        EXPECT_EQ(contents(entry.path()), source->second) << name;
        ++whole;
    }
    EXPECT_LT(whole, static_cast<int>(sources.size()));
    EXPECT_FALSE(stalled.session->state().isReady());
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> sorted(std::vector<std::string> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

// A copy that ends in the middle of the 3 MiB file, by a cancel at a held read or by a failed read,
// over an older local file of that name: the older file stays as it was, no temporary file is left, and
// the files copied before it are complete.
TEST(DeviceSessionDocuments, AnInterruptedFileLeavesTheOlderCopyAndNoTemporaryFile)
{
    const std::string big = "/Documents/Sub/deep.bin";
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "read failure");
        ScratchFolder folder;
        const auto destination = folder.path() / "out";
        std::filesystem::create_directories(destination / "Sub");
        {
            std::ofstream older(destination / "Sub" / "deep.bin");
            older << "older";
        }
        const auto olderTime = modificationSeconds(destination / "Sub" / "deep.bin");
        Phone phone;
        if (cancel)
            phone.appFiles()->holdReadsAfter(big, 1048576);
        else
            phone.appFiles()->failReadsAfter(big, 2 * 1048576, AFCProtocol::Status::noResources);
        std::vector<std::pair<Summary, std::string>> progress;
        auto pending = std::async(std::launch::async, [&] {
            return phone.exportTo(destination, [&](const Summary& s, const std::string& name) {
                progress.emplace_back(s, name);
            });
        });
        if (cancel) {
            ASSERT_TRUE(phone.appFiles()->waitUntilReadHeld(10));
            phone.session->cancel();
            phone.appFiles()->releaseReads();
        }
        auto result = pending.get();
        ASSERT_FALSE(result.ok());
        if (cancel)
            EXPECT_EQ(result.error(), DeviceError::cancelled());
        else
            EXPECT_EQ(result.error(), DeviceError::protocolFailure(AFCClient::AFCError(4, 15, true).what()));

        EXPECT_EQ(contents(destination / "Sub" / "deep.bin"), Bytes({'o', 'l', 'd', 'e', 'r'}));
        EXPECT_EQ(modificationSeconds(destination / "Sub" / "deep.bin"), olderTime);
        EXPECT_EQ(namesIn(destination), (std::vector<std::string>{"B.txt", "Sub", "a.txt", "c.txt"}));
        EXPECT_EQ(namesIn(destination / "Sub"), std::vector<std::string>{"deep.bin"});
        EXPECT_EQ(contents(destination / "c.txt"), Bytes({'c', 'c', 'c'}));
        EXPECT_EQ(contents(destination / "B.txt"), Bytes({'B', 'B'}));
        EXPECT_NEAR(modificationSeconds(destination / "a.txt"), aTime / 1e9, 1e-6);
        // The last report was the one before the big file.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), (std::pair<Summary, std::string>{{3, 6, {}}, "deep.bin"}));
    }
}

TEST(DeviceSessionDocuments, ACompleteCopyReplacesAnOlderFile)
{
    ScratchFolder folder;
    const auto destination = folder.path() / "out";
    std::filesystem::create_directories(destination);
    {
        std::ofstream older(destination / "c.txt");
        older << "a much longer older text";
    }
    Phone phone;
    auto summary = phone.exportTo(destination);
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_EQ(contents(destination / "c.txt"), Bytes({'c', 'c', 'c'}));
    EXPECT_NEAR(modificationSeconds(destination / "c.txt"), cTime / 1e9, 1e-6);
    EXPECT_EQ(namesIn(destination), (std::vector<std::string>{"B.txt", "Empty", "Sub", "a.txt", "c.txt"}));
}

TEST(DeviceSessionDocuments, TheSimulatorCountsListingsAndDeletionsPerPath)
{
    Phone phone;
    ASSERT_TRUE(phone.entries("/Documents").ok());
    ASSERT_TRUE(phone.entries("/Documents").ok());
    ASSERT_TRUE(phone.entries("/Documents/Sub").ok());
    ASSERT_TRUE(phone.remove({"/Documents/Sub"}).ok());
    EXPECT_EQ(phone.files.houseArrest->listings(appID, "/Documents"), 2u);
    // Each listing of "/Documents" also walked "Sub" for its size.
    EXPECT_EQ(phone.files.houseArrest->listings(appID, "/Documents/Sub"), 3u);
    EXPECT_EQ(phone.files.houseArrest->deletions(appID, "/Documents/Sub"), 1u);
    EXPECT_EQ(phone.files.houseArrest->deletions(appID, "/Documents/a.txt"), 0u);

    // A folder whose listing fails.
    phone.appFiles()->failListing("/Documents/Empty");
    auto failed = phone.entries("/Documents/Empty");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), DeviceError::Kind::protocolFailure);
    EXPECT_FALSE(phone.entries("/Documents/Empty").ok());
}

TEST(DeviceSessionDocuments, ProbeReportsWhatTheDeviceGrants)
{
    SimulatedContainer open = notesContainer();
    open.vendsContainer = true;
    Phone phone({{appID, notesContainer()}, {"com.example.open", open}});
    auto answers = phone.probe();
    ASSERT_TRUE(answers.ok());
    EXPECT_EQ(*answers, (std::map<std::string, std::string>{
                            {"VendDocuments", "granted: / holds Documents"},
                            {"VendContainer", "refused: service(code: \"InstallationLookupFailed\", detail: "
                                              "\"house_arrest VendContainer\")"}}));
    EXPECT_EQ(phone.probe("com.example.open")->at("VendContainer"), "granted: / holds Documents, Library");
    const auto unknown = phone.probe("com.example.unknown");
    EXPECT_EQ(unknown->at("VendDocuments"),
              "refused: service(code: \"ApplicationLookupFailed\", detail: \"house_arrest VendDocuments\")");
    EXPECT_TRUE(phone.session->state().isReady());

    // A session without a connection is refused for both views, without failing.
    auto idle = phone.phone->session();
    auto refused = await<std::map<std::string, std::string>>([&](auto done) { idle->probeContainerAccess(appID, done); });
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(*refused, (std::map<std::string, std::string>{{"VendDocuments", "refused: notConnected"},
                                                            {"VendContainer", "refused: notConnected"}}));
}

TEST(DeviceSessionDocuments, DeviceFailuresBecomeDeviceErrors)
{
    Phone phone;
    // A refused vend.
    auto unknown = phone.entries("/Documents", "com.example.unknown");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), DeviceError::service("ApplicationLookupFailed", "house_arrest VendDocuments"));
    // An AFC status: for a listed entry (where "not found" only leaves the entry out), and for the
    // listed folder itself.
    phone.appFiles()->addFault(fault(AFCFault::Kind::status, Op::getFileInfo, 7));
    auto refused = phone.entries("/Documents");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), DeviceError::protocolFailure("AFC operation 10 failed with status 7 (permission denied)"));
    phone.appFiles()->addFault(fault(AFCFault::Kind::status, Op::readDirectory, 8));
    auto missing = phone.entries("/Documents");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), DeviceError::protocolFailure("AFC operation 3 failed with status 8 (object not found)"));
    // A reply that announces more than any reply may carry fails at once.
    phone.appFiles()->addFault(fault(AFCFault::Kind::hugeLength, Op::getFileInfo));
    auto huge = phone.size();
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(), DeviceError::protocolFailure("AFC operation 10 failed with status 1 (unknown error)"));
    EXPECT_TRUE(phone.session->state().isReady());
    // A session that never connected.
    auto idle = phone.phone->session();
    auto result = await<Summary>([&](auto done) { idle->exportDocuments(appID, "/nonexistent", {}, done); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), DeviceError::notConnected());
    EXPECT_EQ(phone.files.houseArrest->requests().size(), 4u);
}

TEST(DeviceSessionDocuments, ATimeoutDropsTheConnection)
{
    // Only house_arrest's own connections wait briefly (they use the uninstall limit).
    Timeouts timeouts = roomyTimeouts();
    timeouts.uninstall = 0.3;
    Phone phone({{appID, notesContainer()}}, timeouts);
    phone.appFiles()->addFault(fault(AFCFault::Kind::stall, Op::readDirectory));
    auto stalled = phone.entries("/Documents");
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error(), DeviceError::timedOut());
    EXPECT_FALSE(phone.session->state().isReady());
    auto next = phone.size();
    ASSERT_FALSE(next.ok());
    EXPECT_EQ(next.error(), DeviceError::notConnected());
}

TEST(DeviceSessionDocuments, AStalledReadEndsTheExportAfterOneReadLimit)
{
    // house_arrest's own connections wait one second for each read.
    Timeouts timeouts = roomyTimeouts();
    timeouts.uninstall = 1;
    struct Case {
        const char* name;
        AFCFault stall;
        Op lastRequest;
    };
    const std::vector<Case> cases{
        // The second read of the first file never gets an answer.
        {"a read", fault(AFCFault::Kind::stall, Op::fileRead, 1, std::nullopt, 1), Op::fileRead},
        // The first file arrives whole, and its close never gets an answer.
        {"a close", fault(AFCFault::Kind::stall, Op::fileClose), Op::fileClose},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Phone phone({{appID, notesContainer()}}, timeouts);
        phone.appFiles()->addFault(c.stall);
        // The stalled request is the last of its kind: the connection answers nothing after it.
        std::atomic<std::int64_t> lastRequest{0};
        phone.appFiles()->setOnRequest([&](const DeviceSim::SimulatedFileService::Request& request) {
            if (request.operation == c.lastRequest)
                lastRequest = std::chrono::steady_clock::now().time_since_epoch().count();
        });
        ScratchFolder folder;
        auto result = phone.exportTo(folder.path());
        const auto took = std::chrono::steady_clock::now() -
                          std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastRequest.load()));
        EXPECT_EQ(result.error(), DeviceError::timedOut());
        // The stalled request's own limit, not a second one for a request sent after it.
        EXPECT_GE(took, std::chrono::milliseconds(900));
        EXPECT_LT(took, std::chrono::milliseconds(1800));
        EXPECT_FALSE(phone.session->state().isReady());
    }
}

TEST(DeviceSessionDocuments, AnUnusableReplyToARemovalEndsItAtOnce)
{
    Phone phone;
    // A reply that announces more than any reply may carry, and nothing after it.
    phone.appFiles()->addFault(fault(AFCFault::Kind::hugeLength, Op::removePathAndContents));
    const auto started = std::chrono::steady_clock::now();
    auto result = phone.remove({"/Documents/Sub"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)); // the read limit is 5 s
    EXPECT_EQ(result.error(), DeviceError::protocolFailure("AFC operation 34 failed with status 1 (unknown error)"));
    EXPECT_TRUE(phone.session->state().isReady());
    EXPECT_TRUE(phone.has("Documents/Sub"));
    EXPECT_TRUE(phone.remove({"/Documents/Sub"}).ok());
    EXPECT_FALSE(phone.has("Documents/Sub"));
}

TEST(DeviceSessionDocuments, EntriesNamingDocumentsItselfAreNeverListedDeletedOrExported)
{
    using namespace DeviceSim::DocumentFixtures;
    Phone phone({{hostileAppID, hostileApp()}});
    auto entries = phone.entries("/Documents", hostileAppID);
    ASSERT_TRUE(entries.ok()) << entries.error().what();
    std::vector<std::pair<std::string, std::int64_t>> paths;
    for (const auto& entry : *entries)
        paths.emplace_back(entry.path, entry.bytes);
    // The empty name never leaves the listing, and "x/..", which names Documents itself, is left out.
    EXPECT_EQ(paths, (std::vector<std::pair<std::string, std::int64_t>>{{"/Documents/keep.txt", 4}}));

    for (const std::string path : {"/Documents/x/..", "/Documents/"}) {
        auto result = await<void>([&](auto done) { phone.session->deleteDocuments(hostileAppID, {path}, done); });
        ASSERT_FALSE(result.ok()) << path;
        EXPECT_EQ(result.error(), DeviceError::protocolFailure("refusing to delete outside Documents: " + path));
        EXPECT_EQ(result.error().guidance(),
                  "Unexpected reply from the iPhone or iPad (refusing to delete outside Documents: " + path + ").");
    }
    for (const char* path : {"/Documents", "/Documents/", "/Documents/x/.."})
        EXPECT_EQ(phone.files.houseArrest->deletions(hostileAppID, path), 0u) << path;
    const SimulatedFile root = phone.appFiles(hostileAppID)->root();
    ASSERT_NE(root.find("Documents/keep.txt"), nullptr);
    ASSERT_NE(root.find("Library/Preferences/app.plist"), nullptr);

    ScratchFolder folder;
    auto summary = phone.exportTo(folder.path() / "out", {}, hostileAppID);
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_EQ(*summary, (Summary{1, 4, {"/Documents/x/.."}}));
    EXPECT_EQ(namesIn(folder.path() / "out"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out"});
}

std::size_t openDescriptors()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// The open descriptors once they are back at `expected`, or after 5 s. A session whose last reference goes
// on its own thread (a completion still running there) closes its connections just after the test lets go.
std::size_t openDescriptorsSettledAt(std::size_t expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t open = openDescriptors();
    while (open != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        open = openDescriptors();
    }
    return open;
}

TEST(DeviceSessionDocuments, AFolderAtTheDepthCapIsExportedWithoutAFolderHeldOpenPerLevel)
{
    std::string deep = "Documents";
    for (std::size_t level = 1; level <= maximumFolderDepth; ++level)
        deep += "/d";
    SimulatedContainer container;
    container.root.add("Documents/top.txt", SimulatedFile::file("top"));
    container.root.add(deep + "/bottom.txt", SimulatedFile::file("bottom"));
    Phone phone({{appID, container}});
    ScratchFolder folder;
    std::map<std::string, std::size_t> descriptors;
    auto summary = phone.exportTo(folder.path(), [&](const Summary&, const std::string& name) {
        descriptors.emplace(name, openDescriptors());
    });
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_EQ(*summary, (Summary{2, 9, {}}));
    EXPECT_EQ(contents(folder.path() / deep.substr(std::string("Documents/").size()) / "bottom.txt"),
              Bytes({'b', 'o', 't', 't', 'o', 'm'}));
    ASSERT_EQ(descriptors.size(), 2u);
    EXPECT_LE(descriptors["bottom.txt"], descriptors["top.txt"] + 2);
}

// "/Documents/Deep" nests folders without end: every walk of it fails at the cap, soon, the session
// stays ready, and the export leaves nothing of that folder on the computer.
TEST(DeviceSessionDocuments, FoldersNestedWithoutEndFailAtTheDepthCap)
{
    SimulatedContainer container;
    container.root.add("Documents/a.txt", SimulatedFile::file("a"));
    container.root.add("Documents/Deep", SimulatedFile::folder());
    container.root.add("Documents/z.txt", SimulatedFile::file("z"));
    Phone phone({{appID, container}});
    phone.appFiles()->setEndlessFolder("Documents/Deep");
    const auto tooDeep = [](const std::string& start) {
        return DeviceError::protocolFailure("folders nested more than 256 levels deep below " + start);
    };
    ScratchFolder folder;
    struct Case {
        const char* name;
        std::function<std::optional<DeviceError>()> run;
        DeviceError expected;
    };
    const auto failure = [](const auto& result) { return result.ok() ? std::nullopt : std::optional(result.error()); };
    const std::vector<Case> cases{
        {"export", [&] { return failure(phone.exportTo(folder.path() / "out")); }, tooDeep("/Documents")},
        {"size", [&] { return failure(phone.size()); }, tooDeep("/Documents")},
        {"entries", [&] { return failure(phone.entries("/Documents")); }, tooDeep("/Documents/Deep")},
        {"deletion", [&] { return failure(phone.remove({"/Documents/Deep"})); }, tooDeep("/Documents/Deep")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phone.appFiles()->clearRequests();
        const auto started = std::chrono::steady_clock::now();
        const std::optional<DeviceError> error = c.run();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(error, c.expected);
        std::size_t listings = 0;
        for (const auto& request : phone.appFiles()->requests())
            listings += request.operation == Op::readDirectory && request.path.starts_with("/Documents/Deep");
        EXPECT_EQ(listings, c.expected == tooDeep("/Documents") ? maximumFolderDepth : maximumFolderDepth + 1);
        EXPECT_TRUE(phone.session->state().isReady());
    }
    EXPECT_EQ(namesIn(folder.path() / "out"), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(phone.has("Documents/Deep"));
}

TEST(DeviceSessionDocuments, ListingsLeaveOutNamesThatAreNoPlainComponent)
{
    SimulatedContainer container;
    container.root.add("Documents/keep.txt", SimulatedFile::file("keep"));
    container.root.add("Documents/Sub/inner.txt", SimulatedFile::file("inner"));
    container.root.add("Library/Preferences/app.plist", SimulatedFile::file("preferences"));
    // Added directly: a path would split these names. "../Library" names the container's Library,
    // "Sub/inner.txt" a file of another folder, which a deletion of the entry would remove.
    SimulatedFile* documents = container.root.child("Documents");
    documents->children.emplace_back("../Library", SimulatedFile::folder());
    documents->children.emplace_back("Sub/inner.txt", SimulatedFile::file("inner"));
    Phone phone({{appID, container}});
    auto entries = phone.entries("/Documents");
    ASSERT_TRUE(entries.ok()) << entries.error().what();
    std::vector<std::string> paths;
    for (const auto& entry : *entries)
        paths.push_back(entry.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/Documents/keep.txt", "/Documents/Sub"}));
    for (const auto& request : phone.appFiles()->requests())
        EXPECT_EQ(request.path.find("Library"), std::string::npos) << request.path;
    // Only the walk of "Sub" asked for its file, not the odd name.
    EXPECT_EQ(phone.appFiles()->requestCount(Op::getFileInfo, "/Documents/Sub/inner.txt"), 1u);
}

TEST(DeviceSessionDocuments, TheFixtureAppExportsWhole)
{
    using namespace DeviceSim::DocumentFixtures;
    Phone phone({{exportAppID, exportApp()}});
    ScratchFolder folder;
    auto summary = phone.exportTo(folder.path(), {}, exportAppID);
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_EQ(*summary, (Summary{6, exportAppBytes(), {"/Documents/latest"}}));
    const auto text = [](std::string_view value) { return Bytes(value.begin(), value.end()); };
    struct Copied {
        const char* path;
        Bytes bytes;
        std::optional<std::int64_t> time; // nanoseconds on the device
    };
    const std::vector<Copied> copied{
        {"notes.txt", text("Shopping: milk, bread\n"), notesTime},
        {"Photo.jpg", text("JPEG bytes"), photoTime},
        {"Projects/Big/archive.bin", bigFileContents(), archiveTime},
        {"Projects/plan.md", text("# Plan\n"), std::nullopt},
        {"a/b.txt", text("inside a"), photoTime},
        {"ab", text("next to a"), photoTime},
    };
    for (const auto& [path, bytes, time] : copied) {
        EXPECT_EQ(contents(folder.path() / path), bytes) << path;
        if (time) {
            EXPECT_EQ(std::floor(modificationSeconds(folder.path() / path)), std::floor(*time / 1e9)) << path;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "Empty"));
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"Empty", "Photo.jpg", "Projects", "a", "ab", "notes.txt"}));
}

// Names the device lists and then answers "not found" for (a file gone since the listing, a folder that
// cannot be read): each is left out of the listing and the size and skipped by the export, beside the
// names that are no plain component; the rest of the app stays reachable.
TEST(DeviceSessionDocuments, NamesTheDeviceCannotFindAreLeftOutAndSkipped)
{
    SimulatedContainer container;
    container.root.add("Documents/keep.txt", SimulatedFile::file("keep"));
    container.root.add("Documents/ghost.txt", SimulatedFile::file("ghost"));
    container.root.add("Documents/Sub/inner.txt", SimulatedFile::file("inner"));
    container.root.add("Documents/Sub/gone.txt", SimulatedFile::file("gone"));
    container.root.add("Documents/Vanished/lost.txt", SimulatedFile::file("lost"));
    SimulatedFile* documents = container.root.child("Documents");
    for (const char* odd : {"../x", "a/b", "/etc/x"})
        documents->children.emplace_back(odd, SimulatedFile::file("odd"));
    Phone phone({{appID, container}});
    const auto notFound = [](Op operation, const char* path) {
        AFCFault result = fault(AFCFault::Kind::status, operation, AFCProtocol::Status::objectNotFound, path);
        result.times = -1;
        return result;
    };
    phone.appFiles()->addFault(notFound(Op::getFileInfo, "/Documents/ghost.txt"));
    phone.appFiles()->addFault(notFound(Op::getFileInfo, "/Documents/Sub/gone.txt"));
    phone.appFiles()->addFault(notFound(Op::readDirectory, "/Documents/Vanished"));

    auto entries = phone.entries("/Documents");
    ASSERT_TRUE(entries.ok()) << entries.error().what();
    std::vector<std::pair<std::string, std::int64_t>> listed;
    for (const auto& entry : *entries)
        listed.emplace_back(entry.path, entry.bytes);
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::int64_t>>{{"/Documents/keep.txt", 4},
                                                                          {"/Documents/Sub", 5}}));
    auto inside = phone.entries("/Documents/Sub");
    ASSERT_TRUE(inside.ok()) << inside.error().what();
    ASSERT_EQ(inside->size(), 1u);
    EXPECT_EQ(inside->front().path, "/Documents/Sub/inner.txt");

    auto size = phone.size();
    ASSERT_TRUE(size.ok()) << size.error().what();
    EXPECT_EQ(*size, 4 + 5);

    ScratchFolder folder;
    auto summary = phone.exportTo(folder.path() / "out");
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_EQ(summary->files, 2);
    EXPECT_EQ(summary->bytes, 4 + 5);
    EXPECT_EQ(sorted(summary->skipped),
              sorted({"/Documents/ghost.txt", "/Documents/Sub/gone.txt", "/Documents/Vanished", "/Documents/../x",
                      "/Documents/a/b", "/Documents//etc/x"}));
    EXPECT_EQ(namesIn(folder.path() / "out"), (std::vector<std::string>{"Sub", "keep.txt"}));
    EXPECT_EQ(namesIn(folder.path() / "out" / "Sub"), std::vector<std::string>{"inner.txt"});

    // The deletion of what is listed still works.
    ASSERT_TRUE(phone.remove({"/Documents/keep.txt"}).ok());
    EXPECT_FALSE(phone.has("Documents/keep.txt"));
    EXPECT_TRUE(phone.session->state().isReady());
}

// Names longer than the computer's file system takes (255 bytes here) are shortened on the computer,
// their extension kept, a character never split, and numbered where two would meet; the export goes on.
TEST(DeviceSessionDocuments, NamesTooLongForTheComputerAreShortenedKeepingTheirExtension)
{
    const std::string n300(300, 'n');
    const std::string e150 = [] {
        std::string text;
        for (int i = 0; i < 150; ++i)
            text += "\xC3\xA9";
        return text;
    }();
    const std::string noExtension = std::string(250, 'x') + "." + std::string(60, 'y');
    SimulatedContainer container;
    SimulatedFile* documents = &container.root.add("Documents", SimulatedFile::folder());
    documents->children.emplace_back(n300 + "a.txt", SimulatedFile::file("first"));
    documents->children.emplace_back(n300 + "b.txt", SimulatedFile::file("second"));
    documents->children.emplace_back(e150 + ".pdf", SimulatedFile::file("accents"));
    documents->children.emplace_back(noExtension, SimulatedFile::file("plain"));
    documents->children.emplace_back("short.txt", SimulatedFile::file("short"));
    SimulatedFile folderNode = SimulatedFile::folder();
    folderNode.children.emplace_back("inner.txt", SimulatedFile::file("inner"));
    documents->children.emplace_back(std::string(300, 'd'), folderNode);
    Phone phone({{appID, container}});

    ScratchFolder folder;
    const auto destination = folder.path() / "out";
    auto summary = phone.exportTo(destination);
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_EQ(*summary, (Summary{6, 5 + 6 + 7 + 5 + 5 + 5, {}}));
    struct Copied {
        std::string name;
        const char* bytes;
    };
    std::string e125;
    for (int i = 0; i < 125; ++i)
        e125 += "\xC3\xA9";
    const std::vector<Copied> copied{
        {std::string(251, 'n') + ".txt", "first"},
        {std::string(249, 'n') + " 2.txt", "second"},
        {e125 + ".pdf", "accents"},
        {noExtension.substr(0, 255), "plain"},
        {"short.txt", "short"},
        {std::string(255, 'd') + "/inner.txt", "inner"},
    };
    std::vector<std::string> expectedNames;
    for (const auto& [name, bytes] : copied) {
        EXPECT_EQ(contents(destination / name), Bytes(bytes, bytes + std::strlen(bytes))) << name.substr(0, 20);
        expectedNames.push_back(name.substr(0, name.find('/')));
    }
    EXPECT_EQ(namesIn(destination), sorted(expectedNames));
}

// A failure of the computer's own file system ends the export as the computer's, with the path and the
// system's reason, and leaves the connection to the device as it was.
TEST(DeviceSessionDocuments, FailuresWritingOnTheComputerAreTheComputers)
{
    ScratchFolder folder;
    struct Case {
        const char* name;
        std::filesystem::path destination;
        std::function<void()> prepare;
        std::filesystem::path failed;
        std::string reason;
    };
    const auto full = folder.path() / "full";
    const auto blocked = folder.path() / "blocked";
    const auto tooLong = folder.path() / std::string(300, 'l') / "out";
    const std::vector<Case> cases{
        {"a file past what the disk takes", full, [] {}, full / "Sub" / "deep.bin", "File too large"},
        {"a file where a folder goes", blocked,
         [&] {
             std::filesystem::create_directories(blocked);
             std::ofstream(blocked / "Sub") << "in the way";
         },
         blocked / "Sub", "Not a directory"},
        {"a destination name too long", tooLong, [] {}, tooLong, "File name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        Phone phone;
        Result<Summary> result = [&] {
            const DeviceCoreTest::FileSizeLimit limit(1048576);
            return phone.exportTo(c.destination);
        }();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), DeviceError::localFile(c.failed.string(), c.reason));
        EXPECT_EQ(result.error().guidance(),
                  "This computer couldn't write \u201C" + c.failed.string() + "\u201D (" + c.reason + ").");
        EXPECT_TRUE(phone.session->state().isReady());
    }
    // Nothing half-written is left under a name, nor a temporary file.
    EXPECT_TRUE(namesIn(full / "Sub").empty());
    EXPECT_EQ(namesIn(full), (std::vector<std::string>{"B.txt", "Sub", "a.txt", "c.txt"}));
}

// Many names alike up to where they are cut, as a device may list them: each is numbered past the ones
// before it in one step, so the export ends as soon as the copies do and every file has a name of its own.
TEST(DeviceSessionDocuments, ManyNamesAlikeUpToTheCutAreNumberedWithoutASearchEach)
{
    constexpr int count = 2000;
    SimulatedContainer container;
    SimulatedFile* documents = &container.root.add("Documents", SimulatedFile::folder());
    for (int i = 0; i < count; ++i)
        documents->children.emplace_back(std::string(300, 'q') + std::to_string(i) + ".txt",
                                         SimulatedFile::file(std::to_string(i)));
    Phone phone({{appID, container}});
    ScratchFolder folder;
    const auto destination = folder.path() / "out";
    auto summary = phone.exportTo(destination);
    ASSERT_TRUE(summary.ok()) << summary.error().what();
    EXPECT_EQ(summary->files, count);
    EXPECT_EQ(namesIn(destination).size(), static_cast<std::size_t>(count));
    EXPECT_EQ(contents(destination / (std::string(251, 'q') + ".txt")), (Bytes{'0'}));
    const std::string last = std::string(246, 'q') + " " + std::to_string(count) + ".txt";
    EXPECT_EQ(contents(destination / last), (Bytes{'1', '9', '9', '9'}));
}

namespace {

// Many small files in two folders, one of several chunks among them, and one that is longer once it is
// opened than its information said.
SimulatedContainer manyFilesContainer()
{
    SimulatedContainer container;
    container.root = SimulatedFile::folder();
    for (int i = 0; i < 150; ++i) {
        const std::string folder = i % 3 == 0 ? "Documents/Deep/" : "Documents/";
        container.root.add(folder + "file" + std::to_string(i) + ".dat",
                           SimulatedFile::file(pattern(static_cast<std::size_t>(i * 37 % 5000)), aTime + i * 1'000'000'000LL));
        if (i == 70)
            container.root.add("Documents/big.bin", SimulatedFile::file(pattern(2 * 1048576 + 5), deepTime));
        if (i == 100)
            container.root.add("Documents/grows.txt", SimulatedFile::file("short", cTime));
    }
    return container;
}

// Every file below the folder by its relative path, with its bytes and modification time.
std::map<std::string, std::pair<Bytes, double>> treeOf(const std::filesystem::path& folder)
{
    std::map<std::string, std::pair<Bytes, double>> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            tree[std::filesystem::relative(entry.path(), folder).string()] = {contents(entry.path()),
                                                                             modificationSeconds(entry.path())};
    }
    return tree;
}

// Every file below the folder, if it exists, is a whole copy of the device's own, and none is temporary.
void expectOnlyWholeFiles(const std::filesystem::path& folder, const SimulatedFile& device)
{
    if (!std::filesystem::exists(folder))
        return;
    for (const auto& [path, file] : treeOf(folder)) {
        EXPECT_EQ(path.find(".sorrelby-"), std::string::npos) << path;
        const SimulatedFile* original = device.find("Documents/" + path);
        ASSERT_NE(original, nullptr) << path;
        EXPECT_EQ(file.first, *original->contents) << path;
    }
}

// The file grows as it is opened, after its information was given.
void growOnOpen(Phone& phone)
{
    DeviceSim::SimulatedFileService* files = phone.appFiles().get();
    files->setOnRequest([files](const DeviceSim::SimulatedFileService::Request& request) {
        if (request.operation != Op::fileOpen || request.path != "/Documents/grows.txt")
            return;
        SimulatedFile root = files->root();
        root.add("Documents/grows.txt", SimulatedFile::file(pattern(1048576 + 3), cTime));
        files->setRoot(root);
    });
}

std::size_t countOf(const std::vector<DeviceSim::SimulatedFileService::Request>& requests, Op operation)
{
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                  [&](const auto& request) { return request.operation == operation; }));
}

} // namespace

// With each reply a millisecond after its request, as over USB, the export copies the same tree, the
// same bytes and the same times as without, the grown file whole, and closes every file it opened.
TEST(DeviceSessionDocuments, AnExportOverASlowLinkCopiesTheSameTree)
{
    std::map<std::string, std::pair<Bytes, double>> trees[2];
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow" : "at once");
        Phone phone({{appID, manyFilesContainer()}});
        if (slow)
            phone.appFiles()->setReplyDelay(0.001);
        growOnOpen(phone);
        ScratchFolder folder;
        auto summary = phone.exportTo(folder.path() / "out");
        ASSERT_TRUE(summary.ok()) << summary.error().what();
        EXPECT_EQ(summary->files, 152);
        EXPECT_TRUE(summary->skipped.empty());
        trees[slow] = treeOf(folder.path() / "out");
        EXPECT_EQ(trees[slow].size(), 152u);
        EXPECT_EQ(trees[slow]["grows.txt"].first, pattern(1048576 + 3));
        EXPECT_EQ(trees[slow]["big.bin"].first, pattern(2 * 1048576 + 5));
        EXPECT_NEAR(trees[slow]["Deep/file3.dat"].second, aTime / 1e9 + 3, 1e-6);
        const auto requests = phone.appFiles()->requests();
        EXPECT_EQ(countOf(requests, Op::fileOpen), countOf(requests, Op::fileClose));
    }
    EXPECT_EQ(trees[0], trees[1]);
}

// A failure among the requests in flight, or a cancel, ends the export as it always did: with the same
// error, the files finished before it whole, no part of any other file and no temporary file left.
TEST(DeviceSessionDocuments, AnExportEndedAmongRequestsInFlightLeavesNoPartialFile)
{
    enum class End { readFailure, openFailure, cancel };
    const std::vector<std::pair<End, const char*>> cases{
        {End::readFailure, "a failed read"}, {End::openFailure, "a refused open"}, {End::cancel, "a cancel"}};
    for (const auto& [end, name] : cases) {
        SCOPED_TRACE(name);
        Phone phone({{appID, manyFilesContainer()}});
        auto files = phone.appFiles();
        files->setReplyDelay(0.001);
        switch (end) {
        case End::readFailure: files->failReadsAfter("/Documents/file40.dat", 100, AFCProtocol::Status::noResources); break;
        case End::openFailure:
            files->addFault(fault(AFCFault::Kind::status, Op::fileOpen, AFCProtocol::Status::permissionDenied,
                                  "/Documents/file40.dat"));
            break;
        case End::cancel:
            files->setOnRequest([&](const DeviceSim::SimulatedFileService::Request& request) {
                if (request.operation == Op::fileOpen && request.path == "/Documents/file40.dat")
                    phone.session->cancel();
            });
            break;
        }
        ScratchFolder folder;
        auto result = phone.exportTo(folder.path() / "out");
        ASSERT_FALSE(result.ok());
        switch (end) {
        case End::readFailure:
            EXPECT_EQ(result.error(), DeviceError::protocolFailure(AFCClient::AFCError(4, 15, true).what()));
            break;
        case End::openFailure:
            EXPECT_EQ(result.error(), DeviceError::protocolFailure(AFCClient::AFCError(7, 13, true).what()));
            break;
        case End::cancel: EXPECT_EQ(result.error(), DeviceError::cancelled()); break;
        }
        const SimulatedFile device = files->root();
        const auto tree = treeOf(folder.path() / "out");
        EXPECT_FALSE(tree.count("file40.dat"));
        for (const auto& [path, file] : tree) {
            EXPECT_EQ(path.find(".sorrelby-"), std::string::npos) << path;
            const SimulatedFile* original = device.find("Documents/" + path);
            ASSERT_NE(original, nullptr) << path;
            EXPECT_EQ(file.first, *original->contents) << path;
        }
        // Every file opened on the device was closed again while the connection lasted.
        if (end != End::cancel) {
            const auto requests = files->requests();
            EXPECT_EQ(countOf(requests, Op::fileOpen) - (end == End::openFailure), countOf(requests, Op::fileClose));
        }
    }
}

// A file whose open the device refuses ends the export, at each place among several files in flight: every
// file before it arrived whole (read to its end and closed) and stays, counted, with nothing of the refused
// file or of any after it, and no temporary file; every file opened was closed.
TEST(DeviceSessionDocuments, TheFilesBeforeARefusedOpenStayInTheExport)
{
    const std::vector<std::pair<std::string, Bytes>> documents{
        {"no-date.txt", Bytes(35, 'n')}, {"a.txt", pattern(3)},       {"b.bin", pattern(1048576 + 9)},
        {"c.txt", pattern(40)},          {"d.bin", pattern(300'000)}, {"e.txt", pattern(2)}};
    for (std::size_t refused = 0; refused < documents.size(); ++refused) {
        SCOPED_TRACE(documents[refused].first);
        SimulatedContainer container;
        container.root = SimulatedFile::folder();
        for (const auto& [name, bytes] : documents)
            container.root.add("Documents/" + name, name == "no-date.txt" ? SimulatedFile::file(bytes)
                                                                          : SimulatedFile::file(bytes, aTime));
        Phone phone({{appID, container}});
        auto files = phone.appFiles();
        files->addFault(fault(AFCFault::Kind::status, Op::fileOpen, AFCProtocol::Status::notPermitted,
                              "/Documents/" + documents[refused].first));
        ScratchFolder folder;
        Summary reported;
        const auto result = phone.exportTo(folder.path() / "out",
                                           [&](const Summary& summary, const std::string&) { reported = summary; });
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), DeviceError::protocolFailure(AFCClient::AFCError(10, 13, true).what()));
        std::map<std::string, Bytes> expected;
        for (std::size_t i = 0; i < refused; ++i)
            expected[documents[i].first] = documents[i].second;
        std::map<std::string, Bytes> exported;
        for (const auto& [path, file] : treeOf(folder.path() / "out"))
            exported[path] = file.first;
        EXPECT_EQ(exported, expected);
        EXPECT_EQ(reported.files, static_cast<int>(refused));
        const auto requests = files->requests();
        EXPECT_EQ(countOf(requests, Op::fileOpen) - 1, countOf(requests, Op::fileClose));
    }
}

// A file whose size changes between its information and its opening is copied as it is when read, and
// so is every file after it: far shorter than its information said (more reads than go out at once),
// empty by then, or longer.
TEST(DeviceSessionDocuments, AFileThatChangesSizeAfterItsInformationIsCopiedAsRead)
{
    struct Case {
        const char* name;
        std::size_t before;
        std::size_t after;
    };
    const std::vector<Case> cases{
        {"far shorter", 40 * 1048576, 5}, {"emptied", 40 * 1048576, 0}, {"longer", 3, 3 * 1048576 + 1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SimulatedContainer container;
        container.root = SimulatedFile::folder();
        container.root.add("Documents/a.txt", SimulatedFile::file("aa", aTime));
        container.root.add("Documents/changes.bin", SimulatedFile::file(pattern(test.before), cTime));
        for (int i = 0; i < 12; ++i)
            container.root.add("Documents/z" + std::to_string(i) + ".txt", SimulatedFile::file("zz", aTime));
        Phone phone({{appID, container}});
        DeviceSim::SimulatedFileService* files = phone.appFiles().get();
        const std::size_t after = test.after;
        files->setOnRequest([files, after](const DeviceSim::SimulatedFileService::Request& request) {
            if (request.operation != Op::fileOpen || request.path != "/Documents/changes.bin")
                return;
            SimulatedFile root = files->root();
            root.add("Documents/changes.bin", SimulatedFile::file(pattern(after), cTime));
            files->setRoot(root);
        });
        ScratchFolder folder;
        auto summary = phone.exportTo(folder.path() / "out");
        ASSERT_TRUE(summary.ok()) << summary.error().what();
        EXPECT_EQ(summary->files, 14);
        EXPECT_TRUE(summary->skipped.empty());
        const auto tree = treeOf(folder.path() / "out");
        EXPECT_EQ(tree.size(), 14u);
        ASSERT_TRUE(tree.count("changes.bin"));
        EXPECT_EQ(tree.at("changes.bin").first, pattern(test.after));
        EXPECT_TRUE(tree.count("z11.txt"));
        const auto requests = files->requests();
        EXPECT_EQ(countOf(requests, Op::fileOpen), countOf(requests, Op::fileClose));
    }
}

// A file the device stops finding partway through its reads is passed over without a trace, however
// much of it was on its way to the disk, and the files after it are copied whole.
TEST(DeviceSessionDocuments, AFileGoneAmongItsReadsIsPassedOverWithoutATrace)
{
    {
        SimulatedContainer container;
        container.root = SimulatedFile::folder();
        container.root.add("Documents/gone.bin", SimulatedFile::file(pattern(6 * 1048576), cTime));
        for (int i = 0; i < 12; ++i)
            container.root.add("Documents/z" + std::to_string(i) + ".bin", SimulatedFile::file(pattern(1000 + i), aTime));
        Phone phone({{appID, container}});
        phone.appFiles()->failReadsAfter("/Documents/gone.bin", 5 * 1048576, AFCProtocol::Status::objectNotFound);
        ScratchFolder folder;
        auto summary = phone.exportTo(folder.path() / "out");
        ASSERT_TRUE(summary.ok()) << summary.error().what();
        EXPECT_EQ(summary->files, 12);
        EXPECT_EQ(summary->skipped, std::vector<std::string>{"/Documents/gone.bin"});
        const auto tree = treeOf(folder.path() / "out");
        EXPECT_EQ(tree.size(), 12u);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(tree.at("z" + std::to_string(i) + ".bin").first, pattern(1000 + i)) << i;
    }
}

// A reply the export cannot use, or none, among many requests in flight ends it with the sentence the
// same reply gives where nothing else is on its way, leaving no temporary file and only whole files.
TEST(DeviceSessionDocuments, AnUnusableReplyAmongRequestsInFlightEndsTheExportAsAlone)
{
    Timeouts timeouts = roomyTimeouts();
    timeouts.uninstall = 1;
    const auto alone = [] {
        SimulatedContainer container;
        container.root = SimulatedFile::folder();
        container.root.add("Documents/only.txt", SimulatedFile::file("o", aTime));
        return container;
    };
    for (const auto kind : {AFCFault::Kind::drop, AFCFault::Kind::wrongMagic, AFCFault::Kind::hugeLength,
                            AFCFault::Kind::shortStatus, AFCFault::Kind::stall}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Phone single({{appID, alone()}}, timeouts);
        single.appFiles()->addFault(fault(kind, Op::fileRead));
        ScratchFolder singleFolder;
        const auto expected = single.exportTo(singleFolder.path() / "out");
        ASSERT_FALSE(expected.ok());

        Phone phone({{appID, manyFilesContainer()}}, timeouts);
        phone.appFiles()->setReplyDelay(0.001);
        phone.appFiles()->addFault(fault(kind, Op::fileRead, 1, std::nullopt, 40));
        ScratchFolder folder;
        const auto result = phone.exportTo(folder.path() / "out");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), expected.error());
        const SimulatedFile device = phone.appFiles()->root();
        for (const auto& [path, file] : treeOf(folder.path() / "out")) {
            EXPECT_EQ(path.find(".sorrelby-"), std::string::npos) << path;
            const SimulatedFile* original = device.find("Documents/" + path);
            ASSERT_NE(original, nullptr) << path;
            EXPECT_EQ(file.first, *original->contents) << path;
        }
    }
}

// A file that fails once it is copied again whole (it grew after its information) ends the export there:
// the files after it, finished meanwhile, are not handed over, as no file after a failed one ever is.
TEST(DeviceSessionDocuments, AFailedCopyOfAGrownFileLeavesNoFileAfterIt)
{
    SimulatedContainer container;
    container.root = SimulatedFile::folder();
    container.root.add("Documents/a.txt", SimulatedFile::file("aa", aTime));
    container.root.add("Documents/grows.txt", SimulatedFile::file("short", cTime));
    for (int i = 0; i < 6; ++i)
        container.root.add("Documents/z" + std::to_string(i) + ".txt", SimulatedFile::file("zz", aTime));
    Phone phone({{appID, container}});
    DeviceSim::SimulatedFileService* files = phone.appFiles().get();
    int opens = 0;
    files->setOnRequest([files, &opens](const DeviceSim::SimulatedFileService::Request& request) {
        if (request.operation != Op::fileOpen || request.path != "/Documents/grows.txt")
            return;
        if (++opens == 1) {
            SimulatedFile root = files->root();
            root.add("Documents/grows.txt", SimulatedFile::file(pattern(1048576 + 3), cTime));
            files->setRoot(root);
        } else {
            files->failReadsAfter("/Documents/grows.txt", 0, AFCProtocol::Status::noResources);
        }
    });
    ScratchFolder folder;
    auto result = phone.exportTo(folder.path() / "out");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), DeviceError::protocolFailure(AFCClient::AFCError(4, 15, true).what()));
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(namesIn(folder.path() / "out"), std::vector<std::string>{"a.txt"});
}

namespace {

// Documents of many small folders three levels deep, with files at every level: "A0/B1/C0/f2.txt" and
// so on, a file beside each folder's subfolders, and an empty folder in every "B" folder.
SimulatedContainer manyFoldersContainer()
{
    SimulatedContainer container;
    container.root = SimulatedFile::folder();
    int made = 0;
    const auto addFiles = [&](const std::string& folder, int count) {
        for (int i = 0; i < count; ++i, ++made)
            container.root.add(folder + "/f" + std::to_string(i) + ".txt",
                               SimulatedFile::file(pattern(static_cast<std::size_t>(made * 53 % 900 + 1)),
                                                   aTime + made * 1'000'000'000LL));
    };
    addFiles("Documents", 2);
    for (int a = 0; a < 3; ++a) {
        const std::string top = "Documents/A" + std::to_string(a);
        addFiles(top, 1);
        for (int b = 0; b < 4; ++b) {
            const std::string middle = top + "/B" + std::to_string(b);
            addFiles(middle, 2);
            container.root.add(middle + "/Empty", SimulatedFile::folder());
            for (int c = 0; c < 2; ++c)
                addFiles(middle + "/C" + std::to_string(c), 3);
        }
    }
    return container;
}

constexpr std::size_t manyFoldersFiles = 2 + 3 * (1 + 4 * (2 + 2 * 3));
constexpr std::size_t manyFolders = 3 * (1 + 4 * (1 + 1 + 2));

} // namespace

// Over a slow link the folders the walk reaches next are read while the files before them arrive: the
// same tree, bytes and times as at once, and the listings and information seldom wait out a round trip
// of their own (waiting for each folder's listing and then its names' information would cost two each).
TEST(DeviceSessionDocuments, ManySmallFoldersOverASlowLinkAreReadAhead)
{
    std::map<std::string, std::pair<Bytes, double>> trees[2];
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow" : "at once");
        Phone phone({{appID, manyFoldersContainer()}});
        if (slow)
            phone.appFiles()->setReplyDelay(0.005);
        ScratchFolder folder;
        auto summary = phone.exportTo(folder.path() / "out");
        ASSERT_TRUE(summary.ok()) << summary.error().what();
        EXPECT_EQ(summary->files, static_cast<std::int64_t>(manyFoldersFiles));
        EXPECT_TRUE(summary->skipped.empty());
        trees[slow] = treeOf(folder.path() / "out");
        EXPECT_EQ(trees[slow].size(), manyFoldersFiles);
        EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "out/A2/B3/Empty"));
        const auto requests = phone.appFiles()->requests();
        EXPECT_EQ(countOf(requests, Op::fileOpen), countOf(requests, Op::fileClose));
        // Every folder is listed once, and every name asked about once.
        EXPECT_EQ(countOf(requests, Op::readDirectory), 1 + manyFolders);
        EXPECT_EQ(countOf(requests, Op::getFileInfo), manyFoldersFiles + manyFolders);
        if (slow) {
            const auto files = phone.appFiles();
            EXPECT_LT(files->idleArrivals(Op::readDirectory) + files->idleArrivals(Op::getFileInfo), manyFolders / 2);
        }
    }
    EXPECT_EQ(trees[0], trees[1]);
    EXPECT_NEAR(trees[1]["A1/B2/C1/f2.txt"].second, trees[0]["A1/B2/C1/f2.txt"].second, 1e-9);
}

// A folder that is gone or refused by the time its own listing is read, which the walk asked ahead while
// the files before it arrived, ends as it always did when the walk reaches it: one gone is skipped and
// the rest exported; a refusal ends the export with the device's sentence, the files before it whole and
// nothing of the folders after it.
TEST(DeviceSessionDocuments, AFolderReadAheadThatIsGoneOrRefusedEndsAsWhenReadInTurn)
{
    struct Case {
        const char* name;
        std::uint64_t status;
    };
    const std::vector<Case> cases{{"gone", AFCProtocol::Status::objectNotFound},
                                  {"refused", AFCProtocol::Status::permissionDenied}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Phone phone({{appID, manyFoldersContainer()}});
        phone.appFiles()->setReplyDelay(0.002);
        phone.appFiles()->failListing("/Documents/A1/B2/C0", c.status);
        ScratchFolder folder;
        auto summary = phone.exportTo(folder.path() / "out");
        const auto tree = treeOf(folder.path() / "out");
        EXPECT_TRUE(tree.count("A1/B1/C1/f2.txt"));
        EXPECT_FALSE(tree.count("A1/B2/C0/f0.txt"));
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "out/A1/B2/C0"));
        for (const auto& [path, file] : tree)
            EXPECT_EQ(path.find(".sorrelby-"), std::string::npos) << path;
        if (c.status == AFCProtocol::Status::objectNotFound) {
            ASSERT_TRUE(summary.ok()) << summary.error().what();
            EXPECT_EQ(summary->skipped, std::vector<std::string>{"/Documents/A1/B2/C0"});
            EXPECT_EQ(tree.size(), manyFoldersFiles - 3);
            EXPECT_TRUE(tree.count("A2/B3/C1/f2.txt"));
        } else {
            ASSERT_FALSE(summary.ok());
            EXPECT_EQ(summary.error(), DeviceError::protocolFailure(AFCClient::AFCError(c.status, 3, true).what()));
            // The folder's own files come before its subfolders; nothing after it in the walk.
            EXPECT_TRUE(tree.count("A1/B2/f1.txt"));
            EXPECT_FALSE(tree.count("A1/B2/C1/f0.txt"));
            EXPECT_FALSE(tree.count("A2/f0.txt"));
        }
    }
}

// A cancel while folders are being read ahead ends the export as cancelled, with every file that stays
// whole and no temporary file.
TEST(DeviceSessionDocuments, ACancelWhileFoldersAreReadAheadLeavesNoPartialFile)
{
    for (const char* trigger : {"/Documents/A0/B1", "/Documents/A2/B3/C1"}) {
        SCOPED_TRACE(trigger);
        Phone phone({{appID, manyFoldersContainer()}});
        auto files = phone.appFiles();
        files->setReplyDelay(0.002);
        files->setOnRequest([&, path = std::string(trigger)](const DeviceSim::SimulatedFileService::Request& request) {
            if (request.operation == Op::readDirectory && request.path == path)
                phone.session->cancel();
        });
        ScratchFolder folder;
        auto result = phone.exportTo(folder.path() / "out");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), DeviceError::cancelled());
        const SimulatedFile device = files->root();
        const auto tree = treeOf(folder.path() / "out");
        EXPECT_LT(tree.size(), manyFoldersFiles);
        for (const auto& [path, file] : tree) {
            EXPECT_EQ(path.find(".sorrelby-"), std::string::npos) << path;
            const SimulatedFile* original = device.find("Documents/" + path);
            ASSERT_NE(original, nullptr) << path;
            EXPECT_EQ(file.first, *original->contents) << path;
        }
    }
}

// A reply that is refused, unusable or never comes, at any of the listings and information requests
// (most of them asked ahead of the walk, among the copies), ends the export with the sentence the same
// fault gives at the first listing, read in turn; every file left behind is whole, and nothing stays open.
TEST(DeviceSessionDocuments, AFaultAtAnyListingOrInformationEndsTheExportAsInTurn)
{
    struct Case {
        const char* name;
        AFCFault::Kind kind;
        std::uint64_t status;
    };
    const std::vector<Case> cases{{"refused", AFCFault::Kind::status, AFCProtocol::Status::permissionDenied},
                                  {"dropped", AFCFault::Kind::drop, 1},
                                  {"wrong magic", AFCFault::Kind::wrongMagic, 1},
                                  {"short status", AFCFault::Kind::shortStatus, 1},
                                  {"huge", AFCFault::Kind::hugeLength, 1}};
    const std::size_t descriptors = openDescriptors();
    for (const Case& c : cases) {
        for (const Op operation : {Op::readDirectory, Op::getFileInfo}) {
            std::optional<DeviceError> first;
            const int positions = operation == Op::readDirectory ? 1 + static_cast<int>(manyFolders)
                                                                 : static_cast<int>(manyFoldersFiles + manyFolders);
            for (int skip = 0; skip < positions; skip += operation == Op::readDirectory ? 1 : 5) {
                SCOPED_TRACE(std::string(c.name) + (operation == Op::readDirectory ? " listing " : " information ") +
                             std::to_string(skip));
                {
                    Phone phone({{appID, manyFoldersContainer()}});
                    phone.appFiles()->setReplyDelay(skip % 2 ? 0.001 : 0);
                    phone.appFiles()->addFault(fault(c.kind, operation, c.status, std::nullopt, skip));
                    ScratchFolder folder;
                    auto result = phone.exportTo(folder.path() / "out");
                    ASSERT_FALSE(result.ok());
                    if (!first)
                        first = result.error();
                    EXPECT_EQ(result.error(), *first) << result.error().what();
                    expectOnlyWholeFiles(folder.path() / "out", phone.appFiles()->root());
                    if (c.kind == AFCFault::Kind::status) {
                        const auto requests = phone.appFiles()->requests();
                        EXPECT_EQ(countOf(requests, Op::fileOpen), countOf(requests, Op::fileClose));
                    }
                }
                EXPECT_EQ(openDescriptorsSettledAt(descriptors), descriptors);
            }
        }
    }
}

// Folders whose listings are too long to hold, or whose paths grow by long names at every level, are
// exported whole over a slow link: the walk lists in turn what it could not hold, at most once more.
TEST(DeviceSessionDocuments, FoldersTooLongToHoldAheadAreExportedWhole)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedFile&)> make;
        std::int64_t files;
    };
    const std::string longName(1000, 'n');
    const std::vector<Case> cases{
        {"many names",
         [](SimulatedFile& root) {
             root.add("Documents/Big/a.txt", SimulatedFile::file("a"));
             for (int i = 0; i < 5000; ++i)
                 root.add("Documents/Big/l" + std::to_string(i), SimulatedFile::symlink("/x"));
             root.add("Documents/Big/Sub/b.txt", SimulatedFile::file("b"));
         },
         2},
        {"names kilobytes long",
         [](SimulatedFile& root) {
             for (int i = 0; i < 100; ++i)
                 root.add("Documents/Big/" + std::to_string(i) + std::string(3000, 'k'), SimulatedFile::file("k"));
             root.add("Documents/Big/Sub/b.txt", SimulatedFile::file("b"));
         },
         101},
        {"long paths",
         [&](SimulatedFile& root) {
             std::string path = "Documents";
             for (int level = 0; level < 12; ++level) {
                 path += "/" + std::to_string(level) + longName;
                 root.add(path + "/f.txt", SimulatedFile::file("f"));
             }
         },
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedContainer container;
        container.root = SimulatedFile::folder();
        container.root.add("Documents/first.bin", SimulatedFile::file(pattern(3 * 1048576)));
        c.make(container.root);
        Phone phone({{appID, container}});
        phone.appFiles()->setReplyDelay(0.0005);
        ScratchFolder folder;
        auto summary = phone.exportTo(folder.path() / "out");
        ASSERT_TRUE(summary.ok()) << summary.error().what();
        EXPECT_EQ(summary->files, c.files + 1);
        const auto tree = treeOf(folder.path() / "out");
        EXPECT_EQ(tree.size(), static_cast<std::size_t>(c.files + 1));
        for (const auto& [path, file] : tree)
            EXPECT_EQ(path.find(".sorrelby-"), std::string::npos) << path;
        EXPECT_LE(phone.appFiles()->requestCount(Op::readDirectory, "/Documents/Big"), 2u);
    }
}

// A cancel at any request of the export, many of them asked ahead of the walk, ends it cancelled with
// every file it kept whole and no temporary file (the cancel shuts the streams down).
TEST(DeviceSessionDocuments, ACancelAtAnyRequestLeavesOnlyWholeFiles)
{
    std::size_t total = 0;
    {
        Phone phone({{appID, manyFoldersContainer()}});
        ScratchFolder folder;
        ASSERT_TRUE(phone.exportTo(folder.path() / "out").ok());
        total = phone.appFiles()->requests().size();
    }
    for (std::size_t at = 0; at < total; at += 3) {
        SCOPED_TRACE(at);
        Phone phone({{appID, manyFoldersContainer()}});
        auto files = phone.appFiles();
        files->setReplyDelay(at % 2 ? 0.0005 : 0);
        std::atomic<std::size_t> seen{0};
        files->setOnRequest([&](const DeviceSim::SimulatedFileService::Request&) {
            if (seen++ == at)
                phone.session->cancel();
        });
        ScratchFolder folder;
        auto result = phone.exportTo(folder.path() / "out");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), DeviceError::cancelled());
        expectOnlyWholeFiles(folder.path() / "out", files->root());
    }
}

// Folders listed ahead that change before the walk enters them (a folder become a file, one gone, one
// become a link, a file become a folder, a file added) give an outcome a walk in turn could give: the
// export goes on, passing over what is gone, writing nothing outside its folder and every file whole.
TEST(DeviceSessionDocuments, FoldersThatChangeAfterBeingReadAheadEndAsAWalkInTurnCould)
{
    for (const double delay : {0.0, 0.001}) {
        SCOPED_TRACE(delay);
        Phone phone({{appID, manyFoldersContainer()}});
        auto files = phone.appFiles();
        files->setReplyDelay(delay);
        const SimulatedFile before = files->root();
        DeviceSim::SimulatedFileService* service = files.get();
        std::atomic<bool> changed{false};
        files->setOnRequest([&, service](const DeviceSim::SimulatedFileService::Request& request) {
            if (request.operation != Op::fileOpen || request.path != "/Documents/A0/B3/C1/f0.txt" || changed)
                return;
            SimulatedFile root = service->root();
            SimulatedFile* documents = root.child("Documents");
            SimulatedFile* a1 = documents->child("A1");
            a1->add("B0", SimulatedFile::file("now a file"));
            std::erase_if(a1->children, [](const auto& child) { return child.first == "B1"; });
            a1->add("B2/C0", SimulatedFile::symlink("/Documents"));
            a1->add("B3/C1/f0.txt/inside.txt", SimulatedFile::file("inside"));
            a1->add("B3/new.txt", SimulatedFile::file("new"));
            service->setRoot(root);
            changed = true;
        });
        ScratchFolder folder;
        auto summary = phone.exportTo(folder.path() / "out");
        ASSERT_TRUE(changed);
        ASSERT_TRUE(summary.ok()) << summary.error().what();
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out"});
        const SimulatedFile after = files->root();
        const auto tree = treeOf(folder.path() / "out");
        for (const auto& [path, file] : tree) {
            EXPECT_EQ(path.find(".sorrelby-"), std::string::npos) << path;
            const SimulatedFile* old = before.find("Documents/" + path);
            const SimulatedFile* now = after.find("Documents/" + path);
            EXPECT_TRUE((old && old->contents && *old->contents == file.first) ||
                        (now && now->contents && *now->contents == file.first))
                << path;
        }
        // What did not change is all there.
        EXPECT_TRUE(tree.count("A2/B3/C1/f2.txt"));
        EXPECT_TRUE(tree.count("A0/B3/C1/f2.txt"));
        EXPECT_FALSE(tree.count("A1/B1/f0.txt"));
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "out/A1/B2/C0/A0"));
    }
}
