/*
 * Drives the Home Screen operations of a DeviceSession against a simulated phone and checks both
 * ends: the result the caller gets, and the requests, connections and stored state the simulator
 * records. HomePhone builds the simulator, connects a session and turns the callback-style calls
 * into plain results. A test sets content or faults on the simulated springboard, runs an
 * operation, then looks at what was sent and what came back. The timing tests pair a silent or
 * late reply with a time limit, a cancel or a stop token, because what is kept and whether the
 * session stays ready depend on which of these ends the wait.
 */
#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/homescreen/HomeScreenTestSupport.h"
#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/services/SpringboardClient.h"
#include "SessionRelease.h"
#include "SessionTestSupport.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace DeviceCore;
using namespace SessionTest;
using DeviceSim::IconReply;
using DeviceSim::MetricsPreset;
using DeviceSim::MetricsVariant;
using DeviceSim::SimulatedDevice;
using DeviceSim::SimulatedSpringboard;
using DeviceSim::SpringboardContent;
using DeviceSim::SpringboardFault;

namespace DeviceCore {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace that
// holds DeviceSession. A failed comparison then prints sizes instead of whole images.
inline void PrintTo(const DeviceSession::WallpaperSet& set, std::ostream* out)
{
    // Absent and empty must look different, since the tests tell them apart: no image prints
    // "lock=absent ", an empty one "lock=0 bytes ".
    const auto field = [out](const char* name, const std::optional<Bytes>& image) {
        *out << name << (image ? "=" + std::to_string(image->size()) + " bytes " : "=absent ");
    };
    field("home", set.home);
    field("lock", set.lock);
    field("preview", set.preview);
}
} // namespace DeviceCore

namespace {

// The order matters to the tests that block one icon: app1 is the second request and app3 the
// last, and the expected progress counts follow from that.
const std::vector<std::string> appIDs{"com.example.app0", "com.example.app1", "com.example.app2", "com.example.app3"};

// The sample content for four apps, with its icon state replaced by a fixture. The fixture
// supplies the apps the state tests move and look up, and an unknown key that has to survive a
// round trip.
SpringboardContent sampleContent()
{
    SpringboardContent content =
        SpringboardContent::sample(DeviceSim::InstallationProxyService::sampleApps(4), MetricsPreset::phone);
    content.iconState = decodePlist(HomeScreenTest::readFixture("iconstate-rich.plist"));
    return content;
}

// The simulated phone with springboardservices, and a session connected to it.
struct HomePhone {
    // Set by the callback in the constructor. The tests use it to change the device's behaviour
    // while a session is connected, and to read what the device received.
    std::shared_ptr<SimulatedSpringboard> springboard;
    std::unique_ptr<SimulatedPhone> phone;
    std::shared_ptr<DeviceSession> session;

    // The content, the time limits and a last change to the device can be replaced. The customize
    // callback may be left empty, which is why it is tested before the call.
    explicit HomePhone(SpringboardContent content = sampleContent(), Timeouts timeouts = shortTimeouts(),
                       const std::function<void(SimulatedDevice&)>& customize = {})
    {
        // The callback captures the constructor's parameters by reference and fills in
        // springboard, so it has to run before the constructor returns. The springboard is
        // installed first and customize runs after it, so customize sees a device that already has
        // the service.
        phone = std::make_unique<SimulatedPhone>([&](SimulatedDevice& device) {
            springboard = DeviceSim::installSpringboard(device, content);
            if (customize)
                customize(device);
        });
        // Connected last, so the session meets the device with its content and customization in
        // place.
        session = phone->connected(timeouts);
    }
    // The body runs before the members are destroyed, so the session is released while the
    // simulated phone and its springboard still exist.
    ~HomePhone() { releaseSession(session); }

    // Like the wrappers below, this hands the session a done callback through await and returns
    // what the callback was given, so a test reads as a sequence of plain calls.
    Result<HomeScreenState> state() { return await<HomeScreenState>([&](auto done) { session->homeScreenState(done); }); }
    Result<HomeScreenLayout> layout()
    {
        return await<HomeScreenLayout>([&](auto done) { session->homeScreenLayout(done); });
    }
    Result<void> write(const HomeScreenState& state)
    {
        return await<void>([&](auto done) { session->setHomeScreenState(state, done); });
    }
    Result<std::optional<HomeScreenMetrics>> metrics()
    {
        return await<std::optional<HomeScreenMetrics>>([&](auto done) { session->homeScreenMetrics(done); });
    }
    Result<DeviceSession::WallpaperSet> wallpapers()
    {
        return await<DeviceSession::WallpaperSet>([&](auto done) { session->wallpaperSet(done); });
    }
    // Progress is optional. When given, it gathers the (count, total) pairs in the order they are
    // reported, so a test can check how far the loop came as well as what it returned.
    Result<std::map<std::string, Bytes>> icons(const std::vector<std::string>& ids,
                                               std::vector<std::pair<int, int>>* progress = nullptr)
    {
        return await<std::map<std::string, Bytes>>([&](auto done) {
            session->appIcons(ids, [progress](int count, int total) { if (progress) progress->emplace_back(count, total); },
                              done);
        });
    }
    // Counts requests as the simulator received them, answered or not. A request held by a silence
    // fault is included, which lets other threads wait for it to arrive.
    std::size_t iconRequests() const
    {
        const auto commands = springboard->commands();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), "getIconPNGData"));
    }
};

