/*
 * Serves an in-memory file tree over the AFC protocol and lets a test disturb the answers. Each
 * connection reads one packet at a time, passes the request gate, is recorded, and is then
 * answered by a matching fault, by the endless folder or from the tree. Tree, faults, read limits
 * and request log are shared by all connections under one lock, while open handles belong to a
 * single connection. With a reply delay set, the same request code runs against a stream that
 * holds replies back until they are due.
 */
#include "tools/devicesim/SimulatedAFC.h"

#include "tools/devicesim/RequestGate.h"

#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/SocketError.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <thread>
#include <utility>

using namespace DeviceCore;
namespace Protocol = DeviceCore::AFCProtocol;
using Operation = Protocol::Operation;

namespace DeviceSim {

namespace {

// The most request data the service reads; clients send paths and handles.
constexpr std::uint64_t maximumRequestData = 1024 * 1024;
// The most file bytes one fileRead reply carries.
constexpr std::uint64_t maximumReadLength = 16 * 1024 * 1024;

// Splits at slashes and drops empty parts: "/a//b/" gives a and b. The views point into the
// caller's text, which must outlive them. "." and ".." are kept as ordinary names; resolve() deals
// with those.
std::vector<std::string_view> plainComponents(std::string_view path)
{
    std::vector<std::string_view> components;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        if (!component.empty())
            components.push_back(component);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return components;
}

// The path as a file system reads it: empty and "." components dropped, ".." going up (never above
// the root).
std::vector<std::string> resolve(std::string_view path)
{
    std::vector<std::string> components;
    for (const auto component : plainComponents(path)) {
        if (component == ".")
            continue;
        // For "/a/../../b" the first ".." removes a, the second finds nothing to remove, and the
        // result is b.
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
            continue;
        }
        components.emplace_back(component);
    }
    return components;
}

// The payload is a single 64-bit little-endian status. The request's packet number is repeated so
// that the client can match the reply to its request.
Bytes statusPacket(std::uint64_t status, std::uint64_t number)
{
    Bytes data;
    ByteCodec::appendUInt64LE(data, status);
    return Protocol::packet(Protocol::code(Operation::status), number, data);
}

Bytes dataPacket(std::span<const std::uint8_t> data, std::uint64_t number)
{
    return Protocol::packet(Protocol::code(Operation::data), number, data);
}

// Lists on the wire are strings that each end in a zero byte, with no count in front.
void appendPiece(Bytes& out, std::string_view piece)
{
    out.insert(out.end(), piece.begin(), piece.end());
    out.push_back(0);
}

// Keys and values alternate, so each key has to be followed by exactly one value. A folder with 3
// children reports a size of 32 * 5 = 160, one block and 5 links.
Bytes infoOf(const SimulatedFile& node)
{
    Bytes out;
    std::int64_t size = node.size();
    std::string_view type = Protocol::FileType::regular;
    if (node.kind == SimulatedFile::Kind::folder) {
        type = Protocol::FileType::directory;
        size = 32 * static_cast<std::int64_t>(node.children.size() + 2); // what a folder reports, not its content
    } else if (node.kind == SimulatedFile::Kind::symlink) {
        type = Protocol::FileType::symlink;
        size = static_cast<std::int64_t>(node.linkTarget.size());
    }
    appendPiece(out, Protocol::InfoKey::size);
    appendPiece(out, std::to_string(size));
    appendPiece(out, "st_blocks");
    // Rounds up to whole blocks of 512: size 0 gives 0, 1 gives 1 and 513 gives 2.
    appendPiece(out, std::to_string((size + 511) / 512));
    appendPiece(out, "st_nlink");
    appendPiece(out, node.kind == SimulatedFile::Kind::folder ? std::to_string(node.children.size() + 2) : "1");
    appendPiece(out, Protocol::InfoKey::type);
    appendPiece(out, type);
    // Without a modification time both time keys are left out. The birth time is reported as the
    // same moment.
    if (node.modifiedNanoseconds) {
        appendPiece(out, Protocol::InfoKey::modified);
        appendPiece(out, std::to_string(*node.modifiedNanoseconds));
        appendPiece(out, "st_birthtime");
        appendPiece(out, std::to_string(*node.modifiedNanoseconds));
    }
    if (node.kind == SimulatedFile::Kind::symlink) {
        appendPiece(out, "LinkTarget");
        appendPiece(out, node.linkTarget);
    }
    return out;
}

// Takes the text up to the first zero byte, or to the end of the data when there is none. An
// offset at or past the end gives an empty path.
std::string pathOf(const Bytes& data, std::size_t offset)
{
    if (offset >= data.size())
        return {};
    const auto start = data.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::string(start, std::find(start, data.end(), std::uint8_t{0}));
}

// Only for these operations is a path read from the data and resolved; the others are recorded
// with an empty path.
bool isPathRequest(Operation operation)
{
    return operation == Operation::readDirectory || operation == Operation::getFileInfo ||
           operation == Operation::removePath || operation == Operation::removePathAndContents ||
           operation == Operation::fileOpen;
}

// Waits until the client closes or shuts the connection down.
void stall(ByteStream& stream)
{
    // Whatever the client still sends is read and thrown away. The loop ends when a read throws,
    // which is why the exception is swallowed here.
    try {
        for (;;)
            stream.read(1);
    } catch (...) {
    }
}

} // namespace

