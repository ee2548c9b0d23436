/*
 * Holds what tests of a model against simulated phones share: the devices, the world of stores,
 * the model and the handles of each phone. Teardown releases the model first, while the world
 * whose clock the release uses still exists, and only then runs the base fixture's teardown.
 */
#pragma once
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"

#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/RequestGate.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ModelTest {

// A test of Home Screen writes against simulated phones, each with its springboard and its gate.
class PhoneTest : public TaskTest {
protected:
    struct Phone {
        std::string udid;
        std::int64_t muxID = 0;
        std::shared_ptr<DeviceSim::SimulatedSpringboard> board;
        std::shared_ptr<DeviceSim::RequestGate> gate;
    };

    SimulatedDevices sim;
    DeviceWorld world;
    // Declared after sim and world, so member destruction also ends the model before either of
    // them.
    std::unique_ptr<Sorrelby::AppModel> model;
    std::vector<std::shared_ptr<DeviceSim::InstallationProxyService>> proxies;
    Phone phone;

    void TearDown() override
    {
        releaseModel(model, *world.stores.clock);
        TaskTest::TearDown();
    }
};

} // namespace ModelTest