// The device side counts a connection once it serves it, which may come after the client closed it.
bool eventually(const std::function<bool()>& condition)
{
    // Polls for at most two seconds. The condition is tested before the deadline, so it runs at
    // least once, and a timeout returns false instead of failing the test; a helper thread that
    // ignores the result simply goes on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The image the simulator holds for an app, to compare with what the session returned. The
// identifier must be in the content and must have an image: at() throws for an unknown one, and
// the optional is dereferenced without a test.
Bytes iconOf(const HomePhone& phone, const std::string& id)
{
    return *phone.springboard->content().icons.at(id).png;
}

// Drops the value and keeps success or the error, so operations with different result types can
// share one function signature in a table of cases.
template <typename T> Result<void> outcome(const Result<T>& result)
{
    return result.ok() ? Result<void>() : Result<void>(result.error());
}

} // namespace

// Reads the state, edits it locally, writes it and compares the device's copy with the edit.
// Anything lost in decoding, editing or encoding shows up as a difference.
TEST(DeviceSessionHomeScreen, AnEditedStateIsExactlyWhatTheDeviceStores)
{
    HomePhone phone;
    auto state = phone.state();
    ASSERT_TRUE(state.ok()) << state.error().what();
    EXPECT_EQ(decodePlist(state->plist()), phone.springboard->iconState());
    // The format version goes out as the text "2", not as an integer, and the comparison covers
    // the whole dictionary, so an additional key would fail it too.
    EXPECT_EQ(phone.springboard->requests().at(0),
              (PlistDictionary{{"command", "getIconState"}, {"formatVersion", "2"}}));

    // The edit gives a new state and sends nothing; the device changes with the write below.
    const HomeScreenState edited = state->moving("com.example.three", HomeScreenState::Destination::dock(),
                                                 HomeScreenMetrics::iPhone(), HomeScreenState::PageFullPolicy::refuse);
    ASSERT_TRUE(phone.write(edited).ok());
    // Value for value and, written again, byte for byte: unknown keys, reals, data, dates, an unsigned
    // integer and entries that are no icons all arrive as they were.
    const Plist stored = phone.springboard->iconState();
    EXPECT_EQ(stored, decodePlist(edited.plist()));
    // Equal values could still be encoded differently, so the bytes are compared as well as the
    // values.
    EXPECT_EQ(PlistBinary::encode(stored), edited.plist());
    // string() yields a pointer here, so [0] reads the whole text and not its first character.
    EXPECT_EQ(phone.springboard->requests().back().find("command")->string()[0], "setIconState");

    auto layout = phone.layout();
    ASSERT_TRUE(layout.ok());
    // One side was fetched from the device again and the other worked out locally from the edited
    // state, so this also checks that both routes to a layout agree.
    EXPECT_EQ(*layout, edited.layout());
    EXPECT_EQ(layout->location("com.example.three")->description(), "Dock");
    // A key the layout does not understand is reported by name in unknownKeys instead of being
    // dropped silently.
    EXPECT_NE(std::find(layout->unknownKeys.begin(), layout->unknownKeys.end(), "widget.stackLayout"),
              layout->unknownKeys.end());
    EXPECT_TRUE(phone.session->state().isReady());
}

// A successful write means that the device accepted the state, not that it stored it unchanged. A
// caller who needs the real arrangement has to read it back.
TEST(DeviceSessionHomeScreen, TheDeviceMayRelocateAnAppWhenAStateIsWritten)
{
    SpringboardContent content = sampleContent();
    // Configured before the phone is built and applied by the simulator on a write, so the first
    // read still shows the app where the fixture has it.
    content.relocation = DeviceSim::Relocation{"com.example.g1", 0};
    HomePhone phone(content);
    auto state = phone.state();
    ASSERT_TRUE(state.ok());
    ASSERT_TRUE(phone.write(*state).ok());
    // The read-back shows where the device put it, not what was written.
    auto layout = phone.layout();
    ASSERT_TRUE(layout.ok());
    EXPECT_EQ(layout->location("com.example.g1")->description(), "Dock");
    EXPECT_NE(*layout, state->layout());
}

