#include "DeviceCore/files/LocalFileError.h"
#include "DeviceCore/plist/UTF8.h"
#include "DeviceCore/services/AFCClient.h"
#include "DeviceCore/transport/ByteCodec.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace DeviceCore;
namespace Protocol = AFCProtocol;

namespace {

struct Replies {
    std::span<const std::uint8_t> input;
    std::shared_ptr<Fuzz::Stream> stream;

    // The bytes one whole packet takes when its header starts at `at`; none when no header fits there.
    std::optional<std::size_t> packetLength(std::size_t at) const
    {
        if (input.size() - at < Protocol::headerLength)
            return std::nullopt;
        const std::uint64_t entire = ByteCodec::loadUInt64LE(input.data() + at + Protocol::Offset::entireLength);
        return entire > Protocol::headerLength ? entire : Protocol::headerLength;
    }

    // Runs one request that reads one reply packet. When it succeeds, or fails on the device's status
    // packet, the client read exactly that packet: the stream stays in step for the next request.
    bool answered(const std::function<void()>& request)
    {
        const std::size_t before = stream->consumed();
        bool inStep = false;
        try {
            request();
            inStep = true;
        } catch (const AFCClient::AFCError& error) {
            inStep = error.isStatusReply();
            if (!inStep)
                return false;
        } catch (const SocketError&) {
            return false;
        }
        const auto length = packetLength(before);
        Fuzz::check(length && stream->consumed() == before + *length);
        return true;
    }

    // The requests sent: once a reply could not be read whole, the client sends nothing more.
    std::uint64_t sent = 0;
    bool inStep = true;
    bool ask(const std::function<void()>& request)
    {
        sent += inStep;
        const bool ok = answered(request);
        inStep = inStep && ok;
        return ok;
    }
};

bool isListedName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos && isValidUTF8(name);
}

} // namespace

// The device's AFC replies, packet after packet, to a fixed run of requests: a listing, file information,
// a read through a handle, a folder's size, a removal and a copy. Replies of any shape and length end in
// a value or an error, never in reading past a packet or allocating what a header claims.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Replies replies{std::span(data, size), std::make_shared<Fuzz::Stream>(std::span(data, size))};
    AFCClient client(replies.stream);
    std::vector<std::string> names;
    if (replies.ask([&] { names = client.listDirectory("/DCIM"); })) {
        for (const auto& name : names)
            Fuzz::check(isListedName(name));
    }

    AFCClient::FileInfo info;
    if (replies.ask([&] { info = client.fileInfo("/DCIM/100APPLE/IMG_0001.HEIC"); }))
        Fuzz::check(!(info.isDirectory && info.isSymlink));

    std::uint64_t handle = 0;
    if (replies.ask([&] { handle = client.open("/Downloads/a.txt"); })) {
        constexpr std::size_t length = 100;
        Bytes bytes;
        if (replies.ask([&] { bytes = client.read(handle, length); }))
            Fuzz::check(bytes.size() <= length + AFCClient::readReplySlack);
        replies.ask([&] { client.close(handle); });
    }
    Fuzz::check(client.packetNumber() == replies.sent);

    // Walks that read as many replies as the device gives; each ends when the input does.
    try {
        (void)client.totalSize("/DCIM");
    } catch (const AFCClient::AFCError&) {
    } catch (const SocketError&) {
    }
    try {
        client.removeRecursively("/Downloads/old");
    } catch (const AFCClient::AFCError&) {
    } catch (const SocketError&) {
    }

    std::int64_t reported = 0;
    bool increasing = true;
    try {
        const std::int64_t copied = client.copyFile("/Downloads/a.txt", "/dev/null", 1 + size % 300,
                                                    [&](std::int64_t written) {
                                                        increasing = increasing && written > reported;
                                                        reported = written;
                                                    });
        Fuzz::check(copied == reported && copied <= static_cast<std::int64_t>(size));
    } catch (const AFCClient::AFCError&) {
    } catch (const SocketError&) {
    }
    Fuzz::check(increasing);

    // Several files with their requests in flight, from what the input holds after that.
    AFCClient pipelined(replies.stream);
    const int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::int64_t finished = 0;
    std::size_t handedOver = 0;
    AFCClient::CopyRun run;
    run.begin = [&](std::size_t) { return descriptor; };
    run.finished = [&](std::size_t, std::int64_t written) {
        Fuzz::check(written >= 0);
        finished += written;
        ++handedOver;
    };
    run.refused = [](std::size_t index, const AFCClient::AFCError&) { return index % 2 == 0; };
    run.passedOver = [&](std::size_t) { ++handedOver; };
    // Listings and information asked ahead among the files' requests.
    using Kind = AFCClient::AheadRequest::Kind;
    const std::vector<AFCClient::AheadRequest> ahead{{Kind::listing, "/d"}, {Kind::info, "/d/x"}, {Kind::listing, "/e"}};
    std::size_t asked = 0, answered = 0;
    run.ahead = [&]() -> std::optional<AFCClient::AheadRequest> {
        if (asked == ahead.size())
            return std::nullopt;
        return ahead[asked++];
    };
    run.aheadArrived = [&](AFCClient::AheadReply reply) {
        ++answered;
        for (const auto& name : reply.names)
            Fuzz::check(!name.empty() && name != "." && name != "..");
    };
    try {
        pipelined.copyFiles({{"/a", 10, "/dev/null"}, {"/b", 5000, "/dev/null"}, {"/c", 0, "/dev/null"}},
                            1 + size % 300, run);
        // A run that ends without a failure has finished or passed over every file, and had every request
        // asked ahead answered.
        Fuzz::check(handedOver == 3);
        Fuzz::check(answered == ahead.size());
    } catch (const AFCClient::AFCError&) {
    } catch (const SocketError&) {
    } catch (const LocalFileError&) {
    }
    Fuzz::check(finished <= static_cast<std::int64_t>(size));
    ::close(descriptor);

    // The same, each file replacing one of its own, from what is left: no temporary file stays behind.
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/sorrelby-afc-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        Fuzz::check(made != nullptr);
        return std::filesystem::path(made);
    }();
    AFCClient replacing(replies.stream);
    try {
        const auto outcomes =
            replacing.copyFilesReplacing({{"/a", 10, folder / "a"}, {"/b", 700, folder / "b"}}, 1 + size % 300);
        Fuzz::check(outcomes.size() == 2);
        for (const auto& outcome : outcomes)
            Fuzz::check(!outcome || outcome->written <= static_cast<std::int64_t>(size));
    } catch (const AFCClient::AFCError&) {
    } catch (const SocketError&) {
    } catch (const LocalFileError&) {
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        Fuzz::check(name == "a" || name == "b");
    }
    return 0;
}
