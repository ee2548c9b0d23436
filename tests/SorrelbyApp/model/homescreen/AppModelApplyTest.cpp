/*
 * Drives an AppModel against simulated phones to check how Home Screen edits reach a phone and
 * what comes back. A test builds icon lists, adds a phone holding them, lets the model connect and
 * scan, edits the model's copy, then applies or restores and waits for the write to end. An apply
 * runs as read, saved copy, setIconState, read-back; a restore goes straight to setIconState.
 * Assertions compare the model, the phone's board and the saved files. Each phone has a request
 * gate that can stop a command in flight, so a test can change things at a known point between
 * those steps.
 */
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/ModelTestSupport.h"
#include "SorrelbyApp/model/PhoneTest.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/stores/HomeScreenSnapshots.h"
#include "SorrelbyApp/model/stores/StoreFiles.h"
#include "SorrelbyApp/model/text/DateText.h"

#include "DeviceCore/homescreen/HomeScreenTestSupport.h"
#include "DeviceCore/plist/PlistCodec.h"
#include "DeviceCore/services/SpringboardClient.h"
#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QSignalSpy>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;
using namespace HomeScreenTest;
using DeviceCore::DeviceError;
using DeviceCore::DeviceSession;
using DeviceCore::HomeScreenState;
using DeviceCore::Plist;
using DeviceCore::PlistDictionary;
using DeviceCore::WidgetSpec;
using DeviceSim::SpringboardContent;
using DeviceSim::SpringboardFault;
using Destination = HomeScreenState::Destination;
using Policy = HomeScreenState::PageFullPolicy;
using nlohmann::json;

// Saved layouts sit in one folder per UDID, so the tests with two phones need two distinct ones to
// see that neither copies nor writes land with the wrong phone.
const std::string firstUDID = "00008120-0000HOMESCRN01";
const std::string secondUDID = "00008120-0000HOMESCRN02";
const std::string ghost = "com.example.ghost"; // on the Home Screen, not installed

// "com.example." + prefix + n, named prefix upper-cased + " " + n, for n = 1..count.
PlistArray namedApps(const std::string& prefix, int count)
{
    PlistArray list;
    std::string upper = prefix;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Counting starts at 1: namedApps("q", 3) gives com.example.q1 to com.example.q3, named Q 1 to
    // Q 3. A count of zero gives an empty list.
    for (int i = 1; i <= count; ++i)
        list.push_back(namedApp("com.example." + prefix + std::to_string(i), upper + " " + std::to_string(i)));
    return list;
}

// Must spell bundle IDs exactly as namedApps does. phoneProfile installs apps under these IDs and
// the tests move icons by them, so a difference would leave every icon without an installed app.
std::string id(const std::string& prefix, int n) { return "com.example." + prefix + std::to_string(n); }

