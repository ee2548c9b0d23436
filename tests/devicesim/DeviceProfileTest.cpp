/*
 * Loads device profiles, plays them through a simulated device and compares what the client stack
 * reads with what the profile states. The fixture's read() adds the device to the simulator,
 * connects a ProfileReader over the simulator's socket and decodes the replies into DeviceFacts;
 * expectFactsOfProfile then builds the expected records from the profile's own JSON. Connecting
 * comes first, since the later domain and service reads use the lockdown session and pair record
 * it leaves behind. A second group of tests checks the profile format by itself, without a
 * simulator.
 */
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/SimSocket.h"

#include "DeviceCore/lockdown/DeviceError.h"
#include "DeviceCore/lockdown/LockdownClient.h"
#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/models/BatteryHealth.h"
#include "DeviceCore/models/BuiltInAppSize.h"
#include "DeviceCore/models/DeviceInfo.h"
#include "DeviceCore/models/DeviceOverview.h"
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/ManagementInfo.h"
#include "DeviceCore/models/PlistReading.h"
#include "DeviceCore/models/SetupInfo.h"
#include "DeviceCore/models/StabilityReport.h"
#include "DeviceCore/models/StorageCategories.h"
#include "DeviceCore/pairing/PairRecord.h"
#include "DeviceCore/services/InstallationProxyClient.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/PlistChannel.h"
#include "DeviceCore/transport/Timeouts.h"
#include "DeviceCore/usbmux/USBMuxClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace DeviceCore;
using namespace DeviceSim;
using nlohmann::json;

namespace {

std::string profilePath(const std::string& name)
{
    return std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/" + name;
}

// Parses the file without DeviceProfile, so the expected values do not pass through the loader
// being tested. A file that cannot be opened leaves the text empty, and json::parse throws on
// that.
json profileJSON(const std::string& name)
{
    std::ifstream file(profilePath(name));
    std::stringstream text;
    text << file.rdbuf();
    return json::parse(text.str());
}

// A record as the profile writes it, decoded with the record's own JSON coding.
template <typename T> T expectedRecord(const json& profile, const char* key, bool withTime = false)
{
    // A record the profile leaves out is decoded from an empty object, which gives the expected
    // value for a device that reports nothing of it.
    json value = profile.contains(key) ? profile[key] : json::object();
    // Fills the time field before decoding; the callers overwrite it with their own now before
    // comparing.
    if (withTime)
        value["fetchedAt"] = "2001-01-01T00:00:00Z";
    if (std::is_same_v<T, CellularInfo> && !value.contains("lines"))
        value["lines"] = json::array();
    return value.get<T>();
}

// What a connected client reads from the simulated device, with the clients of the connection stack alone.
class ProfileReader {
public:
    ProfileReader(const std::string& socketPath, std::int64_t muxID, std::string udid)
        : m_transport(socketPath), m_muxID(muxID), m_udid(std::move(udid))
    {
    }

    // QueryType, the connect values, StartSession; fails as the device refuses.
    DeviceInfo connect()
    {
        // Port 62078 is where lockdown listens on the device; the other services get their ports
        // from startService.
        USBMuxClient tunnel = muxClient();
        auto stream = tunnel.openTunnel(m_muxID, 62078);
        stream->setReadTimeout(m_timeouts.lockdown);
        m_lockdown.emplace(stream, secureFunction());
        m_lockdown->queryType();
        // A missing value and one that is not a string both give the fallback, so a sparse profile
        // still connects.
        const auto text = [&](const char* key, const char* fallback) {
            const auto value = m_lockdown->getValue(std::nullopt, key);
            return value && value->string() ? *value->string() : std::string(fallback);
        };
        DeviceInfo info;
        info.udid = m_udid;
        info.name = text("DeviceName", "iPhone");
        info.productType = text("ProductType", "?");
        info.productVersion = text("ProductVersion", "?");
        info.link = "USB";
        // The pair record is fetched over a second multiplexer connection, because the first one
        // has become the tunnel to the device.
        USBMuxClient records = muxClient();
        // Kept in the reader because openService needs the same identity and device certificate
        // for services that ask for TLS.
        m_record = PairRecord::fromPlist(records.readPairRecord(m_udid));
        m_lockdown->startSession(*m_record);
        // Read inside the session; a missing or wrongly typed value leaves the field unset, which
        // MissingValuesGiveAbsentFacts relies on.
        if (const auto locked = m_lockdown->getValue(std::nullopt, "PasswordProtected"); locked && locked->boolean())
            info.isLocked = *locked->boolean();
        if (const auto deviceClass = m_lockdown->getValue(std::nullopt, "DeviceClass"); deviceClass && deviceClass->string())
            info.deviceClass = *deviceClass->string();
        return info;
    }

