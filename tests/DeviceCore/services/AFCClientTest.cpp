#include "DeviceCore/services/AFCClient.h"

#include "DeviceCore/files/LocalFileError.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/SocketError.h"
#include "support/FakeStream.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace DeviceCore;
using DeviceCoreTest::FakeStream;
using DeviceCoreTest::ScratchFolder;
using AFCError = AFCClient::AFCError;
using Op = AFCClient::Operation;

namespace {

Bytes text(std::string_view value)
{
    return Bytes(value.begin(), value.end());
}

Bytes reply(std::uint64_t operation, const Bytes& data)
{
    return AFCProtocol::packet(operation, 1, data);
}

Bytes status(std::uint64_t code)
{
    Bytes data;
    ByteCodec::appendUInt64LE(data, code);
    return reply(1, data);
}

Bytes dataPacket(const Bytes& bytes)
{
    return reply(2, bytes);
}

// NUL-separated pieces, each followed by a NUL.
Bytes pieces(std::initializer_list<std::string_view> values)
{
    Bytes bytes;
    for (auto value : values) {
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
    }
    return bytes;
}

Bytes handle(std::uint64_t value)
{
    Bytes bytes;
    ByteCodec::appendUInt64LE(bytes, value);
    return dataPacket(bytes);
}

struct Request {
    std::uint64_t entireLength = 0;
    std::uint64_t thisLength = 0;
    std::uint64_t packetNumber = 0;
    std::uint64_t operation = 0;
    Bytes data;

    // The path of a path request (data up to its NUL).
    std::string path() const
    {
        const auto start = operation == 13 ? data.begin() + 8 : data.begin();
        return std::string(start, std::find(start, data.end(), std::uint8_t{0}));
    }
};

// The packets the client wrote.
std::vector<Request> requests(const FakeStream& stream)
{
    std::vector<Request> result;
    std::size_t offset = 0;
    const Bytes& out = stream.output;
    while (offset + 40 <= out.size()) {
        EXPECT_TRUE(AFCProtocol::hasMagic(std::span(out).subspan(offset)));
        Request request;
        request.entireLength = ByteCodec::loadUInt64LE(out.data() + offset + 8);
        request.thisLength = ByteCodec::loadUInt64LE(out.data() + offset + 16);
        request.packetNumber = ByteCodec::loadUInt64LE(out.data() + offset + 24);
        request.operation = ByteCodec::loadUInt64LE(out.data() + offset + 32);
        request.data.assign(out.begin() + static_cast<std::ptrdiff_t>(offset + 40),
                            out.begin() + static_cast<std::ptrdiff_t>(offset + request.entireLength));
        offset += request.entireLength;
        result.push_back(std::move(request));
    }
    EXPECT_EQ(offset, out.size());
    return result;
}

std::vector<std::uint64_t> operations(const FakeStream& stream)
{
    std::vector<std::uint64_t> result;
    for (const auto& request : requests(stream))
        result.push_back(request.operation);
    return result;
}

struct Fixture {
    std::shared_ptr<FakeStream> stream = std::make_shared<FakeStream>();
    AFCClient client{stream};

    void feed(const Bytes& bytes) { stream->feed(bytes); }
};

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

Bytes fileContents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

} // namespace

TEST(AFCClient, ReadDirectoryOfRootIsFortyTwoBytesWithPacketNumberOne)
{
    Fixture f;
    f.feed(status(0));
    f.feed(status(0));
    EXPECT_EQ(f.client.packetNumber(), 0u);
    f.client.listDirectory("/");

    Bytes expected = text("CFA6LPAA");
    for (std::uint64_t field : {42, 42, 1, 3})
        ByteCodec::appendUInt64LE(expected, field);
    expected.push_back('/');
    expected.push_back(0);
    EXPECT_EQ(f.stream->output, expected);

    f.client.listDirectory("/");
    const auto sent = requests(*f.stream);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].packetNumber, 2u);
    EXPECT_EQ(f.client.packetNumber(), 2u);
}

