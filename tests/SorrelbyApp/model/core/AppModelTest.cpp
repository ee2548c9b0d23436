/*
 * Checks what a model takes from settings, arguments and environment when it is built, and what it
 * writes back. Most tests store values in a fresh world, call make and then compare the model's
 * state with the settings, often from a table of cases. The last one builds the model as the
 * program's launch does, on the folders named by the XDG variables, and checks that the folders
 * are worked out but not created and that no background work starts.
 */
#include "SorrelbyApp/model/ModelTestSupport.h"
#include "SorrelbyApp/model/ModelWorld.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/AppFolders.h"
#include "SorrelbyApp/model/devices/MultiplexerOnDemand.h"

#include "DeviceCore/models/JSONCoding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSignalSpy>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;
using DeviceCore::Bytes;
using Policy = DeviceCore::HomeScreenState::PageFullPolicy;
using ModelTest::ModelWorld;

std::string contents(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string. Binary mode keeps the bytes as they
    // are on disk.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The settings tell raw data from text, so JSON that the model reads as data has to be stored
// through this. A plain string under the same key is ignored, as one of the cases below shows.
Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The keys of the settings file as written.
std::set<std::string> storedKeys(const fs::path& file)
{
    std::set<std::string> keys;
    // With exceptions turned off, unreadable text gives a discarded value that is no object, so a
    // missing or broken file yields an empty set of keys.
    const auto json = nlohmann::json::parse(contents(file), nullptr, false);
    if (json.is_object())
        for (const auto& [key, value] : json.items())
            keys.insert(key);
    return keys;
}

// One device under its own identifier, which is why the case that decodes this text expects a
// count of 1.
const char* identitiesJSON =
    R"({"00008120-AAAA":{"udid":"00008120-AAAA","name":"Kim's iPad","productType":"iPad13,4","lastSeen":790000000.5}})";

TEST(AppModelConstructionTest, SettingsDecideTheFirstPageTheGuideAndTheTips)
{
    // The last two fields have defaults, so that cases without hidden tips or remembered devices
    // can leave them out. tipsHidden is also the expected value of tipsDontShowAgain.
    struct Case {
        const char* name;
        std::map<std::string, DefaultsValue> stored;
        std::vector<std::string> arguments;
        Page page;
        bool guide;
        bool tips;
        bool tipsHidden = false;
        std::size_t identities = 0;
    };
    // A forced start page goes before the stored one, and a stored one before the dashboard that
    // remembered devices lead to; otherwise the start page opens. Forcing a page also keeps the
    // guide and the tips closed, even when the name is no page: "nowhere" gives the start page
    // without the guide.
    const std::vector<Case> cases{
        {"empty settings", {}, {}, Page::start, true, false},
        {"undecodable identities still count as a remembered device",
         {{"devices.identities", bytes("not json")}}, {}, Page::dashboard, true, false},
        {"identities of the wrong kind are no data", {{"devices.identities", "text"}}, {}, Page::start, true, false},
        {"remembered devices", {{"devices.identities", bytes(identitiesJSON)}}, {}, Page::dashboard, true, false,
         false, 1},
        {"a stored page", {{"launch.page", "apps"}, {"devices.identities", bytes("{}")}}, {}, Page::apps, true, false},
        {"a page name with a capital is no page name", {{"launch.page", "Apps"}}, {}, Page::start, true, false},
        {"a forced start page", {{"launch.page", "apps"}}, {"-SorrelbyStartPage", "insights"}, Page::insights, false,
         false},
        {"a forced start page that is no page", {{"SorrelbyStartPage", "nowhere"}}, {}, Page::start, false, false},
        {"no tips by argument", {{"tips.dontShowAgain", true}}, {"-SorrelbyNoTips"}, Page::start, false, false, true},
        {"setup done", {{"setup.done", true}}, {}, Page::start, false, true},
        {"setup done, tips off", {{"setup.done", true}, {"tips.dontShowAgain", true}}, {}, Page::start, false, false,
         true},
        {"setup done by argument", {}, {"-setup.done", "YES"}, Page::start, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A world of its own for each case keeps settings stored by one from deciding the outcome
        // of the next.
        ModelWorld world;
        for (const auto& [key, value] : c.stored)
            world.stored().set(key, value);
        // The first argument is the program's name, so the options of the case have to come after
        // it.
        std::vector<std::string> arguments{"sorrelby"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto model = world.make(arguments);
        EXPECT_EQ(model->page(), c.page);
        EXPECT_EQ(model->showSetupGuide(), c.guide);
        EXPECT_EQ(model->showTips(), c.tips);
        EXPECT_EQ(model->tipsHidden(), c.tipsHidden);
        EXPECT_EQ(model->tipsDontShowAgain(), c.tipsHidden);
        EXPECT_EQ(model->identities().size(), c.identities);
        // The key must be present exactly when the case stored it: falling back to another page
        // does not put that page into the settings.
        EXPECT_EQ(world.defaults->contains("launch.page"), c.stored.count("launch.page") > 0) << "never written here";
    }
}

TEST(AppModelConstructionTest, EmptySettingsGiveTheDefaultsAndWriteBackThreeChoices)
{
    ModelWorld world;
    auto model = world.make();
    EXPECT_EQ(model->appsLayout(), AppsLayout::list);
    EXPECT_EQ(model->scanRetentionPreset(), ScanRetention::Preset::standard);
    EXPECT_EQ(world.scanStore->retention(), ScanRetention::tiered(3, 30, 26, 24));
    EXPECT_EQ(model->homeScreenFullPolicy(), Policy::pushLastToNextPage);
    EXPECT_EQ(model->dashboardLayout(), DashboardLayout());
    EXPECT_TRUE(model->identities().empty());
    EXPECT_TRUE(model->deletionRecords().empty());
    // Comparing the whole set of keys also shows that the dashboard layout and the launch page are
    // not written for empty settings.
    EXPECT_EQ(storedKeys(world.defaultsFile),
              (std::set<std::string>{"apps.layout", "scans.retention", "homescreen.fullPolicy"}));
    EXPECT_EQ(world.defaults->string("apps.layout"), "list");
    EXPECT_EQ(world.defaults->string("scans.retention"), "standard");
    EXPECT_EQ(world.defaults->string("homescreen.fullPolicy"), "pushLastToNextPage");
    // Construction reads and writes settings only.
    EXPECT_FALSE(fs::exists(world.root / "data"));
    EXPECT_FALSE(fs::exists(world.root / "cache"));
    // Building the model starts no background task, which fits the disconnected state checked
    // next.
    EXPECT_EQ(runningTasks(), 0);
    EXPECT_EQ(model->connectionState(), DeviceCore::ConnectionState::disconnected());
}

TEST(AppModelConstructionTest, ChoicesFallBackAndAreStoredInTheirCanonicalForm)
{
    // The choices have different types, so each case brings its own check instead of an expected
    // value.
    struct Case {
        const char* key;
        DefaultsValue stored;
        std::function<void(AppModel&)> check;
        std::string written;
    };
    // Names match exactly, including their case: "Grid" gives the list layout and "Light" the
    // standard preset. A value of another kind, such as true, falls back in the same way.
    const std::vector<Case> cases{
        {"apps.layout", "grid", [](AppModel& m) { EXPECT_EQ(m.appsLayout(), AppsLayout::grid); }, "grid"},
        {"apps.layout", "Grid", [](AppModel& m) { EXPECT_EQ(m.appsLayout(), AppsLayout::list); }, "list"},
        {"apps.layout", true, [](AppModel& m) { EXPECT_EQ(m.appsLayout(), AppsLayout::list); }, "list"},
        {"scans.retention", "everything",
         [](AppModel& m) { EXPECT_EQ(m.scanStore()->retention(), ScanRetention::everything()); }, "everything"},
        {"scans.retention", "light",
         [](AppModel& m) { EXPECT_EQ(m.scanStore()->retention(), ScanRetention::tiered(2, 14, 8, 6)); }, "light"},
        {"scans.retention", "Light",
         [](AppModel& m) { EXPECT_EQ(m.scanRetentionPreset(), ScanRetention::Preset::standard); }, "standard"},
        {"homescreen.fullPolicy", "refuse",
         [](AppModel& m) { EXPECT_EQ(m.homeScreenFullPolicy(), Policy::refuse); }, "refuse"},
        {"homescreen.fullPolicy", "nextPageWithRoom",
         [](AppModel& m) { EXPECT_EQ(m.homeScreenFullPolicy(), Policy::nextPageWithRoom); }, "nextPageWithRoom"},
        {"homescreen.fullPolicy", "sideways",
         [](AppModel& m) { EXPECT_EQ(m.homeScreenFullPolicy(), Policy::pushLastToNextPage); }, "pushLastToNextPage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toJSON().dump());
        ModelWorld world;
        world.stored().set(c.key, c.stored);
        auto model = world.make();
        c.check(*model);
        // The fallback replaces what was stored, so after a start with "Grid" the settings hold
        // "list".
        EXPECT_EQ(world.defaults->string(c.key), c.written);
    }
}

TEST(AppModelConstructionTest, TheStoredDashboardAndTheDeletionHistory)
{
    {
        ModelWorld world;
        const std::string stored = R"({"tiles":["device","storage"],"known":["device","storage","appUse"]})";
        world.stored().set("dashboard.layout", bytes(stored));
        auto model = world.make();
        EXPECT_EQ(model->dashboardLayout().tiles.front(), DashboardTile::device);
        // Two tiles are stored and 15 come out, so decoding adds tiles beyond the stored ones,
        // with the stored first tile still in front.
        EXPECT_EQ(model->dashboardLayout().tiles.size(), 15u);
        // A decoded layout other than the default is written back re-encoded.
        EXPECT_EQ(world.defaults->data("dashboard.layout"), bytes(model->dashboardLayout().toJSON().dump()));
    }
    {
        ModelWorld world;
        // The default layout in another spelling is not written back.
        const std::string stored = R"({"known":[],"showNumbers":true})";
        world.stored().set("dashboard.layout", bytes(stored));
        auto model = world.make();
        EXPECT_EQ(model->dashboardLayout(), DashboardLayout());
        EXPECT_EQ(world.defaults->data("dashboard.layout"), bytes(stored));
    }
    // An empty list, two objects and text that is no JSON: each gives an empty history, and
    // building the model succeeds.
    for (const std::string file : {"[]", "{}", R"({"records":[]})", "nonsense"}) {
        SCOPED_TRACE(file);
        ModelWorld world;
        // Building a world does not make this folder, and an output stream would not create it, so
        // it is made before the file is written.
        fs::create_directories(world.history->fileURL().parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the model reads it.
        std::ofstream(world.history->fileURL()) << file;
        auto model = world.make();
        EXPECT_TRUE(model->deletionRecords().empty());
    }
    {
        ModelWorld world;
        const DeletionRecord record(DeviceCore::Date{790000000}, "00008120-AAAA", "Kim's iPad", "com.example.gone",
                                    "Gone", 100, std::nullopt, std::nullopt, std::nullopt, true);
        // The record goes through the history store itself, so this covers the way from saving to
        // reading at construction.
        world.history->save({record});
        auto model = world.make();
        ASSERT_EQ(model->deletionRecords().size(), 1u);
        EXPECT_EQ(model->deletionRecords().front().bundleID, "com.example.gone");
    }
}

TEST(AppModelConstructionTest, TheLaunchComputesEveryFolderAndCreatesNone)
{
    const fs::path data(std::getenv("XDG_DATA_HOME"));
    const fs::path cache(std::getenv("XDG_CACHE_HOME"));
    // The variable has to be set before launchModel, which takes the socket's path from it. It is
    // removed right afterwards so that later tests in the same process do not see it.
    setenv("SORRELBY_USBMUXD_SOCKET", "/run/test/usbmuxd", 1);
    auto model = AppModel::launchModel();
    unsetenv("SORRELBY_USBMUXD_SOCKET");

    // The manager gives out a general transport. The cast shows that the launch chose the live one
    // and gives access to its path.
    auto* transport = dynamic_cast<DeviceCore::LiveTransport*>(model->manager()->transport().get());
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->usbmuxdPath(), "/run/test/usbmuxd");
    EXPECT_EQ(model->manager()->timeouts(), DeviceCore::Timeouts::default_());
    auto* client = dynamic_cast<const AppStoreMetadata::URLSessionHTTPClient*>(model->storeClient().get());
    ASSERT_TRUE(client);
    EXPECT_EQ(client->timeout(), 20);

    EXPECT_EQ(model->storeCacheDirectory(), applicationFolder(UserFolder::caches, "StoreLookup"));
    EXPECT_EQ(model->iconStore()->root(), applicationFolder(UserFolder::caches, "Icons"));
    EXPECT_EQ(model->history()->fileURL(), applicationFolder(UserFolder::applicationSupport, "deletions.json"));
    EXPECT_EQ(model->snapshots()->root(), applicationFolder(UserFolder::applicationSupport, "HomeScreenLayouts"));
    EXPECT_EQ(model->scanStore()->root(), applicationFolder(UserFolder::applicationSupport, "Scans"));
    EXPECT_EQ(model->healthStore()->root(), applicationFolder(UserFolder::applicationSupport, "Health"));
    EXPECT_EQ(model->defaults()->file(), applicationFolder(UserFolder::preferences, "defaults.json"));
    // Going up twice drops the component and the bundle identifier and leaves the base folder.
    // This compares with the variable itself, whereas the checks above rely on applicationFolder
    // for their expected values.
    EXPECT_EQ(model->iconStore()->root().parent_path().parent_path(), cache);
    EXPECT_EQ(model->scanStore()->root().parent_path().parent_path(), data);
    // The launch reads the settings file of the test run, so the retention is compared with the
    // model's own preset and not with a fixed one.
    EXPECT_EQ(model->scanStore()->retention(), model->scanRetentionPreset().retention());
    // A missing multiplexer socket counts as no device attached when the program is installed.
    const char* path = std::getenv("PATH");
    // PATH may be unset, in which case an empty string is passed on in place of null.
    EXPECT_EQ(model->deviceEnvironment().multiplexerStartsOnDemand(),
              multiplexerStartsOnDemand("/run/test/usbmuxd", path ? path : ""));
    EXPECT_EQ(model->deviceEnvironment().discoveryTimeout, 3);

    // Nothing was made under the data and cache folders; the settings are the one file written.
    EXPECT_TRUE(!fs::exists(data) || fs::is_empty(data));
    // is_empty throws for a path that does not exist, so existence is tested first. A folder that
    // is there but empty is accepted too.
    EXPECT_TRUE(!fs::exists(cache) || fs::is_empty(cache));
    // The event loop gets a turn before the checks below, so that work put off until after
    // construction would show up as a running task.
    ASSERT_TRUE(ModelTest::pumpUntil([] { return true; }));
    EXPECT_EQ(runningTasks(), 0);
    EXPECT_FALSE(model->eventsTask());
    EXPECT_TRUE(model->devices().empty());
    EXPECT_FALSE(model->session());
    EXPECT_EQ(model->connectionState(), DeviceCore::ConnectionState::disconnected());
}

} // namespace
} // namespace Sorrelby
