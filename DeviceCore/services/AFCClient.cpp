#include "DeviceCore/services/AFCClient.h"

#include "DeviceCore/files/LocalFileError.h"
#include "DeviceCore/plist/UTF8.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace DeviceCore {

namespace {

using Status = std::uint64_t;
namespace Protocol = AFCProtocol;

std::string describe(std::uint64_t code, std::uint64_t operation)
{
    return "AFC operation " + std::to_string(operation) + " failed with status " + std::to_string(code) + " (" +
           AFCClient::statusText(code) + ")";
}

Bytes pathData(const std::string& path)
{
    Bytes data(path.begin(), path.end());
    data.push_back(0);
    return data;
}

// The data cut at every NUL, empty pieces dropped, pieces that are not UTF-8 skipped.
std::vector<std::string> splitNames(const Bytes& data)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= data.size(); ++i) {
        if (i < data.size() && data[i] != 0)
            continue;
        if (i > start) {
            std::string piece(reinterpret_cast<const char*>(data.data()) + start, i - start);
            if (isValidUTF8(piece))
                pieces.push_back(std::move(piece));
        }
        start = i + 1;
    }
    return pieces;
}

// An optional sign and decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> parseDecimal(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || negative))
        text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // The magnitude first, so that the lowest value fits too.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr std::uint64_t highest = std::numeric_limits<std::int64_t>::max();
    if (negative) {
        if (magnitude > highest + 1)
            return std::nullopt;
        return magnitude == highest + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > highest)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parseReal(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int64_t saturatingAdd(std::int64_t total, std::int64_t value)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(total, value, &sum))
        return value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

LocalFileError localFailure(const char* what, const std::filesystem::path& local)
{
    return LocalFileError(errno, what, local);
}

// Closes a local file descriptor once; a failure to close is ignored.
struct LocalFile {
    int descriptor = -1;
    ~LocalFile() { close(); }
    void close()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }
};

// A fresh hidden name for a file being copied; short, so that it fits beside any name.
std::string temporaryName()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string name = ".sorrelby-copy-";
    std::uint64_t value = generator();
    for (int i = 0; i < 16; ++i, value >>= 4)
        name += digits[value & 15];
    return name;
}

// Creates, exclusively, a file of a fresh temporary name beside `local` and opens it for writing; -1
// (errno set) when none could be made. `temporary` names it.
int createBeside(const std::filesystem::path& local, std::filesystem::path& temporary)
{
    for (int attempt = 0;; ++attempt) {
        temporary = local.parent_path() / temporaryName();
        const int descriptor =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST || attempt == 15)
            return descriptor;
    }
}

void writeAll(int descriptor, const Bytes& bytes, const std::filesystem::path& local)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            throw localFailure("cannot write", local);
        }
        written += static_cast<std::size_t>(result);
    }
}

} // namespace

AFCClient::AFCError::AFCError(std::uint64_t code, std::uint64_t operation, bool statusReply)
    : std::runtime_error(describe(code, operation)), m_code(code), m_operation(operation), m_statusReply(statusReply)
{
}

std::string AFCClient::statusText(std::uint64_t code)
{
    namespace S = Protocol::Status;
    switch (code) {
    case S::success: return "success";
    case S::unknownError: return "unknown error";
    case S::noResources: return "no resources";
    case S::permissionDenied: return "permission denied";
    case S::objectNotFound: return "object not found";
    case S::isDirectory: return "is a directory";
    case S::notPermitted: return "permission denied";
    case S::noSpaceLeft: return "no space left";
    default: return "error";
    }
}

AFCClient::AFCClient(std::shared_ptr<ByteStream> stream) : m_stream(std::move(stream)) {}

bool AFCClient::isRefusal(const std::exception& error) const
{
    const auto* afc = dynamic_cast<const AFCError*>(&error);
    return afc && afc->isStatusReply();
}

bool AFCClient::isNotFound(const std::exception& error)
{
    const auto* afc = dynamic_cast<const AFCError*>(&error);
    return afc && afc->isStatusReply() && afc->code() == Protocol::Status::objectNotFound;
}

// MARK: packets

Bytes AFCClient::makePacket(Operation operation, std::span<const std::uint8_t> data, std::uint64_t packetNumber) const
{
    return Protocol::packet(Protocol::code(operation), packetNumber, data);
}

void AFCClient::send(Operation operation, std::span<const std::uint8_t> data)
{
    if (m_outOfStep)
        std::rethrow_exception(m_outOfStep);
    ++m_packetNumber;
    const Bytes packet = makePacket(operation, data, m_packetNumber);
    try {
        m_stream->write(packet);
    } catch (...) {
        m_outOfStep = std::current_exception();
        throw;
    }
}

