/*
 * Takes the app list through a whole round with saved files, simulated devices and the toolbar's
 * own buttons. A scan, usage events and stability events are written first, because the model
 * opens the same stores and turns them into rows once the phone is connected. Store listings then
 * complete the rows, the toolbar filters and sorts them, and finally another device is connected
 * and left again. The order matters: files before the model, the device refresh before connecting,
 * and a wait before the rows are read.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/model/DeviceWorld.h"

#include "SorrelbyApp/views/apps/AppsToolbar.h"

#include "SorrelbyApp/model/stores/StoreFiles.h"

#include "DeviceCore/models/AppUsageReport.h"
#include "DeviceCore/models/StabilityReport.h"

#include <QToolButton>

#include <fstream>

namespace Sorrelby {
namespace {

using ModelTest::DeviceWorld;
using ModelTest::SimulatedDevices;
using ModelTest::eventually;
using ModelTest::runToEnd;

// This second device has no saved scan, so its list stays empty.
constexpr const char* otherUDID = "00008120-000B0B000002";

// Finds a menu entry by its exact text. The test does not open the menu, so it emits aboutToShow
// itself; entries set up on that signal are then there to be found. An unknown text is recorded as
// a failure and gives null.
QAction* choice(QToolButton* button, const QString& text)
{
    QMenu* menu = button->menu();
    emit menu->aboutToShow();
    for (QAction* each : menu->actions())
        if (!each->isSeparator() && each->text() == text)
            return each;
    ADD_FAILURE() << "no choice " << text.toStdString();
    return nullptr;
}

std::vector<std::string> idsOf(const std::vector<AppRow>& rows)
{
    std::vector<std::string> ids;
    for (const AppRow& row : rows)
        ids.push_back(row.bundleID());
    return ids;
}

// Writes one health store as an object with an empty "processed" list and the given events. The
// stream is a temporary that closes at the end of its statement, so the file is complete when the
// function returns.
void writeHealthFile(const std::filesystem::path& root, const std::string& udid, const char* name,
                     const nlohmann::json& events)
{
    const auto folder = StoreFiles::deviceFolder(root, udid);
    ASSERT_TRUE(folder);
    std::filesystem::create_directories(*folder);
    std::ofstream(*folder / name) << nlohmann::json{{"processed", nlohmann::json::array()}, {"events", events}}.dump();
}

class AppListEndToEndTest : public ModelTest::TaskTest {
protected:
    SimulatedDevices sim;
    DeviceWorld world;
    std::unique_ptr<AppModel> model;

    // The model is let go here, while the simulated devices and the stores are still alive; as
    // members they last until the fixture itself is destroyed.
    void TearDown() override
    {
        ModelTest::releaseModel(model, *world.stores.clock);
        TaskTest::TearDown();
    }

    bool readyWith(const std::string& udid)
    {
        // The id is compared as well, so that a ready state left from the previous device does not
        // pass for the new one.
        return eventually([&] {
            const auto* info = model->connectionState().readyInfo();
            return info && info->udid == udid && model->deviceInfo();
        });
    }
};

TEST_F(AppListEndToEndTest, TheSavedAppsBecomeRowsAndTheToolbarNarrowsAndOrdersThem)
{
    sim.add(ViewTest::profileDevice("iphone-full.json"));
    sim.add(SimulatedDevices::device(otherUDID, "Work Phone"));
    const std::string phone = ViewTest::phoneUDID;
    auto named = [](const std::string& id, const std::string& name, std::int64_t size) {
        DeviceCore::InstalledApp app = ModelTest::app(id, size, 0);
        app.displayName = name;
        return app;
    };
    // The order of the scan (zither, banjo, cello), by size (zither, cello, banjo) and by name
    // (banjo, cello, zither) all differ, so each check below can tell which order is in force.
    ModelTest::saveScan(*world.stores.scanStore, phone, 790000000,
                        {named("org.example.zither", "Zither", 300), named("org.example.banjo", "Banjo", 100),
                         named("org.example.cello", "Cello", 200)});
    const std::filesystem::path health = world.stores.root / "data" / "Health";
    // Twelve opens and 3900 seconds, which is 3600 + 300 and so reads "1h 5m" in the row.
    DeviceCore::AppUsageEvent used{"org.example.banjo", 12, 3900, DeviceCore::Date{780000000}, DeviceCore::Date{780003600}};
    writeHealthFile(health, phone, "usage.json", nlohmann::json::array({used}));
    // This event keeps its default kind, which counts as a crash; the next one is set to
    // closedForMemory. Cello must therefore show one of each.
    DeviceCore::StabilityEvent crash;
    crash.bundleID = "org.example.cello";
    crash.date = DeviceCore::Date{785000000};
    DeviceCore::StabilityEvent byProcess;
    byProcess.kind = DeviceCore::StabilityEvent::Kind::closedForMemory;
    byProcess.bundleID = "org.example.cello";
    writeHealthFile(health, phone, "stability.json", nlohmann::json::array({crash, byProcess}));

    model = world.make(sim.socket.path());
    AppsToolbar toolbar(*model);
    runToEnd(model->refreshDevices(false)); // lists both devices: connecting asks only for listed ones
    runToEnd(model->connect(phone));
    ASSERT_TRUE(readyWith(phone)) << model->connectionState().description();
    // Rows and listings arrive separately. Waiting for the count alone could let the checks run
    // before the listings are in.
    ASSERT_TRUE(eventually([&] { return model->allRows().size() == 3 && model->allRows()[2].listing(); }));

    // One row per saved app, in the scan's order, with the fake listings, the saved usage and stability.
    const std::vector<AppRow>& rows = model->allRows();
    EXPECT_EQ(idsOf(rows), (std::vector<std::string>{"org.example.zither", "org.example.banjo", "org.example.cello"}));
    for (const AppRow& row : rows) {
        ASSERT_NE(row.listing(), nullptr) << row.bundleID();
        EXPECT_EQ(row.listing()->name, "Listing of " + row.bundleID());
    }
    EXPECT_EQ(rows[1].usageText(), "1h 5m \u00B7 12 opens");
    // No recorded use gives an empty AppUsage, whereas an app without stability events, further
    // down, has no value at all.
    EXPECT_EQ(rows[0].usage(), AppUsage{}) << "the summary leaves it out: no use";
    ASSERT_TRUE(rows[2].stability());
    EXPECT_EQ(rows[2].stability()->crashes, 1);
    EXPECT_EQ(rows[2].stability()->closedForMemory, 1);
    EXPECT_EQ(rows[0].stability(), std::nullopt);
    EXPECT_EQ(model->rowsByID().at("org.example.cello"), rows[2]);
    EXPECT_EQ(idsOf(model->visibleRows()),
              (std::vector<std::string>{"org.example.zither", "org.example.cello", "org.example.banjo"}))
        << "largest first";

    // Choices in the toolbar.
    choice(toolbar.filterButton(), "Crashed While Watched")->trigger();
    EXPECT_EQ(idsOf(model->visibleRows()), (std::vector<std::string>{"org.example.cello"}));
    choice(toolbar.filterButton(), "All Apps")->trigger();
    QTest::mouseClick(toolbar.gridButton(), Qt::LeftButton);
    ASSERT_EQ(model->appsLayout(), AppsLayout::grid);
    choice(toolbar.sortButton(), "Name")->trigger();
    EXPECT_EQ(idsOf(model->visibleRows()),
              (std::vector<std::string>{"org.example.banjo", "org.example.cello", "org.example.zither"}));
    choice(toolbar.sortButton(), "Z to A")->trigger();
    EXPECT_EQ(idsOf(model->visibleRows()),
              (std::vector<std::string>{"org.example.zither", "org.example.cello", "org.example.banjo"}));
    // The search ignores case and the blanks around the text.
    model->setSearchText("  CELLO\t");
    EXPECT_EQ(idsOf(model->visibleRows()), (std::vector<std::string>{"org.example.cello"}));
    model->setSearchText("o");
    // Zither has no "o" in its name and still passes the search, so more than the display name is
    // searched. The filter then leaves out banjo, the one app with recorded opens.
    choice(toolbar.filterButton(), "Not Opened Lately")->trigger();
    const std::vector<std::string> narrowed = idsOf(model->visibleRows());
    EXPECT_EQ(narrowed, (std::vector<std::string>{"org.example.zither", "org.example.cello"}));

    // Another device and back: the list's choices stay.
    const AppFilter filter = model->filter();
    const std::vector<AppRowComparator> order = model->sortOrder();
    runToEnd(model->connect(std::string(otherUDID)));
    ASSERT_TRUE(readyWith(otherUDID));
    EXPECT_TRUE(model->allRows().empty());
    runToEnd(model->connect(phone));
    ASSERT_TRUE(readyWith(phone));
    ASSERT_TRUE(eventually([&] { return model->allRows().size() == 3 && model->allRows()[2].listing(); }));
    EXPECT_EQ(model->filter(), filter);
    EXPECT_EQ(model->searchText(), "o");
    EXPECT_EQ(model->sortOrder(), order);
    EXPECT_EQ(model->appsLayout(), AppsLayout::grid);
    EXPECT_EQ(idsOf(model->visibleRows()), narrowed);
    // The button names the sort key only; the order is still Z to A.
    EXPECT_EQ(toolbar.sortButton()->text(), "Sort: Name");
    EXPECT_FALSE(toolbar.sortButton()->isHidden());
}

} // namespace
} // namespace Sorrelby