// The first list is taken by value, so appending to it leaves the caller's list as it was.
PlistArray join(PlistArray a, const PlistArray& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A full Dock; a full first page of three small widgets and twelve apps; a second page of 23 apps.
std::vector<PlistArray> fullFirstPage()
{
    // A small widget covers four cells, so the first page holds 3 x 4 + 12 = 24 cells and has no
    // room. The second holds 22 apps and the ghost, which leaves one free cell for whatever an
    // edit pushes onto it.
    return {namedApps("d", 4), join(PlistArray{widget("W1"), widget("W2"), widget("W3")}, namedApps("p", 12)),
            join(namedApps("q", 22), {app(ghost)})};
}

// Two small widgets and four apps on the first page, three apps and the ghost on the second.
std::vector<PlistArray> smallLayout()
{
    // The first page uses 2 x 4 + 4 = 12 cells and the second 4, so moves between them never meet
    // a full page. The two widgets here are the "2 widget(s) and stack(s)" of the expected
    // messages.
    return {namedApps("d", 3), join(PlistArray{widget("W1"), widget("W2")}, namedApps("p", 4)),
            join(namedApps("q", 3), {app(ghost)})};
}

// The order of the lists carries meaning: the Dock comes first, then the pages. Page index 0 of a
// Destination is therefore the second list, and messages call it page 1.
Plist iconState(const std::vector<PlistArray>& lists)
{
    DeviceCore::PlistArray root;
    for (const auto& list : lists)
        root.emplace_back(list);
    return Plist(std::move(root));
}

// Every app of the layouts above, installed (the ghost aside).
json phoneProfile()
{
    json profile = DeviceSim::DeviceProfile::loadJSON(std::string(SORRELBY_FIXTURES) + "/../../tools/devicesim/profiles/iphone.json");
    json apps = json::array();
    // The counts are the largest that either layout uses, 4 + 12 + 22 = 38 apps, so one profile
    // serves both. smallLayout shows only some of them, and the rest are installed without an
    // icon.
    for (const auto& [prefix, count] : {std::pair{"d", 4}, {"p", 12}, {"q", 22}}) {
        std::string upper(prefix);
        // Upper-casing the first letter is enough because the prefixes have one letter. The result
        // has to match the names from namedApps, since messages such as "P 12 moved on" are
        // compared word for word.
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        for (int i = 1; i <= count; ++i)
            apps.push_back({{"bundleID", id(prefix, i)}, {"displayName", upper + " " + std::to_string(i)},
                            {"applicationType", "User"}, {"appSize", 1000 * i}, {"dataSize", 10}});
    }
    profile["apps"] = apps;
    profile.erase("usageEvents");
    profile.erase("stabilityEvents");
    return profile;
}

// Tests run these helpers in a fixed order: addPhone, whose result goes into phone, then connect,
// then edits, an apply or restore, and writeEnded before anything about the outcome is checked.
class HomeScreenApplyTest : public ModelTest::PhoneTest {
protected:
    // Gives the store client's answers a genre, which is where the proposed folder name
    // "Productivity" in the tests comes from.
    void SetUp() override { world.storeClient->setExtra({{"primaryGenreName", "Productivity"}}); }

    // Builds a phone from the shared profile with the given icon lists and plugs it into the
    // simulator. The returned Phone keeps the board and the gate, through which a test inspects
    // and steers the phone after the device itself has been moved away.
    Phone addPhone(const std::vector<PlistArray>& lists, const std::string& udid = firstUDID,
                   const std::string& name = "Home iPhone")
    {
        const DeviceSim::DeviceProfile loaded = DeviceSim::DeviceProfile::fromJSON(phoneProfile());
        std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
        DeviceSim::SimulatedDevice device = loaded.simulatedDevice(&proxy);
        // Kept in the order the phones were added, so proxies.front() belongs to the first phone
        // of a test.
        proxies.push_back(proxy);
        device.udid = udid;
        device.name = name;
        // The identity is stored twice, in the device's own fields and in the values it answers
        // with. Both must agree, because scanned compares the UDID in the model's device info with
        // the one the test asked for.
        device.domains[""]["UniqueDeviceID"] = Plist(udid);
        device.domains[""]["DeviceName"] = Plist(name);
        SpringboardContent content = loaded.springboard;
        content.iconState = iconState(lists);
        // The mux ID is 0 only until sim.add returns the real one. The gate has to be attached to
        // the device before that call, which moves the device into the simulator.
        Phone added{udid, 0, DeviceSim::installSpringboard(device, content, proxy.get()),
                    std::make_shared<DeviceSim::RequestGate>()};
        device.lockdown.gate = added.gate;
        added.muxID = sim.add(std::move(device));
        return added;
    }

    // The model connects the first phone it lists and scans it.
    void connect()
    {
        // phone must be assigned before this runs, because the wait below is for its UDID. A
        // failed ASSERT in a helper leaves only the helper, so the calling test goes on unless it
        // wraps the call in ASSERT_NO_FATAL_FAILURE.
        model = world.make(sim.socket.path());
        model->start();
        ASSERT_TRUE(scanned(phone.udid)) << model->connectionState().description();
    }
    bool scanned(const std::string& udid)
    {
        // Every condition counts. The UDID rules out leftovers of a phone connected before, the
        // idle phase rules out a scan still under way, and the Home Screen state must have arrived
        // because the tests dereference it right afterwards.
        return ModelTest::eventually([&] {
            return model->connectionState().isReady() && model->deviceInfo() && model->deviceInfo()->udid == udid &&
                   model->lastScan() && model->scanPhase() == AppModel::ScanPhase::idle && model->homeScreenState() &&
                   !model->store().empty();
        });
    }
    // Switches the model to another phone, once it is listed, and waits for its scan.
    void switchTo(const Phone& other)
    {
        // Selecting waits until the phone is listed, since a newly added device reaches the
        // model's list only after some turns of the event loop.
        ASSERT_TRUE(ModelTest::eventually([&] {
            return std::any_of(model->devices().begin(), model->devices().end(),
                               [&](const auto& device) { return device.udid == other.udid; });
        }));
        model->select(other.udid);
        ASSERT_TRUE(scanned(other.udid));
    }

    // Applying and restoring raise the writing flag before they return, so calling this straight
    // after them can't pass too early. If no write began it returns true at once, so it proves
    // nothing about success; the tests check the message and the phone for that.
    bool writeEnded()
    {
        return ModelTest::eventually([&] { return !model->isWritingHomeScreen(); });
    }
    // Waits until nothing but the test holds the session: every task that used it has ended.
    static bool released(const std::shared_ptr<DeviceSession>& session)
    {
        // The caller must own exactly one reference. The parameter is a reference so that the call
        // adds none, and a second copy in the test would make this wait run to its limit and fail.
        return ModelTest::pumpUntil([&] { return session.use_count() == 1; }, 30);
    }

    // The icon lists of every setIconState the phone received.
    static std::vector<Plist> writes(const Phone& target)
    {
        std::vector<Plist> lists;
        for (const auto& request : target.board->requests()) {
            const Plist* command = request.find("command");
            // A request without an icon state still adds an empty Plist, so the size of the result
            // is the number of writes received, refused ones included, in order of arrival.
            if (command && command->string() && *command->string() == "setIconState")
                lists.push_back(request.find("iconState") ? *request.find("iconState") : Plist());
        }
        return lists;
    }
    // Decodes the state's bytes into the form writes returns, so an edited layout can be compared
    // with what was sent.
    static Plist listsOf(const HomeScreenState& state) { return DeviceCore::decodePlist(state.plist()); }
    // The state the phone holds now, as its session reads it.
    static HomeScreenState onPhone(const Phone& target) { return HomeScreenState::fromRaw(target.board->iconState()); }

    fs::path layoutsRoot() const { return world.stores.root / "data" / "HomeScreenLayouts"; }
    // Lists the copies kept for one phone. The error_code overloads turn a missing folder, or a
    // plain file in its place, into an empty list. Sorting is needed because directory order is
    // unspecified and tests compare two of these lists.
    std::vector<fs::path> snapshotFiles(const std::string& udid) const
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator it(layoutsRoot() / udid, error), end; !error && it != end; it.increment(error))
            files.push_back(it->path());
        std::sort(files.begin(), files.end());
        return files;
    }
    static DeviceCore::Bytes bytesOf(const fs::path& file)
    {
        // A file that can't be read gives empty bytes, which then differ from any real layout and
        // fail the comparison.
        const std::string text = StoreFiles::readFile(file, HomeScreenSnapshots::maximumFileBytes).value_or("");
        return DeviceCore::Bytes(text.begin(), text.end());
    }

    // Stands in for an absent message, so a failed comparison prints "(none)" rather than
    // dereferencing an empty optional.
    std::string message() const { return model->homeScreenApplyMessage().value_or("(none)"); }
    // Moves P 1 to the front of the second page, which is index 1. It counts as one edit even when
    // P 1 is there already, as after a first apply; several tests edit again that way to have
    // something pending.
    void editOnce() { model->moveHomeScreenApp(id("p", 1), Destination::page(1, 0)); }
};

