/*
 * Runs the real AFC client against the simulated file service and checks both ends: what the
 * client returns, and what the service's tree and request list hold afterwards. Served joins the
 * two over a socket pair, with the service on its own thread. A SimulatedFileService is shared by
 * pointer, so a test can add faults to it or serve it again over a new connection while its tree
 * and settings stay. Further tests cover how profiles describe files, how walks treat refusals,
 * and how gates and reply delays act on requests.
 */
#include "tools/devicesim/SimulatedAFC.h"

#include "DeviceCore/models/MediaFolderSize.h"
#include "DeviceCore/services/AFCClient.h"
#include "DeviceCore/transport/SocketStream.h"
#include "support/ScratchFolder.h"
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/FileServices.h"
#include "tools/devicesim/RequestGate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include <sys/socket.h>

using namespace DeviceCore;
using namespace DeviceSim;
using AFCError = AFCClient::AFCError;
using DeviceCoreTest::ScratchFolder;
using Op = AFCProtocol::Operation;
using nlohmann::json;

namespace {

std::string profilePath(const std::string& name)
{
    return std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/" + name;
}

// An AFC client talking to the service over a socket pair, served on a thread of its own.
struct Served {
    // The service is shared with the test, which goes on changing and inspecting it while the
    // thread serves.
    std::shared_ptr<SimulatedFileService> service;
    std::shared_ptr<SocketStream> clientSide;
    std::shared_ptr<SocketStream> serviceSide;
    std::thread thread;
    std::unique_ptr<AFCClient> client;

    // view limits the connection to one folder of the tree and gate can hold its requests; left
    // out, the connection has neither.
    explicit Served(std::shared_ptr<SimulatedFileService> files, std::optional<std::string> view = {},
                    std::shared_ptr<RequestGate> gate = {})
        : service(std::move(files))
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            throw std::runtime_error("no socket pair");
        clientSide = std::make_shared<SocketStream>(pair[0]);
        serviceSide = std::make_shared<SocketStream>(pair[1]);
        // With a limit on reads, a reply that does not come fails the test and does not hang it.
        clientSide->setReadTimeout(5);
        // The thread starts after serviceSide is set, because it uses it at once. view and gate
        // are copied, as the constructor's arguments are gone while the thread still runs; this is
        // captured, so the object must stay where it is.
        thread = std::thread([this, view, gate] { service->serve(serviceSide, view, gate); });
        client = std::make_unique<AFCClient>(clientSide);
    }
    ~Served()
    {
        // Shutting the socket down ends the service's reading, so serve() returns and join() can
        // finish. The join is required: destroying a std::thread that is still joinable ends the
        // program.
        clientSide->shutdown();
        thread.join();
    }
};

// Runs body and returns the AFCError it throws, so a test can compare status and operation. If
// nothing is thrown, the failure is recorded and a zero error returned, which lets the caller's
// comparison go on. Other exceptions pass through.
template <typename F> AFCError afcErrorOf(F&& body)
{
    try {
        body();
    } catch (const AFCError& error) {
        return error;
    }
    ADD_FAILURE() << "no AFC error";
    return AFCError(0, 0);
}

// The empty braces are the end-of-stream iterator. A file that cannot be opened gives empty bytes,
// so a comparison with expected contents fails.
Bytes fileContents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

} // namespace

