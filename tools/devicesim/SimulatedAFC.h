#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/services/AFCProtocol.h"
#include "DeviceCore/transport/ByteStream.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DeviceSim {

class RequestGate;

// One file, folder or symbolic link of a simulated file tree. A value: copying a folder copies the
// tree (file contents are shared, never changed in place).
struct SimulatedFile {
    enum class Kind { file, folder, symlink };

    Kind kind = Kind::folder;
    std::shared_ptr<const DeviceCore::Bytes> contents;   // a file's bytes
    std::optional<std::int64_t> modifiedNanoseconds;     // "st_mtime"; absent: the key is left out
    std::string linkTarget;                              // a link's target
    std::vector<std::pair<std::string, SimulatedFile>> children; // a folder's entries, in listing order

    static SimulatedFile file(DeviceCore::Bytes contents, std::optional<std::int64_t> modifiedNanoseconds = {});
    static SimulatedFile file(std::string_view text, std::optional<std::int64_t> modifiedNanoseconds = {});
    static SimulatedFile folder(std::vector<std::pair<std::string, SimulatedFile>> children = {});
    static SimulatedFile symlink(std::string target);

    std::int64_t size() const { return contents ? static_cast<std::int64_t>(contents->size()) : 0; }
    // The child with this name, or null.
    SimulatedFile* child(std::string_view name);
    const SimulatedFile* child(std::string_view name) const;
    // Adds (or replaces) the entry at a path of plain components ("Documents/a.txt"), making the
    // folders on the way.
    SimulatedFile& add(std::string_view path, SimulatedFile entry);
    // The entry at such a path, or null.
    const SimulatedFile* find(std::string_view path) const;
};

// A fault the file service applies to matching requests: the next `times` of them (-1: all), after
// passing over the first `skip`.
struct AFCFault {
    enum class Kind {
        status,        // a status packet with `status`
        emptySuccess,  // status 0 where data belongs (a fileOpen without a handle)
        shortStatus,   // a status packet with 3 data bytes
        wrongMagic,    // a status packet whose magic is wrong
        hugeLength,    // a header announcing 2^40 data bytes, and nothing after it
        stall,         // nothing more until the client goes away
        drop,          // the connection closed without a reply
    };
    Kind kind = Kind::status;
    std::optional<DeviceCore::AFCProtocol::Operation> operation; // absent: any
    std::optional<std::string> path;                             // absent: any (as the request names it)
    std::uint64_t status = DeviceCore::AFCProtocol::Status::unknownError;
    int skip = 0;
    int times = 1;
};

// The device's file protocol over one file tree; every connection served by it shares the tree (a
// removal is seen by the next request of any connection). Thread-safe.
class SimulatedFileService {
public:
    // One request as the service read it.
    struct Request {
        DeviceCore::AFCProtocol::Operation operation;
        std::string path;             // for the path requests; empty otherwise
        std::uint64_t packetNumber = 0;
    };

    explicit SimulatedFileService(SimulatedFile root = SimulatedFile::folder());

    // Answers AFC requests on the stream until the peer closes it or a fault ends it. With a `view`
    // folder name, the root shows only that folder of the tree (the vended Documents of an app). With a
    // gate, every reading request passes it first under "AFC " + its operation ("AFC readDirectory",
    // "AFC getFileInfo", "AFC fileOpen", "AFC fileRead"); a shut gate ends the connection.
    void serve(const std::shared_ptr<DeviceCore::ByteStream>& stream, const std::optional<std::string>& view = {},
               std::shared_ptr<RequestGate> gate = {});
    // The gate name of a reading request, or none for the other operations.
    static std::optional<std::string> gateName(DeviceCore::AFCProtocol::Operation operation);

    SimulatedFile root() const;
    void setRoot(SimulatedFile root);

    void addFault(AFCFault fault);
    void clearFaults();
    // End of file as a status 0 packet instead of an empty data packet.
    void setEndOfFileAsStatus(bool on);
    // The folder at `path` (plain components, "DCIM/100APPLE") nests folders without end: it and every
    // path below it answer as a folder that holds one folder, "deeper", and that cannot be removed in
    // one request (status 1) nor while it holds anything (status 33). None: an empty path.
    void setEndlessFolder(std::string path);
    // Each reply leaves this many seconds after its request arrived, replies in the order of their
    // requests, as over a USB link; the next requests are read meanwhile. 0, the default: at once.
    void setReplyDelay(double seconds);
    // How many requests over a delayed link (of the operation, or of any) arrived while no reply was on
    // its way: each is a whole delay the client waited out with nothing else in flight.
    std::size_t idleArrivals(std::optional<DeviceCore::AFCProtocol::Operation> operation = {}) const;
    // Called with every request before it is answered (on the connection's thread).
    void setOnRequest(std::function<void(const Request&)> handler);

    std::vector<Request> requests() const;
    void clearRequests();
    // How many requests of the operation named exactly this path.
    std::size_t requestCount(DeviceCore::AFCProtocol::Operation operation, std::string_view path) const;

    // Every listing of the folder (as the request names it) fails with `status`.
    void failListing(std::string path, std::uint64_t status = DeviceCore::AFCProtocol::Status::permissionDenied);
    // Reads of the file opened under `path` deliver its first `bytes` bytes, then fail with `status`.
    void failReadsAfter(std::string path, std::uint64_t bytes,
                        std::uint64_t status = DeviceCore::AFCProtocol::Status::unknownError);
    // Reads of the file opened under `path` deliver its first `bytes` bytes, then the next read waits at
    // a gate until releaseReads (the connection stays open meanwhile).
    void holdReadsAfter(std::string path, std::uint64_t bytes);
    // Whether a read has reached the gate, waiting up to `seconds` for one.
    bool waitUntilReadHeld(double seconds);
    // Opens the gate for the held read and every later one.
    void releaseReads();

private:
    struct Connection;
    std::optional<AFCFault> takeFault(const Request& request);
    bool answer(Connection& connection, const Request& request, const DeviceCore::Bytes& data);
    // One request off the stream and its answer; false once the connection is to end.
    bool serveOne(DeviceCore::ByteStream& stream, Connection& connection, const std::shared_ptr<RequestGate>& gate);
    void serveDelayed(const std::shared_ptr<DeviceCore::ByteStream>& stream, const std::optional<std::string>& view,
                      const std::shared_ptr<RequestGate>& gate, double delay);

    // A rule for the reads of one file: stop after `bytes`, then fail or wait at the gate.
    struct ReadLimit {
        std::string path;
        std::uint64_t bytes = 0;
        std::optional<std::uint64_t> failure; // absent: the gate
    };
    // The bytes a read of `path` at `offset` may deliver of the `wanted`; none when the read must fail
    // (with the status in `failure`). Waits at a closed gate.
    std::size_t allowedRead(const std::string& path, std::size_t offset, std::size_t wanted,
                            std::optional<std::uint64_t>& failure);

    mutable std::mutex m_lock;
    std::condition_variable m_gateChanged;
    std::vector<ReadLimit> m_readLimits;
    bool m_gateOpen = true;
    bool m_readHeld = false;
    SimulatedFile m_root;
    std::vector<AFCFault> m_faults;
    std::vector<Request> m_requests;
    std::function<void(const Request&)> m_onRequest;
    bool m_endOfFileAsStatus = false;
    double m_replyDelay = 0;
    std::map<DeviceCore::AFCProtocol::Operation, std::size_t> m_idleArrivals;
    std::vector<std::string> m_endless; // the components of the endless folder; empty: none
};

} // namespace DeviceSim