// Goes through each kind of edit once, then applies them together. The steps build on each other:
// every folder index below depends on the moves made before it, so inserting or reordering an edit
// shifts the later numbers.
TEST_F(HomeScreenApplyTest, EditsStayOnTheCopyUntilAppliedAndThePhoneThenHasThem)
{
    phone = addPhone(fullFirstPage());
    connect();
    const HomeScreenState read = *model->homeScreenState();

    // Refuse leaves the layout alone and isn't counted as an edit, which matters for the total
    // checked further down.
    model->setHomeScreenFullPolicy(Policy::refuse);
    model->moveHomeScreenApp(id("q", 1), Destination::page(0, 0));
    EXPECT_EQ(message(), "Couldn't move Q 1: page 1 is full.");
    // Q 1 takes index 0 of the full page and pushes P 12 off its end. The second page goes from 23
    // to 22 apps when Q 1 leaves and back to 23 with P 12, so the push stops there.
    model->setHomeScreenFullPolicy(Policy::pushLastToNextPage);
    model->moveHomeScreenApp(id("q", 1), Destination::page(0, 0));
    EXPECT_EQ(message(), "That page was full, so P 12 moved on to page 2.");
    // The first page is full again, so Q 2 lands on the next page with room, which is the page it
    // came from. That still counts as an edit.
    model->setHomeScreenFullPolicy(Policy::nextPageWithRoom);
    model->moveHomeScreenApp(id("q", 2), Destination::page(0, 0));
    EXPECT_EQ(message(), "That page was full, so Q 2 went to page 2 instead.");

    // The name is proposed from the genre of the apps. The new folder takes the place of P 1, the
    // second argument, which is at index 4 behind Q 1 and the three widgets.
    model->requestFolder(id("p", 2), id("p", 1));
    ASSERT_TRUE(model->pendingNewFolder());
    EXPECT_EQ(model->pendingNewFolder()->name, "Productivity");
    model->createFolder(*model->pendingNewFolder());
    EXPECT_EQ(message(), "Made the folder \u201CProductivity\u201D with P 1 and P 2. It isn't on the iPhone until you click Apply.");
    // With a set of apps the folder goes to the end of the page: 23 icons less three, plus the
    // folder, make 21, so its index is 20.
    model->requestFolder(std::set<std::string>{id("q", 3), id("q", 4), id("q", 5)});
    model->createFolder(*model->pendingNewFolder());
    EXPECT_EQ(message(), "Made the folder \u201CProductivity\u201D with 3 apps. It isn't on the iPhone until you click Apply.");
    const auto folders = model->homeScreenFolders();
    ASSERT_EQ(folders, (std::vector<AppModel::HomeScreenFolder>{{0, 4, "Productivity"}, {1, 20, "Productivity"}}));

    model->setPendingFolderRename(FolderRenameRequest(0, 4, "Productivity"));
    // Works on a copy of the pending request, as a sheet would, and hands it back with the new
    // name. The request carries page, index and old name to say which folder is meant.
    FolderRenameRequest rename = *model->pendingFolderRename();
    rename.name = "Work";
    model->renameFolder(rename);
    EXPECT_EQ(message(), "Renamed the folder to \u201CWork\u201D. It isn't renamed on the iPhone until you click Apply.");
    model->dissolveFolder(1, 20, "Productivity");
    EXPECT_EQ(message(), "Took the \u201CProductivity\u201D folder apart; its apps are back on the page. Click Apply to do "
                         "the same on the iPhone.");

    const WidgetSpec added{id("p", 3), id("p", 3) + ".widgets", "Summary", "small"};
    EXPECT_TRUE(model->addWidget({added}, 2));
    // Stacking folds W2 into W1, so one icon goes and the stack keeps the ID W1. Removing W3 takes
    // away another, and the Work folder slides from index 4 to 2.
    model->stackWidget("W2", "W1");
    EXPECT_EQ(model->selectedWidgetID(), "W1");
    model->removeWidget("W3");
    EXPECT_FALSE(model->selectedWidgetID());
    ASSERT_EQ(model->homeScreenFolders().front(), (AppModel::HomeScreenFolder{0, 2, "Work"}));
    model->moveHomeScreenFolder(0, 2, 3, std::nullopt);
    EXPECT_EQ(describeState(*model->editedHomeScreen()).back(), "Work[com.example.p1 com.example.p2]");
    // Ten edits: two moves that succeeded, two folders made, one rename, one folder taken apart,
    // one widget added, one stacked, one removed, and one folder moved.
    EXPECT_EQ(model->homeScreenMoveCount(), 10);
    EXPECT_EQ(model->homeScreenState(), read) << "the layout read stays as it was";
    EXPECT_TRUE(writes(phone).empty()) << "nothing reaches the phone before Apply";

    // Apply: a copy of what the phone has first, then the one write, then the read-back.
    const DeviceCore::Bytes before = onPhone(phone).plist();
    const HomeScreenState edited = *model->editedHomeScreen();
    // Removing W3 cleared the selection, so it is set again here to see whether it survives the
    // read-back.
    model->setSelectedWidgetID("W1");
    model->setShowHomeScreenApply(true);
    model->applyHomeScreenEdits();
    EXPECT_FALSE(model->showHomeScreenApply());
    EXPECT_TRUE(model->isWritingHomeScreen());
    ASSERT_TRUE(writeEnded());
    ASSERT_EQ(writes(phone).size(), 1u);
    EXPECT_EQ(writes(phone)[0], listsOf(edited));
    const auto files = snapshotFiles(phone.udid);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(bytesOf(files[0]), before);
    // The model takes over what the phone reports after the write, and only then are the edits and
    // their count dropped.
    EXPECT_EQ(model->homeScreenState(), onPhone(phone));
    EXPECT_FALSE(model->editedHomeScreen());
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
    ASSERT_FALSE(model->homeScreenSnapshots().empty());
    EXPECT_EQ(model->homeScreenSnapshots().front().url, files[0]);
    // Two are left of the original three: the W1 stack, which now includes W2, and the added
    // Summary widget. W3 is gone.
    EXPECT_EQ(message(), "Applied. The iPhone has the 2 widget(s) and stack(s) expected.");
    EXPECT_EQ(model->selectedWidgetID(), "W1") << "the phone kept the selected stack";
}