AFCClient::Header AFCClient::readHeader(Operation request, std::uint64_t limit)
{
    const Bytes header = m_stream->read(Protocol::headerLength);
    if (!Protocol::hasMagic(header))
        throw AFCError(Protocol::Status::unknownError, 0);
    const std::uint64_t entireLength = ByteCodec::loadUInt64LE(header.data() + Protocol::Offset::entireLength);
    Header result;
    result.operation = ByteCodec::loadUInt64LE(header.data() + Protocol::Offset::operation);
    if (entireLength > Protocol::headerLength) {
        result.dataLength = entireLength - Protocol::headerLength;
        if (result.dataLength > limit)
            throw AFCError(Protocol::Status::unknownError, Protocol::code(request));
    }
    return result;
}

AFCClient::Packet AFCClient::readPacket(Operation request, std::uint64_t limit)
{
    const Header header = readHeader(request, limit);
    Packet packet;
    packet.operation = header.operation;
    if (header.dataLength > 0)
        packet.data = m_stream->read(static_cast<std::size_t>(header.dataLength));
    return packet;
}

Bytes AFCClient::receiveReply(Operation expected, std::uint64_t limit)
{
    Packet packet;
    try {
        packet = readPacket(expected, limit);
    } catch (...) {
        m_outOfStep = std::current_exception();
        throw;
    }
    if (packet.operation != Protocol::code(Operation::status))
        return std::move(packet.data);
    const Status status = packet.data.size() >= 8 ? ByteCodec::loadUInt64LE(packet.data.data())
                                                  : Protocol::Status::unknownError;
    if (status != Protocol::Status::success)
        throw AFCError(status, Protocol::code(expected), true);
    return {};
}

Bytes AFCClient::request(Operation operation, std::span<const std::uint8_t> data)
{
    send(operation, data);
    return receiveReply(operation);
}

// MARK: operations

std::vector<std::string> AFCClient::listDirectory(const std::string& path)
{
    return namesFrom(request(Operation::readDirectory, pathData(path)));
}

std::vector<std::string> AFCClient::namesFrom(const Bytes& reply)
{
    std::vector<std::string> names = splitNames(reply);
    std::erase_if(names, [](const std::string& name) { return name == "." || name == ".."; });
    return names;
}

AFCClient::FileInfo AFCClient::fileInfo(const std::string& path)
{
    return infoFrom(request(Operation::getFileInfo, pathData(path)));
}

AFCClient::FileInfo AFCClient::infoFrom(const Bytes& reply)
{
    const std::vector<std::string> pieces = splitNames(reply);
    std::map<std::string_view, std::string_view> values;
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2)
        values[pieces[i]] = pieces[i + 1];
    const auto value = [&](std::string_view key) -> std::optional<std::string_view> {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    };

    FileInfo info;
    if (const auto size = value(Protocol::InfoKey::size))
        info.size = parseDecimal(*size).value_or(0);
    if (const auto modified = value(Protocol::InfoKey::modified)) {
        if (const auto nanoseconds = parseReal(*modified))
            info.modified = Date::fromUnix(*nanoseconds / 1'000'000'000.0);
    }
    const auto type = value(Protocol::InfoKey::type);
    info.isDirectory = type == Protocol::FileType::directory;
    info.isSymlink = type == Protocol::FileType::symlink;
    return info;
}

std::uint64_t AFCClient::open(const std::string& path)
{
    Bytes data;
    ByteCodec::appendUInt64LE(data, Protocol::readOnlyMode);
    data.insert(data.end(), path.begin(), path.end());
    data.push_back(0);
    const Bytes reply = request(Operation::fileOpen, data);
    if (reply.size() < 8)
        throw AFCError(Protocol::Status::unknownError, Protocol::code(Operation::fileOpen));
    return ByteCodec::loadUInt64LE(reply.data());
}

Bytes AFCClient::read(std::uint64_t handle, std::size_t length)
{
    Bytes data;
    ByteCodec::appendUInt64LE(data, handle);
    ByteCodec::appendUInt64LE(data, length);
    send(Operation::fileRead, data);
    return receiveReply(Operation::fileRead, std::uint64_t{length} + readReplySlack);
}

void AFCClient::close(std::uint64_t handle)
{
    Bytes data;
    ByteCodec::appendUInt64LE(data, handle);
    request(Operation::fileClose, data);
}

void AFCClient::removePath(const std::string& path)
{
    request(Operation::removePath, pathData(path));
}

bool AFCClient::removeAll(const std::string& path)
{
    try {
        request(Operation::removePathAndContents, pathData(path));
        return true;
    } catch (const AFCError& error) {
        // Only the device's own answer says it cannot: after a reply the client could not use, the
        // stream is out of step and nothing more can be asked on it.
        if (!error.isStatusReply() || error.code() == Protocol::Status::permissionDenied ||
            error.code() == Protocol::Status::notPermitted)
            throw;
        return false;
    }
}

