#pragma once
#include "DeviceCore/models/DeviceFileListing.h"
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/services/AFCProtocol.h"
#include "DeviceCore/transport/ByteStream.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DeviceCore {

// The device's file protocol over one stream: the media file service, the crash-report store and an
// app's vended files. Blocking, one request at a time except in fileInfos and copyFiles, which keep
// several in flight; it never closes or shuts down its stream. Once a reply could not be read whole (a
// timeout, a lost stream, a reply it cannot use), whatever is still on its way would be read as the
// answer to the next request: every later request then fails at once with that failure, sending nothing.
class AFCClient final : public DeviceFileListing {
public:
    using Operation = AFCProtocol::Operation;
    using FileInfo = DeviceFileInfo;
    // Called by copyFile with the bytes written so far, after each chunk.
    using Progress = std::function<void(std::int64_t written)>;

    static constexpr std::string_view magic = AFCProtocol::magic;
    // The most data a reply may announce; a longer one fails before anything more is read, so that a
    // device cannot make the client allocate what it likes.
    static constexpr std::uint64_t maximumReplyData = 64 * 1024 * 1024;
    // What a fileRead reply may carry beyond the bytes asked for (room for a status packet).
    static constexpr std::uint64_t readReplySlack = 64;
    // copyFile passes a chunk to the disk in pieces of this size as they arrive, so that writing overlaps
    // the device still sending the rest of the chunk.
    static constexpr std::size_t copyPiece = 128 * 1024;

    // A failure of one request: the device's status code (1 when the client found the reply unusable)
    // and the operation of the request (0 for a packet without the magic).
    class AFCError : public std::runtime_error {
    public:
        AFCError(std::uint64_t code, std::uint64_t operation, bool statusReply = false);

        std::uint64_t code() const { return m_code; }
        std::uint64_t operation() const { return m_operation; }
        // True when the device answered with a status packet: the stream is still in step, so a walk
        // may pass over the entry. False for a reply the client could not use.
        bool isStatusReply() const { return m_statusReply; }

        bool operator==(const AFCError& other) const
        {
            return m_code == other.m_code && m_operation == other.m_operation;
        }

    private:
        std::uint64_t m_code;
        std::uint64_t m_operation;
        bool m_statusReply;
    };

    static std::string statusText(std::uint64_t code);
    static std::optional<Operation> operationFromCode(std::uint64_t code) { return AFCProtocol::operationFromCode(code); }

    explicit AFCClient(std::shared_ptr<ByteStream> stream);

    // The names in the folder in the device's order, without "." and "..".
    std::vector<std::string> listDirectory(const std::string& path) override;
    FileInfo fileInfo(const std::string& path) override;
    // An AFCError from a status reply.
    bool isRefusal(const std::exception& error) const override;
    // An AFCError from the device's answer that nothing is at the path: a name it listed but cannot find
    // (one that is no child's, or one gone since the listing).
    static bool isNotFound(const std::exception& error);

    // Opens the file for reading; the caller closes the handle.
    std::uint64_t open(const std::string& path);
    // Up to `length` bytes from the file's position; empty at the end.
    Bytes read(std::uint64_t handle, std::size_t length);
    void close(std::uint64_t handle);
    void removePath(const std::string& path);
    // The path with everything below it; step by step when the device cannot remove it in one request.
    // Listed names that are not a child's ("", "a/b") are passed over. A folder more than
    // maximumFolderDepth levels below the path ends the step-by-step removal with FolderDepthError.
    void removeRecursively(const std::string& path);
    // Bytes below the path; symbolic links count 0 and are not followed, nor are names that are not a
    // child's; a listed name the device then answers "not found" for counts 0. A folder more than
    // maximumFolderDepth levels below the path fails with FolderDepthError.
    std::int64_t totalSize(const std::string& path);
    // Copies the device file into `local` (created or emptied; a symbolic link there is refused), `chunk`
    // bytes per read request. Returns the bytes written. On a failure the local file keeps what was
    // written; the device handle is closed, except after a failure that left the stream out of step (a
    // timeout, a lost stream, a reply that cannot be used), when the caller must close the stream.
    std::int64_t copyFile(const std::string& path, const std::filesystem::path& local, std::size_t chunk,
                          const Progress& progress = {});
    // The same into a temporary file beside `local`, which replaces `local` in one step once the copy is
    // complete. A failed copy removes it, so that a file that stood at `local` stays as it was; a
    // symbolic link there is replaced itself, its target never opened.
    std::int64_t copyFileReplacing(const std::string& path, const std::filesystem::path& local, std::size_t chunk,
                                   const Progress& progress = {});
    // The same into a file the caller opened for writing and keeps (`local` names it in errors).
    std::int64_t copyFile(const std::string& path, int descriptor, const std::filesystem::path& local,
                          std::size_t chunk, const Progress& progress = {});

