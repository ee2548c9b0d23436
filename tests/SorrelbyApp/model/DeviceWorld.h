#pragma once
#include "ModelTestSupport.h"
#include "ModelWorld.h"

#include "SorrelbyApp/model/AppModel.h"

#include "AppStoreMetadata/StoreHTTPClient.h"
#include "AppStoreMetadata/StoreLookupError.h"
#include "DeviceCore/session/DeviceManager.h"
#include "DeviceCore/session/DeviceSession.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/SocketAddress.h"
#include "devicesim/session/SessionRelease.h"
#include "support/FakeBonjourBrowser.h"
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/RequestGate.h"
#include "tools/devicesim/SimSocket.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ModelTest {

// The store lookup service as a test wants it: every identifier asked for is listed as "Listing of " + the
// identifier, unless the request holds one of `offline` (the whole request then fails offline) or of `refused`
// (answered with status 418). While
// `hold` is on, answers wait until release() (or until the lookup is stopped).
class FakeStoreClient final : public AppStoreMetadata::StoreHTTPClient {
public:
    AppStoreMetadata::HTTPResponse get(const std::string& url, std::stop_token stop) const override
    {
        if (url.find("bundleId=") == std::string::npos)
            return catalogue(url);
        const std::vector<std::string> ids = identifiers(url);
        {
            std::unique_lock guard(m_lock);
            ++m_requests;
            m_asked.insert(ids.begin(), ids.end());
            m_changed.notify_all();
            std::stop_callback wake(stop, [this] { m_changed.notify_all(); });
            m_changed.wait(guard, [&] { return !m_hold || stop.stop_requested(); });
            if (stop.stop_requested())
                throw AppStoreMetadata::StoreLookupError::cancelled();
            for (const auto& id : ids)
                if (m_offline.count(id))
                    throw AppStoreMetadata::StoreLookupError::offline("simulated: no network");
            for (const auto& id : ids)
                if (m_refused.count(id))
                    return {"no", 418};
        }
        nlohmann::json results = nlohmann::json::array();
        std::int64_t track = 1000;
        for (const auto& id : ids) {
            if (std::lock_guard guard(m_lock); m_unlisted.count(id))
                continue;
            nlohmann::json result{{"bundleId", id}, {"trackId", ++track}, {"trackName", "Listing of " + id}, {"kind", "software"}};
            std::lock_guard guard(m_lock);
            for (const auto& [key, value] : m_extra.items())
                result[key] = value;
            results.push_back(std::move(result));
        }
        return {nlohmann::json{{"resultCount", results.size()}, {"results", results}}.dump(), 200};
    }

    // Fields every listing carries besides its name ("primaryGenreName", "trackViewUrl", ...).
    void setExtra(nlohmann::json fields)
    {
        std::lock_guard guard(m_lock);
        m_extra = std::move(fields);
    }
    void setOffline(std::set<std::string> ids)
    {
        std::lock_guard guard(m_lock);
        m_offline = std::move(ids);
    }
    // The store no longer lists these: the answer leaves them out.
    void setUnlisted(std::set<std::string> ids)
    {
        std::lock_guard guard(m_lock);
        m_unlisted = std::move(ids);
    }
    // Requests holding one of these are answered with status 418.
    void setRefused(std::set<std::string> ids)
    {
        std::lock_guard guard(m_lock);
        m_refused = std::move(ids);
    }
    void hold()
    {
        std::lock_guard guard(m_lock);
        m_hold = true;
    }
    void release()
    {
        {
            std::lock_guard guard(m_lock);
            m_hold = false;
        }
        m_changed.notify_all();
    }
    // Requests of the OS release catalogue (any address without "bundleId="), apart from the lookups.
    int catalogueRequests() const
    {
        std::lock_guard guard(m_lock);
        return m_catalogueRequests;
    }
    std::string lastCatalogueURL() const
    {
        std::lock_guard guard(m_lock);
        return m_catalogueURL;
    }
    int requests() const
    {
        std::lock_guard guard(m_lock);
        return m_requests;
    }
    // Waits (at most 10 s) until `count` requests have come in.
    bool waitForRequests(int count) const
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_requests >= count; });
    }