void AFCClient::removeRecursively(const std::string& path)
{
    if (removeAll(path))
        return;
    // Step by step, depth first in listing order; each child is first tried in one request again. An
    // explicit stack, because the device decides how deep the tree goes.
    struct Folder {
        std::string path;
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::vector<Folder> stack;
    const auto expand = [&](const std::string& target) {
        const FileInfo info = fileInfo(target);
        if (!info.isDirectory || info.isSymlink) {
            removePath(target);
            return;
        }
        if (stack.size() > maximumFolderDepth)
            throw FolderDepthError(path);
        stack.push_back(Folder{target, listDirectory(target)});
    };
    expand(path);
    while (!stack.empty()) {
        Folder& folder = stack.back();
        if (folder.next == folder.names.size()) {
            removePath(folder.path);
            stack.pop_back();
            continue;
        }
        const std::string& name = folder.names[folder.next++];
        if (!isChildName(name))
            continue;
        const std::string child = folder.path + "/" + name;
        if (!removeAll(child))
            expand(child);
    }
}

std::int64_t AFCClient::totalSize(const std::string& path)
{
    struct Folder {
        std::string path;
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::vector<Folder> stack;
    std::int64_t total = 0;
    // Only the path itself must be there: a listed name the device cannot find again counts nothing.
    const auto count = [&](const std::string& target, bool listed) {
        try {
            const FileInfo info = fileInfo(target);
            if (info.isSymlink)
                return;
            if (!info.isDirectory) {
                total = saturatingAdd(total, info.size);
                return;
            }
            if (stack.size() > maximumFolderDepth)
                throw FolderDepthError(path);
            stack.push_back(Folder{target, listDirectory(target)});
        } catch (const AFCError& error) {
            if (!listed || !isNotFound(error))
                throw;
        }
    };
    count(path, false);
    while (!stack.empty()) {
        Folder& folder = stack.back();
        if (folder.next == folder.names.size()) {
            stack.pop_back();
            continue;
        }
        const std::string& name = folder.names[folder.next++];
        if (isChildName(name))
            count(folder.path + "/" + name, true);
    }
    return total;
}

std::int64_t AFCClient::copyFile(const std::string& path, const std::filesystem::path& local, std::size_t chunk,
                                 const Progress& progress)
{
    if (chunk == 0)
        throw std::invalid_argument("copyFile needs a chunk of at least one byte");
    const std::uint64_t handle = open(path);
    LocalFile file;
    // Never through a symbolic link: the name may come from the device.
    file.descriptor = ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.descriptor < 0) {
        const LocalFileError failure = localFailure("cannot open for writing", local);
        closeQuietly(handle);
        throw failure;
    }
    try {
        const std::int64_t total = copyInto(handle, file.descriptor, local, chunk, progress);
        file.close();
        return total;
    } catch (...) {
        file.close();
        throw;
    }
}

std::int64_t AFCClient::copyFileReplacing(const std::string& path, const std::filesystem::path& local,
                                          std::size_t chunk, const Progress& progress)
{
    if (chunk == 0)
        throw std::invalid_argument("copyFile needs a chunk of at least one byte");
    const std::uint64_t handle = open(path);
    LocalFile file;
    std::filesystem::path temporary;
    file.descriptor = createBeside(local, temporary);
    if (file.descriptor < 0) {
        const LocalFileError failure = localFailure("cannot open for writing", local);
        closeQuietly(handle);
        throw failure;
    }
    try {
        const std::int64_t total = copyInto(handle, file.descriptor, local, chunk, progress);
        const int closed = ::close(file.descriptor);
        file.descriptor = -1;
        if (closed != 0 || ::rename(temporary.c_str(), local.c_str()) != 0)
            throw localFailure("cannot write", local);
        return total;
    } catch (...) {
        file.close();
        ::unlink(temporary.c_str());
        throw;
    }
}

std::int64_t AFCClient::copyFile(const std::string& path, int descriptor, const std::filesystem::path& local,
                                 std::size_t chunk, const Progress& progress)
{
    if (chunk == 0)
        throw std::invalid_argument("copyFile needs a chunk of at least one byte");
    return copyInto(open(path), descriptor, local, chunk, progress);
}

void AFCClient::closeQuietly(std::uint64_t handle)
{
    try {
        Bytes data;
        ByteCodec::appendUInt64LE(data, handle);
        send(Operation::fileClose, data);
        receiveReply(Operation::fileClose);
    } catch (...) {
    }
}

std::int64_t AFCClient::copyInto(std::uint64_t handle, int descriptor, const std::filesystem::path& local,
                                 std::size_t chunk, const Progress& progress)
{
    std::int64_t total = 0;
    // Whether the device's whole reply to the last request has been read. After a timeout, a lost
    // stream or a reply the client cannot use it has not: a close then would only wait for an answer
    // that is not coming, or read the rest of the file as one.
    bool inStep = true;
    try {
        Bytes request;
        ByteCodec::appendUInt64LE(request, handle);
        ByteCodec::appendUInt64LE(request, chunk);
        for (;;) {
            inStep = false;
            send(Operation::fileRead, request);
            const Header header = readHeader(Operation::fileRead, std::uint64_t{chunk} + readReplySlack);
            if (header.operation == Protocol::code(Operation::status)) {
                const Bytes data = header.dataLength ? m_stream->read(static_cast<std::size_t>(header.dataLength)) : Bytes();
                inStep = true;
                const Status status =
                    data.size() >= 8 ? ByteCodec::loadUInt64LE(data.data()) : Protocol::Status::unknownError;
                if (status == Protocol::Status::success)
                    break;
                throw AFCError(status, Protocol::code(Operation::fileRead), true);
            }
            if (header.dataLength == 0) {
                inStep = true;
                break;
            }
            // The chunk reaches the disk piece by piece as it arrives, all of it before the next request.
            // After a failed write the rest of the chunk is still read, so that the cleanup's close reads
            // its own reply.
            std::exception_ptr writeFailure;
            for (std::uint64_t left = header.dataLength; left > 0;) {
                const Bytes piece = m_stream->read(static_cast<std::size_t>(std::min<std::uint64_t>(left, copyPiece)));
                if (!writeFailure) {
                    try {
                        writeAll(descriptor, piece, local);
                    } catch (...) {
                        writeFailure = std::current_exception();
                    }
                }
                left -= piece.size();
            }
            inStep = true;
            if (writeFailure)
                std::rethrow_exception(writeFailure);
            total += static_cast<std::int64_t>(header.dataLength);
            if (progress)
                progress(total);
        }
    } catch (...) {
        // Out of step the handle is left to the stream's close, which the caller owes anyway.
        if (!inStep)
            m_outOfStep = std::current_exception();
        else
            closeQuietly(handle);
        throw;
    }
    closeQuietly(handle);
    return total;
}

// MARK: several requests in flight

std::vector<AFCClient::InfoReply> AFCClient::fileInfos(const std::vector<std::string>& paths)
{
    std::vector<InfoReply> replies(paths.size());
    std::size_t sent = 0;
    for (std::size_t received = 0; received < paths.size(); ++received) {
        for (; sent < paths.size() && sent - received < maximumRequestsInFlight; ++sent)
            send(Operation::getFileInfo, pathData(paths[sent]));
        try {
            replies[received].info = infoFrom(receiveReply(Operation::getFileInfo));
        } catch (const AFCError& error) {
            if (!error.isStatusReply())
                throw;
            replies[received].failure = std::current_exception();
        }
    }
    return replies;
}

namespace {

// Writes the pieces of the files being copied on a thread of its own, so that the disk's work overlaps
// the reading and decrypting of the next replies. At most `maximumQueued` pieces wait at once; the first
// failure of each file is kept, and that file's later pieces are passed over.
class DiskWriter {
public:
    static constexpr std::size_t maximumQueued = 8;

    DiskWriter() : m_thread([this] { run(); }) {}
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;
    ~DiskWriter()
    {
        {
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void write(std::size_t file, int descriptor, const std::filesystem::path& local, Bytes piece)
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_queue.size() < maximumQueued; });
        m_queue.push_back(Piece{file, descriptor, &local, std::move(piece)});
        ++m_pending[file];
        m_changed.notify_all();
    }
    // Waits until every piece queued is on the disk.
    void drain()
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_queue.empty() && !m_busy; });
    }
    // The first failure writing any file, once, with the file it belongs to; none otherwise.
    struct Failure {
        std::exception_ptr error;
        std::size_t file = 0;
    };
    Failure takeFailure()
    {
        std::lock_guard guard(m_lock);
        return Failure{std::exchange(m_newFailure, nullptr), m_newFailureFile};
    }
    // Whether pieces of the file are still to be written.
    bool writing(std::size_t file) const
    {
        std::lock_guard guard(m_lock);
        return m_pending.count(file) > 0;
    }
    bool failed(std::size_t file) const
    {
        std::lock_guard guard(m_lock);
        return m_failed.count(file) > 0;
    }