// MARK: the tree

SimulatedFile SimulatedFile::file(Bytes contents, std::optional<std::int64_t> modifiedNanoseconds)
{
    SimulatedFile node;
    node.kind = Kind::file;
    // The bytes are immutable and shared, so copying a tree does not copy file contents, and an
    // open handle keeps them after the file is removed.
    node.contents = std::make_shared<const Bytes>(std::move(contents));
    node.modifiedNanoseconds = modifiedNanoseconds;
    return node;
}

SimulatedFile SimulatedFile::file(std::string_view text, std::optional<std::int64_t> modifiedNanoseconds)
{
    return file(Bytes(text.begin(), text.end()), modifiedNanoseconds);
}

SimulatedFile SimulatedFile::folder(std::vector<std::pair<std::string, SimulatedFile>> children)
{
    SimulatedFile node;
    node.kind = Kind::folder;
    node.children = std::move(children);
    return node;
}

SimulatedFile SimulatedFile::symlink(std::string target)
{
    SimulatedFile node;
    node.kind = Kind::symlink;
    node.linkTarget = std::move(target);
    return node;
}

// Searches in order and returns the first match. The pointer leads into the children vector, so
// adding or erasing children can invalidate it.
SimulatedFile* SimulatedFile::child(std::string_view name)
{
    for (auto& [childName, node] : children) {
        if (childName == name)
            return &node;
    }
    return nullptr;
}

const SimulatedFile* SimulatedFile::child(std::string_view name) const
{
    // The cast only reuses the search above, which changes nothing.
    return const_cast<SimulatedFile*>(this)->child(name);
}

// Creates missing parent folders on the way: adding "DCIM/100/a.jpg" to an empty root makes DCIM
// and 100 first. An entry that already has the name is replaced together with its children. The
// returned reference holds until the folder containing it gains or loses entries.
SimulatedFile& SimulatedFile::add(std::string_view path, SimulatedFile entry)
{
    const auto components = plainComponents(path);
    SimulatedFile* folder = this;
    // Stops before the last component, which names the entry itself. Writing i + 1 avoids the wrap
    // that size() - 1 would have on an empty list.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        SimulatedFile* next = folder->child(components[i]);
        if (!next) {
            folder->children.emplace_back(std::string(components[i]), SimulatedFile::folder());
            next = &folder->children.back().second;
        }
        folder = next;
    }
    const std::string name = components.empty() ? std::string() : std::string(components.back());
    if (SimulatedFile* existing = folder->child(name)) {
        *existing = std::move(entry);
        return *existing;
    }
    folder->children.emplace_back(name, std::move(entry));
    return folder->children.back().second;
}

// An empty path or "/" gives this node itself. Links are not followed, and a path that leads
// through a file or link finds nothing. ".." has no special meaning here, so request paths go
// through resolve() first.
const SimulatedFile* SimulatedFile::find(std::string_view path) const
{
    const SimulatedFile* node = this;
    for (const auto component : plainComponents(path)) {
        node = node->kind == Kind::folder ? node->child(component) : nullptr;
        if (!node)
            return nullptr;
    }
    return node;
}

// MARK: the service

