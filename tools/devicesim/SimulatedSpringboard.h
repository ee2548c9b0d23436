#pragma once
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/SimulatedDevice.h"

#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteStream.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace DeviceSim {

// The icon metrics of a kind of device.
enum class MetricsPreset { phone, foldableOpen, foldableClosed, iPad };
// Ways a device's metrics answer can be odd.
enum class MetricsVariant {
    asIs,
    columnsMissing,   // no "homeScreenIconColumns"
    zeroRows,         // "homeScreenIconRows" 0
    columnsAsText,    // "homeScreenIconColumns" as a string
    booleansAndReals, // the Dock count a Boolean, the grid and sizes reals
    zeroFolder,       // a folder grid of 0 x 0
};

// What one icon request is answered with: {"pngData": png} (empty data allowed), {"error": error},
// both, or {} when neither is set.
struct IconReply {
    std::optional<DeviceCore::Bytes> png;
    std::optional<std::string> error;
};

// A fault applied to the next `times` requests of one command (-1: every one).
struct SpringboardFault {
    enum class Kind {
        silence,       // answer nothing; the connection stays open until the client leaves
        lateReply,     // answer as usual, but only after `delay` seconds, then go on serving
        drop,          // close the connection without answering
        nonDictionary, // answer with an array
        errorReply,    // answer {"error": text}
    };
    Kind kind = Kind::silence;
    double delay = 0;
    std::string text = "simulated failure";
    int times = 1;
    std::optional<std::string> bundleID = std::nullopt; // getIconPNGData: only the request for this app
};

// After every setIconState the device moves this app (taken out of wherever it is, folders included)
// to the end of icon list `toList` (0 the Dock, n + 1 page n; past the end: a new last page), as a phone
// that tidies a written layout up would.
struct Relocation {
    std::string bundleID;
    std::int64_t toList = 1;
};

// An app that the device puts back on its Home Screen when a written state lacks it, as iOS does with
// some apps; without a name its icon carries none.
struct PutBackApp {
    std::string bundleID;
    std::optional<std::string> name;
};

// Everything the simulated springboardservices serves; plain data that a profile or a test fills.
struct SpringboardContent {
    enum class WriteReply { stored, error, nonDictionary };

    DeviceCore::Plist iconState = DeviceCore::PlistArray{DeviceCore::Plist(DeviceCore::PlistArray{})};
    std::map<std::string, IconReply> icons;           // by bundle ID; others get {}
    std::optional<DeviceCore::Bytes> homeWallpaper;   // getHomeScreenWallpaperPNGData
    std::optional<DeviceCore::Bytes> lockWallpaper;   // getWallpaperInfo "lockscreen"
    std::optional<DeviceCore::Bytes> previewWallpaper; // getWallpaperPreviewImage "homescreen"
    DeviceCore::PlistDictionary metrics;
    std::optional<DeviceCore::Plist> orientation;     // "interfaceOrientation"; absent: the key is missing
    std::optional<Relocation> relocation;
    // After every setIconState, each of these apps that the written state lacks goes at the end of the
    // last page (a new page when there is none), in this order.
    std::vector<PutBackApp> putBack;
    // After every setIconState the device drops the first widget or stack of its pages.
    bool dropFirstWidget = false;
    WriteReply writeReply = WriteReply::stored;       // an error or a non-dictionary leaves the state as it was
    std::map<std::string, DeviceCore::Plist> scriptedReplies; // any other command -> its reply (any value)
    std::map<std::string, SpringboardFault> faults;   // command -> fault
    // Apps whose icons stay in the icon state when installation_proxy removes the app (a phone that
    // did not take the icon away).
    std::set<std::string> keptOnUninstall;

    // A device holding `apps` (laid out by iconStateFor), every one with an icon of its
    // own colour, three different wallpapers, the metrics of the device class and a portrait orientation.
    static SpringboardContent sample(const std::vector<SimulatedApp>& apps, MetricsPreset preset);
};

// The simulated device's "com.apple.springboardservices". Thread-safe: each connection runs serve() on a
// thread of its own over the same content.
class SimulatedSpringboard {
public:
    SimulatedSpringboard() = default;
    explicit SimulatedSpringboard(SpringboardContent content) : m_content(std::move(content)) {}