// The first apply is there to produce a saved copy; the test then discards, restores, and restores
// once more with the copy's file deleted.
TEST_F(HomeScreenApplyTest, RestoreSendsASavedLayoutBackAndDiscardSendsNothing)
{
    phone = addPhone(smallLayout());
    connect();
    editOnce();
    model->applyHomeScreenEdits();
    ASSERT_TRUE(writeEnded());
    ASSERT_EQ(writes(phone).size(), 1u);

    // Discard forgets the edits only, and a second discard notifies nobody.
    editOnce();
    ASSERT_TRUE(model->editedHomeScreen());
    model->discardHomeScreenEdits();
    EXPECT_FALSE(model->editedHomeScreen());
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
    EXPECT_FALSE(model->homeScreenApplyMessage());
    // With no edits the current state falls back to the layout read from the phone.
    EXPECT_EQ(model->currentHomeScreenState(), model->homeScreenState());
    // The spies are created after the first discard, so they count only what the second one emits.
    QSignalSpy edited(model.get(), &AppModel::editedHomeScreenChanged);
    QSignalSpy count(model.get(), &AppModel::homeScreenMoveCountChanged);
    QSignalSpy line(model.get(), &AppModel::homeScreenApplyMessageChanged);
    model->discardHomeScreenEdits();
    EXPECT_EQ(edited.count() + count.count() + line.count(), 0);
    EXPECT_EQ(writes(phone).size(), 1u);

    // Restore: exactly the saved bytes, and no new copy.
    ASSERT_EQ(model->homeScreenSnapshots().size(), 1u);
    const HomeScreenSnapshots::Snapshot snapshot = model->homeScreenSnapshots().front();
    // Listed before the restore, so that the comparison afterwards shows the same files and no
    // additional copy.
    const auto files = snapshotFiles(phone.udid);
    editOnce();
    model->restoreHomeScreen(snapshot);
    EXPECT_TRUE(model->isWritingHomeScreen());
    ASSERT_TRUE(writeEnded());
    ASSERT_EQ(writes(phone).size(), 2u);
    EXPECT_EQ(writes(phone)[1], DeviceCore::decodePlist(bytesOf(snapshot.url)));
    // The copy was taken before the first apply, so it holds the layout without the edit.
    EXPECT_EQ(writes(phone)[1], iconState(smallLayout()));
    EXPECT_EQ(snapshotFiles(phone.udid), files);
    EXPECT_EQ(message(), "Restored the layout from " + DateText::current().numericDateShortTime(snapshot.date) + ".");
    EXPECT_EQ(model->homeScreenState(), onPhone(phone));
    EXPECT_FALSE(model->editedHomeScreen());
    EXPECT_EQ(model->homeScreenMoveCount(), 0);

    // A copy gone from the disk is not sent.
    std::string readError;
    // The file has to go before load is called here. Asking the same loader for its error text
    // keeps the expected message independent of the platform's wording.
    fs::remove(snapshot.url);
    try {
        model->snapshots()->load(snapshot);
    } catch (const std::exception& error) {
        readError = error.what();
    }
    // An empty text would let the comparison below pass without a reason in the message.
    ASSERT_FALSE(readError.empty());
    editOnce();
    model->restoreHomeScreen(snapshot);
    ASSERT_TRUE(writeEnded());
    EXPECT_EQ(message(), "Couldn't restore: " + readError);
    EXPECT_EQ(writes(phone).size(), 2u);
    EXPECT_TRUE(model->editedHomeScreen()) << "a failed restore keeps the edits";
}

// Covers both ways a restore can fail: the phone refuses the layout, or it stores the layout and
// then can't be read back. The edits and the layout last read stay in either case.
TEST_F(HomeScreenApplyTest, AFailedRestoreSaysWhyAndKeepsTheEdits)
{
    phone = addPhone(smallLayout());
    connect();
    editOnce();
    model->applyHomeScreenEdits();
    ASSERT_TRUE(writeEnded());
    const HomeScreenSnapshots::Snapshot snapshot = model->homeScreenSnapshots().front();
    editOnce();
    const auto edited = model->editedHomeScreen();
    const auto read = model->homeScreenState();
    ASSERT_TRUE(edited);

    phone.board->update([](SpringboardContent& c) { c.writeReply = SpringboardContent::WriteReply::error; });
    model->restoreHomeScreen(snapshot);
    ASSERT_TRUE(writeEnded());
    // The expected reason is built through the same DeviceError mapping from the text of the
    // simulated refusal, so only the prefix is fixed here.
    EXPECT_EQ(message(), "Couldn't restore: " +
                             DeviceError::map(DeviceCore::SpringboardError("the state was refused")).guidance());

    // The phone takes the layout but drops the connection of the read-back.
    phone.board->update([](SpringboardContent& c) { c.writeReply = SpringboardContent::WriteReply::stored; });
    // Holding the write lets the fault be armed once the layout is on its way, so the read that
    // drops is the one that checks it.
    phone.gate->hold("setIconState");
    model->restoreHomeScreen(snapshot);
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    phone.board->update([](SpringboardContent& c) {
        c.faults["getIconState"] = SpringboardFault{SpringboardFault::Kind::drop};
    });
    phone.gate->open("setIconState");
    ASSERT_TRUE(writeEnded());
    EXPECT_EQ(message(), "The iPhone took the saved layout, but its Home Screen couldn't be read back to check: " +
                             DeviceError::disconnected().guidance());
    // Read from the board directly and not through the session, which has just lost its
    // connection. The layout did arrive even though the check failed.
    EXPECT_EQ(onPhone(phone), HomeScreenState::fromRaw(iconState(smallLayout())));
    EXPECT_EQ(model->editedHomeScreen(), edited);
    // The apply reset the count to zero, so the one edit is the second editOnce.
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
    EXPECT_EQ(model->homeScreenState(), read);
    EXPECT_EQ(snapshotFiles(phone.udid).size(), 1u) << "a restore takes no copy";
}

TEST_F(HomeScreenApplyTest, TheCopyIsOfWhatThePhoneHasNow)
{
    phone = addPhone(smallLayout());
    connect();
    const HomeScreenState read = *model->homeScreenState();
    // The owner moves an app on the phone itself after the scan.
    phone.board->update([](SpringboardContent& c) {
        // P 4 moves from the first page to the end of the second, and the ghost is gone. The model
        // still has the scanned layout, so its edit is based on the older one.
        c.iconState = iconState({namedApps("d", 3), join(PlistArray{widget("W1"), widget("W2")}, namedApps("p", 3)),
                                 join(namedApps("q", 3), {namedApp(id("p", 4), "P 4")})});
    });
    const HomeScreenState changed = onPhone(phone);
    // Guards the test itself: if both layouts were equal, the copy could not show which one it was
    // taken from.
    ASSERT_NE(changed, read);
    editOnce();
    model->applyHomeScreenEdits();
    ASSERT_TRUE(writeEnded());
    const auto files = snapshotFiles(phone.udid);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(bytesOf(files[0]), changed.plist()) << "not the layout the scan read";
    EXPECT_EQ(writes(phone).size(), 1u) << "a changed layout does not stop the write";

    model->restoreHomeScreen(model->homeScreenSnapshots().front());
    ASSERT_TRUE(writeEnded());
    // The apply had overwritten the owner's move with the edited older layout, and only the fresh
    // copy could bring it back.
    EXPECT_EQ(onPhone(phone), changed) << "Restore brings back what the owner had done on the phone";
}