// Follows three writes to a device that drops a widget and restores missing apps. The session
// passes on what the device reports and does not try to correct it.
TEST(DeviceSessionHomeScreen, TheDeviceMayPutAppsBackAndDropAWidgetWhenAStateIsWritten)
{
    using namespace HomeScreenTest;
    SpringboardContent content = sampleContent();
    // The Dock holds d, the first page W1, a and W2, and the second page a folder F with the app
    // kept inside it.
    content.iconState = Plist(PlistArray{Plist(appList({"d"})), Plist(PlistArray{widget("W1"), app("a"), widget("W2")}),
                                         Plist(PlistArray{folder("F", {appList({"kept"})})})});
    // The app kept is already in the folder, so the first write adds just extra and bare. The
    // entry without a name checks that a missing name stays missing in the layout.
    content.putBack = {{"kept", "Kept"}, {"extra", "Extra"}, {"bare", std::nullopt}};
    content.dropFirstWidget = true;
    HomePhone phone(content);
    auto state = phone.state();
    ASSERT_TRUE(state.ok());
    ASSERT_TRUE(phone.write(*state).ok());
    auto back = phone.state();
    ASSERT_TRUE(back.ok());
    // The first widget of the pages goes; the apps the written state lacks join the last page, named or not.
    EXPECT_EQ(describeState(*back), (std::vector<std::string>{"d", "a W:W2", "F[kept] extra bare"}));
    const HomeScreenLayout layout = back->layout();
    EXPECT_EQ(layout.name("extra"), "Extra");
    EXPECT_EQ(layout.name("bare"), std::nullopt);

    // Written again, the put-back apps are there already and nothing is added twice.
    ASSERT_TRUE(phone.write(*back).ok());
    // The widget rule is still on, and W2 has become the first widget, so this write removes it
    // and the first page shrinks from "a W:W2" to "a".
    EXPECT_EQ(describeState(*phone.state()), (std::vector<std::string>{"d", "a", "F[kept] extra bare"}));

    // A state of the Dock alone gets a page for them.
    phone.springboard->update([](SpringboardContent& c) { c.dropFirstWidget = false; });
    // The written state now lacks all three apps, kept included because its folder is gone, so all
    // of them land on the new page.
    ASSERT_TRUE(phone.write(HomeScreenTest::stateOf({appList({"d"})})).ok());
    EXPECT_EQ(describeState(*phone.state()), (std::vector<std::string>{"d", "kept extra bare"}));
}

// Covers data that cannot be read, a dictionary at the root, and a list holding a text where a
// list belongs. Each is refused locally, so a damaged state never reaches the device.
TEST(DeviceSessionHomeScreen, AnUnreadableStateIsRefusedBeforeAnythingIsSent)
{
    HomePhone phone;
    const HomeScreenState notAPlist = HomeScreenTest::unreadableState();
    const HomeScreenState dictionaryRoot = HomeScreenState::fromRaw(PlistDictionary{{"a", PlistArray{}}});
    const HomeScreenState listOfStrings = HomeScreenState::fromRaw(PlistArray{Plist("x")});
    for (const auto* state : {&notAPlist, &dictionaryRoot, &listOfStrings}) {
        auto result = phone.write(*state);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), DeviceError::Kind::protocolFailure);
    }
    EXPECT_EQ(phone.write(dictionaryRoot).error(),
              DeviceError::protocolFailure("the Home Screen data is not in the expected shape"));
    // The shape is checked before the service is opened, so the count of springboard connections
    // stays at zero and the session itself is untouched.
    EXPECT_EQ(phone.springboard->connectionCount(), 0u);
    EXPECT_TRUE(phone.springboard->requests().empty());
    EXPECT_TRUE(phone.session->state().isReady());
}

// A refused write is an error of that one operation and leaves the session ready. The five
// connections counted at the end are one for each operation: a read, two writes, a layout and a
// last read.
TEST(DeviceSessionHomeScreen, RefusedWritesAndOddStates)
{
    HomePhone phone;
    auto state = phone.state();
    ASSERT_TRUE(state.ok());
    // A snapshot taken before the refused writes, to show below that neither of them changed the
    // device.
    const Plist before = phone.springboard->iconState();

    // Two ways for a write to fail: a dictionary carrying an error text, which is passed on behind
    // the service's name, and a reply that is no dictionary at all.
    phone.springboard->update([](SpringboardContent& c) { c.writeReply = SpringboardContent::WriteReply::error; });
    EXPECT_EQ(phone.write(*state).error(), DeviceError::protocolFailure("springboardservices: the state was refused"));
    phone.springboard->update([](SpringboardContent& c) { c.writeReply = SpringboardContent::WriteReply::nonDictionary; });
    EXPECT_EQ(phone.write(*state).error(), DeviceError::protocolFailure("reply was not a plist dictionary"));
    EXPECT_EQ(phone.springboard->iconState(), before);
    EXPECT_TRUE(phone.session->state().isReady());

    // A device whose state is no list of lists: the layout says so instead of failing.
    phone.springboard->update([](SpringboardContent& c) { c.iconState = PlistDictionary{{"dock", PlistArray{}}}; });
    auto layout = phone.layout();
    ASSERT_TRUE(layout.ok());
    // The one entry is the layout's message about the root itself, so a caller can tell a state of
    // the wrong shape from a Home Screen that is merely empty.
    EXPECT_EQ(layout->unknownKeys, std::vector<std::string>{HomeScreenLayout::rootMessage});
    EXPECT_TRUE(layout->dock.empty());
    EXPECT_TRUE(layout->pages.empty());
    EXPECT_TRUE(phone.state().ok());

    // Every connection was closed again.
    EXPECT_EQ(phone.springboard->connectionCount(), 5u);
}

// Icon state replies are lists when all is well, so a dictionary with an error text has to be
// recognised as a refusal before it is taken for a state.
TEST(DeviceSessionHomeScreen, AReadTheDeviceRefusesIsAFailureNotAState)
{
    HomePhone phone;
    // With times at -1 the fault outlasts the first read, so the state and the layout meet the
    // same refusal; it ends when the faults are cleared below.
    const SpringboardFault refusal{.kind = SpringboardFault::Kind::errorReply, .text = "no icons now", .times = -1};
    phone.springboard->update([&](SpringboardContent& c) { c.faults["getIconState"] = refusal; });
    const DeviceError refused = DeviceError::protocolFailure("springboardservices: no icons now");
    auto state = phone.state();
    ASSERT_FALSE(state.ok());
    EXPECT_EQ(state.error(), refused);
    auto layout = phone.layout();
    ASSERT_FALSE(layout.ok());
    EXPECT_EQ(layout.error(), refused);
    EXPECT_TRUE(phone.session->state().isReady());

    // Only a text under "error" refuses; any other dictionary is an odd state, read as one.
    phone.springboard->update([](SpringboardContent& c) {
        c.faults.clear();
        c.iconState = PlistDictionary{{"error", 5}};
    });
    auto odd = phone.state();
    ASSERT_TRUE(odd.ok());
    // The number 5 under "error" is not a text, so the dictionary comes back unchanged as a state.
    EXPECT_EQ(decodePlist(odd->plist()), Plist(PlistDictionary{{"error", 5}}));
}