private:
    struct Piece {
        std::size_t file;
        int descriptor;
        const std::filesystem::path* local;
        Bytes bytes;
    };

    void run()
    {
        std::unique_lock guard(m_lock);
        for (;;) {
            m_changed.wait(guard, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            Piece piece = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            const bool skip = m_failed.count(piece.file) > 0;
            m_changed.notify_all();
            guard.unlock();
            std::exception_ptr failure;
            if (!skip) {
                try {
                    writeAll(piece.descriptor, piece.bytes, *piece.local);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            guard.lock();
            m_busy = false;
            if (--m_pending[piece.file] == 0)
                m_pending.erase(piece.file);
            if (failure) {
                m_failed.insert(piece.file);
                if (!m_anyFailure) {
                    m_newFailure = failure;
                    m_newFailureFile = piece.file;
                }
                m_anyFailure = true;
            }
            m_changed.notify_all();
        }
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Piece> m_queue;
    std::set<std::size_t> m_failed;
    std::map<std::size_t, std::size_t> m_pending; // pieces queued or being written, by file
    std::exception_ptr m_newFailure;
    std::size_t m_newFailureFile = 0;
    bool m_anyFailure = false;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

class AFCClient::CopyPipeline {
public:
    CopyPipeline(AFCClient& client, const std::vector<CopySource>& sources, std::size_t chunk, const CopyRun& run)
        : m_client(client), m_sources(sources), m_chunk(chunk), m_run(run)
    {
    }

    void copy()
    {
        try {
            pump();
        } catch (...) {
            // Out of step nothing more arrives; what arrived whole before is still handed over, each after
            // its checkpoint, so that a cancel in the hand-over of the one before stops it here too.
            try {
                m_writer.drain();
                retire();
            } catch (...) {
            }
            throw;
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void pump()
    {
        fill();
        for (;;) {
            if (m_asked.empty() && m_unsent) {
                // Every reply on its way arrived: the loss is the unsent request's.
                if (m_unsentFile)
                    tellLost(*m_unsentFile);
                std::rethrow_exception(m_unsent);
            }
            if (m_asked.empty()) {
                // Nothing more arrives before the files written so far are handed over.
                m_writer.drain();
                retire();
                if (m_failure)
                    closeAll();
                else
                    fill();
                // A request that could not go out just now still fails the run.
                if (m_asked.empty() && !m_unsent)
                    break;
                continue;
            }
            receive();
            if (m_failure)
                closeAll();
            else
                fill();
            retire();
        }
    }

    enum class Step { open, read, close, ahead };
    struct Asked {
        Step step;
        std::size_t file;
        std::uint64_t length = 0;
    };
    struct File {
        std::size_t index = 0;
        std::optional<std::uint64_t> handle;
        int descriptor = -1;
        std::int64_t written = 0;
        std::uint64_t readsPlanned = 0; // 0: reads until the end
        std::uint64_t readsSent = 0;
        std::uint64_t readsReceived = 0;
        std::size_t waiting = 0; // requests without their reply yet
        bool ended = false;
        bool closeSent = false;
        bool grown = false;
        bool dropped = false;
        bool complete = false;
    };

    File* fileOf(std::size_t index)
    {
        for (auto& file : m_files) {
            if (file.index == index)
                return &file;
        }
        return nullptr;
    }

    void ask(Step step, File& file, std::uint64_t length = 0)
    {
        // Nothing is asked after a request that could not go out, so that the loss stays that request's.
        if (m_unsent)
            return;
        Bytes data;
        Operation operation = Operation::fileOpen;
        switch (step) {
        case Step::open:
            ByteCodec::appendUInt64LE(data, Protocol::readOnlyMode);
            data.insert(data.end(), m_sources[file.index].path.begin(), m_sources[file.index].path.end());
            data.push_back(0);
            break;
        case Step::read:
            ByteCodec::appendUInt64LE(data, *file.handle);
            ByteCodec::appendUInt64LE(data, length);
            operation = Operation::fileRead;
            break;
        case Step::close:
            ByteCodec::appendUInt64LE(data, *file.handle);
            operation = Operation::fileClose;
            break;
        case Step::ahead: return;
        }
        try {
            m_client.send(operation, data);
        } catch (...) {
            // The link went while earlier requests wait: the device answers in order, so their replies,
            // read first, say which request the loss came with. Nothing more is asked.
            m_unsent = std::current_exception();
            m_unsentFile = file.index;
            return;
        }
        switch (step) {
        case Step::open: break;
        case Step::read:
            ++file.readsSent;
            m_bytesInFlight += length;
            break;
        case Step::close: file.closeSent = true; break;
        case Step::ahead: break;
        }
        ++file.waiting;
        m_asked.push_back(Asked{step, file.index, length});
    }

    // A failure of the caller's or of the disk: the run stops asking and winds down in step. It belongs to
    // the file at `file`; one of no file's gives up every file not finished.
    template <typename F> void guarded(F&& action, std::size_t file = 0)
    {
        try {
            action();
        } catch (...) {
            if (!m_failure)
                m_failure = std::current_exception();
            giveUpFrom(file);
        }
    }

    // After a failure the files before the one it belongs to still arrive whole, their requests being out
    // already, and are handed over; that file and the ones after it are given up.
    void giveUpFrom(std::size_t file) { m_givenUpFrom = std::min(m_givenUpFrom, file); }
    bool givenUp(const File& file) const { return m_failure && file.index >= m_givenUpFrom; }

    bool readyToClose(const File& file) const
    {
        if (!file.handle || file.closeSent)
            return false;
        // Once its end arrived the reads still planned are not sent: the file may have shrunk far below
        // its information, more reads than go out at once.
        if (file.dropped || file.ended)
            return true;
        return file.readsPlanned && file.readsSent == file.readsPlanned;
    }

    void fill()
    {
        while (!m_failure && !m_unsent && m_asked.size() < maximumRequestsInFlight) {
            if (!askForData() && !askToOpen() && !askAhead())
                break;
        }
    }

    // The next read or close of the files open, earliest first.
    bool askForData()
    {
        for (auto& file : m_files) {
            if (!file.handle && file.dropped)
                continue;
            if (!file.handle)
                return false; // the later ones are not open either
            if (readyToClose(file)) {
                ask(Step::close, file);
                return true;
            }
            if (file.closeSent || file.dropped || file.ended)
                continue;
            if (file.readsPlanned && file.readsSent == file.readsPlanned)
                continue;
            if (m_bytesInFlight + m_chunk > maximumBytesInFlight && m_bytesInFlight > 0)
                return false;
            ask(Step::read, file, m_chunk);
            return true;
        }
        return false;
    }

    // The caller's request asked ahead, once the files ask nothing more for now.
    bool askAhead()
    {
        // A run of no files leaves the whole bound to them.
        const std::size_t bound = m_sources.empty() ? maximumRequestsInFlight : maximumAheadInFlight;
        if (!m_run.ahead || m_aheadAsked.size() >= bound)
            return false;
        std::optional<AheadRequest> request;
        guarded([&] { request = m_run.ahead(); });
        if (!request || m_failure)
            return false;
        const bool listing = request->kind == AheadRequest::Kind::listing;
        try {
            m_client.send(listing ? Operation::readDirectory : Operation::getFileInfo, pathData(request->path));
        } catch (...) {
            // As for a file's request, except that the loss is no file's.
            m_unsent = std::current_exception();
            m_unsentFile.reset();
            return false;
        }
        m_aheadAsked.push_back(std::move(*request));
        m_asked.push_back(Asked{Step::ahead, 0});
        return true;
    }

    bool askToOpen()
    {
        if (m_next == m_sources.size() || m_files.size() >= maximumOpenFiles)
            return false;
        guarded(
            [&] {
                if (m_run.checkpoint)
                    m_run.checkpoint(m_next);
            },
            m_next);
        if (m_failure)
            return false;
        File file;
        file.index = m_next++;
        const std::int64_t size = std::max<std::int64_t>(m_sources[file.index].size, 0);
        file.readsPlanned = (static_cast<std::uint64_t>(size) + m_chunk - 1) / m_chunk + 1;
        m_files.push_back(file);
        ask(Step::open, m_files.back());
        return true;
    }

    // After a failure: the handles open are closed, so that the device keeps none and every reply is read;
    // within the bound, the rest once replies made room.
    void closeAll()
    {
        for (auto& file : m_files) {
            if (m_unsent || m_asked.size() >= maximumRequestsInFlight)
                return;
            if (file.handle && !file.closeSent)
                ask(Step::close, file);
        }
    }

    void refuse(File& file, const AFCError& error)
    {
        if (givenUp(file) || file.dropped)
            return;
        bool passOver = false;
        guarded([&] { passOver = m_run.refused && m_run.refused(file.index, error); }, file.index);
        if (passOver) {
            file.dropped = true;
        } else {
            if (!m_failure)
                m_failure = std::make_exception_ptr(error);
            giveUpFrom(file.index);
        }
    }

    void receive()
    {
        const Asked asked = m_asked.front();
        m_asked.pop_front();
        if (asked.step == Step::ahead)
            return receiveAhead();
        File& file = *fileOf(asked.file);
        --file.waiting;
        try {
            switch (asked.step) {
            case Step::open: receiveOpen(file); break;
            case Step::read: receiveRead(file, asked.length); break;
            case Step::close: receiveClose(file); break;
            case Step::ahead: break;
            }
        } catch (...) {
            tellLost(asked.file);
            throw;
        }
    }

    // A failure reading it is thrown as it is: the stream is out of step, and the loss is no file's.
    void receiveAhead()
    {
        const AheadRequest request = std::move(m_aheadAsked.front());
        m_aheadAsked.pop_front();
        const bool listing = request.kind == AheadRequest::Kind::listing;
        AheadReply reply;
        try {
            const Bytes data = m_client.receiveReply(listing ? Operation::readDirectory : Operation::getFileInfo);
            if (listing)
                reply.names = namesFrom(data);
            else
                reply.info = infoFrom(data);
        } catch (const AFCError& error) {
            if (!error.isStatusReply())
                throw;
            reply.failure = std::current_exception();
        }
        if (!m_failure && m_run.aheadArrived)
            guarded([&] { m_run.aheadArrived(std::move(reply)); });
    }

    void tellLost(std::size_t file)
    {
        if (!m_run.lost)
            return;
        try {
            m_run.lost(file);
        } catch (...) {
        }
    }

    void receiveOpen(File& file)
    {
        Bytes reply;
        try {
            reply = m_client.receiveReply(Operation::fileOpen);
        } catch (const AFCError& error) {
            if (!error.isStatusReply())
                throw;
            refuse(file, error);
            return;
        }
        if (reply.size() < 8) {
            fail(file.index,
                 std::make_exception_ptr(AFCError(Protocol::Status::unknownError, Protocol::code(Operation::fileOpen))));
            return;
        }
        file.handle = ByteCodec::loadUInt64LE(reply.data());
        if (givenUp(file) || file.dropped || file.descriptor >= 0)
            return;
        guarded([&] { file.descriptor = m_run.begin(file.index); }, file.index);
    }

    void receiveRead(File& file, std::uint64_t length)
    {
        m_bytesInFlight -= length;
        ++file.readsReceived;
        const Header header = [&] {
            try {
                return m_client.readHeader(Operation::fileRead, length + readReplySlack);
            } catch (...) {
                m_client.m_outOfStep = std::current_exception();
                throw;
            }
        }();
        Bytes status;
        const bool keep = !givenUp(file) && !file.dropped && !file.ended && file.descriptor >= 0;
        try {
            if (header.operation == Protocol::code(Operation::status)) {
                status = header.dataLength ? m_client.m_stream->read(static_cast<std::size_t>(header.dataLength)) : Bytes();
            } else {
                // The reply reaches the disk piece by piece as it arrives; after a failed write the rest
                // is still read, so that the stream stays in step.
                for (std::uint64_t left = header.dataLength; left > 0;) {
                    Bytes piece = m_client.m_stream->read(
                        static_cast<std::size_t>(std::min<std::uint64_t>(left, copyPiece)));
                    left -= piece.size();
                    if (keep && !givenUp(file))
                        m_writer.write(file.index, file.descriptor, localOf(file), std::move(piece));
                }
            }
        } catch (...) {
            m_client.m_outOfStep = std::current_exception();
            throw;
        }
        adoptWriteFailure();
        if (!keep)
            return;
        if (header.operation == Protocol::code(Operation::status)) {
            const std::uint64_t code =
                status.size() >= 8 ? ByteCodec::loadUInt64LE(status.data()) : Protocol::Status::unknownError;
            if (code != Protocol::Status::success) {
                refuse(file, AFCError(code, Protocol::code(Operation::fileRead), true));
                return;
            }
            file.ended = true;
            return;
        }
        if (header.dataLength == 0) {
            file.ended = true;
            return;
        }
        file.written += static_cast<std::int64_t>(header.dataLength);
        // Data where the end was expected: the file is longer than its information said.
        if (file.readsPlanned && file.readsReceived == file.readsPlanned)
            file.grown = true;
    }

    void receiveClose(File& file)
    {
        try {
            m_client.receiveReply(Operation::fileClose);
        } catch (const AFCError& error) {
            // As after any copy: a refused close does not undo the bytes read.
            if (!error.isStatusReply())
                throw;
        }
        if (givenUp(file) || file.dropped)
            return;
        if (!file.grown) {
            // Closed early as the run wound down, it is whole only if its end arrived.
            file.complete = file.ended;
            return;
        }
        // After a failure nothing more is asked: it stays unfinished.
        if (m_failure)
            return;
        // Copied whole once more from its start, reading until its end this time.
        m_writer.drain();
        if (m_writer.failed(file.index))
            return adoptWriteFailure();
        guarded(
            [&] {
                if (::ftruncate(file.descriptor, 0) != 0 || ::lseek(file.descriptor, 0, SEEK_SET) != 0)
                    throw localFailure("cannot write", localOf(file));
            },
            file.index);
        if (m_failure)
            return;
        file.handle.reset();
        file.written = 0;
        file.readsPlanned = file.readsSent = file.readsReceived = 0;
        file.ended = file.closeSent = file.grown = false;
        ask(Step::open, file);
    }

    const std::filesystem::path& localOf(const File& file) const { return m_sources[file.index].local; }

    // Files leave in order, once nothing about them is on its way. One that arrived whole is handed over
    // even after a failure of a later one, also when its replies came after that failure; always only
    // after the checkpoint, which a cancel in the hand-over of the one before stops.
    void retire()
    {
        while (!m_files.empty()) {
            File& file = m_files.front();
            if (file.waiting > 0 || (file.handle && !file.closeSent))
                return;
            // Its pieces are all on the disk first: one passed over has its descriptor closed by the caller,
            // whose number a later file may take.
            if ((file.complete || file.dropped) && m_writer.writing(file.index))
                return;
            if (file.complete) {
                if (m_writer.failed(file.index)) {
                    adoptWriteFailure();
                    giveUpFrom(file.index);
                    file.complete = false;
                }
            } else if (!file.dropped && !m_failure) {
                return;
            }
            if (file.complete && m_run.checkpoint) {
                bool passed = false;
                guarded(
                    [&] {
                        m_run.checkpoint(file.index);
                        passed = true;
                    },
                    file.index);
                file.complete = passed;
            }
            const File done = file;
            m_files.pop_front();
            // None is handed over after one that failed, though it may have arrived whole before it (a file
            // copied again, or one waiting for the disk).
            if (m_stopped)
                continue;
            if (done.complete) {
                bool handedOver = false;
                guarded(
                    [&] {
                        m_run.finished(done.index, done.written);
                        handedOver = true;
                    },
                    done.index);
                m_stopped = !handedOver;
            } else if (done.dropped) {
                if (m_run.passedOver)
                    guarded([&] { m_run.passedOver(done.index); }, done.index);
            } else if (done.index < m_givenUpFrom) {
                // Cut short as the run wound down after a later file's failure, not failed itself: the
                // ones after it that arrived whole before that file are still handed over.
            } else {
                m_stopped = true;
            }
        }
    }

    void adoptWriteFailure()
    {
        if (DiskWriter::Failure failure = m_writer.takeFailure(); failure.error)
            fail(failure.file, failure.error);
    }

    // A failure of one file's own ends the run; the caller learns whose it is, as a later file's failure
    // may arrive while earlier ones are still on their way.
    void fail(std::size_t index, std::exception_ptr failure)
    {
        giveUpFrom(index);
        if (m_failure)
            return;
        m_failure = std::move(failure);
        if (m_run.failed) {
            try {
                m_run.failed(index);
            } catch (...) {
            }
        }
    }

    AFCClient& m_client;
    const std::vector<CopySource>& m_sources;
    std::size_t m_chunk;
    const CopyRun& m_run;
    std::deque<Asked> m_asked;
    std::deque<File> m_files;
    std::size_t m_next = 0;
    std::uint64_t m_bytesInFlight = 0;
    std::exception_ptr m_failure;
    std::exception_ptr m_unsent; // a request that could not go out
    std::optional<std::size_t> m_unsentFile; // none: a request asked ahead
    std::deque<AheadRequest> m_aheadAsked; // those in m_asked, in order
    bool m_stopped = false; // a file failed: the ones after it are not handed over
    // Once the run failed: the first file given up (see givenUp).
    std::size_t m_givenUpFrom = std::numeric_limits<std::size_t>::max();
    // Last, so that it stops before anything it writes with goes.
    DiskWriter m_writer;
};

void AFCClient::copyFiles(const std::vector<CopySource>& sources, std::size_t chunk, const CopyRun& run)
{
    if (chunk == 0)
        throw std::invalid_argument("copyFiles needs a chunk of at least one byte");
    CopyPipeline(*this, sources, chunk, run).copy();
}

std::vector<std::optional<AFCClient::CopyOutcome>>
AFCClient::copyFilesReplacing(const std::vector<CopySource>& sources, std::size_t chunk,
                              const std::function<void(std::size_t)>& checkpoint)
{
    if (chunk == 0)
        throw std::invalid_argument("copyFiles needs a chunk of at least one byte");
    std::vector<std::optional<CopyOutcome>> outcomes(sources.size());
    // Each round copies the files not decided yet; one that fails decides at least one file, so the
    // rounds come to an end.
    while (!m_outOfStep) {
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (!outcomes[i])
                pending.push_back(i);
        }
        if (pending.empty())
            break;
        std::vector<CopySource> round;
        for (const std::size_t i : pending)
            round.push_back(sources[i]);
        struct Temporary {
            std::filesystem::path path;
            int descriptor = -1;
            std::exception_ptr refusal;
        };
        std::vector<Temporary> temporaries(round.size());
        const auto drop = [&](std::size_t index) {
            Temporary& temporary = temporaries[index];
            if (temporary.descriptor >= 0)
                ::close(temporary.descriptor);
            temporary.descriptor = -1;
            if (!temporary.path.empty())
                ::unlink(temporary.path.c_str());
            temporary.path.clear();
        };
        // The file a failure belongs to, when it is known.
        std::optional<std::size_t> owner;
        bool stopped = false;
        CopyRun run;
        run.checkpoint = [&](std::size_t index) {
            if (!checkpoint)
                return;
            try {
                checkpoint(pending[index]);
            } catch (...) {
                stopped = true;
                throw;
            }
        };
        run.begin = [&](std::size_t index) {
            Temporary& temporary = temporaries[index];
            temporary.descriptor = createBeside(round[index].local, temporary.path);
            if (temporary.descriptor < 0) {
                temporary.path.clear();
                owner = index;
                throw localFailure("cannot open for writing", round[index].local);
            }
            return temporary.descriptor;
        };
        run.finished = [&](std::size_t index, std::int64_t written) {
            Temporary& temporary = temporaries[index];
            const int closed = ::close(temporary.descriptor);
            temporary.descriptor = -1;
            if (closed != 0 || ::rename(temporary.path.c_str(), round[index].local.c_str()) != 0) {
                owner = index;
                throw localFailure("cannot write", round[index].local);
            }
            temporary.path.clear();
            outcomes[pending[index]] = CopyOutcome{written, {}};
        };
        run.lost = [&](std::size_t index) { owner = index; };
        run.failed = [&](std::size_t index) { owner = index; };
        run.refused = [&](std::size_t index, const AFCError& error) {
            temporaries[index].refusal = std::make_exception_ptr(error);
            return true;
        };
        run.passedOver = [&](std::size_t index) {
            drop(index);
            outcomes[pending[index]] = CopyOutcome{0, temporaries[index].refusal};
        };
        try {
            copyFiles(round, chunk, run);
            break;
        } catch (...) {
            for (std::size_t i = 0; i < temporaries.size(); ++i)
                drop(i);
            if (stopped)
                throw;
            // A failure of no one file's belongs to the earliest file not handed over.
            std::size_t failed = owner.value_or(round.size());
            for (std::size_t i = 0; !owner && i < round.size(); ++i) {
                if (!outcomes[pending[i]]) {
                    failed = i;
                    break;
                }
            }
            if (failed == round.size())
                throw;
            outcomes[pending[failed]] = CopyOutcome{0, std::current_exception()};
        }
    }
    return outcomes;
}

} // namespace DeviceCore
