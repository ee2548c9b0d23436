#pragma once
#include "DeviceWorld.h"
#include "ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

// A phone on the simulated multiplexer whose apps a model over temporary stores scans, removes and
// whose icons it deletes, with the phone's gate and services at hand.
namespace Sorrelby {
namespace UninstallTesting {

using DeviceCore::DeviceError;
using ModelTest::DeviceWorld;
using ModelTest::SimulatedDevices;
using nlohmann::json;
using Origin = UninstallRequest::Origin;

const std::string big = "com.example.big";
const std::string mid = "com.example.mid";
const std::string small = "com.example.small";
const std::string sizeless = "com.example.sizeless";
const std::string extra = "com.example.extra";
const std::string apple = "com.apple.x";

inline std::string profilePath(const std::string& name)
{
    return std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/" + name;
}

inline json userApp(const std::string& id, const std::string& name, std::optional<std::int64_t> appSize,
             std::optional<std::int64_t> dataSize)
{
    json app{{"bundleID", id}, {"displayName", name}, {"applicationType", "User"}};
    if (appSize)
        app["appSize"] = *appSize;
    if (dataSize)
        app["dataSize"] = *dataSize;
    return app;
}

// The apps of the phone: four of different sizes (one without any), one more, Apple's own one and three
// Home Screen icons of apps that are not downloaded.
inline json phoneProfile()
{
    json profile = DeviceSim::DeviceProfile::loadJSON(profilePath("iphone.json"));
    json apps = json::array({userApp(small, "Small", 100, 50), userApp(big, "Big", 3000, 1000),
                             userApp(sizeless, "Sizeless", std::nullopt, std::nullopt), userApp(mid, "Mid", 2000, 0),
                             userApp(extra, "Extra", 10, 10), userApp(apple, "Apple X", 500, 0)});
    for (const auto& [id, name] : {std::pair{"com.example.xray", "X"}, {"com.example.yankee", "Y"}, {"com.example.zulu", "Z"}}) {
        json icon = userApp(id, name, std::nullopt, std::nullopt);
        icon["hidden"] = true;
        apps.push_back(icon);
    }
    profile["apps"] = apps;
    profile["management"] = {{"appDeletionBlocked", false}, {"isSupervised", false}, {"profiles", json::array()}};
    profile.erase("usageEvents");
    profile.erase("stabilityEvents");
    return profile;
}

// What each item of a run showed, in order: its running texts, then "done" or its failure.
using Shown = std::map<std::string, std::vector<std::string>>;

inline std::string statusText(const UninstallRun::Status& status)
{
    if (const auto* running = std::get_if<UninstallRun::Running>(&status))
        return running->text;
    if (const auto* done = std::get_if<UninstallRun::Done>(&status))
        return "done " + (done->freedBytes ? std::to_string(*done->freedBytes) : std::string("-"));
    if (const auto* failed = std::get_if<UninstallRun::Failed>(&status))
        return "failed: " + failed->reason;
    return "waiting";
}

class UninstallTest : public ModelTest::TaskTest {
protected:
    SimulatedDevices sim;
    DeviceWorld world;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
    std::shared_ptr<DeviceSim::SimulatedSpringboard> board;
    std::shared_ptr<DeviceSim::RequestGate> gate = std::make_shared<DeviceSim::RequestGate>();
    std::string udid;
    std::int64_t muxID = 0;
    Shown shown;

    void SetUp() override
    {
        world.storeClient->setExtra(
            {{"primaryGenreName", "Productivity"}, {"trackViewUrl", "https://apps.apple.com/app/id1"}});
    }

    void TearDown() override
    {
        ModelTest::releaseModel(model, *world.stores.clock);
        TaskTest::TearDown();
    }

    void addPhone(const std::function<void(json&)>& change = {})
    {
        json profile = phoneProfile();
        if (change)
            change(profile);
        DeviceSim::DeviceProfile loaded = DeviceSim::DeviceProfile::fromJSON(profile);
        DeviceSim::SimulatedDevice device = loaded.simulatedDevice(&proxy);
        board = DeviceSim::installSpringboard(device, loaded.springboard, proxy.get());
        device.lockdown.gate = gate;
        udid = device.udid;
        muxID = sim.add(std::move(device));
    }