    // Answers requests on one connection until the peer closes it, a fault ends it or the simulator stops.
    void serve(ServiceConnection& connection);

    SpringboardContent content() const;
    void update(const std::function<void(SpringboardContent&)>& change);
    // The icon state as stored now.
    DeviceCore::Plist iconState() const;
    // Takes the app's icons out of the icon state (the app was uninstalled).
    void removeApp(const std::string& bundleID);

    // Every request received, in order, and their "command" values.
    std::vector<DeviceCore::PlistDictionary> requests() const;
    std::vector<std::string> commands() const;
    void clearRequests();
    std::size_t connectionCount() const;

    // One getIconPNGData request: the connection it came on (counted from 1) and the app asked for.
    struct IconRequest {
        std::size_t connection = 0;
        std::string bundleID;
        bool operator==(const IconRequest&) const = default;
    };
    // The icon requests since the last clearRequests(), in order, and how often each app was asked for.
    std::vector<IconRequest> iconRequests() const;
    std::map<std::string, std::size_t> iconRequestCounts() const;
    // Sets "iconModDate" of every icon of the app in the icon state, folders included.
    void setIconModificationDate(const std::string& bundleID, DeviceCore::Date date);
    // Answers the metrics of another kind of device from now on.
    void setMetricsPreset(MetricsPreset preset);
    // Answers these raw metrics from now on.
    void setMetrics(DeviceCore::PlistDictionary metrics);

    static DeviceCore::PlistDictionary metrics(MetricsPreset preset, MetricsVariant variant = MetricsVariant::asIs);
    // Dock and pages for the apps, built-in ones first, cut by the metrics' Dock size and page grid.
    static DeviceCore::Plist iconStateFor(const std::vector<SimulatedApp>& apps, const DeviceCore::PlistDictionary& metrics);
    // The same apps laid out as a used phone holds them: the Dock, then a first page that starts with a
    // medium widget of the first user app and ends with a folder of twelve apps, then full pages.
    static DeviceCore::Plist mixedIconStateFor(const std::vector<SimulatedApp>& apps,
                                               const DeviceCore::PlistDictionary& metrics);

private:
    // The reply to one request, with the fault that applies to it (taken from the content).
    DeviceCore::Plist answer(const DeviceCore::PlistDictionary& request, std::size_t connection,
                             std::optional<SpringboardFault>& fault);

    mutable std::mutex m_lock;
    SpringboardContent m_content;
    std::vector<DeviceCore::PlistDictionary> m_requests;
    std::vector<IconRequest> m_iconRequests;
    std::size_t m_connections = 0;
};

// The springboard content a profile's "springboard" section describes (absent: the sample for the apps):
//   "iconState": [[...], ...]       the stored icon state (property-list JSON, see plistFromJSON);
//                                   absent: the profile's apps laid out by the metrics
//   "metrics": "phone" | "foldableOpen" | "foldableClosed" | "iPad" | {raw keys}
//                                   absent: "iPad" for an iPad, else "phone"
//   "metricsVariant": "columnsMissing" | "zeroRows" | "columnsAsText" | "booleansAndReals" | "zeroFolder"
//   "layout": "mixed"               absent or "plain": the apps laid out on the Dock and pages only;
//                                   "mixed": with a widget and a folder (see mixedIconStateFor)
//   "orientation": any value, null for none;  "wallpapers": false for a device without any
//   "homeWallpaper": "dark" | "lightTop"   "lightTop": a home wallpaper pale at its top (and the preview
//                                   the same picture); absent or "dark": the sample's dark gradient
//   "previewMatchesHome": true      the Home Screen preview is the Home Screen wallpaper's picture
//   "relocate": {"bundleID": ..., "toList": n}
//   "putBack": [{"bundleID": ..., "name": ...}, ...]   "name" may be missing
//   "dropFirstWidget": true
SpringboardContent springboardFromProfile(const nlohmann::json* section, const std::vector<SimulatedApp>& apps,
                                          const std::optional<std::string>& deviceClass);

// Installs springboardservices (under TLS) on the device; when `apps` is given, an app it uninstalls leaves
// the icon state too, unless the content keeps its icons. Returns the service.
std::shared_ptr<SimulatedSpringboard> installSpringboard(SimulatedDevice& device, SpringboardContent content,
                                                         InstallationProxyService* apps = nullptr);

} // namespace DeviceSim