struct SimulatedFileService::Connection {
    // An open file shares the contents it had at fileOpen, so a later setRoot() or removal does
    // not change what the handle reads. The offset never passes the end, because reads are cut to
    // what is left.
    struct OpenFile {
        std::shared_ptr<const Bytes> contents;
        std::size_t offset = 0;
        std::string path; // as the fileOpen request named it
    };
    ByteStream& stream;
    // When set, the one top-level folder this connection may see.
    std::optional<std::string> view;
    std::map<std::uint64_t, OpenFile> handles;
    // Handles count up from 1 and are not reused, so a closed handle stays unknown.
    std::uint64_t nextHandle = 1;
    bool idle = false; // the request being answered arrived while no reply was on its way

    // The tree's components of a requested path; none when the view hides it. An empty list inside a
    // view is the view's own root, which holds only the viewed folder.
    std::optional<std::vector<std::string>> locate(const std::string& path) const
    {
        std::vector<std::string> components = resolve(path);
        // The check runs on resolved components, so with the view "Documents" a request for
        // "/Documents/../Library" is seen as Library and hidden.
        if (view && !components.empty() && components.front() != *view)
            return std::nullopt;
        return components;
    }
};

SimulatedFileService::SimulatedFileService(SimulatedFile root) : m_root(std::move(root)) {}

// Returns a copy of the tree, so a caller can look at it without the lock while requests go on
// changing the original.
SimulatedFile SimulatedFileService::root() const
{
    std::lock_guard guard(m_lock);
    return m_root;
}

void SimulatedFileService::setRoot(SimulatedFile root)
{
    std::lock_guard guard(m_lock);
    m_root = std::move(root);
}

void SimulatedFileService::addFault(AFCFault fault)
{
    std::lock_guard guard(m_lock);
    m_faults.push_back(std::move(fault));
}

void SimulatedFileService::clearFaults()
{
    std::lock_guard guard(m_lock);
    m_faults.clear();
}

void SimulatedFileService::setEndOfFileAsStatus(bool on)
{
    std::lock_guard guard(m_lock);
    m_endOfFileAsStatus = on;
}

void SimulatedFileService::setEndlessFolder(std::string path)
{
    // The path is kept as components so that answer() can compare it as a prefix. An empty path
    // leaves the list empty, which turns the feature off.
    std::lock_guard guard(m_lock);
    m_endless.clear();
    for (const auto component : plainComponents(path))
        m_endless.emplace_back(component);
}

void SimulatedFileService::setOnRequest(std::function<void(const Request&)> handler)
{
    std::lock_guard guard(m_lock);
    m_onRequest = std::move(handler);
}

std::vector<SimulatedFileService::Request> SimulatedFileService::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

void SimulatedFileService::clearRequests()
{
    std::lock_guard guard(m_lock);
    m_requests.clear();
}

// Paths are compared as the client sent them, without resolving: "/a" and "a" are counted apart.
std::size_t SimulatedFileService::requestCount(Operation operation, std::string_view path) const
{
    std::lock_guard guard(m_lock);
    return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(), [&](const Request& request) {
        return request.operation == operation && request.path == path;
    }));
}

void SimulatedFileService::failListing(std::string path, std::uint64_t status)
{
    AFCFault fault;
    fault.kind = AFCFault::Kind::status;
    fault.operation = Operation::readDirectory;
    fault.path = std::move(path);
    fault.status = status;
    // A negative count is never used up, so the listing fails until clearFaults().
    fault.times = -1;
    addFault(std::move(fault));
}

// The path must be written just as the client's fileOpen names it, because allowedRead() compares
// the text. The limit counts from the start of the file, not from the time of this call.
void SimulatedFileService::failReadsAfter(std::string path, std::uint64_t bytes, std::uint64_t status)
{
    std::lock_guard guard(m_lock);
    m_readLimits.push_back(ReadLimit{std::move(path), bytes, status});
}

// Closes the gate again and forgets an earlier hold, so that waitUntilReadHeld() waits for a new
// one. There is one gate for all held paths, and releaseReads() opens it for all of them.
void SimulatedFileService::holdReadsAfter(std::string path, std::uint64_t bytes)
{
    std::lock_guard guard(m_lock);
    m_readLimits.push_back(ReadLimit{std::move(path), bytes, std::nullopt});
    m_gateOpen = false;
    m_readHeld = false;
}

bool SimulatedFileService::waitUntilReadHeld(double seconds)
{
    std::unique_lock guard(m_lock);
    // The flag stays set once a read was held, so a call that comes after the event returns true
    // at once.
    return m_gateChanged.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return m_readHeld; });
}

void SimulatedFileService::releaseReads()
{
    {
        std::lock_guard guard(m_lock);
        m_gateOpen = true;
    }
    m_gateChanged.notify_all();
}

