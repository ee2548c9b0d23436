/*
 * Runs a change of phones from start to finish: the old phone is scanned and saved, its
 * free-up-space plan is checked, then a second phone is connected and compared with the saved
 * scan. From then on the model describes the new phone, and the old one is known only through its
 * record in the scan store. The store's answers are set up before the model starts, and each phone
 * must be fully scanned before its figures are read. The results feed the comparison, its page and
 * the hand-on checklist in turn.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/freespace/FreeUpSpacePlan.h"
#include "SorrelbyApp/model/phonechange/HandOnChecklist.h"
#include "SorrelbyApp/model/phonechange/NewPhoneCheck.h"

#include "tools/devicesim/DeviceProfile.h"

#include <gtest/gtest.h>

namespace Sorrelby {
namespace {

using ModelTest::DeviceWorld;
using ModelTest::SimulatedDevices;

// The profiles lie outside the fixtures folder, so the path climbs two levels from it.
std::string profilePath(const std::string& name)
{
    return std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/" + name;
}

std::vector<std::string> itemIDs(const std::vector<NewPhoneCheck::Item>& items)
{
    std::vector<std::string> all;
    for (const auto& item : items)
        all.push_back(item.id());
    return all;
}

// An old phone scanned, then a new one with fewer apps connected, through the real device library against
// the simulated devices and the fake store.
class PhoneChangeEndToEndTest : public ModelTest::TaskTest {
protected:
    // Members are destroyed in reverse order, so the model would go before the world and the
    // simulated devices it uses. TearDown releases it earlier still, while the world's clock
    // exists.
    SimulatedDevices sim;
    DeviceWorld world;
    std::unique_ptr<AppModel> model;

    std::string addPhone(const char* profile)
    {
        std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
        DeviceSim::SimulatedDevice device = DeviceSim::DeviceProfile::load(profilePath(profile)).simulatedDevice(&proxy);
        // Copied out first, because the device is moved into the simulator on the next line.
        const std::string udid = device.udid;
        sim.add(std::move(device));
        return udid;
    }

    void TearDown() override
    {
        // The model has to be gone before the base class cleans up.
        ModelTest::releaseModel(model, *world.stores.clock);
        TaskTest::TearDown();
    }

    // Selected, ready, scanned and saved.
    void scanned(const std::string& udid)
    {
        model->select(udid);
        // An idle scan phase alone proves little, since it can also hold before a scan begins; the
        // rows and the saved record show that one has finished. The udid is checked as well, so
        // that the old phone's state can't pass for the new one's.
        ASSERT_TRUE(ModelTest::eventually([&] {
            return model->selectedUDID() == udid && model->connectionState().isReady() && model->deviceInfo() &&
                   model->scanPhase() == AppModel::ScanPhase::idle && !model->allRows().empty() && model->overview() &&
                   !world.stores.scanStore->list(udid).empty();
        })) << model->connectionState().description();
    }
};

TEST_F(PhoneChangeEndToEndTest, FromTheOldPhoneToTheNewOne)
{
    world.storeClient->setExtra({{"primaryGenreName", "Utilities"}, {"trackViewUrl", "https://apps.example/app"}});
    world.storeClient->setUnlisted({"com.example.gone"});
    // The store does not answer for one app.
    world.storeClient->setOffline({"com.example.silent"});
    const std::string old = addPhone("iphone-old.json");
    model = world.make(sim.socket.path());
    // The old phone's record must still be in the store when it is loaded after the second scan.
    model->setScanRetentionPreset(ScanRetention::Preset::everything);
    model->start();
    scanned(old);

    // The old phone's free-up-space plan over its own storage figures.
    const auto plan = FreeUpSpacePlan::make(5'000'000'000, model->overview()->storage, model->allRows(), {});
    // The shortfall is the 5 GB goal less the 4 GB free now, which leaves 1 GB. The 2.5 GB of
    // purgeable space is reported but not subtracted; otherwise nothing would be short.
    EXPECT_EQ(plan.freeNow, 4'000'000'000);
    EXPECT_EQ(plan.purgeable, 2'500'000'000);
    EXPECT_EQ(plan.shortfall(), 1'000'000'000);
    // The plan sets these apps aside instead of offering them for removal. The same two return
    // below as accounts to move.
    std::vector<std::string> flagged;
    for (const auto& group : plan.skipped)
        if (group.skip == FreeUpSpacePlan::Skip::flagged)
            for (const auto& row : group.rows)
                flagged.push_back(row.bundleID());
    EXPECT_EQ(flagged, (std::vector<std::string>{"com.vzw.hss.myverizon", "com.google.Authenticator"}));

    // Joins while the model is running, with the old phone still connected. Selecting it in
    // scanned() is what switches the model over.
    const std::string fresh = addPhone("iphone-new.json");
    scanned(fresh);
    const auto records = world.stores.scanStore->list(old);
    // Reading the front of an empty list would be undefined, so the test stops here first.
    ASSERT_FALSE(records.empty());
    const DeviceCore::AppInventory previous = world.stores.scanStore->load(records.front());

    // The two account apps are on both phones and need no lookup. The app the store won't answer
    // for is asked about separately, so its failure can't affect the other answers.
    std::vector<DeviceCore::InstalledApp> missing, silent;
    for (const auto& app : previous.apps)
        if (app.applicationType == "User" && app.bundleID != "com.google.Authenticator" &&
            app.bundleID != "com.vzw.hss.myverizon")
            (app.bundleID == "com.example.silent" ? silent : missing).push_back(app);
    auto lookups = ModelTest::runToEnd(model->storeResults(missing));
    ASSERT_TRUE(lookups);
    const auto unanswered = ModelTest::runToEnd(model->storeResults(silent));
    ASSERT_TRUE(unanswered);
    // insert() keeps an entry that already exists, but the two batches share no id, so nothing is
    // lost.
    lookups->insert(unanswered->begin(), unanswered->end());

    const auto check = NewPhoneCheck::make(model->allRows(), previous, "Old iPhone", *lookups, "en_US");
    EXPECT_EQ(itemIDs(check.reinstallable), std::vector<std::string>{"com.example.notesplus"});
    EXPECT_EQ(itemIDs(check.gone), std::vector<std::string>{"com.example.gone"});
    EXPECT_EQ(itemIDs(check.unknown), std::vector<std::string>{"com.example.silent"});
    // Each app on the new phone was also on the old one.
    EXPECT_EQ(check.onlyHere, 0);
    std::vector<std::string> accounts;
    for (const auto& row : check.checkAccounts)
        accounts.push_back(row.bundleID());
    // The most urgent comes first, so the order is the reverse of the plan's above.
    EXPECT_EQ(accounts, (std::vector<std::string>{"com.google.Authenticator", "com.vzw.hss.myverizon"}));
    EXPECT_NE(check.page("iPhone").find("<h2>Download again (1)</h2>"), std::string::npos);

    // Describes the selected phone, which is now the new one. No time is passed, so the wording of
    // backup ages is not compared here.
    const auto items = HandOnChecklist::make(model->overview(), model->details(), model->allRows(),
                                             model->deviceInfo()->deviceClass, model->deviceWord());
    std::vector<std::string> ids;
    for (const auto& item : items)
        ids.push_back(item.id);
    // Only the first two steps and the last are pinned; what lies between depends on the device
    // profile.
    EXPECT_EQ(ids.front(), "backup");
    EXPECT_EQ(items[1].id, "accounts");
    EXPECT_EQ(items[1].apps, (std::vector<std::string>{"Google Authenticator", "My Verizon"}));
    EXPECT_EQ(ids.back(), "erase");
}

} // namespace
} // namespace Sorrelby
