#pragma once
#include "DeviceWorld.h"
#include "ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/FolderChooser.h"

#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/ProfileServices.h"
#include "tools/devicesim/RequestGate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// The full profile's phone (and, when a test wants it, the iPad profile) on the simulated multiplexer, with
// every service and the request log at hand, connected by a model over temporary stores on virtual time.
namespace Sorrelby::HealthTesting {

using DeviceCore::DeviceError;
using ModelTest::DeviceWorld;
using ModelTest::SimulatedDevices;
using nlohmann::json;

inline std::string profilePath(const std::string& name)
{
    return std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/" + name;
}

inline json readJSON(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return json::parse(text.str(), nullptr, false);
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The position of the first log entry that starts with `prefix` and holds `part`, from `from` on; npos when none.
inline std::size_t findEntry(const std::vector<std::string>& log, const std::string& prefix, const std::string& part = {},
                             std::size_t from = 0)
{
    for (std::size_t index = from; index < log.size(); ++index)
        if (log[index].rfind(prefix, 0) == 0 && log[index].find(part) != std::string::npos)
            return index;
    return std::string::npos;
}

// A folder chooser that answers what the test set, and keeps what it was asked.
struct FakeChooser final : FolderChooser {
    std::optional<std::filesystem::path> answer;
    std::vector<Request> asked;
    QCoro::Task<std::optional<std::filesystem::path>> chooseFolder(Request request) override
    {
        asked.push_back(request);
        // A copy: co_return of a member would move from it.
        std::optional<std::filesystem::path> chosen = answer;
        co_return chosen;
    }
};

// One simulated device of a profile, its services and its own gate.
struct Device {
    DeviceSim::ProfileServices services;
    std::shared_ptr<DeviceSim::RequestGate> gate = std::make_shared<DeviceSim::RequestGate>();
    std::string udid;
    std::int64_t muxID = 0;
};

class HealthTest : public ModelTest::TaskTest {
protected:
    SimulatedDevices sim;
    DeviceWorld world;
    std::unique_ptr<AppModel> model;
    Device phone;
    std::optional<Device> pad;
    std::vector<bool> readingDetails; // every change of isReadingStorageDetails
    int scansStarted = 0;

    void TearDown() override
    {
        ModelTest::releaseModel(model, *world.stores.clock);
        TaskTest::TearDown();
    }

    void add(Device& device, const std::string& profile, const std::function<void(json&)>& change = {})
    {
        json content = DeviceSim::DeviceProfile::loadJSON(profilePath(profile));
        if (change)
            change(content);
        DeviceSim::SimulatedDevice simulated =
            DeviceSim::simulatedDevice(DeviceSim::DeviceProfile::fromJSON(content), device.services);
        simulated.lockdown.gate = device.gate;
        device.udid = simulated.udid;
        device.muxID = sim.add(std::move(simulated));
    }
    void addPhone(const std::function<void(json&)>& change = {}) { add(phone, "iphone-full.json", change); }
    void addPad()
    {
        pad.emplace();
        add(*pad, "ipad.json");
    }

    void makeModel(DeviceCore::Timeouts timeouts = {5, 5, 5, 5, 5})
    {
        model = world.make(sim.socket.path(), timeouts);
        model->setScanRetentionPreset(ScanRetention::Preset::everything);
        QObject::connect(model.get(), &AppModel::isReadingStorageDetailsChanged, model.get(),
                         [this] { readingDetails.push_back(model->isReadingStorageDetails()); });
        QObject::connect(model.get(), &AppModel::scanPhaseChanged, model.get(), [this] {
            if (model->scanPhase() == AppModel::ScanPhase::listing)
                ++scansStarted;
        });
    }

    // Starts the model and waits until the phone is ready, scanned and its details read.
    void connect(DeviceCore::Timeouts timeouts = {5, 5, 5, 5, 5})
    {
        makeModel(timeouts);
        model->start();
        ASSERT_TRUE(settled()) << model->connectionState().description();
    }

    // The device is ready, its scan has ended and its details run too.
    bool settled()
    {
        return ModelTest::eventually([&] {
            return model->connectionState().isReady() && model->lastScan() &&
                   model->scanPhase() == AppModel::ScanPhase::idle && !model->isReadingStorageDetails() &&
                   !model->detailsTask() && !model->store().empty();
        });
    }

    // Selects another listed device and waits until it has settled.
    void switchTo(const std::string& udid)
    {
        model->select(udid);
        ASSERT_TRUE(ModelTest::eventually([&] { return model->deviceInfo() && model->deviceInfo()->udid == udid; }));
        ASSERT_TRUE(settled());
    }

    std::filesystem::path healthFolder(const std::string& udid) const
    {
        return world.stores.root / "data" / "Health" / udid;
    }
    json healthFile(const std::string& udid, const char* name) const { return readJSON(healthFolder(udid) / name); }
};

} // namespace Sorrelby::HealthTesting