private:
    AppStoreMetadata::HTTPResponse catalogue(const std::string& url) const
    {
        {
            std::lock_guard guard(m_lock);
            ++m_catalogueRequests;
            m_catalogueURL = url;
        }
        std::ifstream file(std::string(SORRELBY_FIXTURES) + "/osfeed/pmv.json", std::ios::binary);
        return {std::string(std::istreambuf_iterator<char>(file), {}), 200};
    }

    static std::vector<std::string> identifiers(const std::string& url)
    {
        std::vector<std::string> ids;
        const auto start = url.find("bundleId=");
        if (start == std::string::npos)
            return ids;
        const auto end = url.find('&', start);
        std::stringstream list(url.substr(start + 9, end == std::string::npos ? std::string::npos : end - start - 9));
        for (std::string id; std::getline(list, id, ',');)
            ids.push_back(id);
        return ids;
    }

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    mutable int m_requests = 0;
    mutable int m_catalogueRequests = 0;
    mutable std::string m_catalogueURL;
    mutable std::set<std::string> m_asked;
    std::set<std::string> m_offline;
    std::set<std::string> m_refused;
    std::set<std::string> m_unlisted;
    bool m_hold = false;
    nlohmann::json m_extra = nlohmann::json::object();
};

// The simulated multiplexer on a temporary socket, with devices that tests add.
struct SimulatedDevices {
    DeviceSim::TemporarySocketPath socket;
    DeviceSim::DeviceSimulator simulator;

    explicit SimulatedDevices(bool running = true)
    {
        if (running)
            simulator.start(socket.path());
    }

    // A device with its lockdown values and its own lockdown gate.
    static DeviceSim::SimulatedDevice device(const std::string& udid, const std::string& name,
                                             const std::string& productType = "iPhone15,2",
                                             const std::string& deviceClass = "iPhone",
                                             const std::string& connectionType = "USB")
    {
        DeviceSim::SimulatedDevice device;
        device.udid = udid;
        device.name = name;
        device.connectionType = connectionType;
        device.productID = 4776;
        device.domains[""] = DeviceCore::PlistDictionary{{"DeviceName", DeviceCore::Plist(name)},
                                                         {"ProductType", DeviceCore::Plist(productType)},
                                                         {"ProductVersion", DeviceCore::Plist("17.5.1")},
                                                         {"DeviceClass", DeviceCore::Plist(deviceClass)},
                                                         {"UniqueDeviceID", DeviceCore::Plist(udid)},
                                                         {"PasswordProtected", DeviceCore::Plist(false)}};
        device.lockdown.gate = std::make_shared<DeviceSim::RequestGate>();
        return device;
    }
    // The same device as the multiplexer also lists it on the network.
    static DeviceSim::SimulatedDevice onNetwork(DeviceSim::SimulatedDevice device, std::uint8_t addressLast = 9)
    {
        device.connectionType = "Network";
        device.productID.reset();
        device.networkAddress = DeviceCore::SocketAddress::ipv4({192, 168, 1, addressLast}, 0);
        return device;
    }

    std::int64_t add(DeviceSim::SimulatedDevice device) { return simulator.addDevice(std::move(device)); }
    DeviceSim::RequestGate& gate(std::int64_t muxID) { return *simulator.snapshot(muxID).lockdown.gate; }
};

// Device steps get room on a loaded machine: no test waits for these to pass unless it sets its own.
constexpr DeviceCore::Timeouts roomyTimeouts{15, 15, 15, 15, 15};

// A model of a ModelWorld's stores and settings whose device manager talks to a simulated multiplexer
// (or to none), browses a fake Bonjour and looks apps up through a fake store client; discovery lasts
// 50 ms and no neighbours are known unless a test says so.
struct DeviceWorld {
    ModelWorld stores;
    std::shared_ptr<DeviceCoreTest::FakeBonjourBrowser> bonjour = std::make_shared<DeviceCoreTest::FakeBonjourBrowser>();
    std::shared_ptr<FakeStoreClient> storeClient = std::make_shared<FakeStoreClient>();
    std::shared_ptr<std::vector<std::string>> neighbours = std::make_shared<std::vector<std::string>>();

    std::unique_ptr<Sorrelby::AppModel> make(const std::string& usbmuxdPath, DeviceCore::Timeouts timeouts = roomyTimeouts)
    {
        stores.defaults = std::make_shared<Sorrelby::UserDefaults>(stores.defaultsFile, std::vector<std::string>{"sorrelby"});
        auto transport = std::make_shared<DeviceCore::LiveTransport>(usbmuxdPath);
        auto manager = std::make_shared<DeviceCore::DeviceManager>(transport, timeouts, bonjour);
        auto model = std::make_unique<Sorrelby::AppModel>(
            manager, storeClient, stores.root / "cache" / "StoreLookup", stores.history, stores.defaults,
            std::make_shared<Sorrelby::IconStore>(stores.root / "cache" / "Icons"),
            std::make_shared<Sorrelby::HomeScreenSnapshots>(stores.root / "data" / "HomeScreenLayouts"),
            stores.scanStore, std::make_shared<Sorrelby::DeviceHealthStore>(stores.root / "data" / "Health"),
            stores.clock);
        Sorrelby::AppModel::DeviceEnvironment environment;
        environment.discoveryTimeout = 0.05;
        environment.neighborAddresses = [list = neighbours] { return *list; };
        model->setDeviceEnvironment(std::move(environment));
        return model;
    }
};