    // Copying several files, the next requests are sent before the replies to the earlier ones arrive,
    // all on this one stream: the device answers in order, and a second connection would cost another
    // service start. At most this many requests wait for their replies at once, asking for at most
    // maximumBytesInFlight bytes of file data together, of at most maximumOpenFiles open files. A reply
    // passes in pieces of copyPiece bytes to a thread that writes them to the disk, at most 8 pieces
    // waiting: about 1 MiB held in memory.
    static constexpr std::size_t maximumRequestsInFlight = 32;
    static constexpr std::uint64_t maximumBytesInFlight = 16 * 1024 * 1024;
    static constexpr std::size_t maximumOpenFiles = 8;

    // A file for copyFiles, with the size its information gave: the reads that size takes and the one
    // that finds its end go out together, and so does the close after them. A file longer than that is
    // opened again and copied whole once more, reading until its end.
    struct CopySource {
        std::string path;
        std::int64_t size = 0;
        std::filesystem::path local; // names the local file in errors
    };
    // A request asked ahead during copyFiles: the names in a folder or a path's information. Its reply
    // is handed back whole; a status reply is kept as the exception listDirectory or fileInfo would have
    // thrown, and any other failure ends the run as a lost listing would, never blamed on a file.
    struct AheadRequest {
        enum class Kind { listing, info };
        Kind kind = Kind::listing;
        std::string path;
    };
    struct AheadReply {
        std::vector<std::string> names; // a listing's, as listDirectory gives them
        FileInfo info;
        std::exception_ptr failure;
    };
    // Requests asked ahead take at most this many of the requests in flight, so that the files keep room;
    // in a run of no files they take them all.
    static constexpr std::size_t maximumAheadInFlight = 16;
    // What copyFiles asks of its caller, each for the index of a source. Any of them may throw, which
    // ends the run as a failure of its own.
    struct CopyRun {
        // Before a file is asked for, and before it is handed over.
        std::function<void(std::size_t)> checkpoint;
        // The local descriptor to write the file into, once the device opened it; the caller keeps it.
        std::function<int(std::size_t)> begin;
        // The file is whole and its device handle closed.
        std::function<void(std::size_t, std::int64_t written)> finished;
        // A request about the file was refused with a status reply: true passes over the file (the caller
        // drops what it began), false ends the run with that error.
        std::function<bool(std::size_t, const AFCError&)> refused;
        // A file passed over, in its place among the finished ones.
        std::function<void(std::size_t)> passedOver;
        // The stream was lost or left out of step while a reply about the file was read.
        std::function<void(std::size_t)> lost;
        // A failure of the file's own ends the run: a reply about it that cannot be used, or writing it.
        std::function<void(std::size_t)> failed;
        // The caller's next request to ask ahead in the gaps the copy leaves, none while it has none; a run
        // without sources only asks these, until there are none and every reply arrived. A throw ends the
        // run as a failure of its own.
        std::function<std::optional<AheadRequest>()> ahead;
        // Each reply to a request asked ahead, in the order they were asked; not called once the run failed.
        std::function<void(AheadReply)> aheadArrived;
    };
    // The file information of each path, several requests in flight; a status reply for one path is
    // kept in its place as the exception fileInfo would have thrown.
    struct InfoReply {
        FileInfo info;
        std::exception_ptr failure;
    };
    std::vector<InfoReply> fileInfos(const std::vector<std::string>& paths);
    // Copies the files in order, `chunk` bytes per read request, finishing them in order. On a failure
    // the run stops asking and, while the stream is in step, reads every reply still on its way and
    // closes every device handle it opened before it throws; out of step it throws at once. A request
    // that cannot go out is the one exception: the replies still on their way are read first, and the
    // loss is the first request whose reply does not come, or the unsent one's when all came. The run's
    // requests asked ahead go out only when the files ask nothing more for now, and their replies are all
    // read before it returns.
    void copyFiles(const std::vector<CopySource>& sources, std::size_t chunk, const CopyRun& run);

