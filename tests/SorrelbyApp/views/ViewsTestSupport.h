#pragma once
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/views/shell/ContentView.h"
#include "SorrelbyApp/views/shell/SorrelbyScene.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/ModelClock.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/core/UserDefaults.h"

#include "AppStoreMetadata/StoreHTTPClient.h"
#include "AppStoreMetadata/StoreLookupError.h"
#include "DeviceCore/transport/LiveTransport.h"
#include "DeviceCore/transport/Timeouts.h"
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/DeviceSimulator.h"
#include "tools/devicesim/SimSocket.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The view tests' store: the computer is offline, so no test reaches the network.
class OfflineStoreClient final : public AppStoreMetadata::StoreHTTPClient {
public:
    AppStoreMetadata::HTTPResponse get(const std::string&, std::stop_token) const override
    {
        throw AppStoreMetadata::StoreLookupError::offline("no network in the view tests");
    }
};

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace ViewTest {

using ModelTest::pumpUntil;

// The full simulated phone's identity.
inline constexpr const char* phoneUDID = "00008120-001A2B3C4D5E6F70";
inline constexpr const char* phoneName = "Anna's iPhone";

inline DeviceSim::SimulatedDevice profileDevice(const std::string& profile,
                                                const std::function<void(DeviceSim::SimulatedDevice&)>& customize = {})
{
    DeviceSim::SimulatedDevice device =
        DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/" + profile).simulatedDevice();
    if (customize)
        customize(device);
    return device;
}

// The application's scene over stores and settings in a temporary folder, on virtual time, against the
// simulated multiplexer (with no device until a test adds one).
struct ViewWorld {
    QTemporaryDir folder;
    std::filesystem::path root{folder.path().toStdString()};
    std::filesystem::path defaultsFile = root / "config" / "defaults.json";
    std::shared_ptr<Sorrelby::VirtualClock> clock = std::make_shared<Sorrelby::VirtualClock>();
    std::shared_ptr<Sorrelby::ScanStore> scanStore =
        std::make_shared<Sorrelby::ScanStore>(root / "data" / "Scans", Sorrelby::ScanRetention::newest(50));
    DeviceSim::TemporarySocketPath socket;
    DeviceSim::DeviceSimulator simulator;
    std::vector<std::string> arguments{"sorrelby", "-SorrelbyNoTips"};
    // The store the model asks; offline unless a test gives another.
    std::shared_ptr<const AppStoreMetadata::StoreHTTPClient> storeClient = std::make_shared<const OfflineStoreClient>();
    std::unique_ptr<Sorrelby::SorrelbyScene> scene;
    int builds = 0;

    ViewWorld() { simulator.start(socket.path()); }
    ~ViewWorld() { close(); }

    // The settings as stored before the model reads them.
    std::shared_ptr<Sorrelby::UserDefaults> stored() const
    {
        return std::make_shared<Sorrelby::UserDefaults>(defaultsFile, std::vector<std::string>{"sorrelby"});
    }

    std::unique_ptr<Sorrelby::AppModel> makeModel()
    {
        ++builds;
        auto defaults = std::make_shared<Sorrelby::UserDefaults>(defaultsFile, arguments);
        auto transport = std::make_shared<DeviceCore::LiveTransport>(socket.path());
        auto model = std::make_unique<Sorrelby::AppModel>(
            std::make_shared<DeviceCore::DeviceManager>(transport, DeviceCore::Timeouts{5, 5, 5, 5, 5}),
            storeClient, root / "cache" / "StoreLookup",
            std::make_shared<Sorrelby::DeletionHistory>(root / "data" / "deletions.json"), defaults,
            std::make_shared<Sorrelby::IconStore>(root / "cache" / "Icons"),
            std::make_shared<Sorrelby::HomeScreenSnapshots>(root / "data" / "HomeScreenLayouts"), scanStore,
            std::make_shared<Sorrelby::DeviceHealthStore>(root / "data" / "Health"), clock);
        // Nothing on this computer's network takes part.
        Sorrelby::AppModel::DeviceEnvironment environment;
        environment.neighborAddresses = [] { return std::vector<std::string>{}; };
        environment.discoveryTimeout = 0.05;
        model->setDeviceEnvironment(std::move(environment));
        return model;
    }

    Sorrelby::SorrelbyScene& makeScene()
    {
        scene = std::make_unique<Sorrelby::SorrelbyScene>([this] { return makeModel(); });
        return *scene;
    }

    Sorrelby::AppModel& model() { return scene->model(); }

    // Ends the scene and lets every task of the model run out.
    void close()
    {
        if (!scene)
            return;
        scene.reset();
        clock->advance(24 * 3600);
        pumpUntil([] { return Sorrelby::runningTasks() == 0; }, 10);
        Sorrelby::drainEvents();
    }
};

// A test with a scene of its own world.
class SceneTest : public ModelTest::TaskTest {
protected:
    ViewWorld world;

    void TearDown() override
    {
        world.close();
        ModelTest::TaskTest::TearDown();
    }

    // The first main window, shown, with its device handling started.
    Sorrelby::ContentView& openWindow()
    {
        if (!world.scene)
            world.makeScene();
        Sorrelby::ContentView* window = world.scene->newMainWindow();
        return *window;
    }

    bool becomesReady(double seconds = 20)
    {
        return pumpUntil([this] { return world.model().connectionState().isReady(); }, seconds);
    }
};

// A test of one widget over a model of its own world; the model goes first, then its tasks run out.
class ModelWidgetTest : public ModelTest::TaskTest {
protected:
    ViewWorld world;
    std::unique_ptr<Sorrelby::AppModel> model = world.makeModel();

    void TearDown() override
    {
        model.reset();
        world.clock->advance(3600);
        ModelTest::TaskTest::TearDown();
    }
};

// The action of the menu bar with this text.
inline QAction* actionTitled(const std::vector<QAction*>& actions, const QString& title)
{
    for (QAction* action : actions)
        if (action->text() == title)
            return action;
    return nullptr;
}

// A drag of `data` that enters `target` at `at`, moves over it, runs `hovering` and drops there; whether
// the drop was taken as a copy. `proposed` is what the drag's source suggests: a source in another
// application may offer a move, which the target must not take.
inline bool dragOnto(QWidget& target, const QMimeData& data, QPointF at, const std::function<void()>& hovering = {},
                     Qt::DropAction proposed = Qt::CopyAction)
{
    const Qt::DropActions offered = proposed == Qt::MoveAction ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction;
    // Shift is how a drag asks to move.
    const Qt::KeyboardModifiers keys = proposed == Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
    QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(&target, &enter);
    QDragMoveEvent move(at.toPoint(), offered, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(&target, &move);
    if (hovering)
        hovering();
    QDropEvent drop(at, offered, &data, Qt::LeftButton, keys);
    EXPECT_EQ(drop.proposedAction(), proposed);
    QCoreApplication::sendEvent(&target, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

inline bool dragOnto(QWidget& target, const QMimeData& data, const std::function<void()>& hovering = {})
{
    return dragOnto(target, data, QPointF(target.rect().center()), hovering);
}

} // namespace ViewTest
