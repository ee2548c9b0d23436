/*
 * Answers questions about a device's storage, apps, management and setup state, and lists,
 * measures and copies its media files. Each of these operations hands `onSideConnection` a time
 * limit, a body, the completion and a stop token; the body does its requests on the
 * `SideConnection` it receives and returns the finished value. Bodies capture their inputs by
 * value and never the session. Where a service is needed, the body starts it, wraps the stream in
 * a client and leaves closing to `StreamCloser`. Most failures leave a body as exceptions, while
 * management and setup reads go through `TolerantReads` and turn them into missing inputs.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/pairing/TLSError.h"
#include "DeviceCore/services/AFCClient.h"
#include "DeviceCore/services/DeviceFactServices.h"
#include "DeviceCore/services/InstallationProxyClient.h"
#include "DeviceCore/session/ChannelStep.h"
#include "DeviceCore/usbmux/USBMuxError.h"

#include <algorithm>

namespace DeviceCore {

namespace {

namespace Domain = DeviceKeys::Domain;
namespace Configuration = ConfigurationProfileProtocol;

constexpr const char* mediaService = "com.apple.afc";
constexpr const char* cameraRollRoot = "/DCIM";
constexpr const char* cameraRollPrefix = "/DCIM/";
constexpr std::size_t copyChunk = 1024 * 1024;

// The trailing slash of the prefix matters: "/DCIM/100APPLE/a.jpg" passes, while "/DCIM" and
// "/DCIM2/a.jpg" do not. Two dots are refused anywhere in the text, so "/DCIM/../Books/x" cannot
// climb out of the folder, and a file named "a..b.jpg" is refused as well.
bool isCameraRollPath(const std::string& path)
{
    return path.starts_with(cameraRollPrefix) && path.find("..") == std::string::npos;
}

const std::vector<std::string>& builtInAttributes()
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const std::vector<std::string> attributes{"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName",
                                                     "StaticDiskUsage", "DynamicDiskUsage"};
    return attributes;
}

// Closes a stream on every path out of a scope.
struct StreamCloser {
    // A reference to the caller's pointer, not a copy: the closer is declared while the pointer is
    // still null and must see the stream assigned afterwards. If starting the service throws, the
    // pointer is still null and nothing is closed.
    std::shared_ptr<ByteStream>& stream;
    ~StreamCloser()
    {
        if (stream)
            stream->close();
    }
};

// The reads of a body that never fails: each failure only leaves its input empty or absent. After a
// failure that may have left a reply in flight on the side connection's lockdown channel (a timeout,
// a lost stream), that channel is asked nothing more, so that no late reply answers another request.
class TolerantReads {
public:
    explicit TolerantReads(SideConnection& side) : m_side(side) {}

    // An absent domain, a value that is no dictionary, a failed read and a skipped read all give
    // the same empty dictionary, so the caller cannot tell them apart.
    PlistDictionary domain(std::string_view name)
    {
        if (!m_inStep)
            return {};
        try {
            std::optional<Plist> value = m_side.lockdown.getValue(std::string(name));
            if (value && value->dictionary())
                return std::move(*value->dictionary());
        } catch (...) {
            // A failure that leaves the channel in step, by `ChannelStep`'s judgement, costs only
            // this domain; the next read still goes out.
            m_inStep = ChannelStep::leftInStep(std::current_exception());
        }
        return {};
    }

    // One configuration-profile request on a service stream of its own.
    std::optional<PlistDictionary> configurationRequest(const char* request, double timeout)
    {
        // Starting a service is itself a lockdown request, so it is held back by the same flag as
        // the domain reads.
        if (!m_inStep)
            return std::nullopt;
        std::shared_ptr<ByteStream> stream;
        StreamCloser closer{stream};
        try {
            stream = m_side.startService(Configuration::serviceName, timeout);
        } catch (...) {
            m_inStep = lockdownInStepAfterStart(std::current_exception());
            return std::nullopt;
        }
        // From here on a failure concerns only the service's own stream. It is swallowed without
        // touching `m_inStep`, because the closer ends this stream and the next request starts
        // another, where a late reply cannot turn up.
        try {
            PlistChannel channel(stream, Configuration::channelName);
            channel.send({{Configuration::Key::requestType, Plist(request)}});
            Plist reply = channel.receiveAny();
            if (PlistDictionary* dictionary = reply.dictionary())
                return std::move(*dictionary);
        } catch (...) {
        }
        // Reached both after a failure and after a reply that is no dictionary.
        return std::nullopt;
    }

private:
    // Starting a service fails on the lockdown channel, on the port or in the service's TLS; only the
    // first can leave the lockdown channel out of step.
    static bool lockdownInStepAfterStart(std::exception_ptr error)
    {
        // What `ChannelStep` already accepts needs no further look. The rest is rethrown because
        // an `exception_ptr` can be sorted by type only by catching it.
        if (ChannelStep::leftInStep(error))
            return true;
        try {
            std::rethrow_exception(error);
        } catch (const USBMuxError&) {
            return true;
        } catch (const TLSError&) {
            return true;
        } catch (...) {
            // An unknown failure counts as out of step: the price is some skipped reads, where the
            // other choice could match a late reply to the wrong request.
            return false;
        }
    }

    SideConnection& m_side;
    // Goes from true to false at most once and never back, since both readers return before
    // assigning it when it is false.
    bool m_inStep = true;
};

// Depth first, in listing order, appending to `items` until it holds `limit` of them. Only the device's
// refusals of one request are passed over; any other failure ends the walk, and so does a folder nested
// more than maximumFolderDepth levels below the Camera Roll. An explicit stack instead of recursion: the
// device decides how deep the tree goes.
void walkCameraRoll(AFCClient& client, std::vector<CameraRollItem>& items, std::size_t limit)
{
    // One level of the walk. `next` is the index of the first name not yet visited, so a parent
    // resumes where it stopped once its subfolder is popped.
    struct Folder {
        std::string path;
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::vector<Folder> stack;
    const auto enter = [&](const std::string& folder) {
        std::vector<std::string> names;
        try {
            // Listed before anything is pushed, so a refused folder leaves the stack as it was.
            // When the Camera Roll itself is refused, the stack stays empty and the walk ends with
            // no items and no error.
            names = client.listDirectory(folder);
        } catch (const std::exception& error) {
            if (client.isRefusal(error))
                return;
            throw;
        }
        stack.push_back(Folder{folder, std::move(names)});
    };
    enter(cameraRollRoot);
    while (!stack.empty() && items.size() < limit) {
        Folder& folder = stack.back();
        if (folder.next == folder.names.size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before any check, so every `continue` below makes progress.
        const std::string name = folder.names[folder.next++];
        if (!isChildName(name))
            continue;
        const std::string child = folder.path + "/" + name;
        AFCClient::FileInfo info;
        try {
            info = client.fileInfo(child);
        } catch (const std::exception& error) {
            if (client.isRefusal(error))
                continue;
            throw;
        }
        // Tested before `isDirectory`, so a link reported as a folder is not entered either;
        // following links could lead out of the tree or round in a circle.
        if (info.isSymlink)
            continue;
        if (info.isDirectory) {
            // The root alone makes the stack size 1, so a folder n levels down is met at size n.
            // With a maximum of 3, a folder at level 3 is entered and one at level 4 throws, which
            // also discards the items gathered so far.
            if (stack.size() > maximumFolderDepth)
                throw FolderDepthError(cameraRollRoot);
            enter(child); // may invalidate `folder`
            continue;
        }
        items.push_back(CameraRollItem{child, info.size, info.modified});
    }
}

} // namespace

void DeviceSession::setFactLimits(FactLimits limits)
{
    // Setter and getter copy the whole struct under the lock, so a reader never sees half of a
    // change. An operation keeps the limit it read when it was called.
    std::lock_guard guard(m_fieldsLock);
    m_factLimits = limits;
}

DeviceSession::FactLimits DeviceSession::factLimits() const
{
    std::lock_guard guard(m_fieldsLock);
    return m_factLimits;
}

void DeviceSession::storageCategories(Completion<StorageCategories> completion, std::stop_token cancellation)
{
    onSideConnection<StorageCategories>(
        factLimits().storageCategories,
        [](SideConnection& side) {
            std::optional<Plist> value = side.lockdown.getValue(std::string(Domain::diskUsageFactory));
            // A missing value or one that is no dictionary is treated as an empty dictionary,
            // while a failed read fails the whole operation.
            const PlistDictionary* factory = value ? value->dictionary() : nullptr;
            return StorageCategories::fromFactory(factory ? *factory : PlistDictionary{}, Date::now());
        },
        std::move(completion), std::move(cancellation));
}

void DeviceSession::builtInAppSizes(Completion<std::vector<BuiltInAppSize>> completion, std::stop_token cancellation)
{
    const double limit = m_timeouts.measuring;
    onSideConnection<std::vector<BuiltInAppSize>>(
        limit,
        [limit](SideConnection& side) {
            // The order of these three lines matters: the pointer must exist before the closer
            // refers to it, and the closer must exist before the service is started.
            std::shared_ptr<ByteStream> stream;
            StreamCloser closer{stream};
            stream = side.startService(InstallationProxyClient::serviceName, limit);
            InstallationProxyClient client(stream);
            std::vector<BuiltInAppSize> sizes;
            for (const auto& entry : client.browse("System", builtInAttributes())) {
                // Entries that yield no size are dropped, so the result can be shorter than the
                // device's list.
                if (auto size = BuiltInAppSize::fromBrowseEntry(entry))
                    sizes.push_back(std::move(*size));
            }
            return sizes;
        },
        std::move(completion), std::move(cancellation));
}

void DeviceSession::managementInfo(Completion<ManagementInfo> completion, std::stop_token cancellation)
{
    const double limit = factLimits().management;
    onSideConnection<ManagementInfo>(
        limit,
        [limit](SideConnection& side) {
            // One object serves all three reads, so they share its flag: if reading the
            // restriction domain times out, both profile requests are skipped and `fromReplies`
            // gets an empty dictionary and two null pointers.
            TolerantReads reads(side);
            const PlistDictionary restriction = reads.domain(Domain::restriction);
            const auto profiles = reads.configurationRequest(Configuration::getProfileList, limit);
            const auto cloud = reads.configurationRequest(Configuration::getCloudConfiguration, limit);
            // A null pointer says that there was no usable reply, which an empty dictionary from
            // the device does not.
            return ManagementInfo::fromReplies(restriction, profiles ? &*profiles : nullptr, cloud ? &*cloud : nullptr,
                                               Date::now());
        },
        std::move(completion), std::move(cancellation));
}

void DeviceSession::setupInfo(Completion<SetupInfo> completion, std::stop_token cancellation)
{
    onSideConnection<SetupInfo>(
        factLimits().setup,
        [](SideConnection& side) {
            TolerantReads reads(side);
            // The two locals differ only in the case of one letter and share a type, so swapping
            // them in the call below would still compile.
            const PlistDictionary purplebuddy = reads.domain(Domain::setup);
            const PlistDictionary purpleBuddy = reads.domain(Domain::setupLegacy);
            return SetupInfo::fromDomains(purplebuddy, purpleBuddy);
        },
        std::move(completion), std::move(cancellation));
}

void DeviceSession::mediaFolderSizes(int limit, Completion<std::map<std::string, MediaFolderSize>> completion,
                                     std::stop_token cancellation)
{
    const double timeout = m_timeouts.uninstall;
    onSideConnection<std::map<std::string, MediaFolderSize>>(
        timeout,
        [timeout, limit](SideConnection& side) {
            std::shared_ptr<ByteStream> stream;
            StreamCloser closer{stream};
            stream = side.startService(mediaService, timeout);
            AFCClient client(stream);
            std::map<std::string, MediaFolderSize> sizes;
            for (const auto& name : client.listDirectory("/")) {
                if (!isChildName(name))
                    continue;
                const std::string path = "/" + name;
                AFCClient::FileInfo info;
                try {
                    info = client.fileInfo(path);
                } catch (const std::exception& error) {
                    // A refusal leaves out this one entry; any other failure, or a failed listing
                    // of the root, fails the operation without partial sizes.
                    if (client.isRefusal(error))
                        continue;
                    throw;
                }
                // Files lying directly in the root are counted under no folder, and linked folders
                // are not measured.
                if (!info.isDirectory || info.isSymlink)
                    continue;
                MediaFolderSize size;
                // Every folder's walk is given the full `limit`; it is not shared out between
                // folders.
                MediaFolderSize::walk(client, path, size, limit);
                sizes[name] = size;
            }
            return sizes;
        },
        std::move(completion), std::move(cancellation));
}

void DeviceSession::cameraRollItems(int limit, Completion<std::vector<CameraRollItem>> completion,
                                    std::stop_token cancellation)
{
    const double timeout = m_timeouts.uninstall;
    onSideConnection<std::vector<CameraRollItem>>(
        timeout,
        [timeout, limit](SideConnection& side) {
            std::vector<CameraRollItem> items;
            // Also guards the cast below: -1 turned into `std::size_t` would become its largest
            // value and lift the limit altogether.
            if (limit <= 0)
                return items;
            std::shared_ptr<ByteStream> stream;
            StreamCloser closer{stream};
            stream = side.startService(mediaService, timeout);
            AFCClient client(stream);
            walkCameraRoll(client, items, static_cast<std::size_t>(limit));
            // Sorting follows the walk, so `limit` keeps the first items found, not the largest:
            // with a limit of 2 and sizes 5, 1, 9 in listing order, the result is 5, 1. Items of
            // equal size stay in listing order.
            std::stable_sort(items.begin(), items.end(),
                             [](const CameraRollItem& a, const CameraRollItem& b) { return a.bytes > b.bytes; });
            return items;
        },
        std::move(completion), std::move(cancellation));
}

void DeviceSession::copyCameraRollItem(std::string path, std::filesystem::path destination,
                                       Completion<std::int64_t> completion, std::stop_token cancellation)
{
    if (!isCameraRollPath(path)) {
        // Refused before anything is opened; the completion still comes from the session's thread.
        m_queue.async([completion = std::move(completion)] {
            if (completion)
                completion(DeviceError::protocolFailure("not a Camera Roll path"));
        });
        // The completion has already been moved into the queued task, so nothing below may run.
        return;
    }
    const double timeout = m_timeouts.uninstall;
    onSideConnection<std::int64_t>(
        timeout,
        [timeout, path = std::move(path), destination = std::move(destination)](SideConnection& side) {
            std::shared_ptr<ByteStream> stream;
            StreamCloser closer{stream};
            stream = side.startService(mediaService, timeout);
            AFCClient client(stream);
            return client.copyFileReplacing(path, destination, copyChunk);
        },
        std::move(completion), std::move(cancellation));
}

void DeviceSession::copyCameraRollItems(std::vector<CameraRollCopy> copies,
                                        Completion<std::vector<std::optional<std::int64_t>>> completion,
                                        std::stop_token cancellation)
{
    const double timeout = m_timeouts.uninstall;
    onSideConnection<std::vector<std::optional<std::int64_t>>>(
        timeout,
        [timeout, copies = std::move(copies)](SideConnection& side) {
            // One slot per requested copy, in the caller's order. A slot stays empty when its path
            // is refused or its copy fails, so one bad path does not fail the batch.
            std::vector<std::optional<std::int64_t>> written(copies.size());
            // Indexes into `copies` that are still undecided; `sources` and `outcomes` follow the
            // order of this list, not that of `copies`.
            std::vector<std::size_t> left;
            for (std::size_t i = 0; i < copies.size(); ++i) {
                if (isCameraRollPath(copies[i].path))
                    left.push_back(i);
            }
            while (!left.empty()) {
                std::vector<AFCClient::CopySource> sources;
                for (const std::size_t i : left)
                    sources.push_back(AFCClient::CopySource{copies[i].path, copies[i].bytes, copies[i].destination});
                std::vector<std::optional<AFCClient::CopyOutcome>> outcomes;
                try {
                    // Declared inside the `try`, so each round's stream is closed before the next
                    // round starts the service again.
                    std::shared_ptr<ByteStream> stream;
                    StreamCloser closer{stream};
                    stream = side.startService(mediaService, timeout);
                    AFCClient client(stream);
                    outcomes = client.copyFilesReplacing(sources, copyChunk);
                } catch (...) {
                    // No service to copy the rest with: they fail, and the ones copied stay counted.
                    break;
                }
                // An empty outcome means undecided and is tried again; a recorded failure is
                // final. With `left` = {0, 2, 3} and outcomes of 10 bytes written, empty and
                // failed, `written[0]` becomes 10, `rest` becomes {2}, and slot 3 stays empty.
                std::vector<std::size_t> rest;
                for (std::size_t k = 0; k < left.size(); ++k) {
                    if (!outcomes[k])
                        rest.push_back(left[k]);
                    else if (!outcomes[k]->failure)
                        written[left[k]] = outcomes[k]->written;
                }
                // A stream out of step from the start decides nothing: the rest fail rather than go round.
                if (rest.size() == left.size())
                    break;
                // `rest` is strictly shorter than `left` here, so the loop ends after at most as
                // many rounds as there were accepted paths.
                left = std::move(rest);
            }
            // Returned normally even when nothing was copied, so the caller has to look at each
            // slot.
            return written;
        },
        std::move(completion), std::move(cancellation));
}

} // namespace DeviceCore