// Reads the metrics twice for each device, once interpreted and once raw. Numbers that cannot be
// used give an empty optional in a successful result, so callers must check both the result and
// the optional.
TEST(DeviceSessionHomeScreen, MetricsOfEachKindOfDevice)
{
    struct Case {
        const char* name;
        PlistDictionary raw;
        const char* deviceClass;
        std::optional<HomeScreenMetrics> expected;
    };
    // A missing, zero or textual grid size makes the metrics absent, while folder sizes of zero
    // are kept as they are. The last flag is true just for the device whose class is iPad.
    const Case cases[] = {
        {"phone", SimulatedSpringboard::metrics(MetricsPreset::phone), "iPhone", HomeScreenMetrics::iPhone()},
        {"foldable open", SimulatedSpringboard::metrics(MetricsPreset::foldableOpen), "iPhone",
         HomeScreenMetrics{6, 5, 4, 3, 3, 951, 669, false}},
        {"foldable closed", SimulatedSpringboard::metrics(MetricsPreset::foldableClosed), "iPhone",
         HomeScreenMetrics{4, 5, 4, 3, 3, 466, 678, false}},
        {"iPad", SimulatedSpringboard::metrics(MetricsPreset::iPad), "iPad", HomeScreenMetrics{6, 5, 6, 4, 4, 820, 1180, true}},
        {"no columns", SimulatedSpringboard::metrics(MetricsPreset::phone, MetricsVariant::columnsMissing), "iPhone",
         std::nullopt},
        {"no rows", SimulatedSpringboard::metrics(MetricsPreset::phone, MetricsVariant::zeroRows), "iPhone", std::nullopt},
        {"columns as text", SimulatedSpringboard::metrics(MetricsPreset::phone, MetricsVariant::columnsAsText), "iPhone",
         std::nullopt},
        {"Booleans and reals", SimulatedSpringboard::metrics(MetricsPreset::phone, MetricsVariant::booleansAndReals),
         "iPhone", HomeScreenMetrics{4, 6, 1, 3, 3, 440, 956, false}},
        {"empty folders", SimulatedSpringboard::metrics(MetricsPreset::phone, MetricsVariant::zeroFolder), "iPhone",
         HomeScreenMetrics{4, 6, 4, 0, 0, 440, 956, false}},
    };
    for (const auto& c : cases) {
        SpringboardContent content;
        content.metrics = c.raw;
        // The device class is set through customize, so it is in place before the session
        // connects.
        HomePhone phone(content, shortTimeouts(), [&](SimulatedDevice& device) {
            device.domains[""].set("DeviceClass", Plist(c.deviceClass));
        });
        auto metrics = phone.metrics();
        ASSERT_TRUE(metrics.ok()) << c.name;
        EXPECT_EQ(*metrics, c.expected) << c.name;
        auto raw = await<PlistDictionary>([&](auto done) { phone.session->rawHomeScreenMetrics(done); });
        ASSERT_TRUE(raw.ok()) << c.name;
        // The raw dictionary is returned even in the cases where no metrics could be made from it.
        EXPECT_EQ(*raw, c.raw) << c.name;
    }
}

// One operation gathers three images over a single connection, asking for the home, lock and
// preview images in that order.
TEST(DeviceSessionHomeScreen, ThreeDistinctWallpapers)
{
    HomePhone phone;
    const SpringboardContent content = phone.springboard->content();
    auto set = phone.wallpapers();
    ASSERT_TRUE(set.ok()) << set.error().what();
    EXPECT_EQ(*set, (DeviceSession::WallpaperSet{content.homeWallpaper, content.lockWallpaper, content.previewWallpaper}));
    // If two sample images were equal, a mix-up between the fields would go unnoticed.
    EXPECT_NE(content.homeWallpaper, content.lockWallpaper);
    EXPECT_NE(content.lockWallpaper, content.previewWallpaper);
    const auto requests = phone.springboard->requests();
    // An assertion and not an expectation, because the next lines index into the list.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], (PlistDictionary{{"command", "getWallpaperInfo"}, {"wallpaperName", "lockscreen"}}));
    EXPECT_EQ(requests[2], (PlistDictionary{{"command", "getWallpaperPreviewImage"}, {"wallpaperName", "homescreen"}}));
    EXPECT_EQ(phone.springboard->connectionCount(), 1u);

    auto home = await<std::optional<Bytes>>([&](auto done) { phone.session->wallpaperPNG(done); });
    ASSERT_TRUE(home.ok());
    EXPECT_EQ(*home, content.homeWallpaper);

    // A refused request leaves its field absent and the connection in use; empty data is kept.
    phone.springboard->update([](SpringboardContent& c) {
        // Three different outcomes in one run: no home image, a malformed reply for the lock
        // screen, and empty data for the preview. The first two give an absent field and the third
        // a present one of zero bytes.
        c.homeWallpaper.reset();
        c.previewWallpaper = Bytes{};
        c.faults["getWallpaperInfo"] = SpringboardFault{SpringboardFault::Kind::nonDictionary};
    });
    set = phone.wallpapers();
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(*set, (DeviceSession::WallpaperSet{std::nullopt, std::nullopt, Bytes{}}));
    // One connection for each operation so far: the first set, the single wallpaper and this set.
    // The malformed lock reply did not cost another.
    EXPECT_EQ(phone.springboard->connectionCount(), 3u);
    home = await<std::optional<Bytes>>([&](auto done) { phone.session->wallpaperPNG(done); });
    EXPECT_EQ(*home, std::nullopt);
}