    // A whole domain; a refusal or a value that is no dictionary reads as an empty one.
    PlistDictionary domain(const std::optional<std::string>& name)
    {
        // connect() must have run, as m_lockdown is empty until then. Swallowing the exception
        // lets read() carry on with the other domains when one is refused.
        try {
            const auto value = m_lockdown->getValue(name);
            if (value && value->dictionary())
                return *value->dictionary();
        } catch (const std::exception&) {
        }
        return {};
    }

    // One request on a fresh connection to a service; none when anything fails.
    std::optional<PlistDictionary> request(const std::string& service, const PlistDictionary& message)
    {
        // Opening the service is inside the try as well, so a service that cannot be started gives
        // the same empty result as a failed exchange.
        try {
            PlistChannel channel(openService(service), service);
            channel.send(message);
            return channel.receiveDictionary();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Unlike request(), lets exceptions out, so a failed browse fails the test instead of looking
    // like a device without apps.
    std::vector<PlistDictionary> browse(const std::string& type, const std::optional<std::vector<std::string>>& attributes)
    {
        InstallationProxyClient client(openService("com.apple.mobile.installation_proxy"));
        return client.browse(type, attributes);
    }

private:
    USBMuxClient muxClient()
    {
        auto stream = m_transport.connectUSBMux();
        stream->setReadTimeout(m_timeouts.usbmux);
        return USBMuxClient(stream);
    }

    TLSFunction secureFunction()
    {
        // The function captures this, so the reader has to stay in place while m_lockdown can call
        // it; copying or moving a connected reader would leave it pointing at the old object.
        return [this](std::shared_ptr<ByteStream> stream, const TLSIdentity& identity, const std::optional<Bytes>& peer) {
            return m_transport.secure(std::move(stream), identity, peer);
        };
    }

    // Asks lockdown for the service's port, then reaches it through a tunnel of its own. When the
    // descriptor asks for TLS, the plain stream is wrapped with the pair record's identity before
    // a client sees it, so connect() must have stored the record.
    std::shared_ptr<ByteStream> openService(const std::string& name)
    {
        const auto descriptor = m_lockdown->startService(name);
        std::shared_ptr<ByteStream> stream = muxClient().openTunnel(m_muxID, descriptor.port);
        stream->setReadTimeout(m_timeouts.lockdown);
        if (descriptor.ssl)
            stream = m_transport.secure(stream, m_record->identity(), m_record->deviceCertificateDER);
        return stream;
    }

    // Declared before m_lockdown, so it is destroyed after it: the lockdown client's TLS function
    // refers to this transport.
    LiveTransport m_transport;
    std::int64_t m_muxID;
    std::string m_udid;
    Timeouts m_timeouts{2, 2, 2, 2, 2};
    std::optional<LockdownClient> m_lockdown;
    std::optional<PairRecord> m_record;
};

// Everything the application builds from one device.
struct DeviceFacts {
    DeviceInfo info;
    DeviceOverview overview;
    StorageCategories categories;
    ManagementInfo management;
    SetupInfo setup;
    std::optional<BatteryHealth> battery;
    std::vector<InstalledApp> apps;
    std::vector<BuiltInAppSize> builtIn;
};

class DeviceProfileTest : public ::testing::Test {
protected:
    void SetUp() override { simulator.start(socket.path()); }

    DeviceFacts read(const DeviceProfile& profile)
    {
        const auto muxID = simulator.addDevice(profile.simulatedDevice());
        ProfileReader reader(socket.path(), muxID, profile.device.udid);
        DeviceFacts facts;
        facts.info = reader.connect();
        // Seconds since the start of 2001, fixed rather than taken from the clock so that fetch
        // times can be compared. expectFactsOfProfile uses the same number, and the two must
        // change together.
        const Date now{736250400};
        facts.overview = DeviceOverview::fromDomains(reader.domain(std::nullopt), reader.domain("com.apple.disk_usage"),
                                                     reader.domain("com.apple.mobile.battery"),
                                                     reader.domain("com.apple.mobile.backup"),
                                                     reader.domain("com.apple.mobile.iTunes"), now);
        facts.categories = StorageCategories::fromFactory(reader.domain("com.apple.disk_usage.factory"), now);
        const auto profiles = reader.request("com.apple.mobile.MCInstall", {{"RequestType", Plist("GetProfileList")}});
        const auto cloud = reader.request("com.apple.mobile.MCInstall", {{"RequestType", Plist("GetCloudConfiguration")}});
        // A failed request is passed as a null pointer, which keeps it apart from a reply that is
        // an empty dictionary.
        facts.management = ManagementInfo::fromReplies(reader.domain("com.apple.mobile.restriction"),
                                                       profiles ? &*profiles : nullptr, cloud ? &*cloud : nullptr, now);
        facts.setup = SetupInfo::fromDomains(reader.domain("com.apple.purplebuddy"), reader.domain("com.apple.PurpleBuddy"));
        const auto diagnostics = reader.request("com.apple.mobile.diagnostics_relay",
                                                {{"Request", Plist("IORegistry")}, {"EntryClass", Plist("AppleSmartBattery")}});
        if (diagnostics) {
            // The registry sits two levels down, Diagnostics then IORegistry, and both steps may
            // be missing. An empty registry is treated like a missing one, leaving battery unset
            // rather than holding a record without values.
            const Plist* registry = diagnostics->find("Diagnostics") ? diagnostics->find("Diagnostics")->get("IORegistry") : nullptr;
            if (registry && registry->dictionary() && !registry->dictionary()->empty())
                facts.battery = BatteryHealth::fromIORegistry(*registry->dictionary());
        }
        for (const auto& entry : reader.browse("User", InstallationProxyClient::identityAttributes())) {
            if (auto app = InstalledApp::fromBrowseEntry(entry))
                facts.apps.push_back(*app);
        }
        // Measuring, as a scan does: sizes by bundle identifier.
        std::map<std::string, std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> sizes;
        // Sizes come in a second browse and are joined by identifier, so the two replies need not
        // list the apps in the same order. Should an identifier come twice, the later entry wins.
        for (const auto& entry : reader.browse("User", InstallationProxyClient::sizeAttributes())) {
            if (const auto id = PlistReading::string(entry, "CFBundleIdentifier"))
                sizes[*id] = {PlistReading::int64(entry, "StaticDiskUsage"), PlistReading::int64(entry, "DynamicDiskUsage")};
        }
        for (auto& app : facts.apps) {
            // std::tie assigns both halves of the pair at once, so an entry with one size missing
            // clears that size; an app without an entry keeps what the first pass gave.
            if (const auto it = sizes.find(app.bundleID); it != sizes.end())
                std::tie(app.appSize, app.dataSize) = it->second;
        }
        for (const auto& entry : reader.browse("System", std::vector<std::string>{"CFBundleIdentifier", "CFBundleDisplayName",
                                                                                  "CFBundleName", "StaticDiskUsage",
                                                                                  "DynamicDiskUsage"})) {
            if (auto size = BuiltInAppSize::fromBrowseEntry(entry))
                facts.builtIn.push_back(*size);
        }
        return facts;
    }

    // Declared before the simulator, so the path outlives the server that listens on it when the
    // fixture is torn down.
    TemporarySocketPath socket;
    DeviceSimulator simulator;
};

// The profile's facts, as the application should see them after reading the device.
void expectFactsOfProfile(const DeviceFacts& facts, const json& profile)
{
    const Date now{736250400};
    // Indexing a const JSON object needs the key to exist, so a profile given here must have a
    // name, and likewise the apps list read below.
    EXPECT_EQ(facts.info.name, profile["name"]);

    auto identity = expectedRecord<DeviceOverview::Identity>(profile, "identity");
    if (!identity.udid)
        identity.udid = profile["udid"].get<std::string>();
    // The marketing name is copied from the result, so this comparison says nothing about it; the
    // tests that care compare it with a literal or with no value.
    if (identity.productType)
        identity.marketingName = facts.overview.identity.marketingName; // checked on its own below
    EXPECT_EQ(facts.overview.identity, identity);
    EXPECT_EQ(facts.overview.storage, expectedRecord<DeviceOverview::Storage>(profile, "storage"));
    EXPECT_EQ(facts.overview.battery, expectedRecord<DeviceOverview::Battery>(profile, "battery"));
    EXPECT_EQ(facts.overview.backups, expectedRecord<DeviceOverview::Backups>(profile, "backups"));
    EXPECT_EQ(facts.overview.screen, expectedRecord<DeviceOverview::Screen>(profile, "screen"));
    EXPECT_EQ(facts.overview.cellular, expectedRecord<CellularInfo>(profile, "cellular"));

    auto categories = expectedRecord<StorageCategories>(profile, "storageCategories", true);
    categories.fetchedAt = now;
    EXPECT_EQ(facts.categories, categories);
    auto management = expectedRecord<ManagementInfo>(profile, "management", true);
    management.fetchedAt = now;
    EXPECT_EQ(facts.management, management);
    EXPECT_EQ(facts.setup, expectedRecord<SetupInfo>(profile, "setup"));
    if (profile.contains("batteryHealth"))
        EXPECT_EQ(facts.battery, expectedRecord<BatteryHealth>(profile, "batteryHealth"));
    else
        EXPECT_EQ(facts.battery, std::nullopt);

    std::vector<InstalledApp> userApps;
    std::vector<BuiltInAppSize> builtIn;
    for (const auto& value : profile["apps"]) {
        auto app = value.get<InstalledApp>();
        if (app.applicationType == "System") {
            // The name falls back from display name to bundle name to bundle identifier, and a
            // missing size counts as 0: an entry with just a bundleID of com.example.a expects
            // that text as its name and 0 for both sizes.
            builtIn.push_back({app.bundleID, app.displayName.value_or(app.bundleName.value_or(app.bundleID)),
                               app.appSize.value_or(0), app.dataSize.value_or(0)});
            continue;
        }
        app.documentsSize.reset(); // not a device value
        // These two fields are expected to come back present but empty when the profile names
        // none, so an unset one is filled with an empty value before comparing.
        if (!app.permissionPurposes)
            app.permissionPurposes.emplace();
        if (!app.backgroundModeValues)
            app.backgroundModeValues.emplace();
        userApps.push_back(app);
    }
    EXPECT_EQ(json(facts.apps).dump(), json(userApps).dump());
    EXPECT_EQ(facts.apps, userApps);
    EXPECT_EQ(facts.builtIn, builtIn);
}

} // namespace

TEST_F(DeviceProfileTest, SampleDeviceEndToEnd)
{
    const auto profile = DeviceProfile::load(profilePath("iphone.json"));
    const auto facts = read(profile);
    EXPECT_EQ(facts.info, (DeviceInfo{"00008120-001A2B3C4D5E6F70", "Anna's iPhone", "iPhone15,2", "17.5.1", true,
                                      "iPhone", "USB"}));
    EXPECT_EQ(facts.overview.identity.marketingName, "iPhone 14 Pro");
    expectFactsOfProfile(facts, profileJSON("iphone.json"));
    ASSERT_EQ(facts.apps.size(), 3u);
    EXPECT_EQ(facts.apps[1].backgroundModes(), (std::vector{BackgroundMode::location, BackgroundMode::bluetoothCentral,
                                                            BackgroundMode::audio, BackgroundMode::processing}));
    EXPECT_EQ(facts.management.isManaged(), true);
    EXPECT_EQ(facts.setup.restoreText(), "Set up from an iCloud backup");
}

TEST_F(DeviceProfileTest, ReportFilesParseToTheProfilesEvents)
{
    // The dashboard's profile adds events named by their process alone.
    for (const char* file : {"iphone.json", "iphone-dashboard.json"}) {
    SCOPED_TRACE(file);
    const auto profile = DeviceProfile::load(profilePath(file));
    const json source = DeviceProfile::loadJSON(profilePath(file));
    std::vector<AppUsageEvent> usage;
    std::vector<StabilityEvent> stability;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : profile.crashReportFiles) {
        names.push_back(name);
        // The file name alone decides the parser: the usage prefix goes to AppUsageReport,
        // everything else to StabilityReport. Events from several files collect in one list per
        // kind.
        if (name.starts_with("xp_amp_app_usage")) {
            for (auto& event : AppUsageReport::parse(bytes))
                usage.push_back(event);
        } else {
            for (auto& event : StabilityReport::parse(bytes))
                stability.push_back(event);
        }
    }
    EXPECT_EQ(AppUsageReport::availability(names), AppUsageReport::Availability::present);
    EXPECT_EQ(usage, source["usageEvents"].get<std::vector<AppUsageEvent>>());
    auto expected = source["stabilityEvents"].get<std::vector<StabilityEvent>>();
    // The JSON text serves as a sort key because the events need some common order, not a
    // meaningful one; afterwards equal collections of events give equal lists, duplicates
    // included.
    const auto order = [](const StabilityEvent& a, const StabilityEvent& b) {
        return json(a).dump() < json(b).dump();
    };
    std::sort(expected.begin(), expected.end(), order);
    std::sort(stability.begin(), stability.end(), order);
    EXPECT_EQ(stability, expected);
    }
}

TEST(DeviceProfileFormatTest, TheFreeUpSpacePhoneHasACameraRollOfTwelveMoviesAndALivePhoto)
{
    const auto profile = DeviceProfile::load(profilePath("iphone-free-up-space.json"));
    const SimulatedFile* roll = profile.mediaFiles.find("DCIM/100APPLE");
    ASSERT_TRUE(roll);
    std::set<std::int64_t> movieSizes;
    std::set<std::string> names;
    for (const auto& [name, file] : roll->children) {
        names.insert(name);
        // IMG_0001.MOV is left out as the moving half of the live photo. The set drops repeated
        // sizes, so twelve movies of which two were equal would count 11 and fail.
        if (name.ends_with(".MOV") && name != "IMG_0001.MOV")
            movieSizes.insert(file.size());
    }
    EXPECT_EQ(movieSizes.size(), 12u) << "twelve movies, each of its own size";
    for (const char* part : {"IMG_0001.HEIC", "IMG_0001.MOV", "IMG_0002.JPG"})
        EXPECT_TRUE(names.count(part)) << part;
    EXPECT_TRUE(profile.mediaFiles.find("Books/Guide.epub")) << "the other media folders stay";
}

TEST(DeviceProfileFormatTest, ALaterUsageReportOpensOneAppAfterTheDateGiven)
{
    const Date after = *Date::parseISO8601("2026-05-01T12:00:00Z");
    // The name matters as much as the bytes, because availability() judges by file names while
    // parse() reads the contents.
    const auto [name, bytes] = DeviceProfile::usageReportOpening("com.example.atlas", after);
    EXPECT_TRUE(name.starts_with("xp_amp_app_usage_dnu-")) << name;
    EXPECT_TRUE(name.ends_with(".ips")) << name;
    const std::vector<AppUsageEvent> events = AppUsageReport::parse(bytes);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bundleID, "com.example.atlas");
    EXPECT_GT(events[0].start.secondsSince2001, after.secondsSince2001);
    EXPECT_GT(events[0].end.secondsSince2001, events[0].start.secondsSince2001);
    EXPECT_GT(events[0].launches, 0);
    EXPECT_GT(events[0].foregroundSeconds, 0);
    EXPECT_EQ(AppUsageReport::availability({name}), AppUsageReport::Availability::present);
}

