/*
 * Checks the many-apps profile at two levels. The first tests load the profile and compare its
 * apps, icons and icon layout directly, including how generated layouts fill pages on several
 * screen sizes. The later ones put the profile behind a simulated phone, connect a session to it,
 * change the springboard or lockdown state while connected, and look at what the session's
 * asynchronous calls deliver. Those tests release their session as the last step.
 */
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include "DeviceCore/homescreen/HomeScreenLayout.h"
#include "DeviceCore/homescreen/HomeScreenMetrics.h"
#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/session/DeviceSession.h"
#include "devicesim/session/SessionRelease.h"
#include "devicesim/session/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace DeviceCore;
using namespace DeviceSim;

namespace {

// The profiles are found relative to the fixtures directory, two levels up, so SORRELBY_FIXTURES
// must be defined by the build as a string.
std::string profilePath(const std::string& name)
{
    return std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/" + name;
}

// Every app of a layout item list, folders included, with where it was met.
void collect(const std::vector<HomeScreenLayout::Item>& items, std::set<std::string>& ids, int& folders, int& widgets)
{
    // Results are added to the caller's set and counters, which lets one set span the dock and all
    // pages. An app met twice is still one entry in the set.
    for (const auto& item : items) {
        if (auto id = item.bundleID())
            ids.insert(*id);
        // A folder has pages of its own, so the walk recurses into each; the apps inside count as
        // placed just like those outside.
        if (const auto* folder = item.asFolder()) {
            ++folders;
            for (const auto& page : folder->pages)
                collect(page, ids, folders, widgets);
        }
        if (item.asWidgetStack())
            ++widgets;
    }
}

// The simulated multiplexer with the many-apps phone, whose springboard a test can reach.
struct ManyAppsPhone {
    // Has to stay declared before the phone: members are initialised in declaration order, and the
    // phone's initialiser assigns this pointer. Declared after it, the pointer would not yet be
    // constructed at that moment.
    std::shared_ptr<SimulatedSpringboard> board; // set while `phone` is made
    SessionTest::SimulatedPhone phone{[this](SimulatedDevice& device) {
        const DeviceProfile profile = DeviceProfile::load(profilePath("iphone-many.json"));
        std::shared_ptr<InstallationProxyService> proxy;
        // The proxy is handed out through the pointer argument, and the springboard installed next
        // is given that same proxy, so the order of these two calls matters.
        SimulatedDevice made = profile.simulatedDevice(&proxy);
        board = installSpringboard(made, profile.springboard, proxy.get());
        // The whole device is overwritten below, so the identity it came with is copied over
        // first; otherwise the phone would take on the UDID and product ID of the profile.
        made.udid = device.udid;
        made.productID = device.productID;
        device = std::move(made);
    }};
};

TEST(ManyAppsProfile, EveryOneOfItsAppsHasAnIconAndAPlace)
{
    const DeviceProfile profile = DeviceProfile::load(profilePath("iphone-many.json"));
    std::size_t listed = 0;
    // The condition adds 1 or 0, so hidden apps and those of other types are left out of the 300.
    for (const auto& app : profile.apps)
        listed += !app.hidden && app.applicationType() == "User";
    EXPECT_GE(listed, 300u);

    const HomeScreenLayout layout = HomeScreenLayout::parse(profile.springboard.iconState);
    EXPECT_TRUE(layout.unknownKeys.empty());
    std::set<std::string> placed;
    int folders = 0, widgets = 0;
    collect(layout.dock, placed, folders, widgets);
    EXPECT_EQ(layout.dock.size(), 4u);
    for (const auto& page : layout.pages)
        collect(page, placed, folders, widgets);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(widgets, 1);
    // Hidden apps are checked here too. An app without an icon entry makes at() throw, which also
    // fails the test.
    for (const auto& app : profile.apps) {
        EXPECT_TRUE(placed.count(app.bundleID())) << app.bundleID();
        EXPECT_TRUE(profile.springboard.icons.at(app.bundleID()).png) << app.bundleID();
    }
    // The app that is not downloaded has its icon on the Home Screen.
    EXPECT_TRUE(placed.count("com.example.parked"));
    EXPECT_TRUE(std::any_of(profile.apps.begin(), profile.apps.end(),
                            [](const SimulatedApp& app) { return app.hidden && app.bundleID() == "com.example.parked"; }));
    // Apps stand beside the widget on the first page.
    ASSERT_FALSE(layout.pages.empty());
    EXPECT_TRUE(layout.pages[0].front().asWidgetStack());
    EXPECT_TRUE(layout.pages[0].at(1).asApp());
    // The same raw icon state is read through the second model, which has to agree with the layout
    // on the single widget.
    const auto state = HomeScreenState::fromRaw(profile.springboard.iconState);
    ASSERT_EQ(state.widgets().size(), 1u);
    EXPECT_EQ(state.widgets()[0].specs().size(), 1u);

    EXPECT_EQ(profile.springboard.previewWallpaper, profile.springboard.homeWallpaper);
    EXPECT_NE(profile.springboard.lockWallpaper, profile.springboard.homeWallpaper);
    for (const char* sharing : {"com.example.app0", "com.example.app3", "com.example.app6"})
        EXPECT_TRUE(profile.containers.count(sharing)) << sharing;
}

// Pages are filled by cells: the widget's span counts, so no page holds more than its grid, on any screen.
TEST(ManyAppsProfile, NoPageHoldsMoreThanItsCells)
{
    const DeviceProfile profile = DeviceProfile::load(profilePath("iphone-many.json"));
    for (const MetricsPreset preset :
         {MetricsPreset::phone, MetricsPreset::foldableOpen, MetricsPreset::foldableClosed, MetricsPreset::iPad}) {
        const PlistDictionary raw = SimulatedSpringboard::metrics(preset);
        // The optional is dereferenced at once, so each preset must yield metrics that parse.
        const HomeScreenMetrics metrics = *HomeScreenMetrics::fromRaw(raw, std::nullopt);
        // The icon state is generated anew from the preset's own metrics, so the same apps spread
        // over a different number of cells per page each time.
        const HomeScreenState state =
            HomeScreenState::fromRaw(SimulatedSpringboard::mixedIconStateFor(profile.apps, raw));
        const auto lists = state.raw();
        // Index 0 holds the dock, which is why the loops start at 1 and the messages print page -
        // 1. More than two lists means at least two pages, so the check for full pages below runs
        // at least once.
        ASSERT_GT(lists.size(), 2u);
        for (std::size_t page = 1; page < lists.size(); ++page)
            EXPECT_LE(HomeScreenState::cellsUsed(lists[page], metrics), metrics.pageCells())
                << "preset " << static_cast<int>(preset) << ", page " << page - 1;
        // Every page but the last is full.
        for (std::size_t page = 1; page + 1 < lists.size(); ++page)
            EXPECT_EQ(HomeScreenState::cellsUsed(lists[page], metrics), metrics.pageCells())
                << "preset " << static_cast<int>(preset) << ", page " << page - 1;
    }
    const auto lists = HomeScreenState::fromRaw(profile.springboard.iconState).raw();
    ASSERT_GT(lists.size(), 2u);
    // Fifteen apps and the folder take one cell each, 16 in all, and the widget spans the other 8,
    // which makes 24 cells from only 17 items.
    EXPECT_EQ(HomeScreenState::cellsUsed(lists[1], HomeScreenMetrics::iPhone()), 24);
    EXPECT_EQ(lists[1].size(), 17u) << "the widget, 15 apps and the folder";
}

TEST(ManyAppsProfile, IconRequestsAreCountedByAppAndConnection)
{
    using SessionTest::await;
    ManyAppsPhone many;
    auto session = many.phone.connected();

    const std::vector<std::string> asked{"com.example.app1", "com.example.app2", "com.example.parked"};
    // The wrapper turns the callback style into a result that can be tested: the session gets a
    // completion to call, and the test goes on with what was delivered.
    const auto icons = await<std::map<std::string, Bytes>>([&](auto done) { session->appIcons(asked, {}, done); });
    ASSERT_TRUE(icons.ok());
    EXPECT_EQ(icons->size(), 3u);
    const auto second = await<std::map<std::string, Bytes>>([&](auto done) { session->appIcons({"com.example.app1"}, {}, done); });
    ASSERT_TRUE(second.ok());

    const auto requests = many.board->iconRequests();
    // Three icons from the first call and one from the second. The first three share a connection
    // and follow the order asked, while the second call opens another.
    ASSERT_EQ(requests.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(requests[i].bundleID, asked[i]);
    EXPECT_EQ(requests[0].connection, requests[2].connection);
    EXPECT_NE(requests[3].connection, requests[0].connection);
    EXPECT_EQ(many.board->iconRequestCounts(),
              (std::map<std::string, std::size_t>{{"com.example.app1", 2}, {"com.example.app2", 1}, {"com.example.parked", 1}}));
    many.board->clearRequests();
    EXPECT_TRUE(many.board->iconRequests().empty());
    SessionTest::releaseSession(session);
}

TEST(ManyAppsProfile, AnIconDateAndTheMetricsChangeBetweenReads)
{
    using SessionTest::await;
    ManyAppsPhone many;
    auto session = many.phone.connected();

    // One second after the date that the untouched app41 still reports below, so the two can be
    // told apart.
    const Date later = *Date::parseISO8601("2024-05-01T12:00:01Z");
    many.board->setIconModificationDate("com.example.app40", later);
    // Both changes come after the session has connected, so the reads below must fetch the present
    // state from the phone.
    many.board->setMetricsPreset(MetricsPreset::foldableClosed);

    const auto layout = await<HomeScreenLayout>([&](auto done) { session->homeScreenLayout(done); });
    ASSERT_TRUE(layout.ok());
    const auto dates = layout->iconModificationDates();
    EXPECT_EQ(dates.at("com.example.app40"), later);
    EXPECT_EQ(dates.at("com.example.app41"), *Date::parseISO8601("2024-05-01T12:00:00Z"));
    const auto metrics = await<std::optional<HomeScreenMetrics>>([&](auto done) { session->homeScreenMetrics(done); });
    // Two layers are checked in order: whether the call succeeded, then whether the phone gave any
    // metrics. The && keeps a failed result from being dereferenced.
    ASSERT_TRUE(metrics.ok() && metrics->has_value());
    EXPECT_EQ((*metrics)->columns, 4);
    EXPECT_EQ((*metrics)->rows, 5);
    EXPECT_EQ((*metrics)->widthPoints, 466);
    EXPECT_EQ((*metrics)->heightPoints, 678);
    SessionTest::releaseSession(session);
}

TEST(ManyAppsProfile, AServiceRefusedAsLockedFailsItsOperationsOnly)
{
    using SessionTest::await;
    ManyAppsPhone many;
    auto session = many.phone.connected();
    // The refusal is added to the device while the session is already connected, so it takes
    // effect when the service is next started.
    many.phone.simulator.update(many.phone.muxID, [](SimulatedDevice& device) {
        device.lockdown.refusedServices["com.apple.mobile.installation_proxy"] = "PasswordProtected";
    });

    const auto listing = await<std::vector<InstalledApp>>([&](auto done) { session->listApps({}, done); });
    ASSERT_FALSE(listing.ok());
    EXPECT_EQ(listing.error(), DeviceError::locked());
    // The springboard is a different service from the refused one, so the same session can still
    // fetch the layout.
    const auto layout = await<HomeScreenLayout>([&](auto done) { session->homeScreenLayout(done); });
    EXPECT_TRUE(layout.ok());

    many.phone.simulator.update(many.phone.muxID, [](SimulatedDevice& device) { device.lockdown.refusedServices.clear(); });
    // The same session is used again without reconnecting: an earlier refusal must not stick to
    // it.
    const auto again = await<std::vector<InstalledApp>>([&](auto done) { session->listApps({}, done); });
    ASSERT_TRUE(again.ok());
    EXPECT_GE(again->size(), 300u);
    SessionTest::releaseSession(session);
}

} // namespace