TEST(DeviceSessionHomeScreen, ALateLockScreenReplyIsNeverTakenForThePreview)
{
    // The limit is 0.25 seconds and the reply takes 0.5, so the session has given up on the lock
    // image before it arrives.
    HomePhone phone(sampleContent(), shortTimeouts(0.25));
    const SpringboardContent content = phone.springboard->content();
    phone.springboard->update([](SpringboardContent& c) {
        c.faults["getWallpaperInfo"] = SpringboardFault{SpringboardFault::Kind::lateReply, 0.5};
    });
    auto set = phone.wallpapers();
    ASSERT_TRUE(set.ok()) << set.error().what();
    EXPECT_EQ(set->home, content.homeWallpaper);
    EXPECT_EQ(set->lock, std::nullopt);
    // Were the preview asked for on the old connection, the late lock image would be the next
    // thing to read and would end up in this field.
    EXPECT_EQ(set->preview, content.previewWallpaper);
    // The preview was asked for on a new connection.
    EXPECT_EQ(phone.springboard->connectionCount(), 2u);
    EXPECT_TRUE(phone.session->state().isReady());

    // A lock request that is never answered: the same.
    phone.springboard->update([](SpringboardContent& c) {
        c.faults["getWallpaperInfo"] = SpringboardFault{SpringboardFault::Kind::silence};
    });
    set = phone.wallpapers();
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(*set, (DeviceSession::WallpaperSet{content.homeWallpaper, std::nullopt, content.previewWallpaper}));
}

// An icon that cannot be had is left out of the map and does not fail the operation. Progress
// counts what was asked for, not what was found, so it still reaches the total.
TEST(DeviceSessionHomeScreen, IconsAbsentRefusedAndRepeated)
{
    SpringboardContent content = sampleContent();
    content.icons["com.example.app1"] = IconReply{};
    // Empty icon data is treated as no icon, whereas an empty wallpaper is kept as an empty image.
    content.icons["com.example.app2"] = IconReply{Bytes{}, std::nullopt};
    content.icons["com.example.app3"] = IconReply{std::nullopt, "no icon for you"};
    HomePhone phone(content);
    std::vector<std::pair<int, int>> progress;
    auto icons = phone.icons({"com.example.app0", "com.example.app1", "com.example.app2", "com.example.app3",
                              "com.example.unknown", "com.example.app0"},
                             &progress);
    ASSERT_TRUE(icons.ok()) << icons.error().what();
    // Six requests give one entry: four identifiers have no usable image, and app0 is asked for
    // twice under the same key.
    EXPECT_EQ(*icons, (std::map<std::string, Bytes>{{"com.example.app0", iconOf(phone, "com.example.app0")}}));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));
    EXPECT_EQ(phone.iconRequests(), 6u);
    EXPECT_EQ(phone.springboard->requests().at(0),
              (PlistDictionary{{"command", "getIconPNGData"}, {"bundleId", "com.example.app0"}}));
    EXPECT_EQ(phone.springboard->connectionCount(), 1u);

    // No icons asked for: a connection is opened and closed, and nothing else happens.
    progress.clear();
    icons = phone.icons({}, &progress);
    ASSERT_TRUE(icons.ok());
    EXPECT_TRUE(icons->empty());
    EXPECT_TRUE(progress.empty());
    // No reply was waited for here, so the simulator may count the connection after the operation
    // has returned; the checks after answered requests need no such wait.
    EXPECT_TRUE(eventually([&] { return phone.springboard->connectionCount() == 2; }));
    EXPECT_EQ(phone.iconRequests(), 6u);
}

// A late image must not be stored under the next identifier. Where the wallpapers go on over a new
// connection, the icon loop stops at the first timeout and returns what it has as a success.
TEST(DeviceSessionHomeScreen, NoIconIsEverStoredUnderAnotherAppsIdentifier)
{
    HomePhone phone(sampleContent(), shortTimeouts(0.25));
    phone.springboard->update([](SpringboardContent& c) {
        // The bundle identifier limits the fault to app1, so app0 is answered normally before it.
        c.faults["getIconPNGData"] =
            SpringboardFault{.kind = SpringboardFault::Kind::lateReply, .delay = 0.5, .bundleID = "com.example.app1"};
    });
    std::vector<std::pair<int, int>> progress;
    auto icons = phone.icons(appIDs, &progress);
    ASSERT_TRUE(icons.ok()) << icons.error().what();
    // The loop ends with what it has; app2 never gets app1's late image.
    EXPECT_EQ(*icons, (std::map<std::string, Bytes>{{"com.example.app0", iconOf(phone, "com.example.app0")}}));
    // The request for app1 timed out but counts as done, so progress reaches 2 of 4; app2 and app3
    // were never requested.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}}));
    EXPECT_EQ(phone.iconRequests(), 2u);
    EXPECT_TRUE(phone.session->state().isReady());

    // Asked again, every icon is the app's own.
    icons = phone.icons(appIDs);
    ASSERT_TRUE(icons.ok());
    ASSERT_EQ(icons->size(), 4u);
    for (const auto& id : appIDs)
        EXPECT_EQ(icons->at(id), iconOf(phone, id)) << id;
}