TEST(SimulatedAFC, TheSampleProfileServesItsTrees)
{
    const DeviceProfile profile = DeviceProfile::load(profilePath("iphone.json"));
    const SimulatedDevice device = profile.simulatedDevice();
    for (const char* service : {FileServices::mediaService, FileServices::crashReportService,
                                SimulatedHouseArrest::serviceName}) {
        // Each service has to be offered both plainly and as a secure service.
        EXPECT_TRUE(device.services.count(service)) << service;
        EXPECT_TRUE(device.secureServices.count(service)) << service;
    }

    Served media(std::make_shared<SimulatedFileService>(profile.mediaFiles));
    // The lists are compared as vectors, so the order of the names counts as well.
    EXPECT_EQ(media.client->listDirectory("/"),
              (std::vector<std::string>{"DCIM", "PhotoData", "Books", "Downloads", "iTunes_Control",
                                        "com.apple.itdbprep.postprocess.lock"}));
    EXPECT_EQ(media.client->listDirectory("/DCIM/100APPLE").size(), 6u);
    EXPECT_EQ(media.client->listDirectory("/DCIM/101APPLE"), std::vector<std::string>{"IMG_0001.MOV"});
    // The six sizes add up to 26700000 bytes, the total the media walk further down has to reach
    // as well.
    EXPECT_EQ(media.client->totalSize("/DCIM"), 2400000 + 3100000 + 8800000 + 8800000 + 1900000 + 1700000);
    EXPECT_EQ(profile.refusedMediaListings, std::vector<std::string>{"/PhotoData/Thumbnails"});
    const auto photo = media.client->fileInfo("/DCIM/100APPLE/IMG_0001.HEIC");
    EXPECT_EQ(photo.size, 2400000);
    EXPECT_EQ(photo.modified, Date::parseISO8601("2024-04-12T09:15:00Z"));
    EXPECT_TRUE(media.client->fileInfo("/DCIM/100APPLE/latest").isSymlink);

    // The crash-report store holds the files the profile's events make.
    Served reports(std::make_shared<SimulatedFileService>(FileServices::crashReportTree(profile)));
    const auto names = reports.client->listDirectory("/");
    EXPECT_EQ(names.size(), profile.crashReportFiles.size());
    // Equal counts and a matching size for each expected name together show that the tree has
    // these files and no others at its top level.
    for (const auto& [name, contents] : profile.crashReportFiles)
        EXPECT_EQ(reports.client->fileInfo("/" + name).size, static_cast<std::int64_t>(contents.size())) << name;

    // An assertion, since at() below would throw if the container were missing.
    ASSERT_TRUE(profile.containers.count("com.example.notesplus"));
    EXPECT_FALSE(profile.containers.at("com.example.notesplus").vendsContainer);
    EXPECT_NE(profile.containers.at("com.example.runner").root.find("Documents"), nullptr);
}

TEST(SimulatedAFC, ReadsFilesInChunksAndEndsThemEitherWay)
{
    ScratchFolder folder;
    Bytes big(300000);
    // The pattern repeats every 253 bytes, which does not divide the chunk size. The second chunk
    // starts with 65536 % 253 = 9 and not 0, so a chunk repeated or put in the wrong place changes
    // the contents.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i % 253);
    SimulatedFile root = SimulatedFile::folder();
    root.add("f/big.bin", SimulatedFile::file(big));
    auto files = std::make_shared<SimulatedFileService>(root);

    for (const bool endAsStatus : {false, true}) {
        // The service can mark the end of a file with a status reply or with an empty read. The
        // copy must come out the same either way.
        files->setEndOfFileAsStatus(endAsStatus);
        Served served(files);
        std::vector<std::int64_t> progress;
        const auto local = folder.path() / (endAsStatus ? "status" : "empty");
        EXPECT_EQ(served.client->copyFile("/f/big.bin", local, 65536, [&](std::int64_t n) { progress.push_back(n); }),
                  300000);
        EXPECT_EQ(fileContents(local), big);
        // 300000 bytes in chunks of 65536 make four full chunks, 262144 bytes, and a last one of
        // 37856. The reply that ends the file adds no sixth report.
        EXPECT_EQ(progress.size(), 5u);
        EXPECT_EQ(progress.back(), 300000);
    }

    // A handle kept open reads on from where it stopped.
    Served served(files);
    const std::uint64_t handle = served.client->open("/f/big.bin");
    EXPECT_EQ(served.client->read(handle, 10), Bytes(big.begin(), big.begin() + 10));
    EXPECT_EQ(served.client->read(handle, 5), Bytes(big.begin() + 10, big.begin() + 15));
    served.client->close(handle);
    // An AFCError pairs the status with the operation that got it: 13 goes with open, 8 with
    // removePath and 10 with fileInfo in these tests. Opening a folder gives status 9 and a
    // missing path gives 8.
    EXPECT_EQ(afcErrorOf([&] { served.client->open("/f"); }), AFCError(9, 13));
    EXPECT_EQ(afcErrorOf([&] { served.client->open("/nothing"); }), AFCError(8, 13));
}