TEST_F(DeviceProfileTest, TheDashboardProfileAddsWatchesAndBuiltInApps)
{
    const auto profile = DeviceProfile::load(profilePath("iphone-dashboard.json"));
    EXPECT_EQ(profile.pairedWatches, 2);
    const auto facts = read(profile);
    EXPECT_GE(facts.builtIn.size(), 8u);
    // The full profile's generated apps stay.
    EXPECT_EQ(facts.apps.size(), DeviceProfile::load(profilePath("iphone-full.json")).apps.size() - 2);
}

TEST_F(DeviceProfileTest, RefusedDomainsGiveAbsentFacts)
{
    // ProfileReader::domain() turns a refusal into an empty dictionary, so a refused domain should
    // decode to a record with nothing set.
    const auto profile = DeviceProfile::load(profilePath("iphone-refused-domains.json"));
    const auto facts = read(profile);
    EXPECT_EQ(facts.overview.backups, DeviceOverview::Backups{});
    EXPECT_EQ(facts.overview.battery, DeviceOverview::Battery{});
    EXPECT_TRUE(facts.overview.storage.totalDiskCapacity); // not refused
    // Just the fetch time is set, since that comes from the caller and not from the device.
    EXPECT_EQ(facts.categories, (StorageCategories{Date{736250400}}));
    EXPECT_EQ(facts.management.appDeletionBlocked, std::nullopt);
    EXPECT_TRUE(facts.management.profiles); // from MCInstall, not the refused domain
    EXPECT_EQ(facts.setup, SetupInfo{});
    // Apps come from the installation proxy service, so refused lockdown domains do not touch
    // them.
    EXPECT_EQ(facts.apps.size(), 3u);
}