TEST(AFCClient, RequestDataLayouts)
{
    Fixture f;
    f.feed(handle(7));
    f.feed(dataPacket(text("abc")));
    f.feed(status(0));
    EXPECT_EQ(f.client.open("/tenbytes/"), 7u);
    EXPECT_EQ(f.client.read(7, 4096), text("abc"));
    f.client.close(7);

    const auto sent = requests(*f.stream);
    ASSERT_EQ(sent.size(), 3u);
    // fileOpen: the mode 1, the 10-byte path and a NUL.
    EXPECT_EQ(sent[0].operation, 13u);
    ASSERT_EQ(sent[0].data.size(), 8u + 10u + 1u);
    EXPECT_EQ(ByteCodec::loadUInt64LE(sent[0].data.data()), 1u);
    EXPECT_EQ(sent[0].path(), "/tenbytes/");
    EXPECT_EQ(sent[0].data.back(), 0);
    EXPECT_EQ(sent[0].entireLength, 40u + 19u);
    EXPECT_EQ(sent[0].thisLength, sent[0].entireLength);
    // fileRead: the handle and the count.
    EXPECT_EQ(sent[1].operation, 15u);
    ASSERT_EQ(sent[1].data.size(), 16u);
    EXPECT_EQ(ByteCodec::loadUInt64LE(sent[1].data.data()), 7u);
    EXPECT_EQ(ByteCodec::loadUInt64LE(sent[1].data.data() + 8), 4096u);
    // fileClose: the handle.
    EXPECT_EQ(sent[2].operation, 20u);
    ASSERT_EQ(sent[2].data.size(), 8u);
    EXPECT_EQ(ByteCodec::loadUInt64LE(sent[2].data.data()), 7u);
    EXPECT_EQ((std::vector<std::uint64_t>{sent[0].packetNumber, sent[1].packetNumber, sent[2].packetNumber}),
              (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(AFCClient, OperationCodes)
{
    const std::vector<std::pair<std::uint64_t, Op>> table{
        {1, Op::status},   {2, Op::data},     {3, Op::readDirectory}, {8, Op::removePath},
        {10, Op::getFileInfo}, {13, Op::fileOpen}, {15, Op::fileRead}, {20, Op::fileClose},
        {34, Op::removePathAndContents}};
    for (const auto& [code, operation] : table) {
        EXPECT_EQ(AFCClient::operationFromCode(code), operation) << code;
        EXPECT_EQ(AFCProtocol::code(operation), code);
    }
    for (std::uint64_t other : {0, 4, 9, 33, 35})
        EXPECT_EQ(AFCClient::operationFromCode(other), std::nullopt) << other;
}

TEST(AFCClient, StatusTextsAndDescriptions)
{
    const std::vector<std::pair<std::uint64_t, std::string>> table{
        {0, "success"},           {1, "unknown error"},   {2, "error"},         {3, "error"},
        {4, "no resources"},      {5, "error"},           {7, "permission denied"},
        {8, "object not found"},  {9, "is a directory"},  {10, "permission denied"},
        {11, "error"},            {16, "error"},          {17, "no space left"}, {18, "error"},
        {33, "error"}};
    for (const auto& [code, expected] : table)
        EXPECT_EQ(AFCClient::statusText(code), expected) << code;

    Fixture f;
    f.feed(status(8));
    const AFCError error = afcErrorOf([&] { f.client.fileInfo("/missing"); });
    EXPECT_EQ(error, AFCError(8, 10));
    EXPECT_STREQ(error.what(), "AFC operation 10 failed with status 8 (object not found)");
    EXPECT_TRUE(f.client.isRefusal(error));
    EXPECT_STREQ(AFCError(33, 3).what(), "AFC operation 3 failed with status 33 (error)");
}

TEST(AFCClient, UnusableRepliesFailWithoutReadingOn)
{
    struct Case {
        const char* name;
        Bytes reply;
        AFCError expected;
        bool statusReply;
        std::size_t consumed; // bytes the client may read
    };
    Bytes wrongMagic = status(0);
    wrongMagic[0] = 'X';
    Bytes huge = AFCProtocol::header(2, 1, 0);
    ByteCodec::storeUInt64LE(huge.data() + 8, (std::uint64_t{1} << 40) + 40);
    Bytes beyondSigned = AFCProtocol::header(2, 1, 0);
    ByteCodec::storeUInt64LE(beyondSigned.data() + 8, std::uint64_t{1} << 63);
    Bytes maximal = AFCProtocol::header(2, 1, 0);
    ByteCodec::storeUInt64LE(maximal.data() + 8, ~std::uint64_t{0});
    const std::vector<Case> cases{
        {"wrong magic", wrongMagic, AFCError(1, 0), false, 40},
        {"2^40 bytes announced", huge, AFCError(1, 3), false, 40},
        {"2^63 bytes announced", beyondSigned, AFCError(1, 3), false, 40},
        {"2^64-1 bytes announced", maximal, AFCError(1, 3), false, 40},
        {"status shorter than 8 bytes", reply(1, Bytes{0, 0, 0}), AFCError(1, 3), true, 43},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.feed(c.reply);
        f.feed(Bytes(64, 0xAB)); // whatever follows must stay unread
        const AFCError error = afcErrorOf([&] { f.client.listDirectory("/"); });
        EXPECT_EQ(error, c.expected) << c.name;
        EXPECT_EQ(error.isStatusReply(), c.statusReply) << c.name;
        EXPECT_EQ(f.client.isRefusal(error), c.statusReply) << c.name;
        EXPECT_EQ(f.stream->consumed(), c.consumed) << c.name;
    }
}

TEST(AFCClient, AFileReadReplyLongerThanAskedFails)
{
    Fixture f;
    f.feed(dataPacket(Bytes(100 + AFCClient::readReplySlack + 1, 1)));
    EXPECT_EQ(afcErrorOf([&] { f.client.read(3, 100); }), AFCError(1, 15));
    EXPECT_EQ(f.stream->consumed(), 40u);

    Fixture g;
    g.feed(dataPacket(Bytes(100, 1)));
    g.feed(status(0));
    EXPECT_EQ(g.client.read(3, 100).size(), 100u);
    EXPECT_TRUE(g.client.read(3, 100).empty()); // the end of the file
}

TEST(AFCClient, FileOpenWithoutAHandleFails)
{
    Fixture f;
    f.feed(status(0));
    EXPECT_EQ(afcErrorOf([&] { f.client.open("/a"); }), AFCError(1, 13));
    Fixture g;
    g.feed(dataPacket(Bytes{1, 2, 3}));
    EXPECT_EQ(afcErrorOf([&] { g.client.open("/a"); }), AFCError(1, 13));
}

TEST(AFCClient, ListDirectorySplitsNames)
{
    Fixture f;
    Bytes listing = pieces({".", "..", "a"});
    listing.push_back(0); // an empty piece
    const Bytes more = pieces({"b", "\xff\xfe", "ü.txt"});
    listing.insert(listing.end(), more.begin(), more.end());
    f.feed(dataPacket(listing));
    EXPECT_EQ(f.client.listDirectory("/x"), (std::vector<std::string>{"a", "b", "ü.txt"}));

    // The reply's operation is not compared with the request's; a status 0 is an empty folder.
    f.feed(reply(99, pieces({"c"})));
    EXPECT_EQ(f.client.listDirectory("/x"), (std::vector<std::string>{"c"}));
    f.feed(status(0));
    EXPECT_TRUE(f.client.listDirectory("/x").empty());
}

TEST(AFCClient, FileInfoParsing)
{
    struct Case {
        const char* name;
        Bytes reply;
        AFCClient::FileInfo expected;
    };
    const auto modified = Date::fromUnix(1'700'000'000.5);
    const std::vector<Case> cases{
        {"full", pieces({"st_size", "123", "st_ifmt", "S_IFDIR", "st_mtime", "1700000000500000000", "st_nlink", "2"}),
         {123, true, false, modified}},
        {"no size, no time", pieces({"st_ifmt", "S_IFREG"}), {0, false, false, std::nullopt}},
        {"unparsable size", pieces({"st_size", "12x"}), {0, false, false, std::nullopt}},
        {"signed sizes", pieces({"st_size", "+5"}), {5, false, false, std::nullopt}},
        {"negative size", pieces({"st_size", "-5"}), {-5, false, false, std::nullopt}},
        {"two signs", pieces({"st_size", "+-5"}), {0, false, false, std::nullopt}},
        {"beyond 64 bits", pieces({"st_size", "9223372036854775808"}), {0, false, false, std::nullopt}},
        {"lowest", pieces({"st_size", "-9223372036854775808"}), {INT64_MIN, false, false, std::nullopt}},
        {"link", pieces({"st_ifmt", "S_IFLNK", "st_size", "12"}), {12, false, true, std::nullopt}},
        {"later key wins, last piece unpaired", pieces({"st_size", "1", "st_size", "2", "st_ifmt"}),
         {2, false, false, std::nullopt}},
        {"unreadable time", pieces({"st_mtime", "soon"}), {0, false, false, std::nullopt}},
        {"infinite time", pieces({"st_mtime", "inf"}), {0, false, false, std::nullopt}},
        {"time with exponent", pieces({"st_mtime", "1.7e18"}), {0, false, false, Date::fromUnix(1.7e9)}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.feed(dataPacket(c.reply));
        EXPECT_EQ(f.client.fileInfo("/p"), c.expected) << c.name;
    }
}

TEST(AFCClient, RemoveRecursivelyStopsOnPermissionAndFallsBackOtherwise)
{
    for (std::uint64_t code : {7, 10}) {
        Fixture f;
        f.feed(status(code));
        EXPECT_EQ(afcErrorOf([&] { f.client.removeRecursively("/d"); }), AFCError(code, 34));
        EXPECT_EQ(operations(*f.stream), (std::vector<std::uint64_t>{34})) << code;
    }

    // Status 8 (or any other code): the tree is removed step by step, each child first in one request.
    Fixture f;
    f.feed(status(8));                                           // removePathAndContents /d
    f.feed(dataPacket(pieces({"st_ifmt", "S_IFDIR"})));                // getFileInfo /d
    f.feed(dataPacket(pieces({".", "..", "f", "sub"})));               // readDirectory /d
    f.feed(status(0));                                           // removePathAndContents /d/f
    f.feed(status(33));                                          // removePathAndContents /d/sub
    f.feed(dataPacket(pieces({"st_ifmt", "S_IFLNK"})));                // getFileInfo /d/sub: a link
    f.feed(status(0));                                           // removePath /d/sub
    f.feed(status(0));                                           // removePath /d
    f.client.removeRecursively("/d");
    std::vector<std::pair<std::uint64_t, std::string>> sent;
    for (const auto& request : requests(*f.stream))
        sent.emplace_back(request.operation, request.path());
    EXPECT_EQ(sent, (std::vector<std::pair<std::uint64_t, std::string>>{{34, "/d"},
                                                                        {10, "/d"},
                                                                        {3, "/d"},
                                                                        {34, "/d/f"},
                                                                        {34, "/d/sub"},
                                                                        {10, "/d/sub"},
                                                                        {8, "/d/sub"},
                                                                        {8, "/d"}}));

    // The first failure of the fallback ends the call.
    Fixture g;
    g.feed(status(8));
    g.feed(dataPacket(pieces({"st_ifmt", "S_IFREG"})));
    g.feed(status(9));
    EXPECT_EQ(afcErrorOf([&] { g.client.removeRecursively("/file"); }), AFCError(9, 8));

    // A failure that is not the device's status passes through, with nothing more asked on the stream.
    Fixture h;
    EXPECT_THROW(h.client.removeRecursively("/d"), SocketError);
    Bytes wrongMagic = status(8);
    wrongMagic[0] = 'X';
    Bytes huge = AFCProtocol::header(2, 1, 0);
    ByteCodec::storeUInt64LE(huge.data() + 8, (std::uint64_t{1} << 40) + 40);
    for (const auto& [reply, expected] : {std::pair{wrongMagic, AFCError(1, 0)}, std::pair{huge, AFCError(1, 34)}}) {
        Fixture broken;
        broken.feed(reply);
        broken.feed(dataPacket(pieces({"st_ifmt", "S_IFREG"})));
        EXPECT_EQ(afcErrorOf([&] { broken.client.removeRecursively("/d"); }), expected);
        EXPECT_EQ(operations(*broken.stream), (std::vector<std::uint64_t>{34}));
    }
}

TEST(AFCClient, TotalSizeNeverFollowsLinks)
{
    Fixture link;
    link.feed(dataPacket(pieces({"st_ifmt", "S_IFLNK", "st_size", "999999"})));
    EXPECT_EQ(link.client.totalSize("/big-link"), 0);
    EXPECT_EQ(operations(*link.stream), (std::vector<std::uint64_t>{10}));

    Fixture empty;
    empty.feed(dataPacket(pieces({"st_ifmt", "S_IFDIR", "st_size", "64"})));
    empty.feed(dataPacket(pieces({".", ".."})));
    EXPECT_EQ(empty.client.totalSize("/empty"), 0);

    Fixture tree;
    tree.feed(dataPacket(pieces({"st_ifmt", "S_IFDIR"})));
    tree.feed(dataPacket(pieces({"a", "sub", "l"})));
    tree.feed(dataPacket(pieces({"st_ifmt", "S_IFREG", "st_size", "10"})));
    tree.feed(dataPacket(pieces({"st_ifmt", "S_IFDIR"})));
    tree.feed(dataPacket(pieces({"b"})));
    tree.feed(dataPacket(pieces({"st_ifmt", "S_IFREG", "st_size", "5"})));
    tree.feed(dataPacket(pieces({"st_ifmt", "S_IFLNK", "st_size", "1000"})));
    EXPECT_EQ(tree.client.totalSize("/t"), 15);
    std::vector<std::string> paths;
    for (const auto& request : requests(*tree.stream))
        paths.push_back(request.path());
    EXPECT_EQ(paths, (std::vector<std::string>{"/t", "/t", "/t/a", "/t/sub", "/t/sub", "/t/sub/b", "/t/l"}));

    // A failure at any depth gives no total.
    Fixture failing;
    failing.feed(dataPacket(pieces({"st_ifmt", "S_IFDIR"})));
    failing.feed(dataPacket(pieces({"a"})));
    failing.feed(status(7));
    EXPECT_EQ(afcErrorOf([&] { failing.client.totalSize("/t"); }), AFCError(7, 10));

    // Only "not found" for a listed name counts that name 0, for its information or its listing; for the
    // path itself it is a failure.
    Fixture unfound;
    unfound.feed(dataPacket(pieces({"st_ifmt", "S_IFDIR"})));
    unfound.feed(dataPacket(pieces({"gone", "a", "sub"})));
    unfound.feed(status(8));
    unfound.feed(dataPacket(pieces({"st_ifmt", "S_IFREG", "st_size", "10"})));
    unfound.feed(dataPacket(pieces({"st_ifmt", "S_IFDIR"})));
    unfound.feed(status(8));
    EXPECT_EQ(unfound.client.totalSize("/t"), 10);
    Fixture missing;
    missing.feed(status(8));
    EXPECT_EQ(afcErrorOf([&] { missing.client.totalSize("/t"); }), AFCError(8, 10));
}

TEST(AFCClient, TreeWalksStopBelowTheDepthCap)
{
    // A chain of folders "/t/d/d/...": `levels` folders below "/t", the last one empty.
    const auto feedChain = [](Fixture& f, std::size_t levels, bool removal) {
        if (removal)
            f.feed(status(8)); // the tree cannot be removed at once
        for (std::size_t level = 0; level <= levels; ++level) {
            if (removal && level > 0)
                f.feed(status(8));
            f.feed(dataPacket(pieces({"st_ifmt", "S_IFDIR"})));
            f.feed(dataPacket(level < levels ? pieces({"d"}) : Bytes{}));
        }
    };
    const std::string message = FolderDepthError("/t").what();
    for (const bool removal : {false, true}) {
        SCOPED_TRACE(removal ? "removeRecursively" : "totalSize");
        const auto walk = [&](Fixture& f) {
            if (removal)
                f.client.removeRecursively("/t");
            else
                EXPECT_EQ(f.client.totalSize("/t"), 0);
        };
        // Down to the cap the walk goes on to the end.
        Fixture atCap;
        feedChain(atCap, maximumFolderDepth, removal);
        if (removal) {
            for (std::size_t level = 0; level <= maximumFolderDepth; ++level)
                atCap.feed(status(0)); // removePath, deepest first
        }
        walk(atCap);
        EXPECT_EQ(atCap.stream->remaining(), 0u);

        // One level more fails once that folder's information is read, before it is listed.
        Fixture deeper;
        feedChain(deeper, maximumFolderDepth + 1, removal);
        try {
            walk(deeper);
            ADD_FAILURE() << "no failure";
        } catch (const FolderDepthError& error) {
            EXPECT_EQ(error.what(), message);
        }
        const auto sent = requests(*deeper.stream);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().operation, 10u);
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const Request& r) { return r.operation == 3; }),
                  static_cast<std::ptrdiff_t>(maximumFolderDepth + 1));
    }
    EXPECT_EQ(message, "folders nested more than 256 levels deep below /t");
}

TEST(AFCClient, CopyFileOfAnEmptyFile)
{
    ScratchFolder folder;
    const auto local = folder.path() / "empty";
    Fixture f;
    f.feed(handle(5));
    f.feed(status(0)); // end of file
    f.feed(status(0)); // fileClose
    EXPECT_EQ(f.client.copyFile("/e", local, 1048576), 0);
    EXPECT_TRUE(std::filesystem::exists(local));
    EXPECT_EQ(std::filesystem::file_size(local), 0u);
    EXPECT_EQ(operations(*f.stream), (std::vector<std::uint64_t>{13, 15, 20}));
}

TEST(AFCClient, CopyFileWritesChunksAndReportsProgress)
{
    ScratchFolder folder;
    const auto local = folder.path() / "copy";
    {
        std::ofstream old(local);
        old << "older and longer contents";
    }
    Fixture f;
    f.feed(handle(5));
    f.feed(dataPacket(text("0123")));
    f.feed(dataPacket(text("45")));
    f.feed(dataPacket({})); // an empty data packet also ends the file
    f.feed(status(0));
    std::vector<std::int64_t> progress;
    EXPECT_EQ(f.client.copyFile("/f", local, 4, [&](std::int64_t written) { progress.push_back(written); }), 6);
    EXPECT_EQ(progress, (std::vector<std::int64_t>{4, 6}));
    EXPECT_EQ(fileContents(local), text("012345"));
    const auto sent = requests(*f.stream);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(ByteCodec::loadUInt64LE(sent[1].data.data() + 8), 4u); // the chunk size asked for
    EXPECT_EQ(sent.back().operation, 20u);
}

TEST(AFCClient, CopyFileFailureKeepsWhatWasWrittenAndClosesBoth)
{
    ScratchFolder folder;
    const auto local = folder.path() / "partial";
    Fixture f;
    f.feed(handle(5));
    f.feed(dataPacket(text("first")));
    f.feed(status(4));
    f.feed(status(0)); // fileClose
    EXPECT_EQ(afcErrorOf([&] { f.client.copyFile("/f", local, 5); }), AFCError(4, 15));
    EXPECT_EQ(fileContents(local), text("first"));
    EXPECT_EQ(operations(*f.stream), (std::vector<std::uint64_t>{13, 15, 15, 20}));

}

TEST(AFCClient, CopyFileOutOfStepSendsNoClose)
{
    // After a reply that was not read whole the stream is out of step: a close would wait for an answer
    // that is not coming, or take what is still on the way for one. The stream's or the reply's failure
    // is thrown and the caller closes the stream.
    ScratchFolder folder;
    Bytes wrongMagic = dataPacket(text("later"));
    wrongMagic[0] = 'X';
    Bytes huge = AFCProtocol::header(2, 1, 0);
    ByteCodec::storeUInt64LE(huge.data() + 8, (std::uint64_t{1} << 40) + 40);
    struct Case {
        const char* name;
        std::function<void(Fixture&)> secondReply;
        std::function<bool(const std::exception&)> expected;
    };
    const auto socketError = [](SocketError::Kind kind) {
        return [kind](const std::exception& error) {
            const auto* socket = dynamic_cast<const SocketError*>(&error);
            return socket && socket->kind() == kind;
        };
    };
    const auto afcError = [](AFCError expected) {
        return [expected](const std::exception& error) {
            const auto* afc = dynamic_cast<const AFCError*>(&error);
            return afc && *afc == expected && !afc->isStatusReply();
        };
    };
    const std::vector<Case> cases{
        {"a lost connection", [](Fixture&) {}, socketError(SocketError::Kind::closed)},
        {"a stalled read",
         [](Fixture& f) {
             f.feed(Bytes(10, 0)); // a part of the next header, then nothing
             f.stream->timeOutAfter(f.stream->remaining());
         },
         socketError(SocketError::Kind::timedOut)},
        {"a reply cut short",
         [](Fixture& f) {
             const Bytes reply = dataPacket(text("second"));
             f.feed(Bytes(reply.begin(), reply.end() - 2));
         },
         socketError(SocketError::Kind::closed)},
        {"a wrong magic", [&](Fixture& f) { f.feed(wrongMagic); }, afcError(AFCError(1, 0))},
        {"a reply longer than asked for", [&](Fixture& f) { f.feed(huge); }, afcError(AFCError(1, 15))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.feed(handle(5));
        f.feed(dataPacket(text("first")));
        c.secondReply(f);
        try {
            f.client.copyFile("/f", folder.path() / "partial", 5);
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& error) {
            EXPECT_TRUE(c.expected(error)) << error.what();
        }
        EXPECT_EQ(operations(*f.stream), (std::vector<std::uint64_t>{13, 15, 15}));
        EXPECT_EQ(fileContents(folder.path() / "partial"), text("first"));
    }
}

TEST(AFCClient, AnAnswerToACloseThatCannotBeReadEndsTheStreamsUse)
{
    // The copy itself is whole, so it still counts; but whatever of the close's answer is still on its
    // way would answer the next request, so every later request fails at once, sending nothing.
    ScratchFolder folder;
    Bytes wrongMagic = status(0);
    wrongMagic[0] = 'X';
    Bytes huge = AFCProtocol::header(1, 1, 0);
    ByteCodec::storeUInt64LE(huge.data() + 8, (std::uint64_t{1} << 40) + 40);
    const Bytes late = status(0);
    struct Case {
        const char* name;
        std::function<void(Fixture&)> closeReply;
        std::function<void(Fixture&)> later; // what arrives once the copy has returned
        std::function<bool(const std::exception&)> expected;
    };
    const auto timedOut = [](const std::exception& error) {
        const auto* socket = dynamic_cast<const SocketError*>(&error);
        return socket && socket->kind() == SocketError::Kind::timedOut;
    };
    const auto unusable = [](AFCError expected) {
        return [expected](const std::exception& error) {
            const auto* afc = dynamic_cast<const AFCError*>(&error);
            return afc && *afc == expected && !afc->isStatusReply();
        };
    };
    const std::vector<Case> cases{
        {"an answer that comes too late",
         [](Fixture& f) { f.stream->timeOutAfter(f.stream->remaining()); },
         [&](Fixture& f) {
             f.stream->clearTimeout();
             f.feed(late);
         },
         timedOut},
        {"half a header, then the rest too late",
         [&](Fixture& f) {
             f.feed(Bytes(late.begin(), late.begin() + 20));
             f.stream->timeOutAfter(f.stream->remaining());
         },
         [&](Fixture& f) {
             f.stream->clearTimeout();
             f.feed(Bytes(late.begin() + 20, late.end()));
         },
         timedOut},
        {"a wrong magic", [&](Fixture& f) { f.feed(wrongMagic); }, [](Fixture&) {}, unusable(AFCError(1, 0))},
        {"a length beyond any reply", [&](Fixture& f) { f.feed(huge); }, [](Fixture&) {}, unusable(AFCError(1, 20))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.feed(handle(5));
        f.feed(dataPacket(text("whole")));
        f.feed(status(0)); // end of file
        c.closeReply(f);
        EXPECT_EQ(f.client.copyFile("/f", folder.path() / "copy", 5), 5);
        EXPECT_EQ(fileContents(folder.path() / "copy"), text("whole"));
        c.later(f);
        // What follows on the wire would otherwise be taken for the information of the next path.
        f.feed(dataPacket(pieces({"st_size", "7", "st_ifmt", "S_IFREG"})));
        try {
            const AFCClient::FileInfo info = f.client.fileInfo("/next");
            ADD_FAILURE() << "no failure; size " << info.size;
        } catch (const std::exception& error) {
            EXPECT_TRUE(c.expected(error)) << error.what();
        }
        EXPECT_EQ(operations(*f.stream), (std::vector<std::uint64_t>{13, 15, 15, 20}));
    }
}

TEST(AFCClient, CopyFileLocalFailures)
{
    ScratchFolder folder;
    // A failed open on the device creates nothing on the computer.
    Fixture refused;
    refused.feed(status(8));
    EXPECT_EQ(afcErrorOf([&] { refused.client.copyFile("/f", folder.path() / "never", 4); }), AFCError(8, 13));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "never"));

    // A local file that cannot be opened: the device handle is closed, the platform's error thrown.
    Fixture missing;
    missing.feed(handle(5));
    missing.feed(status(0));
    EXPECT_THROW(missing.client.copyFile("/f", folder.path() / "no-such-folder" / "f", 4), std::system_error);
    EXPECT_EQ(operations(*missing.stream), (std::vector<std::uint64_t>{13, 20}));

    // A symbolic link at the local path is not followed: its target keeps its contents.
    const auto target = folder.path() / "target";
    {
        std::ofstream file(target);
        file << "keep";
    }
    std::filesystem::create_symlink(target, folder.path() / "link");
    Fixture linked;
    linked.feed(handle(5));
    linked.feed(status(0));
    EXPECT_THROW(linked.client.copyFile("/f", folder.path() / "link", 4), std::system_error);
    EXPECT_EQ(fileContents(target), text("keep"));
    EXPECT_EQ(operations(*linked.stream), (std::vector<std::uint64_t>{13, 20}));
}

TEST(AFCClient, CopyFileReplacingKeepsTheOlderFileUntilTheCopyIsWhole)
{
    ScratchFolder folder;
    const auto local = folder.path() / "copy";
    const auto write = [](const std::filesystem::path& path, std::string_view contents) {
        std::ofstream file(path, std::ios::binary);
        file << contents;
    };
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    write(local, "older");

    // A failure in the middle of the file: the older file stays, and no temporary file is left.
    Fixture failing;
    failing.feed(handle(5));
    failing.feed(dataPacket(text("first")));
    failing.feed(status(4));
    failing.feed(status(0)); // fileClose
    EXPECT_EQ(afcErrorOf([&] { failing.client.copyFileReplacing("/f", local, 5); }), AFCError(4, 15));
    EXPECT_EQ(fileContents(local), text("older"));
    EXPECT_EQ(names(), std::vector<std::string>{"copy"});
    EXPECT_EQ(operations(*failing.stream), (std::vector<std::uint64_t>{13, 15, 15, 20}));

    // A device file that cannot be opened: nothing is made on the computer.
    Fixture refused;
    refused.feed(status(8));
    EXPECT_EQ(afcErrorOf([&] { refused.client.copyFileReplacing("/f", folder.path() / "never", 5); }), AFCError(8, 13));
    EXPECT_EQ(names(), std::vector<std::string>{"copy"});

    // A whole copy replaces the file; a symbolic link is replaced itself and its target keeps its contents.
    const auto target = folder.path() / "target";
    write(target, "keep");
    std::filesystem::create_symlink(target, folder.path() / "link");
    for (const auto& path : {local, folder.path() / "link"}) {
        Fixture whole;
        whole.feed(handle(5));
        whole.feed(dataPacket(text("fresh")));
        whole.feed(status(0)); // the end
        whole.feed(status(0)); // fileClose
        EXPECT_EQ(whole.client.copyFileReplacing("/f", path, 5), 5);
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_EQ(fileContents(path), text("fresh"));
    }
    EXPECT_EQ(fileContents(target), text("keep"));
    EXPECT_EQ(names(), (std::vector<std::string>{"copy", "link", "target"}));
}

TEST(AFCClient, CopyFileWriteFailureStillReadsTheWholeChunk)
{
    // The disk refuses the first piece of a chunk longer than one piece: the rest of the chunk is read
    // anyway, so that the close's reply is what the cleanup reads and the client stays in step.
    Fixture f;
    f.feed(handle(5));
    f.feed(dataPacket(Bytes(2 * AFCClient::copyPiece + 10, 7)));
    f.feed(status(0)); // fileClose
    f.feed(dataPacket(pieces({"next"})));
    try {
        f.client.copyFile("/f", "/dev/full", 4 * AFCClient::copyPiece);
        ADD_FAILURE() << "no failure";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    }
    EXPECT_EQ(operations(*f.stream), (std::vector<std::uint64_t>{13, 15, 20}));
    EXPECT_EQ(f.client.listDirectory("/"), (std::vector<std::string>{"next"}));
}

namespace {

// A device that answers each request in order as it is written, counting what is on its way at once: the
// requests not yet answered (one counts as answered once the client begins to read its reply), the file
// data they ask for and the files open. A read of the file at `refusedRead` is answered with status 4.
class AnsweringDevice final : public ByteStream {
public:
    explicit AnsweringDevice(std::map<std::string, Bytes> files) : m_files(std::move(files)) {}

    std::optional<std::string> refusedRead;
    // The open of this file is refused with status 10.
    std::optional<std::string> refusedOpen;
    // The opens asked for each file.
    std::map<std::string, std::size_t> opens;
    // A read of this file is answered with more data than it asked for, which leaves the stream out of step.
    std::optional<std::string> overlongRead;
    // The open of this file is answered with a reply too short to hold a handle.
    std::optional<std::string> shortOpen;
    // The open of this file loses the link: it and what follows go unanswered, the replies before it can
    // still be read, and writes fail.
    std::optional<std::string> lostOpen;
    // Counted from 1, the request at which the link goes: `lostRequest` is taken but never answered,
    // `unsentRequest` cannot be written. Either way no later request can be written, and every reply
    // before it can still be read. `lostPath` is the file that request was about.
    std::optional<std::size_t> lostRequest;
    std::optional<std::size_t> unsentRequest;
    std::string lostPath;
    // Writes tried once a write failed.
    std::size_t writesAfterFailure = 0;
    std::size_t mostRequests = 0;
    std::uint64_t mostBytes = 0;
    std::size_t mostOpen = 0;
    // Listings and information: a folder here lists its names; a path here or among a folder's names is a
    // file of 4 bytes; anything else is not found (status 8).
    std::map<std::string, std::vector<std::string>> folders;
    std::size_t mostPathRequests = 0; // listings and information on their way at once

    std::size_t open() const { return m_handles.size(); }
    std::size_t unanswered() const { return m_replies.size(); }
    std::size_t requests() const { return m_requests; }

    Bytes read(std::size_t count) override
    {
        Bytes out;
        while (out.size() < count) {
            if (m_current.empty()) {
                if (m_replies.empty())
                    throw SocketError::closed();
                m_current = std::move(m_replies.front().bytes);
                m_asked -= m_replies.front().asked;
                m_replies.pop_front();
            }
            const std::size_t take = std::min(count - out.size(), m_current.size());
            out.insert(out.end(), m_current.begin(), m_current.begin() + static_cast<std::ptrdiff_t>(take));
            m_current.erase(m_current.begin(), m_current.begin() + static_cast<std::ptrdiff_t>(take));
        }
        return out;
    }
    void write(std::span<const std::uint8_t> bytes) override
    {
        if (m_writeFailed)
            ++writesAfterFailure;
        if (m_lost) {
            m_writeFailed = true;
            throw SocketError::writeFailed(EPIPE);
        }
        const std::uint64_t operation = ByteCodec::loadUInt64LE(bytes.data() + 32);
        const Bytes data(bytes.begin() + 40, bytes.end());
        ++m_requests;
        if (m_requests == lostRequest || m_requests == unsentRequest) {
            lostPath = operation == 13 ? std::string(data.begin() + 8, std::find(data.begin() + 8, data.end(), std::uint8_t{0}))
                       : operation == 3 || operation == 10
                           ? std::string(data.begin(), std::find(data.begin(), data.end(), std::uint8_t{0}))
                           : m_handles.at(ByteCodec::loadUInt64LE(data.data())).path;
            m_lost = true;
            if (m_requests == lostRequest)
                return;
            m_writeFailed = true;
            throw SocketError::writeFailed(EPIPE);
        }
        Reply reply;
        if (operation == 3 || operation == 10) {
            const std::string path(data.begin(), std::find(data.begin(), data.end(), std::uint8_t{0}));
            reply.path = true;
            const auto folder = folders.find(path);
            if (operation == 3 && folder != folders.end()) {
                Bytes names = pieces({".", ".."});
                for (const auto& name : folder->second) {
                    names.insert(names.end(), name.begin(), name.end());
                    names.push_back(0);
                }
                reply.bytes = dataPacket(names);
            } else if (operation == 10 && isListed(path)) {
                reply.bytes = dataPacket(pieces({"st_size", "4", "st_ifmt", "S_IFREG"}));
            } else {
                reply.bytes = status(8);
            }
        } else if (operation == 13) {
            const std::string path(data.begin() + 8, std::find(data.begin() + 8, data.end(), std::uint8_t{0}));
            ++opens[path];
            if (path == lostOpen) {
                m_lost = true;
                return;
            }
            if (path == shortOpen) {
                reply.bytes = dataPacket(Bytes(4, 1));
            } else if (path == refusedOpen) {
                reply.bytes = status(10);
            } else {
                m_handles[++m_lastHandle] = Open{path, 0};
                reply.bytes = handle(m_lastHandle);
            }
        } else if (operation == 15) {
            Open& file = m_handles.at(ByteCodec::loadUInt64LE(data.data()));
            const std::uint64_t length = ByteCodec::loadUInt64LE(data.data() + 8);
            const Bytes& contents = m_files.at(file.path);
            const std::size_t take = std::min<std::size_t>(length, contents.size() - file.offset);
            reply.bytes = file.path == refusedRead ? status(4)
                                                   : dataPacket(Bytes(contents.begin() + static_cast<std::ptrdiff_t>(file.offset),
                                                                      contents.begin() + static_cast<std::ptrdiff_t>(file.offset + take)));
            if (file.path == overlongRead)
                reply.bytes = dataPacket(Bytes(length + 1000, 1));
            file.offset += take;
            reply.asked = length;
        } else {
            EXPECT_EQ(operation, 20u);
            EXPECT_EQ(m_handles.erase(ByteCodec::loadUInt64LE(data.data())), 1u);
            reply.bytes = status(0);
        }
        m_asked += reply.asked;
        m_replies.push_back(std::move(reply));
        mostPathRequests = std::max<std::size_t>(
            mostPathRequests, std::count_if(m_replies.begin(), m_replies.end(), [](const Reply& r) { return r.path; }));
        mostRequests = std::max(mostRequests, m_replies.size());
        mostBytes = std::max(mostBytes, m_asked);
        mostOpen = std::max(mostOpen, m_handles.size());
    }
    void setReadTimeout(double) override {}
    void shutdown() noexcept override {}
    void close() noexcept override {}

private:
    struct Reply {
        Bytes bytes;
        std::uint64_t asked = 0;
        bool path = false; // a listing or information
    };
    bool isListed(const std::string& path) const
    {
        const auto slash = path.rfind('/');
        const auto folder = folders.find(path.substr(0, slash));
        return m_files.count(path) ||
               (folder != folders.end() && std::count(folder->second.begin(), folder->second.end(), path.substr(slash + 1)));
    }
    struct Open {
        std::string path;
        std::size_t offset = 0;
    };
    std::map<std::string, Bytes> m_files;
    std::map<std::uint64_t, Open> m_handles;
    std::uint64_t m_lastHandle = 0;
    std::deque<Reply> m_replies;
    Bytes m_current;
    std::uint64_t m_asked = 0;
    std::size_t m_requests = 0;
    bool m_lost = false;
    bool m_writeFailed = false;
};

} // namespace

// Copying many files with requests in flight keeps within its bounds, also while it winds down after a
// refused read, and ends with every reply read and every file closed.
TEST(AFCClient, CopyFilesKeepsWithinItsBoundsAndEndsInStep)
{
    for (const auto& [refused, chunk] : {std::pair{false, 100'000}, {false, 1'048'576}, {true, 100'000}}) {
        SCOPED_TRACE(refused ? "a refused read" : "whole");
        SCOPED_TRACE(chunk);
        std::map<std::string, Bytes> files;
        std::vector<AFCClient::CopySource> sources;
        for (int i = 0; i < 40; ++i) {
            const std::string path = "/f" + std::to_string(i);
            files[path] = Bytes(static_cast<std::size_t>(3 - i % 4) * 300'000 + 7, static_cast<std::uint8_t>(i));
            sources.push_back({path, static_cast<std::int64_t>(files[path].size()), "/dev/null"});
        }
        auto device = std::make_shared<AnsweringDevice>(files);
        if (refused)
            device->refusedRead = "/f0";
        AFCClient client(device);
        const int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::int64_t written = 0;
        AFCClient::CopyRun run;
        run.begin = [&](std::size_t) { return descriptor; };
        run.finished = [&](std::size_t, std::int64_t bytes) { written += bytes; };
        if (refused)
            EXPECT_EQ(afcErrorOf([&] { client.copyFiles(sources, chunk, run); }), AFCError(4, 15, true));
        else
            client.copyFiles(sources, chunk, run);
        ::close(descriptor);
        EXPECT_LE(device->mostRequests, AFCClient::maximumRequestsInFlight);
        EXPECT_LE(device->mostBytes, AFCClient::maximumBytesInFlight);
        EXPECT_LE(device->mostOpen, AFCClient::maximumOpenFiles);
        EXPECT_EQ(device->unanswered(), 0u);
        EXPECT_EQ(device->open(), 0u);
        if (!refused) {
            EXPECT_EQ(written, 10 * (300'000 + 600'000 + 900'000) + 40 * 7);
        }
    }
}

// Sizes in the files' information that are wrong, as a device may give them, never take the copy past its
// bounds: each file is still copied whole as it is, and the run ends in step.
TEST(AFCClient, CopyFilesWithWrongListedSizesStaysWithinItsBounds)
{
    struct Case {
        const char* name;
        std::function<std::int64_t(std::int64_t)> listed;
    };
    const std::vector<Case> cases{
        {"the largest there is", [](std::int64_t) { return std::numeric_limits<std::int64_t>::max(); }},
        {"none", [](std::int64_t) { return std::int64_t{0}; }},
        {"below none", [](std::int64_t) { return std::int64_t{-5}; }},
        {"half", [](std::int64_t size) { return size / 2; }},
        {"a chunk more", [](std::int64_t size) { return size + 100'000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, Bytes> files;
        std::vector<AFCClient::CopySource> sources;
        for (int i = 0; i < 12; ++i) {
            const std::string path = "/f" + std::to_string(i);
            files[path] = Bytes(static_cast<std::size_t>(i % 4) * 250'000 + 3, static_cast<std::uint8_t>(i));
            sources.push_back({path, c.listed(static_cast<std::int64_t>(files[path].size())), "/f"});
        }
        auto device = std::make_shared<AnsweringDevice>(files);
        AFCClient client(device);
        std::vector<int> descriptors(sources.size(), -1);
        std::size_t finished = 0;
        AFCClient::CopyRun run;
        run.begin = [&](std::size_t index) { return descriptors[index] = ::memfd_create("copy", MFD_CLOEXEC); };
        run.finished = [&](std::size_t index, std::int64_t bytes) {
            const Bytes& expected = files[sources[index].path];
            EXPECT_EQ(bytes, static_cast<std::int64_t>(expected.size())) << index;
            Bytes copied(expected.size() + 1);
            copied.resize(static_cast<std::size_t>(std::max<ssize_t>(::pread(descriptors[index], copied.data(), copied.size(), 0), 0)));
            EXPECT_EQ(copied, expected) << index;
            ::close(std::exchange(descriptors[index], -1));
            ++finished;
        };
        client.copyFiles(sources, 100'000, run);
        for (const int descriptor : descriptors) {
            if (descriptor >= 0)
                ::close(descriptor);
        }
        EXPECT_EQ(finished, sources.size());
        EXPECT_LE(device->mostRequests, AFCClient::maximumRequestsInFlight);
        EXPECT_LE(device->mostBytes, AFCClient::maximumBytesInFlight);
        EXPECT_LE(device->mostOpen, AFCClient::maximumOpenFiles);
        EXPECT_EQ(device->unanswered(), 0u);
        EXPECT_EQ(device->open(), 0u);
    }
}

// Copies replacing their local files: each file fails alone, its older local file kept and no temporary
// file left, while the others are copied whole; a stream out of step leaves the rest without an outcome,
// and a stop removes every temporary file.
TEST(AFCClient, CopyFilesReplacingDecidesEachFileAlone)
{
    struct Case {
        const char* name;
        std::optional<std::string> refusedRead;
        std::optional<std::string> overlongRead;
        std::optional<std::string> shortOpen;
        std::optional<std::string> lostOpen;
        int missingFolder; // the file whose local folder is not there, or -1
        int stopAt;        // the index whose checkpoint throws, or -1
        // Per file: c copied, r refused by the device, l a local failure, o the stream out of step or a
        // reply that cannot be used, x the link lost, - none.
        const char* outcomes;
    };
    const Case cases[] = {
        {"whole", {}, {}, {}, {}, -1, -1, "cccccc"},
        {"a refused read", "/f2", {}, {}, {}, -1, -1, "ccrccc"},
        {"no local folder", {}, {}, {}, {}, 3, -1, "ccclcc"},
        {"out of step", {}, "/f2", {}, {}, -1, -1, "cco---"},
        {"an open reply too short, earlier files still on their way", {}, {}, "/f3", {}, -1, -1, "cccocc"},
        // The requests after the lost open cannot go out; the loss is still the open's, whose reply is
        // the first that never comes.
        {"the link lost at an open, later requests unsent", {}, {}, {}, "/f2", -1, -1, "--x---"},
        {"stopped", {}, {}, {}, {}, -1, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        std::map<std::string, Bytes> files;
        std::vector<AFCClient::CopySource> sources;
        for (int i = 0; i < 6; ++i) {
            const std::string path = "/f" + std::to_string(i);
            files[path] = Bytes(static_cast<std::size_t>(i) * 70'000 + 3, static_cast<std::uint8_t>(i + 1));
            const auto local = (i == c.missingFolder ? folder.path() / "absent" : folder.path()) / ("copy" + std::to_string(i));
            if (i != c.missingFolder)
                std::ofstream(local, std::ios::binary) << "older";
            sources.push_back({path, static_cast<std::int64_t>(files[path].size()), local});
        }
        auto device = std::make_shared<AnsweringDevice>(files);
        device->refusedRead = c.refusedRead;
        device->overlongRead = c.overlongRead;
        device->shortOpen = c.shortOpen;
        device->lostOpen = c.lostOpen;
        AFCClient client(device);
        const auto checkpoint = [&](std::size_t index) {
            if (static_cast<int>(index) == c.stopAt)
                throw std::runtime_error("stopped");
        };
        std::vector<std::optional<AFCClient::CopyOutcome>> outcomes;
        try {
            outcomes = client.copyFilesReplacing(sources, 100'000, checkpoint);
            EXPECT_EQ(c.stopAt, -1) << "no stop";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "stopped");
        }
        std::string found;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const auto& outcome = outcomes[i];
            char letter = '-';
            if (outcome && !outcome->failure) {
                letter = 'c';
                EXPECT_EQ(outcome->written, static_cast<std::int64_t>(files[sources[i].path].size()));
            } else if (outcome) {
                try {
                    std::rethrow_exception(outcome->failure);
                } catch (const AFCError& error) {
                    letter = error.isStatusReply() ? 'r' : 'o';
                } catch (const LocalFileError&) {
                    letter = 'l';
                } catch (const SocketError&) {
                    letter = 'x';
                } catch (...) {
                    letter = '?';
                }
            }
            found += letter;
            if (letter == 'c') {
                EXPECT_EQ(fileContents(sources[i].local), files[sources[i].path]) << i;
            } else if (static_cast<int>(i) != c.missingFolder) {
                EXPECT_EQ(fileContents(sources[i].local), text("older")) << i;
            }
        }
        EXPECT_EQ(found, c.outcomes);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            EXPECT_TRUE(entry.path().filename().string().starts_with("copy")) << entry.path();
        if (!c.overlongRead && !c.lostOpen) {
            EXPECT_EQ(device->unanswered(), 0u);
            EXPECT_EQ(device->open(), 0u);
        }
    }
}

// A file whose open is refused ends a copy of several files in flight, at each place in turn. The files
// before it had their reads and closes out by then and arrive whole after the refusal: each is handed over
// whole, in order, also after one that the refusal cut short (its information said less than it holds, so
// it would have to be copied again); from the refused one on none is, and every handle opened is closed.
// One whose reads were not all out yet is closed early and is not handed over, as it is not whole.
TEST(AFCClient, TheFilesBeforeARefusedOpenAreHandedOverWhole)
{
    enum class First { asListed, grown, longerThanTheReadsOut };
    for (const First first : {First::asListed, First::grown, First::longerThanTheReadsOut}) {
        const bool firstGrew = first == First::grown;
        const bool firstLong = first == First::longerThanTheReadsOut;
        for (int refused = 0; refused < 6; ++refused) {
            SCOPED_TRACE(firstGrew ? "the first file longer than listed"
                                   : (firstLong ? "the first file longer than the reads out at once" : "sizes as listed"));
            SCOPED_TRACE(refused);
            std::map<std::string, Bytes> files;
            std::vector<AFCClient::CopySource> sources;
            for (int i = 0; i < 6; ++i) {
                const std::string path = "/f" + std::to_string(i);
                const std::size_t size = firstLong && i == 0 ? 4'000'035 : static_cast<std::size_t>(i) * 50'000 + 35;
                files[path] = Bytes(size, static_cast<std::uint8_t>(i + 1));
                const auto listed = firstGrew && i == 0 ? 0 : static_cast<std::int64_t>(files[path].size());
                sources.push_back({path, listed, "/f"});
            }
            auto device = std::make_shared<AnsweringDevice>(files);
            device->refusedOpen = "/f" + std::to_string(refused);
            AFCClient client(device);
            std::vector<int> descriptors(sources.size(), -1);
            std::vector<std::size_t> finished;
            AFCClient::CopyRun run;
            run.begin = [&](std::size_t index) { return descriptors[index] = ::memfd_create("copy", MFD_CLOEXEC); };
            run.finished = [&](std::size_t index, std::int64_t bytes) {
                finished.push_back(index);
                const Bytes& expected = files[sources[index].path];
                EXPECT_EQ(bytes, static_cast<std::int64_t>(expected.size())) << index;
                Bytes copied(expected.size() + 1);
                copied.resize(static_cast<std::size_t>(
                    std::max<ssize_t>(::pread(descriptors[index], copied.data(), copied.size(), 0), 0)));
                EXPECT_EQ(copied, expected) << index;
            };
            EXPECT_EQ(afcErrorOf([&] { client.copyFiles(sources, 100'000, run); }), AFCError(10, 13, true));
            for (const int descriptor : descriptors) {
                if (descriptor >= 0)
                    ::close(descriptor);
            }
            std::vector<std::size_t> expected;
            for (std::size_t i = firstGrew ? 1 : 0; i < static_cast<std::size_t>(refused); ++i)
                expected.push_back(i);
            if (firstLong) {
                // Its reads were not all out as the refusal came: closed early, it is not whole, and the
                // files after it had their reads held back behind it.
                expected.clear();
            }
            EXPECT_EQ(finished, expected);
            EXPECT_EQ(device->unanswered(), 0u);
            EXPECT_EQ(device->open(), 0u);
        }
    }
}

// Replacing, a file that fails on its own at each place in turn (its local folder is not there, or the
// device's answer to its open cannot be used) fails alone; the files before it, whole on their way, are
// copied within the same run, each opened once, and the ones after it are copied too.
TEST(AFCClient, CopyFilesReplacingKeepsTheFilesBeforeAFailureWithoutCopyingThemAgain)
{
    for (const bool shortOpen : {false, true}) {
        for (int failing = 0; failing < 6; ++failing) {
            SCOPED_TRACE(shortOpen ? "an open reply too short" : "no local folder");
            SCOPED_TRACE(failing);
            ScratchFolder folder;
            std::map<std::string, Bytes> files;
            std::vector<AFCClient::CopySource> sources;
            for (int i = 0; i < 6; ++i) {
                const std::string path = "/f" + std::to_string(i);
                files[path] = Bytes(static_cast<std::size_t>(i) * 50'000 + 35, static_cast<std::uint8_t>(i + 1));
                const bool absent = !shortOpen && i == failing;
                sources.push_back({path, static_cast<std::int64_t>(files[path].size()),
                                   (absent ? folder.path() / "absent" : folder.path()) / ("copy" + std::to_string(i))});
            }
            auto device = std::make_shared<AnsweringDevice>(files);
            if (shortOpen)
                device->shortOpen = "/f" + std::to_string(failing);
            AFCClient client(device);
            const auto outcomes = client.copyFilesReplacing(sources, 100'000);
            ASSERT_EQ(outcomes.size(), sources.size());
            for (std::size_t i = 0; i < sources.size(); ++i) {
                SCOPED_TRACE(i);
                ASSERT_TRUE(outcomes[i]);
                EXPECT_EQ(static_cast<bool>(outcomes[i]->failure), static_cast<int>(i) == failing);
                if (static_cast<int>(i) == failing)
                    continue;
                EXPECT_EQ(fileContents(sources[i].local), files[sources[i].path]);
                if (static_cast<int>(i) < failing) {
                    EXPECT_EQ(device->opens[sources[i].path], 1u) << "copied again";
                }
            }
            for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
                EXPECT_TRUE(entry.path().filename().string().starts_with("copy")) << entry.path();
            EXPECT_EQ(device->unanswered(), 0u);
            EXPECT_EQ(device->open(), 0u);
        }
    }
}

// A cancel in the hand-over of one file, the link then lost while the next one, arrived whole, still waits
// for the disk: the cancel stops that one too, also as the run winds down out of step.
TEST(AFCClient, ACancelStopsTheHandOverOfAFileStillBeingWrittenWhenTheLinkGoes)
{
    const std::map<std::string, Bytes> files{{"/f0", Bytes(35, 1)}, {"/f1", Bytes(200'000, 2)}, {"/f2", Bytes(35, 3)}};
    std::vector<AFCClient::CopySource> sources{{"/f0", 35, "/f"}, {"/f1", 200'000, "/f"}, {"/f2", 35, "/f"}};
    auto device = std::make_shared<AnsweringDevice>(files);
    // The first read of the last file: the opens, the first file's reads and close, then the second's.
    device->lostRequest = 11;
    AFCClient client(device);
    // The second file goes into a pipe that holds less than it, read only once the link went: its writes
    // wait until then.
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    std::promise<void> lost;
    std::thread reader([&, whenLost = lost.get_future()]() mutable {
        whenLost.wait();
        std::uint8_t buffer[65536];
        while (::read(pipe[0], buffer, sizeof buffer) > 0) {
        }
    });
    bool cancelled = false;
    std::vector<std::size_t> finished;
    std::vector<int> descriptors;
    AFCClient::CopyRun run;
    run.checkpoint = [&](std::size_t) {
        if (cancelled)
            throw std::runtime_error("cancelled");
    };
    run.begin = [&](std::size_t index) {
        descriptors.push_back(index == 1 ? pipe[1] : ::memfd_create("copy", MFD_CLOEXEC));
        return descriptors.back();
    };
    run.finished = [&](std::size_t index, std::int64_t) {
        finished.push_back(index);
        cancelled = true;
    };
    bool told = false;
    run.lost = [&](std::size_t) {
        if (!std::exchange(told, true))
            lost.set_value();
    };
    EXPECT_THROW(client.copyFiles(sources, 100'000, run), SocketError);
    if (!told)
        lost.set_value();
    for (const int descriptor : descriptors) {
        if (descriptor != pipe[1])
            ::close(descriptor);
    }
    ::close(pipe[1]);
    reader.join();
    ::close(pipe[0]);
    EXPECT_TRUE(told);
    EXPECT_EQ(finished, std::vector<std::size_t>{0});

    // More files than are open at once, empty: the cancel fails the run at the checkpoint before the next
    // open, while the files opened before it still arrive; none of them is handed over either.
    std::map<std::string, Bytes> many;
    std::vector<AFCClient::CopySource> manySources;
    for (int i = 0; i < 12; ++i) {
        const std::string path = "/m" + std::to_string(i);
        many[path] = Bytes();
        manySources.push_back({path, 0, "/m"});
    }
    auto manyDevice = std::make_shared<AnsweringDevice>(many);
    AFCClient manyClient(manyDevice);
    cancelled = false;
    finished.clear();
    descriptors.clear();
    run.begin = [&](std::size_t) {
        descriptors.push_back(::memfd_create("copy", MFD_CLOEXEC));
        return descriptors.back();
    };
    run.lost = {};
    EXPECT_THROW(manyClient.copyFiles(manySources, 100'000, run), std::runtime_error);
    for (const int descriptor : descriptors)
        ::close(descriptor);
    EXPECT_EQ(finished, std::vector<std::size_t>{0});
    EXPECT_EQ(manyDevice->unanswered(), 0u);
    EXPECT_EQ(manyDevice->open(), 0u);
}

// The link lost at each request of a copy in turn, the request taken but never answered or not written at
// all: the copy fails, and the loss is the file of that request, the first whose reply never comes; the
// files before it may be handed over whole, none after it, and nothing is written once a write failed.
// The first file is longer than its information, so that it is copied again behind the files after it, and
// the last is opened only once the first eight are handed over.
TEST(AFCClient, ALinkLostAtAnyRequestIsThatRequestsFiles)
{
    std::map<std::string, Bytes> files;
    std::vector<AFCClient::CopySource> sources;
    ScratchFolder folder;
    for (int i = 0; i < 10; ++i) {
        const std::string path = "/f" + std::to_string(i);
        files[path] = Bytes(i == 9 ? 150'000 : 3, static_cast<std::uint8_t>(i + 1));
        const auto local = folder.path() / ("copy" + std::to_string(i));
        std::ofstream(local, std::ios::binary) << "older";
        sources.push_back({path, i == 0 ? 0 : static_cast<std::int64_t>(files[path].size()), local});
    }
    std::size_t whole = 0;
    {
        auto device = std::make_shared<AnsweringDevice>(files);
        AFCClient client(device);
        ScratchFolder elsewhere;
        std::vector<AFCClient::CopySource> copies = sources;
        for (std::size_t i = 0; i < copies.size(); ++i)
            copies[i].local = elsewhere.path() / copies[i].local.filename();
        EXPECT_EQ(client.copyFilesReplacing(copies, 100'000).size(), sources.size());
        whole = device->requests();
    }
    ASSERT_GT(whole, 40u);
    const auto indexOf = [&](const std::string& path) {
        return static_cast<std::size_t>(std::stoi(path.substr(2)));
    };
    // The copies into descriptors go to memory: the folder is for the copies that replace their files.
    const auto contentsOf = [](int descriptor) {
        Bytes bytes(200'000);
        const ssize_t got = ::pread(descriptor, bytes.data(), bytes.size(), 0);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    };
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "taken, never answered" : "not written");
        for (std::size_t request = 1; request <= whole; ++request) {
            SCOPED_TRACE(request);
            auto device = std::make_shared<AnsweringDevice>(files);
            (written ? device->lostRequest : device->unsentRequest) = request;
            AFCClient client(device);
            std::vector<int> descriptors(sources.size(), -1);
            std::vector<std::size_t> finished;
            std::vector<std::size_t> lost;
            AFCClient::CopyRun run;
            run.begin = [&](std::size_t index) {
                descriptors[index] = ::memfd_create("copy", MFD_CLOEXEC);
                return descriptors[index];
            };
            run.finished = [&](std::size_t index, std::int64_t bytes) {
                finished.push_back(index);
                EXPECT_EQ(bytes, static_cast<std::int64_t>(files[sources[index].path].size())) << index;
                EXPECT_EQ(contentsOf(descriptors[index]), files[sources[index].path]) << index;
            };
            run.lost = [&](std::size_t index) { lost.push_back(index); };
            bool failed = false;
            try {
                client.copyFiles(sources, 100'000, run);
            } catch (const SocketError&) {
                failed = true;
            }
            for (const int descriptor : descriptors) {
                if (descriptor >= 0)
                    ::close(descriptor);
            }
            EXPECT_EQ(device->writesAfterFailure, 0u);
            EXPECT_LE(device->mostRequests, AFCClient::maximumRequestsInFlight);
            EXPECT_LE(device->mostOpen, AFCClient::maximumOpenFiles);
            for (std::size_t k = 0; k < finished.size(); ++k)
                EXPECT_EQ(finished[k], k);
            if (device->lostPath.empty()) { // this copy took fewer requests
                EXPECT_FALSE(failed);
                continue;
            }
            EXPECT_TRUE(failed) << "the loss was reported as a whole copy";
            ASSERT_EQ(lost.size(), 1u);
            EXPECT_EQ(lost[0], indexOf(device->lostPath)) << device->lostPath;
            EXPECT_LE(finished.size(), lost[0]);

            // Replacing: only the loss's file fails with it, the others are copied whole or left for
            // another stream, and no temporary file stays.
            auto again = std::make_shared<AnsweringDevice>(files);
            (written ? again->lostRequest : again->unsentRequest) = request;
            AFCClient replacing(again);
            const auto outcomes = replacing.copyFilesReplacing(sources, 100'000);
            EXPECT_EQ(again->writesAfterFailure, 0u);
            ASSERT_EQ(outcomes.size(), sources.size());
            for (std::size_t i = 0; i < sources.size(); ++i) {
                SCOPED_TRACE(i);
                const bool copied = outcomes[i] && !outcomes[i]->failure;
                EXPECT_EQ(fileContents(sources[i].local), copied ? files[sources[i].path] : text("older"));
                if (copied)
                    std::ofstream(sources[i].local, std::ios::binary) << "older";
                if (outcomes[i] && outcomes[i]->failure) {
                    EXPECT_FALSE(again->lostPath.empty());
                    EXPECT_EQ(i, indexOf(again->lostPath));
                    EXPECT_THROW(std::rethrow_exception(outcomes[i]->failure), SocketError);
                }
            }
            if (!again->lostPath.empty()) {
                const auto& outcome = outcomes[indexOf(again->lostPath)];
                EXPECT_TRUE(outcome && outcome->failure) << "the loss's file has no failure";
            }
            for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
                EXPECT_TRUE(entry.path().filename().string().starts_with("copy")) << entry.path();
        }
    }
}

namespace {

// Requests asked ahead of a copy: the listing of each folder "/d0" … and the information of its first
// name, then the listing of a folder that is not there.
struct AheadRequests {
    std::vector<AFCClient::AheadRequest> requests;
    std::size_t next = 0;
    std::vector<AFCClient::AheadReply> replies;
    // The caller's own failure when it is asked for the request at this index.
    std::optional<std::size_t> throwAt;

    explicit AheadRequests(AnsweringDevice& device, int folders = 12)
    {
        using Kind = AFCClient::AheadRequest::Kind;
        for (int i = 0; i < folders; ++i) {
            const std::string folder = "/d" + std::to_string(i);
            device.folders[folder] = {"a" + std::to_string(i), "b" + std::to_string(i)};
            requests.push_back({Kind::listing, folder});
            requests.push_back({Kind::info, folder + "/a" + std::to_string(i)});
        }
        requests.push_back({Kind::listing, "/gone"});
    }
    void into(AFCClient::CopyRun& run)
    {
        run.ahead = [this]() -> std::optional<AFCClient::AheadRequest> {
            if (next == throwAt)
                throw std::runtime_error("stopped by the caller");
            if (next == requests.size())
                return std::nullopt;
            return requests[next++];
        };
        run.aheadArrived = [this](AFCClient::AheadReply reply) { replies.push_back(std::move(reply)); };
    }
    // Each reply in its request's place: the folder's names, the file's information, "not found".
    void expectAnswered() const
    {
        ASSERT_EQ(replies.size(), requests.size());
        for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
            SCOPED_TRACE(requests[i].path);
            ASSERT_FALSE(replies[i].failure);
            const std::string number = std::to_string(i / 2);
            if (requests[i].kind == AFCClient::AheadRequest::Kind::listing)
                EXPECT_EQ(replies[i].names, (std::vector<std::string>{"a" + number, "b" + number}));
            else
                EXPECT_EQ(replies[i].info, (AFCClient::FileInfo{4, false, false, std::nullopt}));
        }
        ASSERT_TRUE(replies.back().failure);
        try {
            std::rethrow_exception(replies.back().failure);
        } catch (const AFCError& error) {
            EXPECT_EQ(error, AFCError(8, 3, true));
            EXPECT_TRUE(AFCClient::isNotFound(error));
        }
    }
};

} // namespace

// Listings and information asked ahead of a copy share its bounds, leaving the files room; their replies
// come back in order, a status reply kept in its place; and however the run ends, every reply has been
// read and every file closed.
TEST(AFCClient, RequestsAskedAheadShareTheCopysBoundsAndEndInStep)
{
    enum class End { whole, noFiles, refusedRead, callerFailure };
    const std::vector<std::pair<End, const char*>> cases{{End::whole, "whole"},
                                                         {End::noFiles, "only requests asked ahead"},
                                                         {End::refusedRead, "a refused read"},
                                                         {End::callerFailure, "the caller's failure"}};
    for (const auto& [end, name] : cases) {
        SCOPED_TRACE(name);
        std::map<std::string, Bytes> files;
        std::vector<AFCClient::CopySource> sources;
        for (int i = 0; end != End::noFiles && i < 30; ++i) {
            const std::string path = "/f" + std::to_string(i);
            files[path] = Bytes(static_cast<std::size_t>(i % 3) * 200'000 + 5, static_cast<std::uint8_t>(i));
            sources.push_back({path, static_cast<std::int64_t>(files[path].size()), "/dev/null"});
        }
        auto device = std::make_shared<AnsweringDevice>(files);
        if (end == End::refusedRead)
            device->refusedRead = "/f3";
        AheadRequests ahead(*device);
        if (end == End::callerFailure)
            ahead.throwAt = 7;
        AFCClient client(device);
        const int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::size_t finished = 0;
        AFCClient::CopyRun run;
        run.begin = [&](std::size_t) { return descriptor; };
        run.finished = [&](std::size_t index, std::int64_t) { EXPECT_EQ(index, finished++); };
        ahead.into(run);
        std::string failure;
        try {
            client.copyFiles(sources, 100'000, run);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        ::close(descriptor);
        EXPECT_LE(device->mostRequests, AFCClient::maximumRequestsInFlight);
        EXPECT_LE(device->mostPathRequests,
                  end == End::noFiles ? AFCClient::maximumRequestsInFlight : AFCClient::maximumAheadInFlight);
        EXPECT_LE(device->mostBytes, AFCClient::maximumBytesInFlight);
        EXPECT_LE(device->mostOpen, AFCClient::maximumOpenFiles);
        EXPECT_EQ(device->unanswered(), 0u);
        EXPECT_EQ(device->open(), 0u);
        switch (end) {
        case End::whole:
        case End::noFiles:
            EXPECT_EQ(failure, "");
            EXPECT_EQ(finished, sources.size());
            ahead.expectAnswered();
            break;
        case End::refusedRead:
            EXPECT_EQ(failure, AFCError(4, 15, true).what());
            EXPECT_LE(finished, 3u);
            break;
        case End::callerFailure:
            EXPECT_EQ(failure, "stopped by the caller");
            EXPECT_LE(ahead.replies.size(), 7u);
            break;
        }
    }
}

// A link lost at any request of a copy with requests asked ahead among its own is blamed on a file only
// when the request that went unanswered, or could not go out, was about that file; one asked ahead is no
// file's, and ends the run as a failure of the stream, never as a whole copy.
TEST(AFCClient, ALinkLostAtARequestAskedAheadIsNoFilesLoss)
{
    std::map<std::string, Bytes> files;
    std::vector<AFCClient::CopySource> sources;
    for (int i = 0; i < 10; ++i) {
        const std::string path = "/f" + std::to_string(i);
        files[path] = Bytes(i == 4 ? 250'000 : 3, static_cast<std::uint8_t>(i + 1));
        sources.push_back({path, static_cast<std::int64_t>(files[path].size()), "/dev/null"});
    }
    std::size_t whole = 0;
    {
        auto device = std::make_shared<AnsweringDevice>(files);
        AheadRequests ahead(*device);
        AFCClient client(device);
        AFCClient::CopyRun run;
        const int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        run.begin = [&](std::size_t) { return descriptor; };
        run.finished = [](std::size_t, std::int64_t) {};
        ahead.into(run);
        client.copyFiles(sources, 100'000, run);
        ::close(descriptor);
        ahead.expectAnswered();
        whole = device->requests();
    }
    std::size_t aheadLosses = 0;
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "taken, never answered" : "not written");
        for (std::size_t request = 1; request <= whole; ++request) {
            SCOPED_TRACE(request);
            auto device = std::make_shared<AnsweringDevice>(files);
            (written ? device->lostRequest : device->unsentRequest) = request;
            AheadRequests ahead(*device);
            AFCClient client(device);
            const int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            std::vector<std::size_t> finished;
            std::vector<std::size_t> lost;
            AFCClient::CopyRun run;
            run.begin = [&](std::size_t) { return descriptor; };
            run.finished = [&](std::size_t index, std::int64_t) { finished.push_back(index); };
            run.lost = [&](std::size_t index) { lost.push_back(index); };
            ahead.into(run);
            bool failed = false;
            try {
                client.copyFiles(sources, 100'000, run);
            } catch (const SocketError&) {
                failed = true;
            }
            ::close(descriptor);
            EXPECT_EQ(device->writesAfterFailure, 0u);
            ASSERT_FALSE(device->lostPath.empty());
            EXPECT_TRUE(failed) << "the loss was reported as a whole copy";
            for (std::size_t k = 0; k < finished.size(); ++k)
                EXPECT_EQ(finished[k], k);
            const bool askedAhead = device->lostPath[1] != 'f';
            if (askedAhead) {
                ++aheadLosses;
                EXPECT_TRUE(lost.empty()) << device->lostPath;
            } else {
                ASSERT_EQ(lost.size(), 1u) << device->lostPath;
                EXPECT_EQ("/f" + std::to_string(lost[0]), device->lostPath);
                EXPECT_LE(finished.size(), lost[0]);
            }
        }
    }
    EXPECT_GT(aheadLosses, 0u);
}