TEST(SimulatedAFC, RemovalAndItsFallback)
{
    SimulatedFile root = SimulatedFile::folder();
    root.add("a/b/c.txt", SimulatedFile::file("c"));
    root.add("a/b/d", SimulatedFile::folder());
    root.add("a/e.txt", SimulatedFile::file("e"));
    root.add("keep.txt", SimulatedFile::file("k"));
    auto files = std::make_shared<SimulatedFileService>(root);
    Served served(files);

    // A folder with something in it is not removed by removePath.
    EXPECT_EQ(afcErrorOf([&] { served.client->removePath("/a"); }).code(), 33u);
    EXPECT_EQ(afcErrorOf([&] { served.client->removePath("/missing"); }), AFCError(8, 8));

    // removePathAndContents refused with an unknown code for every path: the tree goes step by step.
    AFCFault fault;
    fault.kind = AFCFault::Kind::status;
    fault.operation = Op::removePathAndContents;
    fault.status = 33;
    fault.times = -1;
    files->addFault(fault);
    served.client->removeRecursively("/a");
    // The tree is read straight from the service, so this does not depend on what the client
    // reports.
    EXPECT_EQ(files->root().find("a"), nullptr);
    EXPECT_NE(files->root().find("keep.txt"), nullptr);
    std::vector<std::string> removed;
    // The request list still holds the calls made before the fault was added. "/missing" is
    // filtered out, but the refused removePath of "/a" stays and is the first entry expected
    // below.
    for (const auto& request : files->requests()) {
        if (request.operation == Op::removePath && request.path != "/missing")
            removed.push_back(request.path);
    }
    // After that first entry come the fallback's own requests: contents before their folder, in
    // listing order. "/a" can go last because it is empty by then.
    EXPECT_EQ(removed, (std::vector<std::string>{"/a", "/a/b/c.txt", "/a/b/d", "/a/b", "/a/e.txt", "/a"}));
}

// A device that lists a name leading out of the folder ("../keep") must not make the walks measure or
// remove what lies there.
TEST(SimulatedAFC, WalksPassOverNamesThatLeadOutOfTheirFolder)
{
    SimulatedFile root = SimulatedFile::folder();
    root.add("a/b.txt", SimulatedFile::file("bbb"));
    root.add("keep/x.txt", SimulatedFile::file("xxxxx"));
    // add() splits its path at the slashes, so the hostile name is appended to the children
    // directly to keep "../keep" as a single name.
    root.child("a")->children.emplace_back("../keep", SimulatedFile::file("hostile"));
    auto files = std::make_shared<SimulatedFileService>(root);
    Served served(files);
    // Three bytes are b.txt alone. Counting the hostile entry would add 7, and following its name
    // to keep/x.txt would add 5.
    EXPECT_EQ(served.client->totalSize("/a"), 3);

    // Step by step, as when the device cannot remove the tree in one request.
    AFCFault fault;
    fault.kind = AFCFault::Kind::status;
    fault.operation = Op::removePathAndContents;
    fault.status = 33;
    fault.times = -1;
    files->addFault(fault);
    // The passed-over entry is still inside the folder, so the last step, removing "/a" itself, is
    // refused.
    EXPECT_EQ(afcErrorOf([&] { served.client->removeRecursively("/a"); }).code(), 33u); // "a" is not empty
    EXPECT_EQ(files->root().find("a/b.txt"), nullptr);
    EXPECT_NE(files->root().find("keep/x.txt"), nullptr);
}

TEST(SimulatedAFC, AnEndlessFolderNestsWithoutEnd)
{
    SimulatedFile root = SimulatedFile::folder();
    root.add("DCIM/deep", SimulatedFile::folder());
    root.add("DCIM/a.jpg", SimulatedFile::file("a"));
    auto files = std::make_shared<SimulatedFileService>(root);
    // From here on, any path below this folder lists one subfolder, "deeper", although the tree
    // holds no such entries.
    files->setEndlessFolder("DCIM/deep");
    Served served(files);
    std::string path = "/DCIM/deep";
    // Each pass goes one level further down. ASSERT ends the test at the first wrong level, where
    // EXPECT could print a thousand failures.
    for (int level = 0; level < 1000; ++level, path += "/deeper") {
        ASSERT_EQ(served.client->listDirectory(path), std::vector<std::string>{"deeper"}) << level;
        const AFCClient::FileInfo info = served.client->fileInfo(path);
        ASSERT_TRUE(info.isDirectory && !info.isSymlink) << level;
    }
    // path now ends a thousand levels down. It still acts as a folder with something in it:
    // opening gives 9 and removing gives 33.
    EXPECT_EQ(afcErrorOf([&] { served.client->open(path); }), AFCError(9, 13));
    EXPECT_EQ(afcErrorOf([&] { served.client->removePath(path); }), AFCError(33, 8));
    // The siblings of the endless folder are listed and measured as usual.
    EXPECT_EQ(served.client->listDirectory("/DCIM"), (std::vector<std::string>{"deep", "a.jpg"}));
    EXPECT_EQ(served.client->totalSize("/DCIM/a.jpg"), 1);
}

