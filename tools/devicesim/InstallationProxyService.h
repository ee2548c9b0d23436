#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"
#include "tools/devicesim/RequestGate.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DeviceSim {

// One app of the simulated device. A hidden app is a Home Screen icon of an app that is not
// downloaded: Browse never lists it, yet Uninstall removes it.
struct SimulatedApp {
    DeviceCore::PlistDictionary attributes; // "CFBundleIdentifier", "ApplicationType", sizes, ...
    bool hidden = false;

    std::string bundleID() const;
    std::string applicationType() const;
};

// How the simulated installation_proxy misbehaves; everything off by default.
struct InstallationProxyKnobs {
    int pageSize = 100;
    bool omitTotal = false;
    // Browse: the last page carries "Status" "Complete" instead of a separate final reply.
    bool completeOnLastPage = false;
    // Browse: an error reply after this many pages.
    std::optional<int> browseErrorAfterPages = std::nullopt;
    // Browse: after this many pages nothing more is sent until the client goes away.
    std::optional<int> browseStallAfterPages = std::nullopt;
    // Uninstall: for these bundle identifiers, report "Complete" but keep the app listed.
    std::set<std::string> stuck = {};
    // Uninstall: an error reply after this many progress replies.
    std::optional<int> uninstallErrorAfterSteps = std::nullopt;
    // Uninstall: after this many progress replies nothing more is sent until the client goes away.
    std::optional<int> uninstallStallAfterSteps = std::nullopt;
    // Uninstall: progress replies carry no "Status".
    bool uninstallWithoutStatus = false;
    std::string errorCode = "SimulatedFailure";
    std::optional<std::string> errorDescription = std::string("the simulated device refused");
    // Browse: every page also ends with this entry, which is no app.
    std::optional<DeviceCore::Plist> extraBrowseEntry = std::nullopt;
    // Browse: this "Total" on every page instead of the number of entries.
    std::optional<std::int64_t> total = std::nullopt;
};

// The simulated device's "com.apple.mobile.installation_proxy". Thread-safe: each connection runs
// serve() on a thread of its own over the same apps.
class InstallationProxyService {
public:
    static constexpr const char* serviceName = "com.apple.mobile.installation_proxy";
    // The device's step names during Uninstall.
    static constexpr const char* removingStep = "RemovingApplication";
    static constexpr const char* mapStep = "GeneratingApplicationMap";

    InstallationProxyService() = default;
    explicit InstallationProxyService(std::vector<SimulatedApp> apps) : m_apps(std::move(apps)) {}

    // Answers requests on one connection until the peer closes it or a stall ends.
    // Each request waits at `gate` (when given) under its command's name ("Browse", "Lookup", ...).
    void serve(std::shared_ptr<DeviceCore::ByteStream> stream, std::shared_ptr<RequestGate> gate = {});

    void setApps(std::vector<SimulatedApp> apps);
    std::vector<SimulatedApp> apps() const;
    bool hasApp(const std::string& bundleID) const;
    void setKnobs(InstallationProxyKnobs knobs);
    InstallationProxyKnobs knobs() const;
    // Told of every app removed by Uninstall (so that other services can forget it too); every handler
    // added is called, in the order added.
    void addOnUninstall(std::function<void(const std::string& bundleID)> handler);

    // Every request received, in order.
    std::vector<DeviceCore::PlistDictionary> requests() const;
    // The "Command" values of requests().
    std::vector<std::string> commands() const;
    void clearRequests();

    // `count` user apps "com.example.app0".."N" with names, versions, sizes and a few permission
    // texts, such as a full phone carries.
    static std::vector<SimulatedApp> sampleApps(int count);

    // The replies a Browse with these "ClientOptions" gets, faults aside: the pages, then "Complete".
    std::vector<DeviceCore::PlistDictionary> browseReplies(const DeviceCore::PlistDictionary& options) const;
    // Encodes those replies once, as the apps and knobs stand now, and sends the same bytes to every later
    // Browse with equal options while no Browse fault is set, so that a benchmark times the client and not
    // the simulated device. Changing the apps or the knobs forgets them.
    void prepareBrowse(const DeviceCore::PlistDictionary& options);

private:
    void browse(DeviceCore::ByteStream& stream, const DeviceCore::PlistDictionary& options);
    void lookup(DeviceCore::ByteStream& stream, const DeviceCore::PlistDictionary& options);
    void uninstall(DeviceCore::ByteStream& stream, const std::string& bundleID);

    using Frames = std::vector<DeviceCore::Bytes>;

    mutable std::mutex m_lock;
    std::vector<SimulatedApp> m_apps;
    std::vector<std::pair<DeviceCore::PlistDictionary, std::shared_ptr<const Frames>>> m_preparedBrowses;
    InstallationProxyKnobs m_knobs;
    std::vector<DeviceCore::PlistDictionary> m_requests;
    std::vector<std::function<void(const std::string&)>> m_onUninstall;
};

} // namespace DeviceSim