// The cancel comes from inside the progress callback, after app0 has been answered and before app1
// is requested, which fixes the moment without any timing.
TEST(DeviceSessionHomeScreen, ACancelBetweenIconsEndsTheLoopBeforeTheNextRequest)
{
    HomePhone phone;
    auto session = phone.session;
    std::vector<std::pair<int, int>> progress;
    auto icons = await<std::map<std::string, Bytes>>([&](auto done) {
        session->appIcons(appIDs,
                          [&](int count, int total) {
                              progress.emplace_back(count, total);
                              session->cancel();
                          },
                          done);
    });
    // Unlike a timeout, a cancel noticed between icons discards those gathered so far and leaves
    // the whole session failed.
    EXPECT_EQ(icons.error(), DeviceError::cancelled());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}}));
    EXPECT_EQ(phone.iconRequests(), 1u);
    EXPECT_EQ(session->state(), ConnectionState::failed(DeviceError::cancelled()));
    session.reset();
}

TEST(DeviceSessionHomeScreen, ACancelFromAnotherThreadEndsABlockedIconRequest)
{
    struct Case {
        const char* blocked;
        std::size_t answered; // icons asked for and answered before the blocked one
    };
    // The blocked request fails and counts as done; the loop then ends with a cancel before the next
    // icon. After the last icon there is no next one, and the icons gathered are the result.
    for (const Case& c : {Case{"com.example.app1", 1}, Case{"com.example.app3", 3}}) {
        // A limit of five seconds keeps the silent request waiting long enough that the cancel,
        // not the timeout, ends it; the elapsed time below confirms this.
        HomePhone phone(sampleContent(), shortTimeouts(5));
        phone.springboard->update([&](SpringboardContent& content) {
            content.faults["getIconPNGData"] = SpringboardFault{.kind = SpringboardFault::Kind::silence, .bundleID = c.blocked};
        });
        auto session = phone.session;
        std::thread canceller([&] {
            // Waits until the blocked request has reached the device. With app1 blocked that is
            // the second request, with app3 the fourth.
            eventually([&] { return phone.iconRequests() == c.answered + 1; });
            std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the request is now waiting
            session->cancel();
        });
        std::vector<std::pair<int, int>> progress;
        const auto started = std::chrono::steady_clock::now();
        auto icons = await<std::map<std::string, Bytes>>([&](auto done) {
            session->appIcons(appIDs, [&](int count, int total) { progress.emplace_back(count, total); }, done);
        });
        // The thread uses the phone, the session and the case by reference, so it has to end
        // before any of them goes away.
        canceller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.blocked;
        std::vector<std::pair<int, int>> expectedProgress;
        // The blocked icon is included: for app1 the pairs are (1, 4) and (2, 4), and for app3
        // they run up to (4, 4).
        for (int count = 1; count <= static_cast<int>(c.answered) + 1; ++count)
            expectedProgress.emplace_back(count, 4);
        EXPECT_EQ(progress, expectedProgress) << c.blocked;
        EXPECT_EQ(phone.iconRequests(), c.answered + 1) << c.blocked;
        // With app1 blocked, 2 is less than 4, so another icon was due and the cancel is reported.
        // With app3 blocked, 4 is not less than 4, and the three icons gathered are returned.
        if (c.answered + 1 < appIDs.size()) {
            EXPECT_EQ(icons.error(), DeviceError::cancelled()) << c.blocked;
            EXPECT_EQ(session->state(), ConnectionState::failed(DeviceError::cancelled())) << c.blocked;
        } else {
            ASSERT_TRUE(icons.ok()) << c.blocked;
            EXPECT_EQ(icons->size(), c.answered) << c.blocked;
            EXPECT_EQ(icons->count(c.blocked), 0u) << c.blocked;
        }
        session.reset();
    }
}