TEST(SimulatedAFC, AViewShowsOnlyItsFolder)
{
    SimulatedFile root = SimulatedFile::folder();
    root.add("Documents/a.txt", SimulatedFile::file("a"));
    root.add("Library/secret", SimulatedFile::file("s"));
    // The view hides the rest of the tree but does not move the root: the client still writes
    // "/Documents/a.txt".
    Served served(std::make_shared<SimulatedFileService>(root), "Documents");
    EXPECT_EQ(served.client->listDirectory("/"), (std::vector<std::string>{"Documents"}));
    EXPECT_EQ(served.client->listDirectory("/Documents"), (std::vector<std::string>{"a.txt"}));
    // Something outside the view looks missing, status 8, and is not reported as forbidden. A path
    // that climbs out through ".." gets the same answer.
    EXPECT_EQ(afcErrorOf([&] { served.client->fileInfo("/Library/secret"); }), AFCError(8, 10));
    EXPECT_EQ(afcErrorOf([&] { served.client->fileInfo("/Documents/../Library/secret"); }), AFCError(8, 10));
    // The root cannot be removed through the view. Its code, 10, differs from the 8 of a hidden
    // path.
    EXPECT_EQ(afcErrorOf([&] { served.client->removeRecursively("/"); }).code(), 10u);
}

TEST(SimulatedAFC, ProfileFileEntriesAreChecked)
{
    // The text says what is wrong with each entry and is printed on failure. json::array is
    // spelled out because a braced list can be taken for an object.
    const std::vector<std::pair<const char*, json>> bad{
        {"entries not a list", json{{"media", json::object()}}},
        {"entry without a name", json{{"media", json::array({json{{"size", 3}}})}}},
        {"negative size", json{{"media", json::array({json{{"name", "x"}, {"size", -1}}})}}},
        {"unreadable time", json{{"media", json::array({json{{"name", "x"}, {"modified", "yesterday"}}})}}},
        {"contents of the wrong kind", json{{"media", json::array({json{{"name", "x"}, {"contents", 5}}})}}},
        {"container flag", json{{"containers", json{{"a", json{{"vendContainer", "no"}}}}}}},
    };
    for (const auto& [name, files] : bad) {
        // Apart from the entry under test, the profile has just a UDID, so the error has to come
        // from the files section.
        json profile{{"udid", "X"}, {"files", files}};
        EXPECT_THROW(DeviceProfile::fromJSON(profile), DeviceProfileError) << name;
    }

    // The entries show the ways to describe a file: text contents, binary contents, a size without
    // contents, a link, and a name alone.
    const json good{{"udid", "X"},
                    {"files",
                     {{"media", json::array({json{{"name", "t.txt"}, {"contents", "hi"}, {"modifiedNanoseconds", 5}},
                                             json{{"name", "d"}, {"contents", json{{"$data", "AAEC"}}}},
                                             json{{"name", "g"}, {"size", 10}},
                                             json{{"name", "l"}, {"link", "/t.txt"}},
                                             json{{"name", "e"}}})},
                      {"containers", {{"com.example.a", {{"refusal", "Nope"}}}}}}}};
    const DeviceProfile profile = DeviceProfile::fromJSON(good);
    const SimulatedFile& media = profile.mediaFiles;
    ASSERT_EQ(media.children.size(), 5u);
    // find() returns a pointer and contents is optional, hence the star.
    EXPECT_EQ(*media.find("t.txt")->contents, Bytes({'h', 'i'}));
    EXPECT_EQ(media.find("t.txt")->modifiedNanoseconds, 5);
    // "AAEC" is base64 for the bytes 0, 1 and 2.
    EXPECT_EQ(*media.find("d")->contents, Bytes({0, 1, 2}));
    // A size given without contents is still what the file reports, so a profile can describe
    // large files without carrying their bytes.
    EXPECT_EQ(media.find("g")->size(), 10);
    EXPECT_EQ(media.find("l")->kind, SimulatedFile::Kind::symlink);
    EXPECT_EQ(media.find("e")->size(), 0);
    EXPECT_EQ(profile.containers.at("com.example.a").refusalCode, "Nope");
}

