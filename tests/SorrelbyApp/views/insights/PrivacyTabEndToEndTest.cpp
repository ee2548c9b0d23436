/*
 * Runs the checklist's row menus end to end: a real AppModel scans a simulated phone, apps are put
 * on the checklist through the model, and triggering a menu item has to change the Apps list or
 * the phone's Home Screen. SetUp adds the device before the test opens its window, and scanned()
 * has to succeed before any menu is built. Connecting, scanning and writing finish while events
 * are pumped, so results are waited for with pumpUntil.
 */
#include "SorrelbyApp/views/insights/ChecklistCard.h"
#include "SorrelbyApp/views/insights/InsightsPrivacySection.h"

#include "SorrelbyApp/views/insights/PrivacyTabTestSupport.h"

#include "DeviceCore/homescreen/HomeScreenState.h"
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/SimulatedSpringboard.h"

namespace Sorrelby {
namespace {

using namespace PrivacyTabTest;

const std::string atlas = "com.example.folders.atlas";
const std::string cedar = "com.example.folders.cedar";

// The Privacy tab over the real model and a simulated phone whose Home Screen the menus write to.
class PrivacyTabEndToEndTest : public ViewTest::SceneTest {
protected:
    std::shared_ptr<DeviceSim::SimulatedSpringboard> board;

    void SetUp() override
    {
        const DeviceSim::DeviceProfile profile =
            DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/iphone-app-library.json");
        // simulatedDevice() fills proxy and installSpringboard() takes that same service, so the
        // calls keep this order. The device is moved into the simulator last, since it cannot be
        // used here afterwards.
        std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
        DeviceSim::SimulatedDevice device = profile.simulatedDevice(&proxy);
        board = DeviceSim::installSpringboard(device, profile.springboard, proxy.get());
        world.simulator.addDevice(std::move(device));
    }

    bool scanned(AppModel& model)
    {
        // An idle phase must come with a last scan date, which shows that a scan has finished. The
        // Home Screen layout must be there too, because the test goes on to move an app on it.
        return ViewTest::pumpUntil([&] {
            return model.connectionState().isReady() && model.lastScan() && model.scanPhase() == AppModel::ScanPhase::idle &&
                   model.homeScreenState();
        }, 60);
    }
};

TEST_F(PrivacyTabEndToEndTest, TheRowMenusMoveToTheFolderOnThePhoneAndShowTheAppInTheList)
{
    ContentView& window = openWindow();
    AppModel& model = world.model();
    ASSERT_TRUE(scanned(model)) << model.connectionState().description();
    model.setPage(Page::insights);
    InsightsPrivacySection section(model, &window);
    model.addToPrivacyChecklist({atlas, cedar});
    settle();
    ASSERT_EQ(section.checklistCard()->shownIDs().size(), 2u);

    // "Show in Apps" selects exactly that app, whatever the list showed before.
    model.setSearchText("nothing matches this");
    {
        QPointer<QMenu> menu(section.checklistCard()->rowMenu(cedar));
        ASSERT_TRUE(menu);
        QAction* show = item(*menu, "Show in Apps");
        ASSERT_TRUE(show);
        show->trigger();
    }
    EXPECT_EQ(model.page(), Page::apps);
    EXPECT_EQ(model.selection(), std::set<std::string>{cedar});
    EXPECT_EQ(model.searchText(), "");

    {
        QPointer<QMenu> menu(section.checklistCard()->rowMenu(atlas));
        ASSERT_TRUE(menu);
        QAction* move = item(*menu, "Move to \u201CPrivacy Review\u201D Folder on the iPhone");
        ASSERT_TRUE(move);
        ASSERT_TRUE(move->isEnabled());
        move->trigger();
    }
    // Read from the phone's own icon state on each call, not from the model, so a move that never
    // reached the phone cannot pass.
    const auto folder = [&] { return DeviceCore::HomeScreenState::fromRaw(board->iconState()).appsInFolder("Privacy Review"); };
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return folder().has_value() && !model.isWritingHomeScreen(); }, 30))
        << (model.toast() ? model.toast()->message : "(no toast)");
    EXPECT_EQ(*folder(), std::vector<std::string>{atlas});
}

} // namespace
} // namespace Sorrelby