// One phone and one model serve every case. The cases differ in what the phone does to the layout
// it is given, and in which widget was selected before.
TEST_F(HomeScreenApplyTest, WhatThePhoneDoesWithAWrittenLayoutIsReported)
{
    phone = addPhone(smallLayout());
    connect();
    const Plist original = iconState(smallLayout());
    const std::string plain = "Applied. The iPhone has the 2 widget(s) and stack(s) expected.";
    // knobs sets the phone's behaviour, selected is the widget chosen before the apply, and
    // selectedAfter is what must be left of that choice once the layout has been read back.
    struct Case {
        const char* what;
        std::function<void(SpringboardContent&)> knobs;
        std::optional<std::string> selected;
        std::string sentence;
        std::optional<std::string> selectedAfter;
    };
    // An app without a name is reported by its bundle ID, and com.example.aa comes before Alpha
    // (com.example.zz), which is neither the order configured nor the order of the names. P 2 is
    // in the written layout already, so putting it back changes nothing and isn't mentioned.
    // Dropping the first widget removes W1: a selected W1 is cleared, a selected W2 stays. An app
    // that merely moves causes no remark.
    const Case cases[] = {
        {"puts an app back", [](SpringboardContent& c) { c.putBack = {{"com.example.extra", "Extra"}}; }, std::nullopt,
         plain + " The iPhone also put back Extra, which wasn't on the Home Screen; iOS does that on its own.", std::nullopt},
        {"puts two back",
         [](SpringboardContent& c) { c.putBack = {{"com.example.zz", "Alpha"}, {"com.example.aa", std::nullopt}}; }, "W2",
         plain + " The iPhone also put back com.example.aa, Alpha, which wasn't on the Home Screen; iOS does that on its own.",
         "W2"},
        {"puts back only what is missing", [](SpringboardContent& c) { c.putBack = {{id("p", 2), "P 2"}}; }, std::nullopt,
         plain, std::nullopt},
        {"drops the selected widget", [](SpringboardContent& c) { c.dropFirstWidget = true; }, "W1",
         "Applied, but the iPhone now reports 1 widget(s) and stack(s) instead of 2. Use Restore Previous Layout if you "
         "want the old layout back.",
         std::nullopt},
        {"drops another widget", [](SpringboardContent& c) { c.dropFirstWidget = true; }, "W2",
         "Applied, but the iPhone now reports 1 widget(s) and stack(s) instead of 2. Use Restore Previous Layout if you "
         "want the old layout back.",
         "W2"},
        {"moves an app on its own", [](SpringboardContent& c) { c.relocation = DeviceSim::Relocation{id("q", 1), 0}; }, "W1",
         plain, "W1"},
    };
    for (const Case& c : cases) {
        // The board outlives a case, so each setting is cleared before the next one is made.
        // Without this, a dropped widget or an app put back would carry over, and the last case's
        // layout would be the starting point.
        phone.board->update([&](SpringboardContent& content) {
            content.iconState = original;
            content.putBack.clear();
            content.dropFirstWidget = false;
            content.relocation.reset();
            c.knobs(content);
        });
        // Puts the model back to the layout the phone was just given, without another scan. The
        // two must match for the edit to start from the same place in each case.
        model->setHomeScreenState(HomeScreenState::fromRaw(original));
        editOnce();
        model->setSelectedWidgetID(c.selected);
        model->applyHomeScreenEdits();
        ASSERT_TRUE(writeEnded()) << c.what;
        EXPECT_EQ(message(), c.sentence) << c.what;
        EXPECT_FALSE(model->editedHomeScreen()) << c.what << ": the edits are gone all the same";
        EXPECT_EQ(model->homeScreenMoveCount(), 0) << c.what;
        EXPECT_EQ(model->homeScreenState(), onPhone(phone)) << c.what;
        EXPECT_EQ(model->selectedWidgetID(), c.selectedAfter) << c.what;
    }
}

// Here the phone accepts the write and later reports something else. The written layout is
// replaced between the write and the read-back, with the gate holding each step.
TEST_F(HomeScreenApplyTest, APhoneThatKeptItsOldLayoutOrLostAPlacedAppIsNotReportedAsApplied)
{
    phone = addPhone(smallLayout());
    connect();
    const Plist original = iconState(smallLayout());
    const std::string hint = ". Use Restore Previous Layout if you want the old layout back.";
    struct Case {
        const char* what;
        Plist readBack; // what the phone answers after the write (the edit moves P 1 to the second page)
        std::string sentence;
    };
    // The unchanged layout has both widgets and all its apps, so only comparing it with the layout
    // before the write reveals it. In the last case P 1, P 3, P 4, Q 2 and Q 3 are missing: two
    // are named and "3 more" stands for the rest. The widget count leads that message, and the
    // apps follow in a second sentence.
    const Case cases[] = {
        {"keeps its old layout", original,
         "Applied, but the iPhone now reports the layout it had before, not the edited one" + hint},
        {"loses the moved app",
         iconState({namedApps("d", 3),
                    PlistArray{widget("W1"), widget("W2"), namedApp(id("p", 2), "P 2"), namedApp(id("p", 3), "P 3"),
                               namedApp(id("p", 4), "P 4")},
                    join(namedApps("q", 3), {app(ghost)})}),
         "Applied, but the iPhone now reports a Home Screen without P 1, which the edit placed" + hint},
        {"loses apps and a widget",
         iconState({namedApps("d", 3), join(PlistArray{widget("W2")}, {namedApp(id("p", 2), "P 2")}),
                    {namedApp(id("q", 1), "Q 1"), app(ghost)}}),
         "Applied, but the iPhone now reports 1 widget(s) and stack(s) instead of 2" + hint +
             " The iPhone also reports a Home Screen without P 1, P 3 and 3 more, which the edit placed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        phone.board->update([&](SpringboardContent& content) { content.iconState = original; });
        model->setHomeScreenState(HomeScreenState::fromRaw(original));
        editOnce();
        // The write reaches the phone; the read after it is held and answered with what the case says.
        phone.gate->hold("setIconState");
        model->applyHomeScreenEdits();
        ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
        // Reads are held from here on, while the write is still stopped. The copy's read is
        // already over, so the next one to arrive is the read-back.
        phone.gate->hold("getIconState");
        phone.gate->open("setIconState");
        ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "getIconState"));
        // Only now is the edited layout stored on the phone. Replacing it earlier would be undone
        // by the write.
        phone.board->update([&](SpringboardContent& content) { content.iconState = c.readBack; });
        phone.gate->open("getIconState");
        ASSERT_TRUE(writeEnded());
        EXPECT_EQ(message(), c.sentence);
        EXPECT_EQ(model->homeScreenState(), onPhone(phone)) << "the model shows what the phone reports";
        EXPECT_FALSE(model->editedHomeScreen());
    }
}