// When the lock image times out, the preview needs a new connection. If the device refuses that
// one, the home image already read is still returned and the rest stays absent.
TEST(DeviceSessionHomeScreen, WallpapersReadBeforeAServiceThatCannotBeReopenedAreKept)
{
    HomePhone phone(sampleContent(), shortTimeouts(0.25));
    const SpringboardContent content = phone.springboard->content();
    phone.springboard->update([](SpringboardContent& c) {
        c.faults["getWallpaperInfo"] = SpringboardFault{SpringboardFault::Kind::silence};
    });
    // Once the lock-screen request waits, lockdown refuses to start the service again.
    std::thread refuser([&] {
        eventually([&] {
            const auto commands = phone.springboard->commands();
            return std::find(commands.begin(), commands.end(), "getWallpaperInfo") != commands.end();
        });
        // This has to land while the lock request is still waiting out its 0.25 seconds, because
        // the service is started again right after the timeout.
        phone.phone->simulator.update(phone.phone->muxID, [](SimulatedDevice& device) {
            device.lockdown.refusedServices[SpringboardClient::serviceName] = "ServiceProhibited";
        });
    });
    auto set = phone.wallpapers();
    refuser.join();
    ASSERT_TRUE(set.ok()) << set.error().what();
    EXPECT_EQ(*set, (DeviceSession::WallpaperSet{content.homeWallpaper, std::nullopt, std::nullopt}));
    // The refused start never reached the springboard, so the first connection is the one counted.
    EXPECT_EQ(phone.springboard->connectionCount(), 1u);
    // The refusal was a whole answer: lockdown is in step and the session goes on.
    EXPECT_TRUE(phone.session->state().isReady());
    // The same refusal is an error here, because it comes before any image has been read.
    EXPECT_EQ(phone.wallpapers().error(), DeviceError::lockdown("ServiceProhibited"));
}