    // Another phone of the same apps, with a gate and an installation proxy of its own.
    std::string addSecondPhone(std::shared_ptr<DeviceSim::InstallationProxyService>& secondProxy)
    {
        DeviceSim::DeviceProfile loaded = DeviceSim::DeviceProfile::fromJSON(phoneProfile());
        DeviceSim::SimulatedDevice device = loaded.simulatedDevice(&secondProxy);
        device.udid = "00008120-0000SECOND0002";
        device.name = "Second iPhone";
        device.domains[""]["UniqueDeviceID"] = DeviceCore::Plist(device.udid);
        device.domains[""]["DeviceName"] = DeviceCore::Plist("Second iPhone");
        device.lockdown.gate = std::make_shared<DeviceSim::RequestGate>();
        const std::string second = device.udid;
        sim.add(std::move(device));
        return second;
    }

    // Starts the model and waits until the phone is ready and its first scan has ended. A test that holds a
    // request while another phone connects and scans gives roomier limits: under load that takes seconds.
    void connect(DeviceCore::Timeouts timeouts = {3, 3, 3, 3, 3})
    {
        model = world.make(sim.socket.path(), timeouts);
        model->setScanRetentionPreset(ScanRetention::Preset::everything);
        QObject::connect(model.get(), &AppModel::uninstallRunChanged, model.get(), [this] {
            if (!model->uninstallRun())
                return;
            for (const auto& item : model->uninstallRun()->items) {
                auto& texts = shown[item.id()];
                const std::string text = statusText(item.status);
                if (text != "waiting" && (texts.empty() || texts.back() != text))
                    texts.push_back(text);
            }
        });
        model->start();
        ASSERT_TRUE(scanned()) << model->connectionState().description();
    }

    bool scanned()
    {
        return ModelTest::eventually([&] {
            return model->connectionState().isReady() && model->lastScan() &&
                   model->scanPhase() == AppModel::ScanPhase::idle && !model->store().empty();
        });
    }

    bool runEnded()
    {
        return ModelTest::eventually([&] { return model->uninstallRun() && model->uninstallRun()->isFinished; });
    }

    // The identifiers the phone was asked to uninstall, in order.
    static std::vector<std::string> uninstalled(const DeviceSim::InstallationProxyService& service)
    {
        std::vector<std::string> ids;
        for (const auto& request : service.requests()) {
            const auto* command = request.find("Command");
            const auto* id = request.find("ApplicationIdentifier");
            if (command && command->string() && *command->string() == "Uninstall")
                ids.push_back(id && id->string() ? *id->string() : std::string());
        }
        return ids;
    }

    bool hasApp(const std::string& id) const
    {
        return std::any_of(model->apps().begin(), model->apps().end(),
                           [&](const DeviceCore::InstalledApp& app) { return app.bundleID == id; });
    }
    bool inTray(const std::string& id) const
    {
        return std::find(model->tray().begin(), model->tray().end(), id) != model->tray().end();
    }
    std::vector<std::string> storedTray(const std::string& device) const
    {
        std::vector<std::string> ids;
        if (auto stored = world.stores.defaults->array("tray." + device))
            for (const auto& value : *stored)
                ids.push_back(value.string() ? *value.string() : std::string("?"));
        return ids;
    }

    // Accepts a request and leads it through its confirmations.
    void uninstall(const std::set<std::string>& ids, Origin origin = Origin::direct)
    {
        model->requestUninstall(ids, origin);
        ASSERT_TRUE(model->pendingUninstall());
        const UninstallRequest request = *model->pendingUninstall();
        model->proceed(request);
        if (model->finalConfirmation())
            model->confirmUninstall(*model->finalConfirmation());
    }

    // Lets the held requests of that name go and holds the next one. The next one comes only once the
    // model has heard of this one's answer, so the event loop does not run here.
    void passHeld(const std::string& name)
    {
        gate->open(name);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (gate->waiting(name) > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        gate->hold(name);
    }
    // Lets the held Uninstall go and holds the next one.
    void passOneUninstall()
    {
        ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
        passHeld("Uninstall");
    }
    // Ends the held request's connection as a cable pulled out would, then lets later requests through.
    void dropHeld(const std::string& name)
    {
        ASSERT_TRUE(ModelTest::heldAt(*gate, name));
        gate->shut();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (gate->waiting(name) > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        gate->reopen();
        gate->open(name);
    }

    const UninstallRun::Status& statusOf(const std::string& id) const
    {
        for (const auto& item : model->uninstallRun()->items)
            if (item.id() == id)
                return item.status;
        throw std::out_of_range(id);
    }
};

} // namespace UninstallTesting
} // namespace Sorrelby
