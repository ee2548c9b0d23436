#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/apps/AppTableView.h"
#include "SorrelbyApp/views/apps/AppsPageBars.h"
#include "SorrelbyApp/views/inspector/AppDetailView.h"
#include "SorrelbyApp/views/inspector/AppPrivacySections.h"
#include "SorrelbyApp/views/inspector/MultiSelectionDetail.h"
#include "SorrelbyApp/views/inspector/SingleAppDetail.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"
#include "SorrelbyApp/views/widgets/DetailSection.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace Sorrelby {
namespace {

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    // Views taken out of a window go at once, so that no lookup finds them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The full simulated phone, scanned on connecting, with the inspector beside its Apps page.
class InspectorEndToEndTest : public ViewTest::SceneTest {
protected:
    std::int64_t device = 0;

    void SetUp() override { device = world.simulator.addDevice(ViewTest::profileDevice("iphone-full.json")); }

    bool scanned()
    {
        return ViewTest::pumpUntil(
            [&] { return world.model().lastScan() && world.model().scanPhase() == AppModel::ScanPhase::idle &&
                         world.model().allRows().size() >= 24; },
            60);
    }
};

TEST_F(InspectorEndToEndTest, StatesSectionsAndTheWayToAppsThatAskForTheCamera)
{
    ContentView& window = openWindow();
    ASSERT_TRUE(becomesReady());
    ASSERT_TRUE(scanned());
    AppModel& model = world.model();
    model.setPage(Page::apps);
    settle();
    AppDetailView* details = window.details();
    ASSERT_TRUE(details);
    ASSERT_TRUE(window.isInspectorShown());
    EXPECT_EQ(details->state(), AppDetailView::State::noSelection);
    EXPECT_EQ(details->unavailable()->title(), "No App Selected");

    model.setSelection({"com.example.app1", "com.example.app2"});
    settle();
    ASSERT_EQ(details->state(), AppDetailView::State::multiple);
    EXPECT_EQ(details->multiple()->header()->text(), "2 apps selected");
    EXPECT_EQ(details->multiple()->uninstallButton()->text(), "Uninstall 2 Now\u2026");

    // One app with its Privacy section open; a scan with its store lookup leaves it open.
    model.setSelection({"com.example.app1"});
    settle();
    ASSERT_EQ(details->state(), AppDetailView::State::single);
    SingleAppDetail* detail = details->single();
    EXPECT_EQ(detail->findChild<QLabel*>("header.name")->text(), "Example 1");
    detail->privacySections()->privacySection()->titleRow()->click();
    // The store lookup reports its progress while the scan runs (the offline store may answer before the
    // scan gets that far, so the report is also made here); each report redraws the open inspector.
    bool scanning = false;
    QObject::connect(&model, &AppModel::scanPhaseChanged, detail, [&] {
        if (model.scanPhase() == AppModel::ScanPhase::idle)
            return;
        scanning = true;
        model.setStoreProgress(AppModel::StoreProgress{1, 24});
    });
    model.scan();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return scanning && model.scanPhase() == AppModel::ScanPhase::idle; }, 60));
    settle();
    ASSERT_EQ(details->single(), detail);
    EXPECT_TRUE(detail->privacySections()->privacySection()->isOpen());

    // From the Home Screen editor's inspector, Camera leads to the apps that can ask for it.
    model.setPage(Page::homeScreen);
    settle();
    SingleAppDetail standalone(model.selectedRows().front(), model);
    standalone.privacySections()->privacySection()->titleRow()->click();
    QPushButton* camera = nullptr;
    for (QPushButton* button : standalone.privacySections()->findChildren<QPushButton*>())
        if (button->accessibleName() == "Camera")
            camera = button;
    ASSERT_TRUE(camera);
    camera->click();
    settle();
    EXPECT_EQ(model.page(), Page::apps);
    auto* page = qobject_cast<AppTableView*>(window.detail()->content());
    ASSERT_TRUE(page && page->backBar());
    EXPECT_EQ(page->backBar()->backButton()->text(), "Back to Home Screen");
    EXPECT_EQ(page->backBar()->descriptionLabel()->text(), "Showing apps that can ask for camera");
    const std::vector<AppRow> shown = model.visibleRows();
    ASSERT_FALSE(shown.empty());
    for (const AppRow& row : shown)
        EXPECT_TRUE(row.hasPermission(DeviceCore::AppPermission::camera)) << row.bundleID();

    // Unplugged: "No Device", whatever is selected; shown from its saved scan, the normal inspector.
    const std::string udid = model.deviceInfo()->udid;
    model.setSelection({"com.example.app1"});
    world.simulator.removeDevice(device);
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return !model.connectionState().isReady(); }, 15));
    settle();
    ASSERT_FALSE(model.isOffline());
    EXPECT_EQ(details->state(), AppDetailView::State::noDevice);
    EXPECT_EQ(details->unavailable()->title(), "No Device");
    EXPECT_EQ(details->unavailable()->description(), "Connect an iPhone or iPad to see its apps.");
    ASSERT_FALSE(model.scanStore()->list(udid).empty());
    model.selectOffline(udid);
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.isOffline() && !model.allRows().empty(); }, 15));
    model.setSelection({"com.example.app1"});
    settle();
    EXPECT_EQ(details->state(), AppDetailView::State::single);
    ASSERT_TRUE(details->single());
    EXPECT_FALSE(details->single()->findChild<QPushButton*>("addToTray")->isEnabled());
}

} // namespace
} // namespace Sorrelby