// Returns how many bytes a read may deliver, or sets `failure`. With a limit of 100, a read of 64
// at offset 60 is cut to 40; the next one starts at offset 100 and then meets the failure or the
// closed gate. The caller must not hold m_lock, since it is taken here.
std::size_t SimulatedFileService::allowedRead(const std::string& path, std::size_t offset, std::size_t wanted,
                                              std::optional<std::uint64_t>& failure)
{
    std::unique_lock guard(m_lock);
    for (const auto& limit : m_readLimits) {
        if (limit.path != path)
            continue;
        if (offset < limit.bytes)
            return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, limit.bytes - offset));
        if (limit.failure) {
            failure = limit.failure;
            return 0;
        }
        if (!m_gateOpen) {
            m_readHeld = true;
            m_gateChanged.notify_all();
            m_gateChanged.wait(guard, [this] { return m_gateOpen; });
        }
    }
    return wanted;
}

// Picks the first fault that fits the request; an unset operation or path fits any. With skip 2
// and times 1, two matching requests go by, the third gets the fault and the fault is gone. The
// caller must hold m_lock, because the counters change here.
std::optional<AFCFault> SimulatedFileService::takeFault(const Request& request)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->operation && *it->operation != request.operation)
            continue;
        if (it->path && *it->path != request.path)
            continue;
        if (it->skip > 0) {
            --it->skip;
            // A fault that is still skipping does not use up the request, so one later in the list
            // may still apply to it.
            continue;
        }
        // Copied first, because the erase below would leave the iterator invalid.
        AFCFault fault = *it;
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

// Operations without a name here bypass the gate: they are neither held nor counted by it.
std::optional<std::string> SimulatedFileService::gateName(Operation operation)
{
    switch (operation) {
    case Operation::readDirectory:
        return "AFC readDirectory";
    case Operation::getFileInfo:
        return "AFC getFileInfo";
    case Operation::fileOpen:
        return "AFC fileOpen";
    case Operation::fileRead:
        return "AFC fileRead";
    default:
        return std::nullopt;
    }
}

// serve() reads the delay once when it starts, so a change affects later connections and not those
// already running.
void SimulatedFileService::setReplyDelay(double seconds)
{
    std::lock_guard guard(m_lock);
    m_replyDelay = seconds;
}

// Adds up one operation, or all when none is given. Only delayed connections contribute, since
// serveDelayed() is what marks a request as arriving idle.
std::size_t SimulatedFileService::idleArrivals(std::optional<Operation> operation) const
{
    std::lock_guard guard(m_lock);
    std::size_t count = 0;
    for (const auto& [kind, arrivals] : m_idleArrivals) {
        if (!operation || kind == *operation)
            count += arrivals;
    }
    return count;
}

// Runs on the caller's thread until the connection ends. A delay above zero selects the loop that
// holds replies back; otherwise each request is answered before the next is read.
void SimulatedFileService::serve(const std::shared_ptr<ByteStream>& stream, const std::optional<std::string>& view,
                                 std::shared_ptr<RequestGate> gate)
{
    double delay = 0;
    {
        std::lock_guard guard(m_lock);
        delay = m_replyDelay;
    }
    if (delay > 0) {
        serveDelayed(stream, view, gate, delay);
        return;
    }
    Connection connection{*stream, view, {}, 1};
    try {
        while (serveOne(*stream, connection, gate)) {
        }
    } catch (...) {
        // The client went away.
    }
}