// Each row breaks a different step of the apply. The counts show how far it got: a failure before
// the copy leaves no write and no file, a later one leaves both.
TEST_F(HomeScreenApplyTest, AFailedApplySaysWhyAndKeepsTheEdits)
{
    // A phone that drops the connection of a read is lost to its session, so each case has a phone of its own.
    const std::string lost = DeviceError::disconnected().guidance();
    const std::string refused = DeviceError::map(DeviceCore::SpringboardError("the state was refused")).guidance();
    const auto dropReads = [](SpringboardContent& c) { c.faults["getIconState"] = SpringboardFault{SpringboardFault::Kind::drop}; };
    // An answer of {"error": text} to the read, which is no layout to keep a copy of or to show.
    const auto refuseReads = [](SpringboardContent& c) {
        c.faults["getIconState"] = SpringboardFault{.kind = SpringboardFault::Kind::errorReply, .text = "busy"};
    };
    const std::string busy = DeviceError::map(DeviceCore::SpringboardError("busy")).guidance();
    // Filled in by the first case's arrange, at run time. That is why sentence is a function: a
    // string built with the table would have copied it while still empty.
    std::string unwritable;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // Left empty when the failure comes before or at the write; then the write isn't held at
        // all.
        std::function<void(SpringboardContent&)> readBack; // what the phone does to the read after the write
        std::function<std::string()> sentence;
        std::size_t writes;    // setIconState requests the phone received
        std::size_t snapshots; // copies taken and listed
    };
    // The lambdas refer to the fixture's phone member, not to a copy, so they act on whichever
    // phone the loop has just assigned. A refused write still counts as 1 and 1, because the
    // request arrived and the copy had been taken before it.
    const Case cases[] = {
        {"the copy can't be saved",
         [&] {
             // A file where the phone's folder goes fails for root too.
             fs::create_directories(layoutsRoot());
             std::ofstream(layoutsRoot() / phone.udid) << "in the way";
             try {
                 // Makes the same save fail here first to learn the exact text. Nothing is left
                 // behind, so the apply meets the same obstacle.
                 HomeScreenSnapshots(layoutsRoot()).save(*model->homeScreenState(), phone.udid, world.stores.clock->now());
             } catch (const std::exception& error) {
                 unwritable = error.what();
             }
         },
         {}, [&] { return "Couldn't apply: " + unwritable; }, 0, 0},
        {"the phone's layout can't be read", [&] { phone.board->update(dropReads); }, {},
         [&] { return "Couldn't apply: " + lost; }, 0, 0},
        {"the phone refuses to give its layout", [&] { phone.board->update(refuseReads); }, {},
         [&] { return "Couldn't apply: " + busy; }, 0, 0},
        {"the phone refuses the write",
         [&] { phone.board->update([](SpringboardContent& c) { c.writeReply = SpringboardContent::WriteReply::error; }); },
         {}, [&] { return "Couldn't apply: " + refused; }, 1, 1},
        {"the read-back fails", [] {}, dropReads,
         [&] { return "The iPhone took the new layout, but its Home Screen couldn't be read back to check: " + lost; }, 1, 1},
        {"the read-back is refused", [] {}, refuseReads,
         [&] { return "The iPhone took the new layout, but its Home Screen couldn't be read back to check: " + busy; }, 1, 1},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        phone = addPhone(smallLayout(), "00008120-0000HOMEFAIL" + std::to_string(++number));
        // Stops the test if the phone never got scanned, since the lines below dereference the
        // edited and the read state.
        ASSERT_NO_FATAL_FAILURE(connect());
        editOnce();
        const HomeScreenState edited = *model->editedHomeScreen();
        const HomeScreenState read = *model->homeScreenState();
        // Runs after the connection, because a fault on getIconState set any sooner would hit the
        // scan.
        c.arrange();
        if (c.readBack)
            phone.gate->hold("setIconState");
        model->applyHomeScreenEdits();
        if (c.readBack) {
            ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
            // The copy's read is done by now, so the fault falls on the read-back alone.
            phone.board->update(c.readBack);
            phone.gate->open("setIconState");
        }
        ASSERT_TRUE(writeEnded());
        EXPECT_EQ(message(), c.sentence());
        EXPECT_EQ(writes(phone).size(), c.writes);
        EXPECT_EQ(snapshotFiles(phone.udid).size(), c.snapshots);
        EXPECT_EQ(model->homeScreenSnapshots().size(), c.snapshots);
        EXPECT_EQ(model->editedHomeScreen(), edited);
        EXPECT_EQ(model->homeScreenMoveCount(), 1);
        EXPECT_EQ(model->homeScreenState(), read);
        // The old model is let go and its phone unplugged, so that the next model finds just the
        // new phone in the list and connects to it.
        ModelTest::releaseModel(model, *world.stores.clock);
        sim.simulator.removeDevice(phone.muxID);
    }
}

TEST_F(HomeScreenApplyTest, WithoutASessionOrAnEditNothingHappens)
{
    phone = addPhone(smallLayout());
    connect();
    // A message set beforehand shows whether an apply without edits writes to the line or clears
    // it.
    model->setHomeScreenApplyMessage("earlier");
    model->setShowHomeScreenApply(true);
    model->applyHomeScreenEdits();
    EXPECT_FALSE(model->showHomeScreenApply());
    EXPECT_FALSE(model->isWritingHomeScreen());
    // The condition never holds, so this runs the event loop for the whole 0.2 limit and gives a
    // wrongly started task time to show itself. A check right after the call would prove little.
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_TRUE(writes(phone).empty());
    EXPECT_TRUE(snapshotFiles(phone.udid).empty());
    EXPECT_EQ(message(), "earlier");

    // A model that never connected has no session: its edits go nowhere.
    auto offline = world.make("/nonexistent/usbmuxd");
    // Without a phone there is no scan to supply a layout, so the state is set by hand to make the
    // edit possible.
    offline->setHomeScreenState(stateOf(smallLayout()));
    offline->moveHomeScreenApp(id("p", 1), Destination::page(1, 0));
    offline->setShowHomeScreenApply(true);
    offline->applyHomeScreenEdits();
    offline->restoreHomeScreen(HomeScreenSnapshots::Snapshot{layoutsRoot() / "x.plist", DeviceCore::Date{}});
    EXPECT_FALSE(offline->showHomeScreenApply());
    EXPECT_FALSE(offline->isWritingHomeScreen());
    // The edit stays pending; neither call used it up or reported anything.
    EXPECT_EQ(offline->homeScreenMoveCount(), 1);
    EXPECT_FALSE(offline->homeScreenApplyMessage());
}