    // The outcome of one file of copyFilesReplacing: the bytes written, or the failure it met.
    struct CopyOutcome {
        std::int64_t written = 0;
        std::exception_ptr failure;
    };
    // Copies each source as copyFileReplacing does, into a temporary file beside its `local` that replaces
    // it once complete, several requests in flight as in copyFiles. A file the device refuses, or whose
    // local file cannot be made or written, fails alone and the others go on. A failure that leaves the
    // stream out of step fails the file whose reply was being read (or whose request could not go out,
    // as copyFiles tells the loss); the files not copied by then have no
    // outcome (the caller may copy them over a new stream). A throw of `checkpoint`, called with a source's index
    // before it is asked for and before it is handed over, removes every temporary file and is rethrown.
    std::vector<std::optional<CopyOutcome>> copyFilesReplacing(const std::vector<CopySource>& sources,
                                                               std::size_t chunk,
                                                               const std::function<void(std::size_t)>& checkpoint = {});

    const std::shared_ptr<ByteStream>& stream() const { return m_stream; }
    // The number of the last request sent; 0 before the first.
    std::uint64_t packetNumber() const { return m_packetNumber; }

private:
    struct Packet {
        std::uint64_t operation = 0;
        Bytes data;
    };
    struct Header {
        std::uint64_t operation = 0;
        std::uint64_t dataLength = 0;
    };

    Bytes makePacket(Operation operation, std::span<const std::uint8_t> data, std::uint64_t packetNumber) const;
    void send(Operation operation, std::span<const std::uint8_t> data);
    // One packet whose data may be at most `limit` bytes; `request` names the operation in errors.
    Packet readPacket(Operation request, std::uint64_t limit);
    // The header of one packet; its data is still to be read.
    Header readHeader(Operation request, std::uint64_t limit);
    Bytes receiveReply(Operation expected, std::uint64_t limit = maximumReplyData);
    Bytes request(Operation operation, std::span<const std::uint8_t> data);
    static FileInfo infoFrom(const Bytes& reply);
    static std::vector<std::string> namesFrom(const Bytes& reply);
    // False when the device answers that it cannot remove the path in one request, for a reason other
    // than permission; every other failure is thrown.
    bool removeAll(const std::string& path);
    // Sends fileClose for the handle and reads its reply, ignoring any failure (one that leaves the
    // stream out of step still fails every later request).
    void closeQuietly(std::uint64_t handle);
    // The read loop of copyFile: the device file behind `handle` into the descriptor; closes the handle.
    std::int64_t copyInto(std::uint64_t handle, int descriptor, const std::filesystem::path& local,
                          std::size_t chunk, const Progress& progress);

    class CopyPipeline;

    std::shared_ptr<ByteStream> m_stream;
    std::uint64_t m_packetNumber = 0;
    // The failure that left the stream out of step; none while it is in step.
    std::exception_ptr m_outOfStep;
};

} // namespace DeviceCore