// Handles one request and returns false when the connection should end. Requests are read from
// `stream`, but replies go to connection.stream, which in delayed mode is a different object.
bool SimulatedFileService::serveOne(ByteStream& stream, Connection& connection, const std::shared_ptr<RequestGate>& gate)
{
    const Bytes header = stream.read(Protocol::headerLength);
    if (!Protocol::hasMagic(header))
        return false;
    const std::uint64_t entireLength = ByteCodec::loadUInt64LE(header.data() + Protocol::Offset::entireLength);
    // The first test has to come first: the subtraction is unsigned and would wrap for a length
    // shorter than the header. The second keeps a client's length field from causing a huge read.
    if (entireLength < Protocol::headerLength || entireLength - Protocol::headerLength > maximumRequestData)
        return false;
    // The data is read before the operation is looked at, so after an unknown operation the stream
    // stands at the next header and the connection can go on.
    const Bytes data = stream.read(static_cast<std::size_t>(entireLength - Protocol::headerLength));
    const std::uint64_t code = ByteCodec::loadUInt64LE(header.data() + Protocol::Offset::operation);
    const std::uint64_t number = ByteCodec::loadUInt64LE(header.data() + Protocol::Offset::packetNumber);
    const std::optional<Operation> operation = Protocol::operationFromCode(code);
    if (!operation) {
        connection.stream.write(statusPacket(Protocol::Status::unknownError, number));
        return true;
    }
    Request request{*operation, {}, number};
    // In a fileOpen request eight bytes come before the path; in the other path requests it starts
    // the data.
    if (isPathRequest(*operation))
        request.path = pathOf(data, *operation == Operation::fileOpen ? 8 : 0);
    // A held request blocks here before answer() runs, so it is not yet in requests() and has used
    // up no fault. No lock is held meanwhile, so other connections are still served. A shut gate
    // ends the connection without a reply.
    if (const auto name = gateName(*operation); gate && name && !gate->pass(*name, request.path))
        return false;
    return answer(connection, request, data);
}

namespace {

// The replies of a connection on their way over a slow link: what one request's answer writes is held
// until `delay` after the request arrived, and the replies leave in order. A read (a stalling answer
// waiting for the client to go) first sends everything held.
class DelayLine final : public ByteStream {
public:
    using Clock = std::chrono::steady_clock;

    DelayLine(ByteStream& link, double delay)
        : m_link(link), m_delay(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay)))
    {
    }

    Bytes read(std::size_t count) override
    {
        seal();
        sendAll();
        return m_link.read(count);
    }
    // Only collects the bytes; they reach the link after seal(), once they are due.
    void write(std::span<const std::uint8_t> bytes) override { m_current.insert(m_current.end(), bytes.begin(), bytes.end()); }
    void setReadTimeout(double seconds) override { m_link.setReadTimeout(seconds); }
    void shutdown() noexcept override { m_link.shutdown(); }
    void close() noexcept override { m_link.close(); }

    // What is written from now on answers a request that arrived at `arrival`.
    void begin(Clock::time_point arrival)
    {
        // Must come before the new arrival time is stored, or bytes left from the previous answer
        // would get the later due time.
        seal();
        m_arrival = arrival;
    }
    // Holds what the answer wrote until it is due.
    void seal()
    {
        // Due times count from the request's arrival, not from when the answer was ready: with a
        // delay of 50 ms, an answer that took 20 ms leaves 30 ms later.
        if (!m_current.empty())
            m_held.push_back(Held{m_arrival + m_delay, std::move(m_current)});
        // A moved-from vector has no promised content, so it is emptied explicitly.
        m_current.clear();
    }
    void sendDue()
    {
        // The delay is the same for all replies and arrivals only move forward, so the front is
        // the earliest and the loop can stop at the first that is not due.
        while (!m_held.empty() && m_held.front().due <= Clock::now())
            sendFirst();
    }
    void sendAll()
    {
        while (!m_held.empty()) {
            std::this_thread::sleep_until(m_held.front().due);
            sendFirst();
        }
    }
    // Seconds until the next reply is due; none while nothing is held.
    std::optional<double> untilNext() const
    {
        if (m_held.empty())
            return std::nullopt;
        // Negative when the reply is overdue; serveDelayed() raises that to a small positive wait.
        return std::chrono::duration<double>(m_held.front().due - Clock::now()).count();
    }

private:
    struct Held {
        Clock::time_point due;
        Bytes bytes;
    };
    void sendFirst()
    {
        const Bytes bytes = std::move(m_held.front().bytes);
        // Removed before writing, so a reply whose write throws is not sent a second time.
        m_held.pop_front();
        m_link.write(bytes);
    }

    ByteStream& m_link;
    Clock::duration m_delay;
    Clock::time_point m_arrival;
    Bytes m_current;
    std::deque<Held> m_held;
};