TEST_F(HomeScreenApplyTest, AUDIDThatCantNameAFolderWritesNothing)
{
    // Differs from the other UDIDs here in having an underscore where they have a hyphen. The
    // apply stops at the copy, and since a write needs its copy first, nothing is sent.
    phone = addPhone(smallLayout(), "00008120_0000HOMESCRN");
    connect();
    editOnce();
    model->applyHomeScreenEdits();
    ASSERT_TRUE(writeEnded());
    EXPECT_EQ(message(), std::string("Couldn't apply: ") + StoreFiles::unsafeUDID(phone.udid).what());
    EXPECT_TRUE(writes(phone).empty());
    // The root folder is missing as well, so the UDID is turned down before any directory is made.
    EXPECT_FALSE(fs::exists(layoutsRoot()));
    EXPECT_TRUE(model->editedHomeScreen());
}

// Races, held at the phone's gate.

TEST_F(HomeScreenApplyTest, OneWriteAtATime)
{
    phone = addPhone(smallLayout());
    connect();
    editOnce();
    phone.gate->hold("setIconState");
    model->applyHomeScreenEdits();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    EXPECT_TRUE(model->isWritingHomeScreen());

    model->setShowHomeScreenApply(true);
    model->applyHomeScreenEdits();
    EXPECT_FALSE(model->showHomeScreenApply()) << "a second Apply only closes its sheet";
    // The copy is listed while the write is still held, since it is taken before setIconState is
    // sent. That gives the restore below something real to be refused.
    ASSERT_EQ(model->homeScreenSnapshots().size(), 1u);
    model->restoreHomeScreen(model->homeScreenSnapshots().front());
    model->setHomeScreenApplyMessage(std::nullopt);
    model->requestDeleteNotDownloaded({ghost});
    EXPECT_FALSE(model->pendingPlaceholderDelete()) << "no icon deletion while the Home Screen is written";
    EXPECT_FALSE(model->homeScreenApplyMessage()) << "refused for the write, before the edits are looked at";

    phone.gate->open("setIconState");
    ASSERT_TRUE(writeEnded());
    ModelTest::pumpUntil([] { return false; }, 0.2);
    // Counts arrivals over the whole test, so a second apply or restore that had been queued
    // behind the first would show as 2.
    EXPECT_EQ(phone.gate->arrived("setIconState"), 1u);
    EXPECT_EQ(snapshotFiles(phone.udid).size(), 1u);
    model->requestDeleteNotDownloaded({ghost});
    EXPECT_TRUE(model->pendingPlaceholderDelete()) << "once the write has ended";
    model->setPendingPlaceholderDelete(std::nullopt);

    // Nor while icons are being deleted.
    editOnce();
    // The flag is set directly, which blocks writes without running a real deletion.
    model->setIsDeletingPlaceholders(true);
    model->applyHomeScreenEdits();
    model->restoreHomeScreen(model->homeScreenSnapshots().front());
    EXPECT_FALSE(model->isWritingHomeScreen());
    model->setIsDeletingPlaceholders(false);
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(phone.gate->arrived("setIconState"), 1u);
}

// The first apply supplies a saved layout and leaves no edits pending, so the deletion can be
// asked for and a restore can then start without any further edit.
TEST_F(HomeScreenApplyTest, AnIconDeletionConfirmedDuringAWriteDoesNotStart)
{
    phone = addPhone(smallLayout());
    connect();
    editOnce();
    model->applyHomeScreenEdits();
    ASSERT_TRUE(writeEnded());
    const HomeScreenSnapshots::Snapshot snapshot = model->homeScreenSnapshots().front();

    // The deletion was asked for before the restore began, and is confirmed while it is held.
    model->requestDeleteNotDownloaded({ghost});
    ASSERT_TRUE(model->pendingPlaceholderDelete());
    const PlaceholderDeleteRequest request = *model->pendingPlaceholderDelete();
    phone.gate->hold("setIconState");
    model->restoreHomeScreen(snapshot);
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    // A spy also catches a deletion that started and ended between two checks, which reading the
    // flag would miss.
    QSignalSpy deleting(model.get(), &AppModel::isDeletingPlaceholdersChanged);
    model->confirmDeleteNotDownloaded(request);
    // Confirming uses up the request even though the deletion doesn't begin, so the user isn't
    // left with an open question.
    EXPECT_FALSE(model->pendingPlaceholderDelete());
    EXPECT_FALSE(model->isDeletingPlaceholders());

    phone.gate->open("setIconState");
    ASSERT_TRUE(writeEnded());
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(deleting.count(), 0);
    const auto commands = proxies.front()->commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "Uninstall"), 0);
    EXPECT_EQ(message(), "Restored the layout from " + DateText::current().numericDateShortTime(snapshot.date) + ".");
}

