/*
 * Reads facts and report files from the device: the paired watch count, the Wi-Fi connections
 * flag, battery health, a service's port and the contents of the crash report store. The watch
 * count runs on a side connection with its own thread, while the other requests go through submit.
 * New reports are picked by name, copied one by one into a private temporary folder, read into
 * memory and handed back as bytes. A single named report is copied straight to the caller's
 * destination instead.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/homescreen/HomeScreenRules.h"
#include "DeviceCore/files/LocalFileError.h"
#include "DeviceCore/services/AFCClient.h"
#include "DeviceCore/services/DeviceFactReplies.h"
#include "DeviceCore/services/DeviceFactServices.h"
#include "DeviceCore/session/ChannelStep.h"
#include "DeviceCore/transport/PlistChannel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace DeviceCore {

namespace {

namespace Companion = CompanionProxyProtocol;
namespace Diagnostics = DiagnosticsRelayProtocol;

constexpr const char* watchDeviceClass = "iPhone";

constexpr std::string_view usagePrefix = "xp_amp_app_usage";
constexpr std::string_view stabilitySuffix = ".ips";
// Matched as prefixes only: "CloudSync.ips" is left out, while "MyCloud.ips" stays in.
constexpr std::array<std::string_view, 11> stabilityLeftOut{
    "xp_amp_", "SiriSearchFeedback", "SFA-", "ExcUserFault", "Retired", "log-", "DiagnosticLogs", "ProxiedDevice",
    "Assistant", "Cloud", "ForceResetTailspins"};
// A caller that adds the names it received to its known set gets the rest on later calls: 450 new
// reports come as 200, 200 and 50.
constexpr std::size_t stabilityReportsPerCall = 200;
constexpr std::size_t copyChunk = 1024 * 1024;

bool isUsageReport(std::string_view name)
{
    return name.starts_with(usagePrefix);
}

// The suffix must close the name and no left-out prefix may open it. "Player-1.ips" passes,
// "Player-1.ips.old" fails on the suffix and "Retired-1.ips" on the prefix.
bool isStabilityReport(std::string_view name)
{
    if (!name.ends_with(stabilitySuffix))
        return false;
    return std::none_of(stabilityLeftOut.begin(), stabilityLeftOut.end(),
                        [&](std::string_view prefix) { return name.starts_with(prefix); });
}

// A folder of the user's temporary folder that only this user can enter (mode 0700), removed with
// everything in it on every path out of the scope.
class PrivateFolder {
public:
    PrivateFolder()
    {
        // mkdtemp replaces the six X in this buffer, so the string holds the real folder name only
        // after the call. When it fails the constructor throws, the destructor does not run, and
        // nothing is removed.
        std::string pattern = (std::filesystem::temp_directory_path() / "sorrelby-reports-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder");
        m_path = pattern;
    }
    ~PrivateFolder()
    {
        // The overload with an error code does not throw for a file it cannot delete; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would delete the folder while the first owner still uses it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The report to copy with its size. One whose information is refused goes with no size, so that its
// open gives the failure it always gave.
AFCClient::CopySource reportSource(AFCClient& client, const std::string& path, const std::filesystem::path& local)
{
    // One path is asked for, so the single reply is at the front.
    const AFCClient::InfoReply info = client.fileInfos({path}).front();
    return AFCClient::CopySource{path, info.failure ? 0 : info.info.size, local};
}

// One report into its copy in our private folder, its reads sent together as its size tells how many.
void copyReport(AFCClient& client, const AFCClient::CopySource& source, std::size_t chunk)
{
    // Shared by both callbacks and the catch block below; -1 means that no file is open, which is
    // how they agree on who closes it.
    int descriptor = -1;
    AFCClient::CopyRun run;
    // The index is ignored because the run holds one source.
    run.begin = [&](std::size_t) {
        // Never through a symbolic link, though the folder is ours.
        descriptor = ::open(source.local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor < 0)
            throw LocalFileError(errno, "cannot open for writing", source.local);
        return descriptor;
    };
    // The descriptor is set to -1 before the result of close is looked at. If close fails and this
    // throws, the catch block finds -1 and does not close the same number again. A failed close
    // counts as a failed write, since the system may report a late write error there.
    run.finished = [&](std::size_t, std::int64_t) {
        const int closed = ::close(std::exchange(descriptor, -1));
        if (closed != 0)
            throw LocalFileError(errno, "cannot write", source.local);
    };
    try {
        client.copyFiles({source}, chunk, run);
    } catch (...) {
        // Still open only when the copy broke off between begin and finished.
        if (descriptor >= 0)
            ::close(descriptor);
        throw;
    }
}

Bytes readWhole(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::system_error(errno, std::generic_category(), "cannot read " + path.string());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        throw std::system_error(EIO, std::generic_category(), "cannot read " + path.string());
    return bytes;
}

} // namespace

void DeviceSession::pairedWatchCount(Completion<std::optional<int>> completion, std::stop_token cancellation)
{
    // Used twice: as the timeout of the side connection and as the read limit of the companion
    // service.
    const double limit = factLimits().pairedWatches;
    m_queue.async([self = shared_from_this(), limit, completion = std::move(completion),
                   cancellation = std::move(cancellation)]() mutable {
        const std::optional<DeviceInfo> device = self->info();
        // An unknown device or one of another class gets an empty count, not an error, and no side
        // connection is opened for it.
        if (!device || device->deviceClass != watchDeviceClass) {
            if (completion)
                completion(std::optional<int>());
            return;
        }
        // Body and finish are separate closures, so the result travels through this shared slot.
        // The body has ended before finish runs, so the two do not touch it at once.
        auto value = std::make_shared<std::optional<int>>();
        // Called directly, without runOnSideConnection, because this task is already on the queue.
        self->startSideOperation(
            limit,
            [value, limit](SideConnection& side) {
                std::shared_ptr<ByteStream> stream = side.startService(Companion::serviceName, limit);
                // Closes the service stream when the body is left, also when sending or receiving
                // throws.
                struct Closer {
                    std::shared_ptr<ByteStream>& stream;
                    ~Closer() { stream->close(); }
                } closer{stream};
                PlistChannel channel(stream, Companion::channelName);
                channel.send({{Companion::Key::command, Plist(Companion::getDeviceRegistry)}});
                *value = DeviceFactReplies::pairedWatchCount(channel.receiveDictionary());
            },
            [value, completion = std::move(completion)](std::optional<DeviceError> error) {
                if (!completion)
                    return;
                // An error wins over the slot, which may still be empty when the body did not get
                // as far as a reply.
                if (error)
                    completion(std::move(*error));
                else
                    completion(*value);
            },
            std::move(cancellation));
    });
}

void DeviceSession::wifiConnectionsEnabled(Completion<std::optional<bool>> completion)
{
    submit<std::optional<bool>>(false, std::move(completion), [this]() -> std::optional<bool> {
        // The result has three states: true and false are the device's own answer, and an empty
        // one means unknown, whether for lack of a connection, a missing value, a value that is
        // not a boolean or a failed read.
        if (!m_lockdown)
            return std::nullopt;
        try {
            const std::optional<Plist> value =
                m_lockdown->getValue(WirelessLockdownProtocol::domain, WirelessLockdownProtocol::enableWifiConnections);
            if (value && value->boolean())
                return *value->boolean();
        } catch (...) {
            // Never a failure of this read. A timeout or a lost stream may leave the reply in flight on
            // the lockdown channel, where it would answer the next request: the connection is dropped
            // as any other operation drops it.
            if (!ChannelStep::leftInStep(std::current_exception()))
                deviceError(std::current_exception());
        }
        return std::nullopt;
    });
}

void DeviceSession::batteryHealth(Completion<std::optional<BatteryHealth>> completion)
{
    submit<std::optional<BatteryHealth>>(false, std::move(completion), [this]() -> std::optional<BatteryHealth> {
        // Checks the connection and maps failures itself, so this closure needs neither. A reply
        // without a battery registry gives an empty result, not an error.
        const PlistDictionary reply = performServiceRequest(
            Diagnostics::serviceName, {{Diagnostics::Key::request, Plist(Diagnostics::ioRegistryRequest)},
                                       {Diagnostics::Key::entryClass, Plist(Diagnostics::batteryEntryClass)}});
        const PlistDictionary* registry = DeviceFactReplies::batteryRegistry(reply);
        if (!registry)
            return std::nullopt;
        return BatteryHealth::fromIORegistry(*registry);
    });
}

void DeviceSession::probeService(std::string service, Completion<std::uint16_t> completion)
{
    // Asks lockdown to start the service and returns the port it names, without connecting to that
    // port. Unlike the Wi-Fi read above, a failure here reaches the completion.
    submit<std::uint16_t>(false, std::move(completion), [this, service = std::move(service)] {
        if (!m_lockdown)
            throw DeviceError::notConnected();
        try {
            return m_lockdown->startService(service).port;
        } catch (...) {
            throw deviceError(std::current_exception());
        }
    });
}

// Runs inside a submitted task, for both kinds of report. The result is ordered by name and leaves
// out the names in the known set; one report that cannot be copied or read fails the whole call.
std::vector<DeviceSession::ReportFile> DeviceSession::performNewReports(const std::set<std::string>& known,
                                                                       bool stability)
{
    beginOperation();
    // Thrown outside the try below, so this error does not pass through deviceError.
    if (!m_lockdown || !m_pairRecord)
        throw DeviceError::notConnected();
    std::unique_ptr<AFCClient> client;
    try {
        client = openFileService(CrashReportProtocol::serviceName, m_timeouts.uninstall);
        // Declared after the client is open, so the pointer is set whenever this destructor runs,
        // and it runs before the client itself is destroyed.
        struct Closer {
            std::unique_ptr<AFCClient>& client;
            ~Closer() { client->stream()->close(); }
        } closer{client};

        std::vector<std::string> names;
        for (auto& name : client->listDirectory(CrashReportProtocol::rootFolder)) {
            // A name that is no child of the folder would name another file of the store.
            if (!isChildName(name))
                continue;
            if ((stability ? isStabilityReport(name) : isUsageReport(name)) && !known.count(name))
                names.push_back(std::move(name));
        }
        // Sorting before the cut makes it the first names in order that are returned, whatever
        // order the device listed them in. Usage reports are not cut.
        std::sort(names.begin(), names.end());
        if (stability && names.size() > stabilityReportsPerCall)
            names.resize(stabilityReportsPerCall);

        std::vector<ReportFile> reports;
        // Nothing new means that no temporary folder is made and no sizes are asked for.
        if (names.empty())
            return reports;
        // Every copy goes into a folder of our own, and the folder goes with the call, whatever happens.
        PrivateFolder folder;
        const std::string prefix = stability ? "sorrelby-ips-" : "sorrelby-usage-";
        reports.reserve(names.size());
        // Names, paths and infos share one index: entry i of each belongs to the same report, so
        // none may be reordered or filtered from here on.
        std::vector<std::string> paths;
        for (const auto& name : names)
            paths.push_back(std::string(CrashReportProtocol::rootFolder) + name);
        // Every size in one go, as reportSource takes it.
        const std::vector<AFCClient::InfoReply> infos = client->fileInfos(paths);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The local file is named by a fresh UUID, so the device's name for the report plays
            // no part in the local path. That name goes back to the caller in the ReportFile.
            const std::filesystem::path copy = folder.path() / (prefix + HomeScreenRules::newUUID());
            copyReport(*client, {paths[i], infos[i].failure ? 0 : infos[i].info.size, copy}, copyChunk);
            Bytes data = readWhole(copy);
            // Removing each copy once it is read keeps no more than about one report on disk at a
            // time. A failure is ignored because the folder's destructor tries again.
            std::error_code ignored;
            std::filesystem::remove(copy, ignored);
            reports.push_back(ReportFile{names[i], std::move(data)});
        }
        return reports;
    } catch (...) {
        // By now unwinding has removed the private folder and closed the client's stream.
        throw deviceError(std::current_exception());
    }
}

void DeviceSession::newUsageReports(std::set<std::string> known, Completion<std::vector<ReportFile>> completion)
{
    submit<std::vector<ReportFile>>(false, std::move(completion),
                                    [this, known = std::move(known)] { return performNewReports(known, false); });
}

void DeviceSession::newStabilityReports(std::set<std::string> known, Completion<std::vector<ReportFile>> completion)
{
    submit<std::vector<ReportFile>>(false, std::move(completion),
                                    [this, known = std::move(known)] { return performNewReports(known, true); });
}

// Copies one report to the destination and completes with the number of bytes written. The name is
// appended to the store's root folder as given.
void DeviceSession::copyCrashReport(std::string name, std::filesystem::path destination,
                                    Completion<std::int64_t> completion)
{
    submit<std::int64_t>(false, std::move(completion),
                         [this, name = std::move(name), destination = std::move(destination)] {
                             beginOperation();
                             if (!m_lockdown || !m_pairRecord)
                                 throw DeviceError::notConnected();
                             // Kept outside the try because the client is already destroyed when
                             // the catch block runs; this reference still lets it close the
                             // stream.
                             std::shared_ptr<ByteStream> stream;
                             try {
                                 std::unique_ptr<AFCClient> client =
                                     openFileService(CrashReportProtocol::serviceName, m_timeouts.uninstall);
                                 stream = client->stream();
                                 // Its reads go out together, as the file's information tells how many.
                                 const std::optional<AFCClient::CopyOutcome> outcome =
                                     client
                                         ->copyFilesReplacing({reportSource(*client,
                                                                            std::string(CrashReportProtocol::rootFolder) + name,
                                                                            destination)},
                                                              copyChunk)
                                         .front();
                                 // One source was passed, so one outcome is at the front. An empty
                                 // one becomes an error here, so that it cannot pass for a
                                 // finished copy.
                                 if (!outcome)
                                     throw std::logic_error("a report copy ended without an outcome");
                                 // A failed copy is recorded in its outcome, not thrown by the
                                 // call; rethrowing sends it through the same closing and mapping
                                 // as other failures.
                                 if (outcome->failure)
                                     std::rethrow_exception(outcome->failure);
                                 stream->close();
                                 return outcome->written;
                             } catch (...) {
                                 if (stream)
                                     stream->close();
                                 throw deviceError(std::current_exception());
                             }
                         });
}

} // namespace DeviceCore