TEST(SimulatedAFC, MediaWalksPassOverRefusalsAndStopOnBrokenReplies)
{
    const DeviceProfile profile = DeviceProfile::load(profilePath("iphone.json"));
    auto files = std::make_shared<SimulatedFileService>(profile.mediaFiles);
    {
        Served served(files);
        MediaFolderSize size;
        MediaFolderSize::walk(*served.client, "/DCIM", size, 100);
        // The Live Photo's motion half is no video, the movie of that name in the next folder is; the link
        // is passed over.
        EXPECT_EQ(size, (MediaFolderSize{2400000 + 3100000 + 8800000 + 8800000 + 1900000 + 1700000, 6, 2, 3, false}));
    }

    // The device refusing one entry: it is left out and the figures are marked as lower bounds.
    AFCFault refusal;
    // The refusal is tied to one path, so the walk gets good answers for the other entries.
    refusal.operation = Op::getFileInfo;
    refusal.path = "/DCIM/100APPLE/IMG_0002.MOV";
    refusal.status = 7;
    files->addFault(refusal);
    {
        Served served(files);
        MediaFolderSize size;
        MediaFolderSize::walk(*served.client, "/DCIM", size, 100);
        // One of the six files counted above is left out, and truncated tells the reader that the
        // sums are too low.
        EXPECT_EQ(size.files, 5);
        EXPECT_TRUE(size.truncated);
    }

    // A reply the client cannot use is no refusal: the walk ends with it.
    AFCFault broken;
    broken.kind = AFCFault::Kind::wrongMagic;
    broken.operation = Op::getFileInfo;
    files->addFault(broken);
    // A new connection to the same service, used for this one walk, since the client cannot go on
    // after a reply it cannot read.
    Served served(files);
    MediaFolderSize size;
    // walk() itself has to throw. Marking the size as truncated, as for a refusal, would hide a
    // broken connection.
    EXPECT_THROW(MediaFolderSize::walk(*served.client, "/DCIM", size, 100), AFCError);
}

TEST(SimulatedAFC, AGateHoldsTheReadingRequestsItNames)
{
    const Bytes contents{'a', 'b', 'c'};
    auto files = std::make_shared<SimulatedFileService>(
        SimulatedFile::folder({{"f", SimulatedFile::folder({{"x.txt", SimulatedFile::file(contents)}})}}));
    auto gate = std::make_shared<RequestGate>();
    Served served(files, std::nullopt, gate);
    // Gate names for this service are "AFC " and the operation. Opening the file on the next line
    // goes through, as only fileRead is held.
    gate->hold("AFC fileRead");
    const std::uint64_t handle = served.client->open("/f/x.txt");
    // read() waits for its reply, so it runs on another thread while this one watches the gate.
    auto read = std::async(std::launch::async, [&] { return served.client->read(handle, 3); });
    ASSERT_TRUE(gate->waitUntilWaiting("AFC fileRead", 1));
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    gate->open("AFC fileRead");
    EXPECT_EQ(read.get(), contents);
    served.client->close(handle);
    EXPECT_EQ(served.client->listDirectory("/f"), (std::vector<std::string>{"x.txt"}));
    // The held read counts once, like the requests that went straight through.
    for (const char* name : {"AFC fileOpen", "AFC fileRead", "AFC readDirectory"})
        EXPECT_EQ(gate->arrived(name), 1u) << name;
    EXPECT_EQ(gate->arrived("AFC fileClose"), 0u) << "only reading requests pass the gate";

    // A shut gate ends the connection at the next reading request.
    gate->shut();
    // The client sees a lost connection and not an AFC status, so the check accepts any standard
    // exception.
    EXPECT_THROW(served.client->fileInfo("/f/x.txt"), std::exception);
    gate->reopen();
}

// Over a slow link each reply leaves a set time after its request, in order, while the next requests
// are read: requests sent together cost one delay, not one each, and each gets its own reply.
TEST(SimulatedAFC, AReplyDelayHoldsEachReplyWithoutHoldingTheNextRequests)
{
    SimulatedFile root = SimulatedFile::folder();
    std::vector<std::string> paths;
    // File number i is i bytes long, from an empty one up to 19 bytes, so the size in a reply
    // shows which request it belongs to.
    for (int i = 0; i < 20; ++i) {
        paths.push_back("/f" + std::to_string(i));
        root.add(paths.back(), SimulatedFile::file(std::string(static_cast<std::size_t>(i), 'x')));
    }
    auto service = std::make_shared<SimulatedFileService>(root);
    constexpr double delay = 0.1;
    service->setReplyDelay(delay);
    Served served(service);

    // Held one after another, the twenty replies would take two seconds; a loaded machine stays well inside one.
    const auto started = std::chrono::steady_clock::now();
    // All twenty requests are handed over in one call, which is what allows them to share the
    // delay.
    const auto infos = served.client->fileInfos(paths);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The lower bound shows that the delay is applied at all. The upper one, 10 * 0.1 = 1 second,
    // is half of what twenty separate waits would take.
    EXPECT_GE(took, delay);
    EXPECT_LT(took, 10 * delay);
    // Each reply answers its own request.
    ASSERT_EQ(infos.size(), paths.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        EXPECT_FALSE(infos[i].failure) << paths[i];
        EXPECT_EQ(infos[i].info.size, static_cast<std::int64_t>(i)) << paths[i];
    }
}
