#pragma once
#include "ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/ModelClock.h"
#include "SorrelbyApp/model/core/UserDefaults.h"

#include "AppStoreMetadata/URLSessionHTTPClient.h"
#include "DeviceCore/transport/LiveTransport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ModelTest {

// A model over stores and settings of its own in a temporary folder, on virtual time, with a device
// manager that nothing answers unless a test gives it a simulated multiplexer.
struct ModelWorld {
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    std::filesystem::path defaultsFile = root / "config" / "defaults.json";
    std::shared_ptr<Sorrelby::VirtualClock> clock = std::make_shared<Sorrelby::VirtualClock>();
    std::shared_ptr<Sorrelby::DeletionHistory> history =
        std::make_shared<Sorrelby::DeletionHistory>(root / "data" / "deletions.json");
    std::shared_ptr<Sorrelby::ScanStore> scanStore =
        std::make_shared<Sorrelby::ScanStore>(root / "data" / "Scans", Sorrelby::ScanRetention::newest(50));
    std::shared_ptr<Sorrelby::UserDefaults> defaults;
    // Stands in for the real HTTP client when set.
    std::shared_ptr<const AppStoreMetadata::StoreHTTPClient> storeClient;

    // The settings as stored before the model reads them.
    Sorrelby::UserDefaults& stored()
    {
        if (!defaults)
            defaults = std::make_shared<Sorrelby::UserDefaults>(defaultsFile, std::vector<std::string>{"sorrelby"});
        return *defaults;
    }

    std::unique_ptr<Sorrelby::AppModel> make(std::vector<std::string> arguments = {"sorrelby"},
                                             std::string usbmuxdPath = "/nonexistent/usbmuxd")
    {
        // The real client asks for the OS release catalogue on a loopback port where nothing listens (a
        // launch argument, so that nothing more is stored).
        const std::string feedArgument = std::string("-") + Sorrelby::AppModel::osFeedURLKey;
        if (!storeClient && std::find(arguments.begin(), arguments.end(), feedArgument) == arguments.end()) {
            arguments.push_back(feedArgument);
            arguments.push_back("http://127.0.0.1:9/v2/pmv");
        }
        defaults = std::make_shared<Sorrelby::UserDefaults>(defaultsFile, std::move(arguments));
        auto transport = std::make_shared<DeviceCore::LiveTransport>(std::move(usbmuxdPath));
        return std::make_unique<Sorrelby::AppModel>(
            std::make_shared<DeviceCore::DeviceManager>(transport, DeviceCore::Timeouts{1, 1, 1, 1, 1}),
            storeClient ? storeClient : std::make_shared<const AppStoreMetadata::URLSessionHTTPClient>(1), root / "cache" / "StoreLookup", history,
            defaults, std::make_shared<Sorrelby::IconStore>(root / "cache" / "Icons"),
            std::make_shared<Sorrelby::HomeScreenSnapshots>(root / "data" / "HomeScreenLayouts"), scanStore,
            std::make_shared<Sorrelby::DeviceHealthStore>(root / "data" / "Health"), clock);
    }
};

// A test with one model of its own world. At its end the model goes and virtual time runs on, so that
// no delayed step outlives the test.
class ModelFixture : public TaskTest {
protected:
    ModelWorld world;
    std::unique_ptr<Sorrelby::AppModel> model = world.make();

    void TearDown() override
    {
        model.reset();
        world.clock->advance(24 * 3600);
        TaskTest::TearDown();
    }
};

} // namespace ModelTest