TEST_F(HomeScreenApplyTest, AWriteHeldWhileAnotherPhoneConnectsLeavesThatPhoneAlone)
{
    phone = addPhone(smallLayout());
    connect();
    editOnce();
    phone.gate->hold("setIconState");
    model->applyHomeScreenEdits();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    // Held by the test because the model lets go of it when it switches phones. Once this is the
    // last reference, the first phone's apply has finished and its effects can be checked.
    std::shared_ptr<DeviceSession> first = model->session();
    SessionTest::ReleasedAtEnd releaseFirst{first};

    const Phone second = addPhone(fullFirstPage(), secondUDID, "Second iPhone");
    switchTo(second);
    EXPECT_FALSE(model->isWritingHomeScreen()) << "the first phone's write is not this phone's";
    // Gives the second phone an edit and a message of its own. No policy is set, so the push to
    // the next page is the default.
    model->moveHomeScreenApp(id("q", 1), Destination::page(0, 0));
    model->setShowHomeScreenApply(true);
    // Everything the late end of the first write could disturb is recorded here and compared once
    // that write is over.
    const auto state = model->homeScreenState();
    const auto edited = model->editedHomeScreen();
    const auto snapshots = model->homeScreenSnapshots();
    const std::string line = message();
    ASSERT_EQ(line, "That page was full, so P 12 moved on to page 2.");

    phone.gate->open("setIconState");
    ASSERT_TRUE(released(first));
    EXPECT_EQ(writes(phone).size(), 1u) << "the first phone got its write";
    EXPECT_EQ(snapshotFiles(phone.udid).size(), 1u) << "its copy stays under its own UDID";
    EXPECT_EQ(model->homeScreenState(), state);
    EXPECT_EQ(model->editedHomeScreen(), edited);
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
    EXPECT_EQ(model->homeScreenSnapshots(), snapshots);
    EXPECT_TRUE(snapshotFiles(second.udid).empty());
    EXPECT_EQ(message(), line);
    EXPECT_TRUE(model->showHomeScreenApply());
    EXPECT_TRUE(writes(second).empty());

    // The second phone's own apply runs as usual.
    model->applyHomeScreenEdits();
    ASSERT_TRUE(writeEnded());
    EXPECT_EQ(writes(second).size(), 1u);
    // The untouched first page of the second phone has three widgets, so the number shows that the
    // message is about this phone and not the first one, which has two.
    EXPECT_EQ(message(), "Applied. The iPhone has the 3 widget(s) and stack(s) expected.");
}

TEST_F(HomeScreenApplyTest, ALayoutSavedForOnePhoneIsNotRestoredOnAnother)
{
    phone = addPhone(smallLayout());
    connect();
    editOnce();
    model->applyHomeScreenEdits();
    ASSERT_TRUE(writeEnded());
    ASSERT_EQ(model->homeScreenSnapshots().size(), 1u);
    const HomeScreenSnapshots::Snapshot first = model->homeScreenSnapshots().front();

    // The Restore menu still shows the first phone's copy when the second one connects.
    const Phone second = addPhone(fullFirstPage(), secondUDID, "Second iPhone");
    switchTo(second);
    const auto state = model->homeScreenState();
    // The copy lies in the first phone's folder. The restore is turned down before the writing
    // flag goes up, without a message.
    model->restoreHomeScreen(first);
    EXPECT_FALSE(model->isWritingHomeScreen());
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_TRUE(writes(second).empty());
    EXPECT_EQ(model->homeScreenState(), state);
    EXPECT_FALSE(model->homeScreenApplyMessage());
    EXPECT_EQ(onPhone(second), HomeScreenState::fromRaw(iconState(fullFirstPage())));
}

TEST_F(HomeScreenApplyTest, ADetachDuringAWriteEndsIt)
{
    phone = addPhone(smallLayout());
    connect();
    editOnce();
    phone.gate->hold("setIconState");
    model->applyHomeScreenEdits();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    sim.simulator.removeDevice(phone.muxID);
    // The session goes as soon as the phone does, and the writing flag with it, although the
    // write's task is still waiting at the gate.
    ASSERT_TRUE(ModelTest::eventually([&] { return !model->session(); }));
    EXPECT_FALSE(model->isWritingHomeScreen());
    // The model keeps its loops; the apply's task is the one that ends.
    const int tasks = runningTasks();
    phone.gate->open("setIconState");
    ASSERT_TRUE(ModelTest::eventually([&] { return runningTasks() < tasks; }));
    EXPECT_FALSE(model->isWritingHomeScreen());
    EXPECT_FALSE(model->homeScreenState());
    // The interrupted write reports no failure, as there is no phone left for the message to be
    // about.
    EXPECT_FALSE(model->homeScreenApplyMessage());
}

TEST_F(HomeScreenApplyTest, AModelGoneDuringAWriteIsNeverTouched)
{
    phone = addPhone(smallLayout());
    connect();
    editOnce();
    phone.gate->hold("setIconState");
    model->applyHomeScreenEdits();
    ASSERT_TRUE(ModelTest::heldAt(*phone.gate, "setIconState"));
    std::shared_ptr<DeviceSession> session = model->session();
    SessionTest::ReleasedAtEnd releaseSession{session};
    // The model is destroyed while its write is still at the gate, so the task has to finish with
    // nothing to report to.
    model.reset();
    phone.gate->open("setIconState");
    // Moves the test clock on by a day, so a wait timed by it comes due and can't keep the session
    // in use.
    world.stores.clock->advance(24 * 3600);
    ASSERT_TRUE(released(session));
    EXPECT_EQ(writes(phone).size(), 1u);
    EXPECT_EQ(phone.gate->arrived("getIconState"), 2u) << "the scan's read and the copy's, no read-back";
}

TEST_F(HomeScreenApplyTest, ConnectingAnotherPhoneClosesTheFirstOnesSheetsAndRequests)
{
    phone = addPhone(smallLayout());
    connect();
    model->requestFolder(id("p", 2), id("p", 1));
    ASSERT_TRUE(model->pendingNewFolder());
    // Copies are kept because the model drops its own when the second phone connects, and they are
    // handed in later as late answers.
    const NewFolderRequest folder = *model->pendingNewFolder();
    model->setPendingFolderRename(FolderRenameRequest(0, 2, "Work"));
    const FolderRenameRequest rename = *model->pendingFolderRename();
    model->setShowHomeScreenApply(true);
    model->setShowAddWidget(true);
    model->setHomeScreenApplyMessage("A folder needs a name.");

    // The second phone has the same layout on purpose. P 1 and P 2 exist there too, so the old
    // folder request would fit, and must be turned down because it was made for the other phone.
    const Phone second = addPhone(smallLayout(), secondUDID, "Second iPhone");
    switchTo(second);
    EXPECT_FALSE(model->pendingNewFolder());
    EXPECT_FALSE(model->pendingFolderRename());
    EXPECT_FALSE(model->showHomeScreenApply());
    EXPECT_FALSE(model->showAddWidget());
    EXPECT_FALSE(model->homeScreenApplyMessage());

    // A sheet that answers late answers nothing on this phone.
    model->createFolder(folder);
    model->renameFolder(rename);
    EXPECT_FALSE(model->editedHomeScreen());
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
    EXPECT_FALSE(model->homeScreenApplyMessage());
}

} // namespace
} // namespace Sorrelby
