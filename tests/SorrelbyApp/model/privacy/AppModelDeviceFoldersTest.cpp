/*
 * Drives an AppModel against a simulated phone and checks what moving apps into the "Maybe Delete"
 * or "Privacy Review" folder, or taking them out again, leaves behind. DeviceFoldersTest loads a
 * phone from a profile, waits for the scan, starts an operation and then compares the phone's own
 * layout with the model's copy, the toast, the trial message, the stored trial and the snapshot
 * files. The request gate stops the model at a read or write, so a test can change or remove the
 * phone at that exact point. TrialUsageTest needs no phone: it puts usage files into the health
 * store and checks what the model concludes about a stored trial.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"
#include "SorrelbyApp/model/ModelWorld.h"
#include "SorrelbyApp/model/PhoneTest.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/homescreen/FolderLookup.h"
#include "SorrelbyApp/model/stores/HomeScreenSnapshots.h"
#include "SorrelbyApp/model/stores/StoreFiles.h"

#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/services/SpringboardClient.h"
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;
using DeviceCore::DeviceError;
using DeviceCore::DeviceSession;
using DeviceCore::HomeScreenState;
using DeviceCore::Plist;
using DeviceCore::PlistArray;
using DeviceCore::PlistDictionary;
using DeviceSim::SpringboardContent;
using nlohmann::json;

// The folder orders expected below rest on the sizes in the profiles: atlas is larger than ember,
// and ember larger than cedar. A change of those sizes changes the expected vectors too.
const std::string atlas = "com.example.folders.atlas"; // the largest
const std::string birch = "com.example.folders.birch"; // only in the App Library
const std::string cedar = "com.example.folders.cedar";
const std::string dune = "com.example.folders.dune"; // only in the App Library
const std::string ember = "com.example.folders.ember";
// A std::set sorts by bundle ID, so the order in which a test names the apps tells the model
// nothing about their sizes.
const std::set<std::string> five = {atlas, birch, cedar, dune, ember};

const std::string trialNote = "In two weeks Sorrelby shows which you opened.";
const std::string onlyInLibrary =
    "Those apps are only in the App Library, not on the Home Screen, so there's nothing to move.";

// The profiles belong to the simulator, not to the fixtures, so the path climbs two directories
// from the fixtures folder.
std::string profilePath(const std::string& name)
{
    return std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/" + name;
}

// Builds one app's entry as it stands in the springboard's icon lists, for tests that rewrite the
// phone's layout by hand. Both identifiers carry the bundle ID.
PlistDictionary icon(const std::string& bundleID)
{
    return {{"bundleIdentifier", Plist(bundleID)}, {"displayIdentifier", Plist(bundleID)}};
}

// The helpers read whatever `phone` and `model` hold now, and connect() replaces both. A test that
// loops over profiles therefore releases the model and removes the device at the end of each
// round, before it connects the next one. Counts such as writes() start from zero again with each
// new phone.
class DeviceFoldersTest : public ModelTest::PhoneTest {
protected:
    // The phone of that profile, connected and scanned.
    void connect(const std::string& profile)
    {
        const DeviceSim::DeviceProfile loaded = DeviceSim::DeviceProfile::load(profilePath(profile));
        // simulatedDevice() fills this in, and the springboard below is given just the raw
        // pointer. The shared pointer pushed into `proxies` keeps the service alive beyond this
        // function.
        std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
        DeviceSim::SimulatedDevice device = loaded.simulatedDevice(&proxy);
        proxies.push_back(proxy);
        // The udid has to be copied here, before the device is moved into the simulator. The 0 is
        // a placeholder for the mux ID, which is known when sim.add() returns.
        phone = Phone{device.udid, 0, DeviceSim::installSpringboard(device, loaded.springboard, proxy.get()),
                      std::make_shared<DeviceSim::RequestGate>()};
        // The device must have the gate before it is moved away; sharing the same gate with
        // `phone` is what lets a test hold and open requests by name.
        device.lockdown.gate = phone.gate;
        phone.muxID = sim.add(std::move(device));
        model = world.make(sim.socket.path());
        model->start();
        // Ready means more than connected: the scan is over, the layout has been read and the
        // store has apps. An operation started earlier could find no scan or no layout and end
        // with another message than the test expects. ASSERT_TRUE needs a function that returns
        // void, which is why this helper returns nothing.
        ASSERT_TRUE(ModelTest::eventually([&] {
            return model->connectionState().isReady() && model->lastScan() &&
                   model->scanPhase() == AppModel::ScanPhase::idle && model->homeScreenState() && !model->store().empty();
        })) << model->connectionState().description();
    }

    // The model sets its writing flag before the starting call returns, as the first test checks,
    // so waiting for it to clear right after a start doesn't pass too early.
    bool writeEnded()
    {
        return ModelTest::eventually([&] { return !model->isWritingHomeScreen(); });
    }
    // Counts the setIconState commands that reached the phone, whatever it answered: a write
    // refused with an error still counts as one. Requests without a string "command" are skipped.
    std::size_t writes() const
    {
        std::size_t count = 0;
        for (const auto& request : phone.board->requests())
            if (const Plist* command = request.find("command"); command && command->string() &&
                                                                 *command->string() == "setIconState")
                ++count;
        return count;
    }
    // Reads the simulator's state directly, without a request, so it neither passes the gate nor
    // adds to the read counts. Comparing it with model->homeScreenState() shows whether the
    // model's copy is up to date.
    HomeScreenState onPhone() const { return HomeScreenState::fromRaw(phone.board->iconState()); }
    // A missing folder comes back as the single entry "(no folder)", so it differs from an empty
    // folder and a failed comparison says what was wrong.
    std::vector<std::string> phoneFolder(const std::string& name) const
    {
        return onPhone().appsInFolder(name).value_or(std::vector<std::string>{"(no folder)"});
    }
    // Uses the error_code overloads, so a missing directory gives an empty list instead of an
    // exception. The same happens when a plain file stands at that path, which one test below
    // arranges.
    std::vector<fs::path> snapshotFiles() const
    {
        std::vector<fs::path> files;
        std::error_code error;
        const fs::path folder = world.stores.root / "data" / "HomeScreenLayouts" / phone.udid;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            files.push_back(it->path());
        return files;
    }
    std::string toast() const { return model->toast() ? model->toast()->message : "(none)"; }
    // The toast shown now stays for `seconds` of virtual time, and not longer.
    void expectLasts(double seconds)
    {
        ASSERT_TRUE(model->toast());
        const QUuid shown = model->toast()->id;
        world.stores.clock->advance(seconds - 0.5);
        drainEvents();
        ASSERT_TRUE(model->toast()) << "gone before " << seconds << " s";
        EXPECT_EQ(model->toast()->id, shown);
        world.stores.clock->advance(1);
        EXPECT_TRUE(ModelTest::eventually([&] { return !model->toast() || model->toast()->id != shown; }));
    }
    // Goes to the defaults by key instead of asking the model, so it shows what was really stored
    // for this phone, whichever device the model has selected.
    std::optional<MaybeDeleteTrial> storedTrial() const
    {
        const auto data = model->defaults()->data("trial.maybeDelete." + phone.udid);
        if (!data)
            return std::nullopt;
        return MaybeDeleteTrial::decode(std::string(data->begin(), data->end()));
    }
    // For comparisons where the order doesn't matter. Duplicates vanish in the set, so a test that
    // must rule them out checks the size of the vector as well.
    static std::set<std::string> setOf(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }
};

// Follows one move from the first toast to the stored trial, then a second move an hour later that
// has to join the running trial rather than start a new one.
TEST_F(DeviceFoldersTest, MovingIntoMaybeDeleteStartsTheTrialAndASecondMoveExtendsIt)
{
    connect("iphone-app-library.json");
    // Held before the start, so the model stops with its snapshot saved and its write not yet
    // carried out; that gap is where the order of the two can be seen.
    phone.gate->hold("setIconState");
    // The clock is virtual and stands still unless a test advances it, so the stored start can be
    // compared for equality.
    const DeviceCore::Date started = world.stores.clock->now();
    model->startMaybeDeleteTrial(five);
    // Five apps were asked for, but birch and dune are only in the App Library, so the count is
    // already 3 while the work is still going on.
    EXPECT_EQ(toast(), "Moving 3 apps into the \u201CMaybe Delete\u201D folder on the iPhone\u2026");
    EXPECT_EQ(model->toast()->style, Toast::Style::working);
    EXPECT_TRUE(model->isWritingHomeScreen());
    const HomeScreenState before = onPhone();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    // The write is waiting at the gate now, so a file found here must have been saved before it.
    // Its bytes have to equal the layout the phone still shows.
    const auto files = snapshotFiles();
    ASSERT_EQ(files.size(), 1u) << "the copy is saved before the write";
    const std::string saved = StoreFiles::readFile(files[0], HomeScreenSnapshots::maximumFileBytes).value_or("");
    EXPECT_EQ(DeviceCore::Bytes(saved.begin(), saved.end()), before.plist());
    phone.gate->open("setIconState");
    ASSERT_TRUE(writeEnded());

    EXPECT_EQ(phoneFolder("Maybe Delete"), (std::vector<std::string>{atlas, ember, cedar})) << "largest first";
    EXPECT_EQ(model->homeScreenState(), onPhone());
    const std::string message = "Moved 3 apps into the \u201CMaybe Delete\u201D folder on page 2 of the iPhone's Home "
                                "Screen. " + trialNote +
                                " 2 others were only in the App Library, so they were left out.";
    EXPECT_EQ(toast(), message);
    EXPECT_EQ(model->toast()->style, Toast::Style::success);
    EXPECT_EQ(model->toast()->actionTitle, "Show on Home Screen");
    // The button leads to atlas, the largest of the moved apps and the first in the new folder.
    EXPECT_EQ(model->toast()->action, Toast::Action::showOnHomeScreen(atlas));
    EXPECT_EQ(model->trialMessage(), message);
    ASSERT_TRUE(storedTrial());
    EXPECT_EQ(storedTrial()->started, started);
    EXPECT_EQ(setOf(storedTrial()->apps), (std::set<std::string>{atlas, cedar, ember}));
    EXPECT_EQ(model->maybeDeleteTrial(), storedTrial());
    EXPECT_EQ(model->homeScreenSnapshots().size(), 1u);
    expectLasts(14);

    // Later: one app more, and one already parked; the start stays, each app is there once.
    world.stores.clock->advance(3600);
    // The tick is compared as a difference, since the first move has raised it already.
    const int tick = model->trialTick();
    // Three apps, three situations: cedar is in the folder already, dune is left out as an App
    // Library app, and runner is new. The message still says 2 moved, because cedar counts among
    // those the folder now holds.
    model->startMaybeDeleteTrial({cedar, dune, "com.example.runner"});
    ASSERT_TRUE(writeEnded());
    EXPECT_EQ(toast(), "Moved 2 apps into the \u201CMaybe Delete\u201D folder on page 2 of the iPhone's Home Screen. " +
                           trialNote + " 1 other was only in the App Library, so it was left out.");
    EXPECT_EQ(storedTrial()->started, started);
    // The three parked apps plus runner make 4; had cedar been added a second time, the vector
    // would hold 5 while the set comparison below still passed.
    EXPECT_EQ(storedTrial()->apps.size(), 4u);
    EXPECT_EQ(setOf(storedTrial()->apps), (std::set<std::string>{atlas, cedar, ember, "com.example.runner"}));
    EXPECT_EQ(model->trialTick(), tick + 1);
    EXPECT_EQ(phoneFolder("Maybe Delete").size(), 4u);
}

// The message names a page only if the folder is on one: a folder in the Dock gets "on the iPhone"
// with no page. An existing folder stays where it is and keeps its apps in front, with the
// newcomers added behind them.
TEST_F(DeviceFoldersTest, ThePlaceOfTheFolderIsWhereTheLargestAppEndsUp)
{
    struct Case {
        const char* profile;
        std::set<std::string> apps;
        std::vector<std::string> folder; // on the phone afterwards
        std::string message;
    };
    // In the first two profiles cedar is already in the folder, so it comes before atlas although
    // atlas is larger. In the third the folder is new, and the apps stand by size: ember, then
    // cedar.
    const Case cases[] = {
        {"iphone-maybe-delete-dock.json", {atlas, cedar, ember}, {cedar, atlas, ember},
         "Moved 3 apps into the \u201CMaybe Delete\u201D folder on the iPhone. " + trialNote},
        {"iphone-maybe-delete-page3.json", {atlas, cedar}, {cedar, atlas},
         "Moved 2 apps into the \u201CMaybe Delete\u201D folder on page 3 of the iPhone's Home Screen. " + trialNote},
        // The last page is full: the new folder opens a page of its own.
        {"iphone-full-page.json", {cedar, ember}, {ember, cedar},
         "Moved 2 apps into the \u201CMaybe Delete\u201D folder on page 3 of the iPhone's Home Screen. " + trialNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        connect(c.profile);
        model->startMaybeDeleteTrial(c.apps);
        ASSERT_TRUE(writeEnded());
        EXPECT_EQ(toast(), c.message);
        EXPECT_EQ(phoneFolder("Maybe Delete"), c.folder);
        EXPECT_EQ(writes(), 1u);
        // The model goes first and its phone second, so the model isn't there to react to the
        // phone's disappearance. The next round then starts with a new model and a new phone.
        ModelTest::releaseModel(model, *world.stores.clock);
        sim.simulator.removeDevice(phone.muxID);
    }
}

// The same kind of move as for "Maybe Delete", with App Library apps left out and the largest app
// first, but it must not touch the trial: nothing is stored, no trial message is set and the tick
// stays.
TEST_F(DeviceFoldersTest, PrivacyReviewGetsItsNoteAndNoTrial)
{
    connect("iphone-app-library.json");
    const int tick = model->trialTick();
    model->moveToPrivacyReviewFolder({cedar, atlas, birch});
    EXPECT_EQ(toast(), "Moving 2 apps into the \u201CPrivacy Review\u201D folder on the iPhone\u2026");
    ASSERT_TRUE(writeEnded());
    EXPECT_EQ(toast(), "Moved 2 apps into the \u201CPrivacy Review\u201D folder on page 2 of the iPhone's Home Screen. "
                       "Open each one's Settings on the iPhone to check what it can use; the Privacy Checklist lists "
                       "where. 1 other was only in the App Library, so it was left out.");
    EXPECT_EQ(phoneFolder("Privacy Review"), (std::vector<std::string>{atlas, cedar}));
    EXPECT_FALSE(storedTrial());
    EXPECT_FALSE(model->trialMessage());
    EXPECT_EQ(model->trialTick(), tick);
}

TEST_F(DeviceFoldersTest, NothingToMoveWritesNothing)
{
    // Two different reasons leave nothing to move, and each has its own message: the apps are
    // known but not on the Home Screen, or they have an icon but aren't in the scan.
    struct Case {
        const char* what;
        std::set<std::string> apps;
        std::string message;
    };
    // The filler icons stand on the Home Screen but belong to no installed app.
    const Case cases[] = {
        {"all in the App Library", {birch, dune}, onlyInLibrary},
        {"none in the scan", {"com.example.filler0", "com.example.filler1"},
         "Those apps aren't in the current scan, so there's nothing to move."},
    };
    // One phone serves both cases, because neither may change it: the checks for no snapshot and
    // no write hold across the whole loop.
    connect("iphone-full-page.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int tick = model->trialTick();
        model->startMaybeDeleteTrial(c.apps);
        ASSERT_TRUE(writeEnded());
        EXPECT_EQ(toast(), c.message);
        EXPECT_EQ(model->toast()->style, Toast::Style::problem);
        EXPECT_EQ(model->trialMessage(), c.message);
        // This notice stays 9 seconds, against 14 for a finished or failed move. The call also
        // lets the toast run out, so the next case can't pass on the toast of the one before.
        expectLasts(9);
        EXPECT_TRUE(snapshotFiles().empty());
        EXPECT_EQ(writes(), 0u);
        EXPECT_FALSE(storedTrial());
        EXPECT_EQ(model->trialTick(), tick);
    }
}

// The snapshot is saved before the write, so it stays on disk even if the phone then refuses the
// new layout. The model must go on showing the layout it had read.
TEST_F(DeviceFoldersTest, AFailedWriteKeepsTheSnapshotAndMakesNoTrial)
{
    connect("iphone-app-library.json");
    phone.board->update([](SpringboardContent& c) { c.writeReply = SpringboardContent::WriteReply::error; });
    // A copy, not a reference: the later comparison has to be with the state before the move, even
    // if the model replaces its own.
    const HomeScreenState read = *model->homeScreenState();
    model->startMaybeDeleteTrial({atlas});
    ASSERT_TRUE(writeEnded());
    // Built with the same error mapping the message is expected to go through, so a change in the
    // wording of the guidance doesn't break the test.
    const std::string message =
        "Couldn't move them: " + DeviceError::map(DeviceCore::SpringboardError("the state was refused")).guidance();
    EXPECT_EQ(toast(), message);
    EXPECT_EQ(model->toast()->style, Toast::Style::problem);
    EXPECT_EQ(model->trialMessage(), message);
    EXPECT_FALSE(storedTrial());
    EXPECT_EQ(snapshotFiles().size(), 1u);
    EXPECT_EQ(model->homeScreenState(), read);
    expectLasts(14);
}

// Failures that come before the write: the snapshot can't be saved, or the phone's layout can't be
// read. In these cases nothing is written, no snapshot appears and no trial begins.
TEST_F(DeviceFoldersTest, AMoveThatFailsOnTheWayMakesNoTrial)
{
    const std::string lost = DeviceError::disconnected().guidance();
    const std::string busy = DeviceError::map(DeviceCore::SpringboardError("busy")).guidance();
    // A dropped read is expected to surface as a lost connection, whereas the refusal below comes
    // back as the springboard's own error text, "busy".
    const auto dropReads = [](SpringboardContent& c) {
        c.faults["getIconState"] = DeviceSim::SpringboardFault{DeviceSim::SpringboardFault::Kind::drop};
    };
    const auto refuseReads = [](SpringboardContent& c) {
        c.faults["getIconState"] =
            DeviceSim::SpringboardFault{.kind = DeviceSim::SpringboardFault::Kind::errorReply, .text = "busy"};
    };
    // Filled in while the first case is being arranged. That's why `reason` is a function called
    // after arrange() and not a string: when the table is built, this is still empty.
    std::string unwritable;
    struct Case {
        const char* what;
        // Runs after connect(), because it needs the connected phone, its udid and the layout the
        // model has read.
        std::function<void()> arrange;
        std::function<void(SpringboardContent&)> readBack; // what the phone does to the read after the write
        std::function<std::string()> reason;
        std::size_t writes;
        std::size_t snapshots;
    };
    const Case cases[] = {
        {"the copy can't be saved",
         [&] {
             // Puts a plain file where the phone's snapshot folder would have to be, then tries to
             // save there itself. The exception text it catches is the reason the model should
             // report for the same failure.
             const fs::path layouts = world.stores.root / "data" / "HomeScreenLayouts";
             fs::create_directories(layouts);
             // The stream is a temporary, so the file is written and closed by the end of this
             // statement, before the save is tried.
             std::ofstream(layouts / phone.udid) << "in the way";
             try {
                 HomeScreenSnapshots(layouts).save(*model->homeScreenState(), phone.udid, world.stores.clock->now());
             } catch (const std::exception& error) {
                 unwritable = error.what();
             }
         },
         {}, [&] { return unwritable; }, 0, 0},
        {"the phone's layout can't be read", [&] { phone.board->update(dropReads); }, {}, [&] { return lost; }, 0, 0},
        {"the phone refuses to give its layout", [&] { phone.board->update(refuseReads); }, {}, [&] { return busy; }, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect("iphone-app-library.json");
        // Clears whatever an earlier round left at this path; fs::remove doesn't mind if there's
        // nothing there.
        fs::remove(world.stores.root / "data" / "HomeScreenLayouts" / phone.udid);
        const HomeScreenState read = *model->homeScreenState();
        c.arrange();
        if (c.readBack)
            phone.gate->hold("setIconState");
        model->startMaybeDeleteTrial({atlas});
        if (c.readBack) {
            ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
            phone.board->update(c.readBack);
            phone.gate->open("setIconState");
        }
        ASSERT_TRUE(writeEnded());
        // If the save in the first case hadn't thrown, the reason would be empty and the message
        // check would compare against a bare prefix. This stops the test there instead.
        ASSERT_FALSE(c.reason().empty());
        EXPECT_EQ(toast(), "Couldn't move them: " + c.reason());
        EXPECT_EQ(model->trialMessage(), toast());
        EXPECT_EQ(writes(), c.writes);
        // The files on disk and the model's own list are checked separately, so neither can claim
        // a snapshot the other doesn't have.
        EXPECT_EQ(snapshotFiles().size(), c.snapshots);
        EXPECT_EQ(model->homeScreenSnapshots().size(), c.snapshots);
        EXPECT_EQ(model->homeScreenState(), read);
        EXPECT_FALSE(storedTrial());
        ModelTest::releaseModel(model, *world.stores.clock);
        sim.simulator.removeDevice(phone.muxID);
        // remove_all takes away a file as well as a folder, so the obstacle of the first case
        // doesn't reach the next round.
        fs::remove_all(world.stores.root / "data" / "HomeScreenLayouts" / phone.udid);
    }
}

// A refused read-back doesn't undo the write. The model goes by what it wrote: it stores the trial
// after a move, or ends it after a take-out, while the toast is shown as a problem because the
// result is unchecked. It then reads the layout again by itself, and from there on the phone's
// version counts.
TEST_F(DeviceFoldersTest, AWriteThePhoneTookButCouldntReadBackSaysSoAndFollowsWhatWasWritten)
{
    const std::string busy = DeviceError::map(DeviceCore::SpringboardError("busy")).guidance();
    // Starts with a comma because it continues the sentence about the new layout; the note about
    // the trial or the review follows it where there is one.
    const std::string unchecked = ", but its Home Screen couldn't be read back to check: " + busy;
    const std::string reviewNote =
        "Open each one's Settings on the iPhone to check what it can use; the Privacy Checklist lists where.";
    enum class Operation { maybeDelete, privacyReview, takeOut };
    struct Case {
        const char* what;
        const char* profile;
        Operation operation;
        std::string message;
        bool trial; // stored afterwards with the moved app, and the message is the trial's
    };
    const Case cases[] = {
        {"Maybe Delete", "iphone-app-library.json", Operation::maybeDelete,
         "The iPhone took the new layout with 1 app in the \u201CMaybe Delete\u201D folder" + unchecked + " " + trialNote,
         true},
        {"Privacy Review", "iphone-app-library.json", Operation::privacyReview,
         "The iPhone took the new layout with 1 app in the \u201CPrivacy Review\u201D folder" + unchecked + " " +
             reviewNote,
         false},
        {"taking them out", "iphone-maybe-delete-page3.json", Operation::takeOut,
         "The iPhone took the new layout without \u201CMaybe Delete\u201D, so the trial is over" + unchecked, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(c.profile);
        // Taking out needs a running trial to end. The other two must begin without one, or a
        // trial stored in an earlier round could be mistaken for the result of this one.
        model->saveMaybeDeleteTrial(c.operation == Operation::takeOut
                                        ? std::optional(MaybeDeleteTrial{world.stores.clock->now(), {cedar}})
                                        : std::nullopt,
                                    phone.udid);
        // Taken before the operation starts, as the base for counting the reads it causes.
        const std::size_t reads = phone.gate->arrived("getIconState");
        // The write reaches the phone; the one read after it is refused.
        phone.gate->hold("setIconState");
        if (c.operation == Operation::maybeDelete)
            model->startMaybeDeleteTrial({atlas});
        else if (c.operation == Operation::privacyReview)
            model->moveToPrivacyReviewFolder({atlas});
        else
            model->takeAppsOutOfMaybeDeleteFolder();
        // By the time the write waits here, the read that comes before it is done. The fault set
        // next can therefore hit only what is read after the write.
        ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
        // The phone also tidies the written layout up, so that only a new read shows what it holds.
        phone.board->update([](SpringboardContent& s) {
            s.faults["getIconState"] =
                DeviceSim::SpringboardFault{.kind = DeviceSim::SpringboardFault::Kind::errorReply, .text = "busy"};
            // List 0 is the Dock, so the phone ends up with cedar somewhere the model didn't put
            // it. A model that never read again would still show it in the old place.
            s.relocation = DeviceSim::Relocation{cedar, 0};
        });
        phone.gate->open("setIconState");
        ASSERT_TRUE(writeEnded());
        // An app that isn't in the layout has no location and counts as not in the Dock.
        const auto inDock = [](const HomeScreenState& state) {
            const auto location = state.layout().location(cedar);
            return location && location->container().isDock();
        };
        // Makes sure the phone did move cedar; without that, the check at the end of the round
        // would say nothing about a new read.
        ASSERT_TRUE(inDock(onPhone()));

        EXPECT_EQ(toast(), c.message);
        EXPECT_EQ(model->toast()->style, Toast::Style::problem);
        EXPECT_EQ(writes(), 1u);
        // A take-out concerns "Maybe Delete" as well, so just the review case looks at another
        // folder.
        const std::string folder = c.operation == Operation::privacyReview ? "Privacy Review" : "Maybe Delete";
        if (c.operation == Operation::takeOut) {
            EXPECT_FALSE(onPhone().appsInFolder(folder));
            EXPECT_FALSE(storedTrial());
            EXPECT_FALSE(model->trialMessage());
        } else {
            EXPECT_EQ(phoneFolder(folder), std::vector<std::string>{atlas});
            EXPECT_EQ(storedTrial().has_value(), c.trial);
            if (c.trial) {
                EXPECT_EQ(storedTrial()->apps, std::vector<std::string>{atlas});
            }
            EXPECT_EQ(model->trialMessage(), c.trial ? std::optional<std::string>(c.message) : std::nullopt);
        }
        // The model's copy is what was written until the phone's own layout is read again, at once.
        ASSERT_TRUE(model->homeScreenState());
        // Compares the folder alone, since cedar's place may differ until the new read has
        // arrived.
        EXPECT_EQ(model->homeScreenState()->appsInFolder(folder), onPhone().appsInFolder(folder));
        // Three reads: the one before the write, the refused read-back and the new one that
        // follows it. The last must succeed, or the model could not come to match the phone below.
        EXPECT_TRUE(ModelTest::eventually([&] { return phone.gate->arrived("getIconState") >= reads + 3; }));
        EXPECT_TRUE(ModelTest::eventually([&] { return model->homeScreenState() == onPhone(); }));
        EXPECT_TRUE(inDock(*model->homeScreenState()));
        ModelTest::releaseModel(model, *world.stores.clock);
        sim.simulator.removeDevice(phone.muxID);
    }
}

TEST_F(DeviceFoldersTest, AMoveTheLayoutEngineRefusesWritesNothing)
{
    connect("iphone-maybe-delete-page3.json");
    // The folder's pages are not lists of icons: the engine refuses to write new pages over them.
    phone.board->update([](SpringboardContent& c) {
        // The lists are copied, changed and put back. Index 0 is the Dock, so lists[3] is page 3,
        // and its first entry is the "Maybe Delete" folder. Its "iconLists" becomes an array with
        // a string where a list of icons belongs.
        auto lists = *c.iconState.array();
        PlistDictionary folder = *(*lists[3].array())[0].dictionary();
        folder.set("iconLists", Plist(PlistArray{Plist(std::string("odd"))}));
        lists[3] = Plist(PlistArray{Plist(folder)});
        c.iconState = Plist(lists);
    });
    model->startMaybeDeleteTrial({atlas});
    ASSERT_TRUE(writeEnded());
    // The reason comes from the layout engine, not from the phone, so it's the text of the edit
    // error and not a mapped device error.
    const std::string message = "Couldn't move them: " + HomeScreenState::EditError::malformed().description();
    EXPECT_EQ(toast(), message);
    EXPECT_EQ(model->toast()->style, Toast::Style::problem);
    EXPECT_EQ(model->trialMessage(), message);
    EXPECT_EQ(writes(), 0u);
    EXPECT_FALSE(storedTrial());
    expectLasts(14);
}

// A phone that takes the write but reads back its old layout did not do what was asked.
TEST_F(DeviceFoldersTest, APhoneThatKeepsItsOldLayoutIsNoSuccess)
{
    struct Case {
        const char* what;
        bool takeOut;
        std::string message;
    };
    // Both cases start with a trial running and the message "parked". They differ in what happens
    // to that message: a failed move replaces it with its own, a failed take-out leaves it.
    const Case cases[] = {
        {"move", false,
         "Couldn't move them: the iPhone's Home Screen read back without them in the \u201CMaybe Delete\u201D folder."},
        {"take-out", true,
         "Couldn't take them out: the iPhone's Home Screen read back with the \u201CMaybe Delete\u201D folder still "
         "on it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect("iphone-maybe-delete-page3.json");
        // Parked beforehand, so the test can tell a trial that was left alone from one that was
        // extended or ended.
        const MaybeDeleteTrial trial{world.stores.clock->now(), {cedar}};
        model->saveMaybeDeleteTrial(trial, phone.udid);
        model->setTrialMessage("parked");
        const Plist before = phone.board->iconState();
        phone.gate->hold("setIconState");
        if (c.takeOut)
            model->takeAppsOutOfMaybeDeleteFolder();
        else
            model->startMaybeDeleteTrial({atlas, ember});
        // Reads are held only from here on. Held any earlier, they would stop the read before the
        // write, and the write would never arrive.
        ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
        // The write is taken; by the read-back the phone has put its old layout back.
        phone.gate->hold("getIconState");
        // Reads are already held at this point, so the write goes through but the read-back has to
        // wait. That gives the test time to restore the old layout between the two.
        phone.gate->open("setIconState");
        ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "getIconState"));
        phone.board->update([&](SpringboardContent& s) { s.iconState = before; });
        phone.gate->open("getIconState");
        ASSERT_TRUE(writeEnded());
        EXPECT_EQ(toast(), c.message);
        EXPECT_EQ(model->toast()->style, Toast::Style::problem);
        EXPECT_EQ(model->homeScreenState(), onPhone()) << "the model shows what the phone has";
        EXPECT_EQ(storedTrial(), trial) << "the trial is neither extended nor ended";
        EXPECT_EQ(model->trialMessage(), c.takeOut ? "parked" : c.message);
        ModelTest::releaseModel(model, *world.stores.clock);
        sim.simulator.removeDevice(phone.muxID);
    }
}

// The model has to read the phone again before it writes. If it built the folder in the layout
// from its scan, it would put runner back where it was and undo the owner's change.
TEST_F(DeviceFoldersTest, TheFolderIsMadeInWhatThePhoneHasNow)
{
    connect("iphone-app-library.json");
    // The owner moves Runner into the Dock on the phone after the scan.
    phone.board->update([](SpringboardContent& c) {
        // The new layout has three lists: the Dock with runner added, page 1 as it was, and a page
        // 2 that holds ember alone.
        const auto lists = *c.iconState.array();
        PlistArray dock = *lists[0].array();
        dock.emplace_back(icon("com.example.runner"));
        c.iconState = Plist(PlistArray{Plist(dock), lists[1], Plist(PlistArray{Plist(icon(ember))})});
    });
    const HomeScreenState changed = onPhone();
    // The test depends on the model's copy being out of date at this point.
    ASSERT_NE(changed, *model->homeScreenState());
    model->startMaybeDeleteTrial({atlas, ember});
    ASSERT_TRUE(writeEnded());
    const auto files = snapshotFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string saved = StoreFiles::readFile(files[0], HomeScreenSnapshots::maximumFileBytes).value_or("");
    EXPECT_EQ(DeviceCore::Bytes(saved.begin(), saved.end()), changed.plist()) << "the copy is of what the phone had";
    const auto runner = onPhone().layout().location("com.example.runner");
    ASSERT_TRUE(runner);
    EXPECT_TRUE(runner->container().isDock()) << "the owner's change on the phone is kept";
    EXPECT_EQ(phoneFolder("Maybe Delete"), (std::vector<std::string>{atlas, ember}));
}

// While a write is under way, further operations are dropped, not queued: they change neither the
// toast nor the phone, and they don't run once the write has ended.
TEST_F(DeviceFoldersTest, OneFolderOperationAtATimeAndNoneDuringAnApply)
{
    connect("iphone-maybe-delete-dock.json");
    phone.gate->hold("setIconState");
    model->startMaybeDeleteTrial({atlas});
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    model->startMaybeDeleteTrial({ember});
    model->moveToPrivacyReviewFolder({ember});
    model->takeAppsOutOfMaybeDeleteFolder();
    EXPECT_EQ(toast(), "Moving 1 app into the \u201CMaybe Delete\u201D folder on the iPhone\u2026");
    phone.gate->open("setIconState");
    ASSERT_TRUE(writeEnded());
    // The condition is never true, so this simply lets events run for 0.2 seconds. An operation
    // that had been queued by mistake would get its chance to write before the count is checked.
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(writes(), 1u);
    EXPECT_EQ(phoneFolder("Maybe Delete"), (std::vector<std::string>{cedar, atlas}));

    // An Apply holds the Home Screen: a folder move started meanwhile does nothing.
    model->moveHomeScreenApp(ember, HomeScreenState::Destination::page(1, 0));
    // applyHomeScreenEdits() needs an edit to write, or no request would arrive at the gate below.
    ASSERT_TRUE(model->editedHomeScreen());
    phone.gate->hold("setIconState");
    model->applyHomeScreenEdits();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    const int tick = model->trialTick();
    model->startMaybeDeleteTrial({ember});
    model->takeAppsOutOfMaybeDeleteFolder();
    phone.gate->open("setIconState");
    ASSERT_TRUE(writeEnded());
    ModelTest::pumpUntil([] { return false; }, 0.2);
    // One write from the first move and one from the Apply; the two calls made in between add
    // none.
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(model->trialTick(), tick);
    EXPECT_EQ(phoneFolder("Maybe Delete"), (std::vector<std::string>{cedar, atlas}));
}

// The phone disappears while its write is waiting. The move ends with the message for a lost
// connection, but unlike a write the phone refused, it doesn't replace the trial message.
TEST_F(DeviceFoldersTest, ADeviceGoneDuringAMoveMakesNoTrial)
{
    connect("iphone-app-library.json");
    model->setTrialMessage("parked");
    phone.gate->hold("setIconState");
    model->startMaybeDeleteTrial({atlas});
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    sim.simulator.removeDevice(phone.muxID);
    // The gate is opened only after the model has dropped its session, so the move is sure to
    // carry on without a phone.
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->session(); }));
    phone.gate->open("setIconState");
    const std::string gone = "Couldn't move them: " + DeviceError::disconnected().guidance();
    EXPECT_TRUE(ModelTest::eventually([&] { return toast() == gone; })) << toast();
    EXPECT_FALSE(storedTrial());
    EXPECT_EQ(model->trialMessage(), "parked") << "the task that lost its phone leaves the message alone";
    EXPECT_FALSE(model->isWritingHomeScreen());
}

// The counterpart for a take-out: since nobody knows whether the write arrived, the trial and its
// message stay as they were.
TEST_F(DeviceFoldersTest, ADeviceGoneDuringATakeOutLeavesTheTrialRunning)
{
    connect("iphone-maybe-delete-page3.json");
    const MaybeDeleteTrial trial{world.stores.clock->now(), {cedar}};
    model->saveMaybeDeleteTrial(trial, phone.udid);
    model->setTrialMessage("parked");
    phone.gate->hold("setIconState");
    model->takeAppsOutOfMaybeDeleteFolder();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    sim.simulator.removeDevice(phone.muxID);
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->session(); }));
    phone.gate->open("setIconState");
    const std::string gone = "Couldn't take them out: " + DeviceError::disconnected().guidance();
    EXPECT_TRUE(ModelTest::eventually([&] { return toast() == gone; })) << toast();
    EXPECT_EQ(storedTrial(), trial);
    EXPECT_EQ(model->trialMessage(), "parked");
    EXPECT_FALSE(model->isWritingHomeScreen());
}

TEST_F(DeviceFoldersTest, TakingTheAppsOutEndsTheTrial)
{
    connect("iphone-maybe-delete-page3.json");
    model->startMaybeDeleteTrial({atlas});
    ASSERT_TRUE(writeEnded());
    ASSERT_TRUE(storedTrial());
    // Leaves an edit that hasn't been applied. It was made on the layout with the folder in it, so
    // the take-out has to drop it rather than keep it for a layout that no longer exists.
    model->moveHomeScreenApp(ember, HomeScreenState::Destination::page(0, 0));
    ASSERT_TRUE(model->editedHomeScreen());

    model->takeAppsOutOfMaybeDeleteFolder();
    EXPECT_EQ(toast(), "Taking the apps out of \u201CMaybe Delete\u201D\u2026");
    ASSERT_TRUE(writeEnded());
    EXPECT_EQ(toast(), "The apps are out of \u201CMaybe Delete\u201D and back on the iPhone's Home Screen, and the trial "
                       "is over. Home Screen \u203A Restore puts the layout from before back.");
    EXPECT_EQ(model->toast()->style, Toast::Style::success);
    EXPECT_FALSE(onPhone().appsInFolder("Maybe Delete"));
    // Both the app just moved in and cedar, which was in the folder from the start, must still be
    // somewhere in the layout.
    EXPECT_TRUE(onPhone().layout().location(atlas) && onPhone().layout().location(cedar));
    EXPECT_EQ(model->homeScreenState(), onPhone());
    EXPECT_FALSE(model->editedHomeScreen()) << "edits of the layout from before are dropped";
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
    EXPECT_FALSE(storedTrial());
    EXPECT_FALSE(model->trialMessage());
    // One copy from the move and one from the take-out; the edit that was never applied saved
    // none.
    EXPECT_EQ(snapshotFiles().size(), 2u);
    expectLasts(14);
}

// Two folders may carry the same name. Only the first is dissolved; the second keeps its app, and
// the trial ends all the same.
TEST_F(DeviceFoldersTest, TakingOutDissolvesTheFirstOfTwoFoldersOfThatName)
{
    connect("iphone-maybe-delete-page3.json");
    phone.board->update([](SpringboardContent& c) {
        auto lists = *c.iconState.array();
        // Copies the existing folder, so the second one has the same name, and then swaps its
        // contents for runner alone.
        PlistDictionary second = *(*lists[3].array())[0].dictionary();
        second.set("iconLists", Plist(PlistArray{Plist(PlistArray{Plist(icon("com.example.runner"))})}));
        PlistArray page = *lists[2].array();
        // Runner is taken off page 2 at index 1, so that it isn't in the layout twice; the second
        // folder then goes on a page of its own at the end.
        page.erase(page.begin() + 1); // Runner goes into the second folder
        lists[2] = Plist(page);
        lists.emplace_back(PlistArray{Plist(second)});
        c.iconState = Plist(lists);
    });
    model->saveMaybeDeleteTrial(MaybeDeleteTrial{world.stores.clock->now(), {cedar}}, phone.udid);
    model->takeAppsOutOfMaybeDeleteFolder();
    ASSERT_TRUE(writeEnded());
    EXPECT_EQ(toast(), "The apps are out of \u201CMaybe Delete\u201D and back on the iPhone's Home Screen, and the trial "
                       "is over. Home Screen \u203A Restore puts the layout from before back.");
    EXPECT_EQ(phoneFolder("Maybe Delete"), (std::vector<std::string>{"com.example.runner"}));
    EXPECT_FALSE(storedTrial());
}

// The phone's present layout decides, not the model's last read. If the folder is gone there, the
// goal is already reached: the trial ends without a write.
TEST_F(DeviceFoldersTest, TakingOutWhenTheFolderWentOnThePhoneWritesNothing)
{
    connect("iphone-maybe-delete-page3.json");
    model->saveMaybeDeleteTrial(MaybeDeleteTrial{world.stores.clock->now(), {cedar}}, phone.udid);
    model->setTrialMessage("parked");
    // The owner took the folder apart on the phone; the model's last read still has it.
    phone.board->update([](SpringboardContent& c) {
        auto lists = *c.iconState.array();
        lists[3] = Plist(PlistArray{Plist(icon(cedar))});
        c.iconState = Plist(lists);
    });
    // Confirms that the model still believes in the folder; otherwise the operation might never
    // get as far as asking the phone.
    ASSERT_TRUE(folderPosition("Maybe Delete", *model->homeScreenState()));
    model->takeAppsOutOfMaybeDeleteFolder();
    ASSERT_TRUE(writeEnded());
    EXPECT_EQ(toast(), "There's no \u201CMaybe Delete\u201D folder on the iPhone any more, so the trial is over.");
    EXPECT_EQ(writes(), 0u);
    EXPECT_FALSE(storedTrial());
    EXPECT_FALSE(model->trialMessage());
    expectLasts(9);
}

// A take-out can fail before the write or at it. With the full Dock the engine refuses the edit,
// so no write is sent; in the other case the phone receives one and answers with an error. Either
// way the phone's layout and the trial stay as they were.
TEST_F(DeviceFoldersTest, AFailedTakeOutLeavesTheTrialRunning)
{
    struct Case {
        const char* profile;
        bool errorReply;
        std::string reason;
    };
    const Case cases[] = {
        {"iphone-full-dock.json", false, HomeScreenState::EditError::dockFull().description()},
        {"iphone-maybe-delete-page3.json", true,
         DeviceError::map(DeviceCore::SpringboardError("the state was refused")).guidance()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        connect(c.profile);
        if (c.errorReply)
            phone.board->update([](SpringboardContent& s) { s.writeReply = SpringboardContent::WriteReply::error; });
        const MaybeDeleteTrial trial{world.stores.clock->now(), {cedar}};
        model->saveMaybeDeleteTrial(trial, phone.udid);
        model->setTrialMessage("parked");
        const HomeScreenState before = onPhone();
        model->takeAppsOutOfMaybeDeleteFolder();
        ASSERT_TRUE(writeEnded());
        EXPECT_EQ(toast(), "Couldn't take them out: " + c.reason);
        EXPECT_EQ(model->toast()->style, Toast::Style::problem);
        EXPECT_EQ(storedTrial(), trial);
        EXPECT_EQ(model->trialMessage(), "parked");
        EXPECT_EQ(onPhone(), before);
        EXPECT_EQ(writes(), c.errorReply ? 1u : 0u);
        ModelTest::releaseModel(model, *world.stores.clock);
        sim.simulator.removeDevice(phone.muxID);
    }
}

TEST_F(DeviceFoldersTest, WithoutASessionOrALayoutNothingHappens)
{
    // The model is made but never started, so it has no session, no layout and no selected device.
    model = world.make(sim.socket.path());
    model->startMaybeDeleteTrial({atlas});
    model->takeAppsOutOfMaybeDeleteFolder();
    EXPECT_FALSE(model->toast());
    EXPECT_FALSE(model->isWritingHomeScreen());
    EXPECT_EQ(model->trialTick(), 0);
    model->endMaybeDeleteTrial();
    EXPECT_EQ(model->trialTick(), 0) << "no device selected";
}

// The trial read against the device's stored usage events.
class TrialUsageTest : public ModelTest::ModelFixture {
protected:
    const std::string udid = "00008120-0000F0LDER00009";
    // Fixed rather than taken from the clock: the results expected from the usage files hold for
    // this start, so moving it means going through those files again.
    const DeviceCore::Date started = *DeviceCore::Date::parseISO8601("2026-03-01T00:00:00Z");

    // Puts the fixture where the model looks for this device's usage, replacing the file of an
    // earlier round. Works without a connected phone, because the health store is just a folder on
    // disk.
    void useFixture(const std::string& name)
    {
        const fs::path folder = model->healthStore()->root() / udid;
        fs::create_directories(folder);
        fs::copy_file(std::string(SORRELBY_FIXTURES) + "/privacy/" + name, folder / "usage.json",
                      fs::copy_options::overwrite_existing);
    }
};

TEST_F(TrialUsageTest, OpenedAndReportsFollowTheUsageFile)
{
    struct Case {
        const char* file; // none: no usage file
        std::set<std::string> opened;
        bool hasReports;
    };
    // `opened` and `hasReports` are separate answers: a report can exist and show none of the
    // trial's apps opened, as in the second and third case. A file that can't be read counts the
    // same as no file.
    const Case cases[] = {
        {"usage-trial-opened.json", {atlas, ember}, true},
        {"usage-outside-trial.json", {}, true},
        {"usage-no-launches.json", {}, true},
        {"usage-ends-at-start.json", {}, false},
        {"usage-unreadable.json", {}, false},
        {nullptr, {}, false},
    };
    model->setSelectedUDID(udid);
    // One trial serves all the rounds, so the usage file is the one thing that changes between
    // them.
    model->saveMaybeDeleteTrial(MaybeDeleteTrial{started, {atlas, cedar, ember}}, udid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // Without this, the last case would still find the file copied in an earlier round.
        // Nothing happens if there is none.
        fs::remove(model->healthStore()->root() / udid / "usage.json");
        if (c.file)
            useFixture(c.file);
        // The same model is asked in every round, so an answer kept from the file before would
        // show up here as a wrong set.
        EXPECT_EQ(model->trialOpened(), c.opened);
        EXPECT_EQ(model->trialHasReports(), c.hasReports);
    }
}

TEST_F(TrialUsageTest, WithoutATrialOrADeviceNothingCounts)
{
    useFixture("usage-trial-opened.json");
    // Saved for a udid that isn't selected. The trial exists in the store, but the model reports
    // on the selected device only, so it shows none until setSelectedUDID() below.
    model->saveMaybeDeleteTrial(MaybeDeleteTrial{started, {atlas}}, udid);
    EXPECT_FALSE(model->maybeDeleteTrial()) << "no device selected";
    EXPECT_TRUE(model->trialOpened().empty());
    EXPECT_FALSE(model->trialHasReports());

    model->setSelectedUDID(udid);
    EXPECT_EQ(model->trialOpened(), (std::set<std::string>{atlas}));
    const int tick = model->trialTick();
    model->setTrialMessage("parked");
    // Ending the trial raises the tick by one, clears the message and removes the trial. The usage
    // file is still there, but with no trial it no longer counts for anything.
    model->endMaybeDeleteTrial();
    EXPECT_EQ(model->trialTick(), tick + 1);
    EXPECT_FALSE(model->trialMessage());
    EXPECT_FALSE(model->maybeDeleteTrial());
    EXPECT_TRUE(model->trialOpened().empty());
    EXPECT_FALSE(model->trialHasReports());

    // Another device shown: the message of this one's trial goes with it.
    model->setTrialMessage("parked");
    model->selectOffline("00008120-0000F0LDER00008");
    EXPECT_FALSE(model->trialMessage());
    model->setSelectedUDID(udid);

    // A stored value that is no trial reads as none.
    model->defaults()->set("trial.maybeDelete." + udid, DeviceCore::Bytes{'[', '1', ']'});
    // The stored bytes are valid JSON, an array holding 1, but not a trial. Decoding has to give
    // no trial instead of failing, and without a trial there are no reports either.
    EXPECT_FALSE(model->maybeDeleteTrial());
    EXPECT_FALSE(model->trialHasReports());
}

} // namespace
} // namespace Sorrelby