// A stream that hands out bytes already read, then reads on from the link.
class Prefixed final : public ByteStream {
public:
    Prefixed(ByteStream& link, Bytes first) : m_link(link), m_first(std::move(first)) {}
    Bytes read(std::size_t count) override
    {
        if (m_first.empty())
            return m_link.read(count);
        Bytes out = std::move(m_first);
        m_first.clear();
        // With one byte kept and a header of n bytes wanted, the other n - 1 come from the link.
        if (out.size() < count) {
            const Bytes rest = m_link.read(count - out.size());
            out.insert(out.end(), rest.begin(), rest.end());
        } else if (out.size() > count) {
            // What was not asked for stays for the next read.
            m_first.assign(out.begin() + static_cast<std::ptrdiff_t>(count), out.end());
            out.resize(count);
        }
        return out;
    }
    void write(std::span<const std::uint8_t> bytes) override { m_link.write(bytes); }
    void setReadTimeout(double seconds) override { m_link.setReadTimeout(seconds); }
    void shutdown() noexcept override { m_link.shutdown(); }
    void close() noexcept override { m_link.close(); }

private:
    ByteStream& m_link;
    Bytes m_first;
};

} // namespace

void SimulatedFileService::serveDelayed(const std::shared_ptr<ByteStream>& stream,
                                        const std::optional<std::string>& view,
                                        const std::shared_ptr<RequestGate>& gate, double delay)
{
    // Requests are read straight from the link while answers are written to the line, so a new
    // request can arrive while earlier replies are still held.
    DelayLine line(*stream, delay);
    Connection connection{line, view, {}, 1};
    try {
        for (;;) {
            line.sendDue();
            // Waiting for the next request no longer than until the next reply is due.
            const std::optional<double> wait = line.untilNext();
            // An overdue reply would give zero or less; the floor keeps that apart from the 0
            // passed when no reply is held.
            stream->setReadTimeout(wait ? std::max(*wait, 1e-4) : 0);
            Bytes first;
            try {
                // Reading a single byte means a timeout cannot lose part of a request: either
                // nothing has been taken, or the byte is passed on through Prefixed.
                first = stream->read(1);
            } catch (const SocketError& error) {
                // The wait ran out because a held reply is due, so the loop goes back to send it.
                if (error.kind() == SocketError::Kind::timedOut)
                    continue;
                throw;
            }
            line.sendDue();
            // Decided after the due replies have gone and before this request's answer is queued,
            // so it tells whether the client had let the line run empty.
            connection.idle = !line.untilNext();
            line.begin(DelayLine::Clock::now());
            // The short wait was meant for the held replies and must not cut off the rest of this
            // request.
            stream->setReadTimeout(0);
            Prefixed request(*stream, std::move(first));
            const bool more = serveOne(request, connection, gate);
            line.seal();
            if (!more) {
                // Replies to earlier requests still go out, each at its due time, before the
                // connection ends.
                line.sendAll();
                return;
            }
        }
    } catch (...) {
        // The client went away.
    }
}