// Saved things a test sets up for a device.
inline DeviceCore::InstalledApp app(const std::string& bundleID, std::optional<std::int64_t> appSize = std::nullopt,
                                    std::optional<std::int64_t> dataSize = std::nullopt,
                                    std::optional<std::string> storefront = std::nullopt)
{
    DeviceCore::InstalledApp result;
    result.bundleID = bundleID;
    result.appSize = appSize;
    result.dataSize = dataSize;
    if (storefront) {
        result.store = DeviceCore::StoreMetadata{};
        result.store->storefrontCountryCode = storefront;
    }
    return result;
}

inline Sorrelby::ScanRecord saveScan(Sorrelby::ScanStore& store, const std::string& udid, double scannedAt,
                                     std::vector<DeviceCore::InstalledApp> apps)
{
    DeviceCore::AppInventory inventory;
    inventory.device.udid = udid;
    inventory.device.name = "Saved";
    inventory.device.productType = "iPhone15,2";
    inventory.device.productVersion = "17.5";
    inventory.device.link = "USB";
    inventory.scannedAt = DeviceCore::Date{scannedAt};
    inventory.apps = std::move(apps);
    return store.save(inventory);
}

inline DeviceCore::DeviceIdentity identity(const std::string& udid, const std::string& name,
                                           const std::string& productType = "iPhone15,2",
                                           std::optional<double> lastSeen = std::nullopt,
                                           std::optional<std::vector<std::string>> addresses = std::nullopt)
{
    DeviceCore::DeviceIdentity result;
    result.udid = udid;
    result.name = name;
    result.productType = productType;
    if (lastSeen)
        result.lastSeen = DeviceCore::Date{*lastSeen};
    result.addresses = std::move(addresses);
    return result;
}

// Identities stored as the model stores them, for a model made afterwards.
inline void storeIdentities(Sorrelby::UserDefaults& defaults, const std::vector<DeviceCore::DeviceIdentity>& identities)
{
    nlohmann::json json = nlohmann::json::object();
    for (const auto& each : identities)
        json[each.udid] = each.toJSON(DeviceCore::JSONDateForm::secondsSince2001);
    const std::string text = json.dump();
    defaults.set("devices.identities", DeviceCore::Bytes(text.begin(), text.end()));
}

// A Home Screen whose first page holds one widget of `container`.
inline DeviceCore::HomeScreenState homeScreenWithWidget(const std::string& container, const std::string& kind)
{
    using DeviceCore::Plist;
    using DeviceCore::PlistDictionary;
    PlistDictionary widget{{"iconType", Plist("custom")},
                           {"displayIdentifier", Plist("widget-" + container)},
                           {"gridSize", Plist("medium")},
                           {"containerBundleIdentifier", Plist(container)},
                           {"bundleIdentifier", Plist(container + ".widgets")},
                           {"widgetIdentifier", Plist(kind)}};
    return DeviceCore::HomeScreenState::fromRaw(
        Plist(DeviceCore::PlistArray{Plist(DeviceCore::PlistArray{}), Plist(DeviceCore::PlistArray{Plist(widget)})}));
}

// Runs the event loop until the condition holds; device work may take long on a loaded machine.
inline bool eventually(const std::function<bool()>& condition)
{
    return pumpUntil(condition, 30);
}

// Runs the event loop until `count` requests of that name wait at the gate.
inline bool heldAt(DeviceSim::RequestGate& gate, const std::string& name, std::size_t count = 1)
{
    return pumpUntil([&] { return gate.waiting(name) >= count; }, 30);
}

// Lets go of a model so that nothing of it outlives the test: its session is released on this thread,
// its loops see it gone, virtual time runs on.
inline void releaseModel(std::unique_ptr<Sorrelby::AppModel>& model, Sorrelby::VirtualClock& clock)
{
    if (!model)
        return;
    std::shared_ptr<DeviceCore::DeviceSession> session = model->session();
    model.reset();
    clock.advance(24 * 3600);
    // Tasks still waiting for the device hold the session until their answers come back.
    pumpUntil([&] { return Sorrelby::runningTasks() == 0 && (!session || session.use_count() == 1); }, 30);
    SessionTest::releaseSession(session);
}

// A test over a model of its own temporary world; the model is let go of before the world.
class WorldTest : public TaskTest {
protected:
    DeviceWorld world;
    std::unique_ptr<Sorrelby::AppModel> model;

    void TearDown() override
    {
        releaseModel(model, *world.stores.clock);
        TaskTest::TearDown();
    }
};

} // namespace ModelTest