TEST_F(DeviceProfileTest, MissingValuesGiveAbsentFacts)
{
    const auto profile = DeviceProfile::load(profilePath("iphone-missing-values.json"));
    const auto facts = read(profile);
    const json source = DeviceProfile::loadJSON(profilePath("iphone-missing-values.json"));
    // connect() leaves these two unset when the device has no such value; the name, product type
    // and version have fallback texts instead.
    EXPECT_EQ(facts.info.deviceClass, std::nullopt);
    EXPECT_EQ(facts.info.isLocked, std::nullopt);
    EXPECT_EQ(facts.overview.identity.marketingName, std::nullopt); // an unknown product type
    EXPECT_EQ(facts.overview.cellular.hasCellular, false);
    EXPECT_TRUE(facts.overview.cellular.lines.empty());
    EXPECT_EQ(facts.management.isManaged(), std::nullopt);
    EXPECT_EQ(facts.battery, std::nullopt);
    expectFactsOfProfile(facts, source);
}

TEST_F(DeviceProfileTest, TrustVariantsFailTheSessionAsTheDeviceSays)
{
    struct Case {
        const char* file;
        DeviceError error;
    };
    const Case cases[] = {
        {"iphone-locked.json", DeviceError::locked()},
        {"iphone-pairing-pending.json", DeviceError::untrusted(UntrustedReason::pairingPending)},
        {"iphone-denied.json", DeviceError::untrusted(UntrustedReason::denied)},
        {"iphone-invalid-host.json", DeviceError::untrusted(UntrustedReason::invalidRecord)},
        {"iphone-no-pair-record.json", DeviceError::untrusted(UntrustedReason::noPairRecord)},
    };
    for (const auto& c : cases) {
        const auto profile = DeviceProfile::load(profilePath(c.file));
        const auto muxID = simulator.addDevice(profile.simulatedDevice());
        ProfileReader reader(socket.path(), muxID, profile.device.udid);
        try {
            // Just the throw is of interest, so the returned info is dropped. ADD_FAILURE records
            // the miss without throwing by default, and the loop still removes the device.
            reader.connect();
            ADD_FAILURE() << c.file << " connected";
        } catch (...) {
            EXPECT_EQ(DeviceError::map(std::current_exception()), c.error) << c.file;
        }
        simulator.removeDevice(muxID);
    }
}