// Records the request, calls the handler, then answers from a fault, the endless folder or the
// tree, in that order. Returns false when the connection should end.
bool SimulatedFileService::answer(Connection& connection, const Request& request, const Bytes& data)
{
    ByteStream& stream = connection.stream;
    std::function<void(const Request&)> onRequest;
    std::optional<AFCFault> fault;
    bool endOfFileAsStatus = false;
    {
        std::lock_guard guard(m_lock);
        m_requests.push_back(request);
        // Clears the mark while reading it, so one arrival is counted once.
        if (std::exchange(connection.idle, false))
            ++m_idleArrivals[request.operation];
        // Copied so that it can be called after the lock is released; the handler may then use the
        // service's own methods, which take the lock. The fault is chosen before the handler runs,
        // so one added there applies from the next request, while a changed tree already counts
        // for this one.
        onRequest = m_onRequest;
        fault = takeFault(request);
        endOfFileAsStatus = m_endOfFileAsStatus;
    }
    if (onRequest)
        onRequest(request);
    const std::uint64_t number = request.packetNumber;

    if (fault) {
        switch (fault->kind) {
        case AFCFault::Kind::status: stream.write(statusPacket(fault->status, number)); return true;
        case AFCFault::Kind::emptySuccess: stream.write(statusPacket(Protocol::Status::success, number)); return true;
        case AFCFault::Kind::shortStatus:
            // Three bytes where a status reply carries eight.
            stream.write(Protocol::packet(Protocol::code(Operation::status), number, Bytes{0, 0, 0}));
            return true;
        case AFCFault::Kind::wrongMagic: {
            Bytes packet = statusPacket(Protocol::Status::success, number);
            packet[0] = 'X';
            stream.write(packet);
            return true;
        }
        case AFCFault::Kind::hugeLength: {
            Bytes packet = Protocol::header(Protocol::code(Operation::data), number, 0);
            // The header announces 2^40 bytes of data and none follow. The connection is then kept
            // open, so the client has to judge the length itself and gets no end of stream to help
            // it.
            ByteCodec::storeUInt64LE(packet.data() + Protocol::Offset::entireLength,
                                     (std::uint64_t{1} << 40) + Protocol::headerLength);
            stream.write(packet);
            stall(stream);
            return false;
        }
        case AFCFault::Kind::stall: stall(stream); return false;
        case AFCFault::Kind::drop: return false;
        }
    }

    namespace S = Protocol::Status;
    // Three cases follow: not a path request, a path hidden by the view, or a resolved path.
    // Hidden paths are later answered like missing ones, so the client cannot tell the two apart.
    const auto located = isPathRequest(request.operation) ? connection.locate(request.path)
                                                          : std::optional<std::vector<std::string>>();
    const bool hidden = isPathRequest(request.operation) && !located;
    const bool viewRoot = located && located->empty() && connection.view.has_value();
    std::string joined;
    if (located) {
        // Rebuilds the path in resolved form. The root gives an empty string, for which find()
        // returns the root node.
        for (const auto& component : *located)
            joined += "/" + component;
    }
    bool endless = false;
    if (located) {
        std::lock_guard guard(m_lock);
        // A prefix match, so with "/loop" set, "/loop/deeper/deeper" belongs to it at any depth.
        // The folder need not exist in the tree.
        endless = !m_endless.empty() && located->size() >= m_endless.size() &&
                  std::equal(m_endless.begin(), m_endless.end(), located->begin());
    }
    if (endless) {
        switch (request.operation) {
        case Operation::readDirectory: {
            Bytes reply;
            for (const char* name : {".", "..", "deeper"})
                appendPiece(reply, name);
            stream.write(dataPacket(reply, number));
            return true;
        }
        case Operation::getFileInfo:
            stream.write(dataPacket(infoOf(SimulatedFile::folder({{"deeper", SimulatedFile::folder()}})), number));
            return true;
        case Operation::fileOpen: stream.write(statusPacket(S::isDirectory, number)); return true;
        case Operation::removePathAndContents: stream.write(statusPacket(S::unknownError, number)); return true;
        case Operation::removePath: stream.write(statusPacket(33, number)); return true;
        default: break;
        }
    }

    switch (request.operation) {
    case Operation::readDirectory: {
        Bytes reply;
        appendPiece(reply, ".");
        appendPiece(reply, "..");
        {
            std::lock_guard guard(m_lock);
            if (viewRoot) {
                // The view's root lists just the viewed folder, and only if the tree has it.
                if (m_root.child(*connection.view))
                    appendPiece(reply, *connection.view);
            } else {
                const SimulatedFile* node = hidden ? nullptr : m_root.find(joined);
                if (!node) {
                    // An empty reply marks a missing folder below. A real listing cannot be empty,
                    // as it holds at least "." and "..".
                    reply.clear();
                } else if (node->kind != SimulatedFile::Kind::folder) {
                    reply = {};
                    stream.write(statusPacket(S::unknownError, number));
                    return true;
                } else {
                    for (const auto& [name, child] : node->children)
                        appendPiece(reply, name);
                }
            }
        }
        stream.write(reply.empty() ? statusPacket(S::objectNotFound, number) : dataPacket(reply, number));
        return true;
    }
    case Operation::getFileInfo: {
        Bytes reply;
        {
            std::lock_guard guard(m_lock);
            const SimulatedFile* node = viewRoot ? &m_root : hidden ? nullptr : m_root.find(joined);
            // The view's root is described as an empty folder, so its size and link count do not
            // reveal how many other folders the tree has.
            if (node)
                reply = viewRoot ? infoOf(SimulatedFile::folder()) : infoOf(*node);
        }
        stream.write(reply.empty() ? statusPacket(S::objectNotFound, number) : dataPacket(reply, number));
        return true;
    }
    case Operation::fileOpen: {
        // Set on success to a pointer that is not null, with an empty buffer for a node without
        // contents, since fileRead dereferences it unchecked.
        std::shared_ptr<const Bytes> contents;
        std::uint64_t status = S::success;
        {
            std::lock_guard guard(m_lock);
            const SimulatedFile* node = hidden || viewRoot ? nullptr : m_root.find(joined);
            if (!node)
                status = viewRoot ? S::isDirectory : S::objectNotFound;
            else if (node->kind == SimulatedFile::Kind::folder)
                status = S::isDirectory;
            else if (node->kind == SimulatedFile::Kind::symlink)
                status = S::objectNotFound;
            else
                contents = node->contents ? node->contents : std::make_shared<const Bytes>();
        }
        if (status != S::success) {
            stream.write(statusPacket(status, number));
            return true;
        }
        const std::uint64_t handle = connection.nextHandle++;
        // The path is stored as requested, not resolved, because the read limits are compared with
        // that text.
        connection.handles[handle] = Connection::OpenFile{contents, 0, request.path};
        Bytes reply;
        ByteCodec::appendUInt64LE(reply, handle);
        stream.write(dataPacket(reply, number));
        return true;
    }
    case Operation::fileRead: {
        // The data holds two 64-bit numbers, the handle and then the length wanted.
        if (data.size() < 16) {
            stream.write(statusPacket(S::unknownError, number));
            return true;
        }
        const auto it = connection.handles.find(ByteCodec::loadUInt64LE(data.data()));
        if (it == connection.handles.end()) {
            stream.write(statusPacket(S::unknownError, number));
            return true;
        }
        Connection::OpenFile& file = it->second;
        // A larger request is not refused but gets a shorter reply, and the client has to ask
        // again for the rest.
        const std::uint64_t wanted = std::min(ByteCodec::loadUInt64LE(data.data() + 8), maximumReadLength);
        const std::size_t available = file.contents->size() - file.offset;
        std::optional<std::uint64_t> failure;
        // May block while the read is held, so m_lock must not be held here. Only this connection
        // waits.
        const std::size_t count = allowedRead(
            file.path, file.offset, static_cast<std::size_t>(std::min<std::uint64_t>(wanted, available)), failure);
        if (failure) {
            stream.write(statusPacket(*failure, number));
            return true;
        }
        // At the end of the file the reply is either a success status or, by default here, a data
        // packet with no bytes.
        if (count == 0 && endOfFileAsStatus) {
            stream.write(statusPacket(S::success, number));
            return true;
        }
        // The header on its own, then the bytes straight from the file: no copy of a whole chunk.
        stream.write(Protocol::header(Protocol::code(Operation::data), number, count));
        if (count > 0)
            stream.write(std::span(*file.contents).subspan(file.offset, count));
        // Moves on by what was sent, not by what was asked, so a shortened read continues where it
        // stopped.
        file.offset += count;
        return true;
    }
    case Operation::fileClose: {
        // The size is tested before the handle is loaded. Closing a handle twice reports an error,
        // because the second erase finds nothing.
        const bool known = data.size() >= 8 && connection.handles.erase(ByteCodec::loadUInt64LE(data.data())) > 0;
        stream.write(statusPacket(known ? S::success : S::unknownError, number));
        return true;
    }
    case Operation::removePath:
    case Operation::removePathAndContents: {
        std::uint64_t status = S::success;
        {
            std::lock_guard guard(m_lock);
            if (hidden) {
                status = S::objectNotFound;
            } else if (located->empty()) {
                status = S::notPermitted; // the root stays
            } else {
                std::string parentPath;
                // For "/a/b/c" this gives "/a/b"; for a top-level entry it stays empty and finds
                // the root.
                for (std::size_t i = 0; i + 1 < located->size(); ++i)
                    parentPath += "/" + (*located)[i];
                // The tree itself is not const, and the lock taken above covers the change made
                // through this pointer.
                auto* parent = const_cast<SimulatedFile*>(m_root.find(parentPath));
                const std::string& name = located->back();
                SimulatedFile* node = parent && parent->kind == SimulatedFile::Kind::folder ? parent->child(name) : nullptr;
                // removePath refuses a folder that still has children, while removePathAndContents
                // drops it with everything below. Files already open stay readable through their
                // handles.
                if (!node)
                    status = S::objectNotFound;
                else if (request.operation == Operation::removePath && node->kind == SimulatedFile::Kind::folder &&
                         !node->children.empty())
                    status = 33; // the folder is not empty
                else
                    std::erase_if(parent->children, [&](const auto& entry) { return entry.first == name; });
            }
        }
        stream.write(statusPacket(status, number));
        return true;
    }
    // These two are kinds of reply; sent as a request they get the error below.
    case Operation::status:
    case Operation::data:
        break;
    }
    stream.write(statusPacket(S::unknownError, number));
    return true;
}

} // namespace DeviceSim