TEST(DeviceSessionHomeScreen, ACancelDuringTheWallpapersKeepsWhatCameBeforeTheLastRequest)
{
    struct Case {
        const char* blocked;
        // Whether the operation reports the cancel as its result; the session is cancelled in both
        // cases.
        bool cancelled;
    };
    // A cancel during the lock-screen request leaves nothing to ask the preview on, so the operation
    // ends with the cancel; one during the preview request, the last, leaves the other two.
    for (const Case& c : {Case{"getWallpaperInfo", true}, Case{"getWallpaperPreviewImage", false}}) {
        // Long enough that the silent request is ended by the cancel and not by the time limit.
        HomePhone phone(sampleContent(), shortTimeouts(5));
        const SpringboardContent content = phone.springboard->content();
        phone.springboard->update([&](SpringboardContent& changed) {
            changed.faults[c.blocked] = SpringboardFault{SpringboardFault::Kind::silence};
        });
        auto session = phone.session;
        std::thread canceller([&] {
            eventually([&] {
                const auto commands = phone.springboard->commands();
                return std::find(commands.begin(), commands.end(), c.blocked) != commands.end();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            session->cancel();
        });
        auto set = phone.wallpapers();
        canceller.join();
        if (c.cancelled) {
            EXPECT_EQ(set.error(), DeviceError::cancelled()) << c.blocked;
            // The home and lock requests were sent; the cancel came before the preview could be
            // asked for.
            EXPECT_EQ(phone.springboard->commands().size(), 2u) << c.blocked;
            EXPECT_EQ(session->state(), ConnectionState::failed(DeviceError::cancelled())) << c.blocked;
        } else {
            ASSERT_TRUE(set.ok()) << c.blocked;
            EXPECT_EQ(*set, (DeviceSession::WallpaperSet{content.homeWallpaper, content.lockWallpaper, std::nullopt}))
                << c.blocked;
        }
        // A timeout would lead to a new connection for the preview, but a cancel does not.
        EXPECT_EQ(phone.springboard->connectionCount(), 1u) << c.blocked;
        session.reset();
    }
}

// A stop token ends one operation and leaves the session ready, whereas cancel() fails the session
// as a whole. Each kind of operation is stopped while its named request waits for an answer.
TEST(DeviceSessionHomeScreen, AStopEndsOnlyItsOwnRequestAndTheSessionGoesOn)
{
    using Run = std::function<Result<void>(DeviceSession&, std::stop_token)>;
    struct Case {
        const char* blocked;
        Run run;
    };
    const Case cases[] = {
        {"getIconState",
         [](DeviceSession& session, std::stop_token stop) {
             return outcome(await<HomeScreenState>([&](auto done) { session.homeScreenState(done, stop); }));
         }},
        {"getHomeScreenIconMetrics",
         [](DeviceSession& session, std::stop_token stop) {
             return outcome(await<std::optional<HomeScreenMetrics>>(
                 [&](auto done) { session.homeScreenMetrics(done, stop); }));
         }},
        {"getWallpaperInfo",
         [](DeviceSession& session, std::stop_token stop) {
             return outcome(await<DeviceSession::WallpaperSet>([&](auto done) { session.wallpaperSet(done, stop); }));
         }},
        {"getIconPNGData",
         [](DeviceSession& session, std::stop_token stop) {
             return outcome(await<std::map<std::string, Bytes>>(
                 [&](auto done) { session.appIcons(appIDs, {}, done, stop); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        HomePhone phone(sampleContent(), shortTimeouts(20));
        phone.springboard->update([&](SpringboardContent& content) {
            // The fault applies once, so the read that follows the stop is answered; in the first
            // case that read sends the very command that was blocked.
            content.faults[c.blocked] = SpringboardFault{.kind = SpringboardFault::Kind::silence, .times = 1};
        });
        std::stop_source stop;
        std::thread stopper([&] {
            eventually([&] {
                const auto commands = phone.springboard->commands();
                return std::find(commands.begin(), commands.end(), c.blocked) != commands.end();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the request is now waiting
            stop.request_stop();
        });
        const auto started = std::chrono::steady_clock::now();
        const Result<void> stopped = c.run(*phone.session, stop.get_token());
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "not the 20-second limit";
        // Nothing partial is returned. In the wallpaper case the home image had already arrived,
        // yet the stop still gives an error.
        ASSERT_FALSE(stopped.ok());
        EXPECT_EQ(stopped.error(), DeviceError::cancelled());
        EXPECT_TRUE(phone.session->state().isReady()) << phone.session->state().description();
        // The next operation runs at once, on the session's connection as it was.
        const auto state = phone.state();
        ASSERT_TRUE(state.ok()) << state.error().what();
        // A stop asked for before the operation starts sends nothing.
        const std::size_t sent = phone.springboard->commands().size();
        // The token comes from the same source, which stays stopped once asked, so this run begins
        // with the stop already requested.
        const Result<void> early = c.run(*phone.session, stop.get_token());
        ASSERT_FALSE(early.ok());
        EXPECT_EQ(early.error(), DeviceError::cancelled());
        EXPECT_EQ(phone.springboard->commands().size(), sent);
        EXPECT_TRUE(phone.session->state().isReady());
    }
}

// Raw requests are passed through as they are and their replies returned unread, except that a
// reply must be a dictionary. The last part shows a failure that does end the session.
TEST(DeviceSessionHomeScreen, RawRequestsAndFailures)
{
    SpringboardContent content = sampleContent();
    content.scriptedReplies["getHomeScreenIconState"] = PlistDictionary{{"answer", 42}};
    content.scriptedReplies["getList"] = PlistArray{Plist(1)};
    HomePhone phone(content, shortTimeouts(0.25));
    // The additional key checks that the caller's dictionary goes out unchanged, with nothing
    // filtered or added.
    const PlistDictionary request{{"command", "getHomeScreenIconState"}, {"extra", true}};
    auto reply = await<PlistDictionary>([&](auto done) { phone.session->springboardRequest(request, done); });
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(*reply, (PlistDictionary{{"answer", 42}}));
    EXPECT_EQ(phone.springboard->requests().back(), request);

    // A list is a complete reply of the wrong kind, so the operation fails but the session stays
    // ready.
    reply = await<PlistDictionary>([&](auto done) { phone.session->springboardRequest({{"command", "getList"}}, done); });
    EXPECT_EQ(reply.error(), DeviceError::protocolFailure("reply was not a plist dictionary"));
    EXPECT_TRUE(phone.session->state().isReady());

    // A timeout drops the connection, and then nothing can be asked.
    phone.springboard->update([](SpringboardContent& c) {
        c.faults["getIconState"] = SpringboardFault{SpringboardFault::Kind::silence};
    });
    // A timed-out state read fails the session, unlike the timeouts of a lock image or an icon,
    // after which it is still ready.
    EXPECT_EQ(phone.state().error(), DeviceError::timedOut());
    EXPECT_EQ(phone.session->state(), ConnectionState::failed(DeviceError::timedOut()));
    // The later operation reports the missing connection and not the earlier timeout, which stays
    // visible in the session's state.
    EXPECT_EQ(phone.layout().error(), DeviceError::notConnected());
}

// Makes a second session for the same phone and never connects it. The connected one in the
// fixture is left unused, so any springboard connection would have to come from the second.
TEST(DeviceSessionHomeScreen, EveryOperationNeedsAConnection)
{
    HomePhone phone;
    auto session = DeviceSession::make(phone.phone->usbDevice(), phone.phone->transport, shortTimeouts());
    // Each entry reduces its operation to an error with a name, so one loop can check them all.
    // The arguments are minimal, since the missing connection has to be noticed before they
    // matter.
    const std::vector<std::pair<const char*, std::function<Result<void>()>>> operations = {
        {"homeScreenLayout", [&] { return Result<void>(await<HomeScreenLayout>([&](auto d) { session->homeScreenLayout(d); }).error()); }},
        {"homeScreenMetrics", [&] { return Result<void>(await<std::optional<HomeScreenMetrics>>([&](auto d) { session->homeScreenMetrics(d); }).error()); }},
        {"wallpaperSet", [&] { return Result<void>(await<DeviceSession::WallpaperSet>([&](auto d) { session->wallpaperSet(d); }).error()); }},
        {"springboardRequest", [&] { return Result<void>(await<PlistDictionary>([&](auto d) { session->springboardRequest({}, d); }).error()); }},
        {"rawHomeScreenMetrics", [&] { return Result<void>(await<PlistDictionary>([&](auto d) { session->rawHomeScreenMetrics(d); }).error()); }},
        {"homeScreenState", [&] { return Result<void>(await<HomeScreenState>([&](auto d) { session->homeScreenState(d); }).error()); }},
        {"setHomeScreenState", [&] { return await<void>([&](auto d) { session->setHomeScreenState(HomeScreenState::fromRaw(PlistArray{}), d); }); }},
        {"appIcons", [&] { return Result<void>(await<std::map<std::string, Bytes>>([&](auto d) { session->appIcons({"a"}, {}, d); }).error()); }},
        {"wallpaperPNG", [&] { return Result<void>(await<std::optional<Bytes>>([&](auto d) { session->wallpaperPNG(d); }).error()); }},
    };
    for (const auto& [name, run] : operations) {
        const Result<void> result = run();
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error(), DeviceError::notConnected()) << name;
    }
    // The operations failed within the session, without reaching the simulated service.
    EXPECT_EQ(phone.springboard->connectionCount(), 0u);
    // The fixture releases just its own session, so this one is released here, while the phone it
    // was made for still exists.
    releaseSession(session);
}