TEST(DeviceProfileFormatTest, RejectsMalformedProfiles)
{
    // One defect per text, in order: not an object, no udid, text for a number, an app without an
    // identifier, an unknown trust word, an unreadable date and a domain that is not a dictionary.
    // All are valid JSON, because a parse error would throw another type than the one expected.
    const char* broken[] = {
        R"([])",
        R"({"name": "no udid"})",
        R"({"udid": "u", "storage": {"totalDiskCapacity": "256 GB"}})",
        R"({"udid": "u", "apps": [{"displayName": "no bundle id"}]})",
        R"({"udid": "u", "lockdown": {"trust": "maybe"}})",
        R"({"udid": "u", "domains": {"x": {"when": {"$date": "yesterday"}}}})",
        R"({"udid": "u", "domains": {"x": 5}})",
    };
    for (const char* text : broken)
        EXPECT_THROW(DeviceProfile::fromJSON(json::parse(text)), DeviceProfileError) << text;
    EXPECT_THROW(DeviceProfile::load(profilePath("no-such-profile.json")), DeviceProfileError);
}

TEST(DeviceProfileFormatTest, GeneratedAndHiddenApps)
{
    const auto full = DeviceProfile::load(profilePath("iphone-full.json"));
    const auto sample = DeviceProfile::load(profilePath("iphone.json"));
    // The sample's entries plus 24 generated ones, with the sample's first app still in front.
    ASSERT_EQ(full.apps.size(), sample.apps.size() + 24);
    EXPECT_EQ(full.apps.front().attributes, sample.apps.front().attributes);
    const auto hidden = DeviceProfile::fromJSON(json::parse(
        R"({"udid": "u", "apps": [{"bundleID": "com.example.gone", "applicationType": "User", "hidden": true}]})"));
    // Hidden apps stay in the loaded list and carry a flag; loading does not drop them.
    ASSERT_EQ(hidden.apps.size(), 1u);
    EXPECT_TRUE(hidden.apps[0].hidden);
    EXPECT_EQ(hidden.apps[0].bundleID(), "com.example.gone");
    EXPECT_THROW(DeviceProfile::fromJSON(json::parse(R"({"udid": "u", "sampleApps": -1})")), DeviceProfileError);
}

TEST(DeviceProfileFormatTest, RawDomainValues)
{
    const auto profile = DeviceProfile::fromJSON(json::parse(
        R"({"udid": "u", "domains": {"d": {"s": "text", "i": 5, "u": 18446744073709551615, "r": 2.0, "b": true,
                                          "t": {"$date": "2024-05-01T10:00:00Z"}, "x": {"$data": "AQID/w=="},
                                          "a": [1, "two"], "o": {"k": false}}}})"));
    // Each JSON kind must keep its plist type. The unsigned number is 2^64 - 1, too large for a
    // signed 64-bit integer; 2.0 stays a real; $date becomes a Date; and the base64 text of $data
    // becomes the bytes 1, 2, 3, 255.
    const PlistDictionary expected{{"s", "text"},
                                   {"i", 5},
                                   {"u", 18446744073709551615ull},
                                   {"r", 2.0},
                                   {"b", true},
                                   {"t", Date{736250400}},
                                   {"x", Bytes{1, 2, 3, 255}},
                                   {"a", PlistArray{1, "two"}},
                                   {"o", PlistDictionary{{"k", false}}}};
    EXPECT_EQ(profile.device.domains.at("d"), expected);
}
