/*
 * Drives AppModel's browsing of the files apps share, first against simulated phones and then on
 * the bare model. In the phone tests a read is started through the model, the event loop runs
 * until the reads have ended, and the resulting listings, sizes, ticks and error sentences are
 * compared with the simulated file tree. A request gate holds directory listings where a test must
 * look at the model while a read is under way, so the gate is closed before the read starts. The
 * later tests set the model's state directly and check saved sizes, folder keys and filters.
 */
#include "SorrelbyApp/model/DocumentsTestSupport.h"
#include "SorrelbyApp/model/ModelWorld.h"

#include "DeviceCore/services/AFCClient.h"
#include "DeviceCore/services/AFCProtocol.h"

namespace Sorrelby {
namespace {

using namespace DocumentsTesting;
using DeviceCore::AFCClient;
using DeviceCore::AFCProtocol::Operation;

// The guidance of a listing the phone refuses with that status.
std::string refusedListing(std::uint64_t status)
{
    // The status goes through the same error classes as a real refusal, so the expected sentence
    // follows the wording of the guidance instead of repeating it here.
    return DeviceError::protocolFailure(AFCClient::AFCError(status, static_cast<std::uint64_t>(Operation::readDirectory), true).what())
        .guidance();
}

TEST_F(DocumentsTest, ShowingASharingAppReadsItsTopLevelAndKeepsItsSizeForThePhone)
{
    connectPhone();
    // What the measuring after the scan kept is forgotten, so that the read alone sets it.
    model->setDocumentSizes({});
    // Clearing the model's map alone would leave the saved copy, and the check of the stored sizes
    // below could then pass on what the scan wrote.
    world.stores.defaults->remove("documents.sizes." + udid);
    // Counts are compared with this starting value, because connecting may already have listed
    // folders.
    const std::size_t before = listings();

    model->showDocuments(row());
    EXPECT_EQ(model->documentsRow(), row());
    // Checked before the event loop runs again: the app is marked as loading within the call
    // itself, under its plain identifier.
    EXPECT_EQ(model->documentsLoading(), std::set<std::string>{fixture});
    ASSERT_TRUE(readsEnded());
    ASSERT_TRUE(model->documents().count(fixture));
    const std::vector<Entry>& top = model->documents().at(fixture);
    // Names sort without regard to case, and folders are mixed with files: "Empty" stands between
    // "ab" and "latest". The indexes 4 and 6 used below depend on this order.
    EXPECT_EQ(namesOf(top), (std::vector<std::string>{"a", "ab", "Empty", "latest", "notes.txt", "Photo.jpg", "Projects"}));
    const Entry& notes = top[4];
    EXPECT_EQ(notes.path, "/Documents/notes.txt");
    EXPECT_FALSE(notes.isDirectory);
    EXPECT_EQ(notes.bytes, 22);
    ASSERT_TRUE(notes.modified);
    // Dividing by 1e9 brings the fixture's time to seconds, and the millisecond of tolerance
    // absorbs floating-point rounding.
    EXPECT_NEAR(notes.modified->unixSeconds(), DeviceSim::DocumentFixtures::notesTime / 1e9, 1e-3);
    EXPECT_TRUE(top[6].isDirectory);
    // That is 3,145,735 bytes, which the folder's entry must show although the folder itself has
    // not been opened.
    EXPECT_EQ(top[6].bytes, 3 * 1024 * 1024 + 7) << "a folder carries everything below it";

    const std::int64_t total = DeviceSim::DocumentFixtures::exportAppBytes();
    // One read must update three places: the model's map, the app's row and the saved defaults.
    EXPECT_EQ(model->documentSizes(), (std::map<std::string, std::int64_t>{{fixture, total}}));
    EXPECT_EQ(row().documentsSize(), total) << "the rows take the size";
    EXPECT_EQ(storedSizes(udid), (std::map<std::string, std::int64_t>{{fixture, total}}));
    EXPECT_EQ(listings(), before + 1);
    EXPECT_TRUE(model->documentsError().empty());

    // Shown again: already read, so nothing is asked.
    model->setDocumentsRow(std::nullopt);
    // Closing the browser cleared only the shown row. The listing is still in documents(), and
    // that is what lets this call open without a read.
    model->showDocuments(row());
    EXPECT_EQ(model->documentsRow(), row());
    EXPECT_TRUE(model->documentsLoading().empty());
    ASSERT_TRUE(readsEnded());
    EXPECT_EQ(listings(), before + 1);

    // Apps that do not share files, or do not say: nothing opens and nothing is read, nor by a reload.
    for (const std::string& other : {privateApp, small}) {
        SCOPED_TRACE(other);
        // The row of the previous app is still set at this point. Without clearing it, the check
        // that nothing opened would fail for the wrong reason.
        model->setDocumentsRow(std::nullopt);
        model->showDocuments(row(other));
        model->loadDocuments(row(other));
        EXPECT_FALSE(model->documentsRow());
        EXPECT_TRUE(model->documentsLoading().empty());
        EXPECT_FALSE(model->documents().count(other));
    }
    // The requests that reached the phone's house arrest service are checked as well, since access
    // to an app's container could be asked for without any listing following it.
    for (const auto& vend : files.houseArrest->requests()) {
        const auto* identifier = vend.find("Identifier");
        ASSERT_TRUE(identifier && identifier->string());
        EXPECT_NE(*identifier->string(), privateApp);
        EXPECT_NE(*identifier->string(), small);
    }
}

TEST_F(DocumentsTest, ReadingTwiceWhileTheFirstReadIsHeldAsksOnce)
{
    connectPhone();
    const std::size_t before = listings();
    // Held before the first call, so that no answer can arrive between the repeated ones.
    gate->hold("AFC readDirectory");
    model->loadDocuments(row());
    model->loadDocuments(row());
    ASSERT_TRUE(ModelTest::heldAt(*gate, "AFC readDirectory"));
    // The first two calls may run before the request reaches the phone, these two run while it is
    // held there. Both moments must join the read already under way, so four calls make one
    // listing.
    model->loadDocuments(row());
    model->showDocuments(row());
    gate->open("AFC readDirectory");
    ASSERT_TRUE(readsEnded());
    EXPECT_TRUE(model->documents().count(fixture));
    EXPECT_EQ(listings(), before + 1);
}

// A reload while a folder is open: its children and the ticks inside it go, the folder is read again,
// and of the ticks only the app's own top-level ones stay.
TEST_F(DocumentsTest, AReloadWithAnOpenFolderDropsItsChildrenAndTicksAndReadsItAgain)
{
    connectPhone();
    ASSERT_TRUE(browse());
    // A second app is read so that the reload of the first has something it must leave alone.
    ASSERT_TRUE(browse(hostile));
    const std::string projects = "/Documents/Projects";
    const std::string key = AppModel::folderKey(fixture, projects);
    ASSERT_TRUE(openFolder(projects));
    EXPECT_EQ(namesOf(model->documentChildren().at(key)), (std::vector<std::string>{"Big", "plan.md"}));
    ASSERT_TRUE(openFolder("/Documents/a"));
    model->setDocumentTicked(fixture, "/Documents/notes.txt", true);
    model->setDocumentTicked(fixture, "/Documents/Projects/plan.md", true);
    model->setDocumentTicked(fixture, "/Documents/a/b.txt", true);
    model->setDocumentTicked(hostile, "/Documents/keep.txt", true);
    EXPECT_TRUE(model->isDocumentTicked(fixture, "/Documents/Projects/plan.md"));
    EXPECT_FALSE(model->isDocumentTicked(hostile, "/Documents/notes.txt")) << "a tick belongs to its app";
    // The top-level entry comes first, then those inside folders. The tick set for the other app
    // does not show up.
    EXPECT_EQ(pathsOf(model->tickedDocuments(fixture)),
              (std::vector<std::string>{"/Documents/notes.txt", "/Documents/Projects/plan.md", "/Documents/a/b.txt"}));
    // "a" is closed again: its children stay cached and are dropped by the reload, but not read again.
    std::set<std::string> expanded = model->expandedDocumentFolders();
    expanded.erase(AppModel::folderKey(fixture, "/Documents/a"));
    model->setExpandedDocumentFolders(expanded);

    // The phone has a new file in the open folder meanwhile.
    SimulatedFile tree = appFiles()->root();
    // The tree is an edited copy, so the phone serves the new file only after setRoot.
    tree.add("Documents/Projects/todo.txt", SimulatedFile::file("todo"));
    appFiles()->setRoot(tree);

    std::vector<std::string> seen;
    // Records the state of the open folder at each change signal, which shows intermediate steps
    // that a look at the end would miss.
    QObject::connect(model.get(), &AppModel::documentChildrenChanged, model.get(), [&] {
        const auto found = model->documentChildren().find(key);
        seen.push_back(found == model->documentChildren().end() ? "none" : std::to_string(found->second.size()));
    });
    const std::size_t folderReads = listings(projects);
    model->loadDocuments(row());
    // Both are waited for: the folder's children must be back, and no read may be left running,
    // before the results are compared.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->documentChildren().count(key) && model->documentsLoading().empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string>{"none", "3"}));
    EXPECT_EQ(namesOf(model->documentChildren().at(key)), (std::vector<std::string>{"Big", "plan.md", "todo.txt"}));
    EXPECT_FALSE(model->documentChildren().count(AppModel::folderKey(fixture, "/Documents/a")));
    EXPECT_EQ(model->documentChildren().size(), 1u);
    EXPECT_GT(listings(projects), folderReads);
    // The whole set is compared. Besides the two ticks inside folders, the one on the other app's
    // "keep.txt" is gone too, although that app's listing stays.
    EXPECT_EQ(model->selectedDocuments(), std::set<std::string>{AppModel::folderKey(fixture, "/Documents/notes.txt")});
    EXPECT_TRUE(model->expandedDocumentFolders().count(key)) << "open folders stay open";
    EXPECT_TRUE(model->documents().count(hostile)) << "another app's listing stays";
}

TEST_F(DocumentsTest, AFailedReloadKeepsTheEntriesAndSaysWhyUntilAReadSucceeds)
{
    connectPhone();
    ASSERT_TRUE(browse());
    // Copies, not references, because the reload could change the model's own maps.
    const std::vector<Entry> entries = model->documents().at(fixture);
    const std::map<std::string, std::int64_t> sizes = model->documentSizes();

    // The fault stays in force until clearFaults, so the reload is certain to meet it.
    appFiles()->failListing(documents, DeviceCore::AFCProtocol::Status::permissionDenied);
    model->loadDocuments(row());
    ASSERT_TRUE(readsEnded());
    EXPECT_EQ(model->documents().at(fixture), entries);
    EXPECT_EQ(model->documentSizes(), sizes);
    ASSERT_TRUE(model->documentsError().count(fixture));
    EXPECT_EQ(model->documentsError().at(fixture), refusedListing(DeviceCore::AFCProtocol::Status::permissionDenied));

    // The sentence stays until a read starts, and a good one leaves none.
    appFiles()->clearFaults();
    SimulatedFile tree = appFiles()->root();
    tree.add("Documents/new.txt", SimulatedFile::file("new"));
    appFiles()->setRoot(tree);
    // With the answer held back, the next check can only pass if the start of the read clears the
    // sentence, not its success.
    gate->hold("AFC readDirectory");
    model->loadDocuments(row());
    EXPECT_FALSE(model->documentsError().count(fixture)) << "cleared when the read starts";
    gate->open("AFC readDirectory");
    ASSERT_TRUE(readsEnded());
    EXPECT_TRUE(model->documentsError().empty());
    EXPECT_EQ(model->documents().at(fixture).size(), entries.size() + 1);

    // A folder whose listing fails records nothing, and no sentence.
    appFiles()->failListing("/Documents/Empty");
    model->loadFolder(row(), "/Documents/Empty");
    // A folder's read is marked under its folder key, while an app's top-level read uses the plain
    // identifier. Both kinds share the one loading set.
    EXPECT_TRUE(model->documentsLoading().count(AppModel::folderKey(fixture, "/Documents/Empty")));
    ASSERT_TRUE(readsEnded());
    // No key may be left for the folder. An empty list would say that it was read and holds
    // nothing, which is what the successful read below records.
    EXPECT_TRUE(model->documentChildren().empty());
    EXPECT_TRUE(model->documentsError().empty());
    // Read again once it answers.
    appFiles()->clearFaults();
    ASSERT_TRUE(openFolder("/Documents/Empty"));
    EXPECT_TRUE(model->documentChildren().at(AppModel::folderKey(fixture, "/Documents/Empty")).empty());
}

TEST_F(DocumentsTest, AFolderWhosePathHoldsABarIsKeyedUnderItsApp)
{
    SimulatedContainer barred = DeviceSim::DocumentFixtures::exportApp();
    barred.root.add("Documents/odd|name/inside.txt", SimulatedFile::file("in"));
    addDocumentsPhone();
    // The container is replaced after the phone is added and before it connects, so the measuring
    // after the scan already meets the odd folder.
    files.houseArrest->setContainer(fixture, barred);
    connect();
    ASSERT_TRUE(measured());
    ASSERT_TRUE(browse());
    const std::string odd = "/Documents/odd|name";
    ASSERT_TRUE(openFolder(odd));
    const std::string key = AppModel::folderKey(fixture, odd);
    // Only the first bar separates app and path. Bundle identifiers cannot hold a bar, so cutting
    // there is unambiguous, while cutting at the last one would give "/Documents/odd" to the app's
    // side.
    EXPECT_EQ(key, fixture + "|/Documents/odd|name");
    EXPECT_EQ(pathsOf(model->documentChildren().at(key)), std::vector<std::string>{"/Documents/odd|name/inside.txt"});
    const std::vector<Entry> all = model->allDocumentEntries(fixture);
    ASSERT_FALSE(all.empty());
    // Children follow the top-level entries, and this is the only opened folder, so its single
    // file comes last.
    EXPECT_EQ(all.back().path, "/Documents/odd|name/inside.txt");
    // The bar belongs to the folder's own name, so this path lies directly in Documents and its
    // tick must survive the reload below.
    model->setDocumentTicked(fixture, odd, true);
    EXPECT_TRUE(model->isDocumentTicked(fixture, odd));

    // The reload knows the folder as the app's: its children go and the open folder is read again.
    SimulatedFile tree = appFiles()->root();
    tree.add("Documents/odd|name/second.txt", SimulatedFile::file("2"));
    appFiles()->setRoot(tree);
    model->loadDocuments(row());
    ASSERT_TRUE(readsEnded());
    ASSERT_TRUE(model->documentChildren().count(key));
    EXPECT_EQ(namesOf(model->documentChildren().at(key)), (std::vector<std::string>{"inside.txt", "second.txt"}));
    EXPECT_TRUE(model->isDocumentTicked(fixture, odd)) << "a top-level tick";
}

// Another phone is chosen while a listing is held: its answer shows and stores nothing, and neither the
// listings, the open folders, the ticks, the browser nor an offered deletion pass to the next phone.
TEST_F(DocumentsTest, SwitchingPhonesWhileAListingIsHeldDropsItsAnswer)
{
    connectPhone();
    ASSERT_TRUE(browse());
    ASSERT_TRUE(openFolder("/Documents/Projects"));
    model->setDocumentTicked(fixture, "/Documents/notes.txt", true);
    model->requestDocumentDeletion(row());
    ASSERT_TRUE(model->documentDeletion());
    // Kept for comparison at the end: nothing that happens after the switch may alter the first
    // phone's saved sizes.
    const std::map<std::string, std::int64_t> firstStored = storedSizes(udid);

    // The second phone has the fixture app with other documents.
    DeviceSim::DeviceProfile loaded = DeviceSim::DeviceProfile::fromJSON(documentsProfile());
    std::shared_ptr<DeviceSim::InstallationProxyService> secondProxy;
    DeviceSim::SimulatedDevice device = loaded.simulatedDevice(&secondProxy);
    SimulatedContainer other;
    other.root.add("Documents/second.txt", SimulatedFile::file("from the second phone"));
    // The three apps get the same single file, so data of the first phone is easy to tell apart
    // from data of the second.
    DeviceSim::FileServices secondFiles = DeviceSim::FileServices::install(
        device, SimulatedFile::folder(), SimulatedFile::folder(), {{fixture, other}, {hostile, other}, {emptyApp, other}});
    // The profile is the same one the first phone uses, so the identity has to be replaced both on
    // the device and in the values it reports.
    device.udid = "00008120-0000SECOND0002";
    device.name = "Second iPhone";
    device.domains[""]["UniqueDeviceID"] = DeviceCore::Plist(device.udid);
    device.domains[""]["DeviceName"] = DeviceCore::Plist("Second iPhone");
    // A gate of its own lets one phone's listing stay held while the other's is released.
    auto secondGate = std::make_shared<DeviceSim::RequestGate>();
    device.lockdown.gate = secondGate;
    // Copied out before the device is moved into the simulator.
    const std::string second = device.udid;
    sim.add(std::move(device));
    ASSERT_TRUE(ModelTest::eventually([&] {
        return std::any_of(model->devices().begin(), model->devices().end(),
                           [&](const auto& entry) { return entry.udid == second; });
    }));

    // The model lets go of this session when the selection changes. Holding it here keeps it
    // usable for the later probe.
    std::shared_ptr<DeviceCore::DeviceSession> first = model->session();
    SessionTest::ReleasedAtEnd releaseFirst{first};
    gate->hold("AFC readDirectory");
    model->loadDocuments(row());
    // The switch must come after the request has reached the phone; otherwise the read might be
    // dropped before any answer was due.
    ASSERT_TRUE(ModelTest::heldAt(*gate, "AFC readDirectory"));
    model->setSidebarSelection(AppModel::SidebarItem(second, Page::apps));
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->deviceInfo() && model->deviceInfo()->udid == second && model->connectionState().isReady();
    }));
    EXPECT_TRUE(model->documents().empty());
    EXPECT_TRUE(model->documentChildren().empty());
    EXPECT_TRUE(model->documentsLoading().empty());
    EXPECT_TRUE(model->documentsError().empty());
    EXPECT_TRUE(model->expandedDocumentFolders().empty());
    EXPECT_TRUE(model->selectedDocuments().empty());
    EXPECT_FALSE(model->documentsRow());
    EXPECT_FALSE(model->documentDeletion()) << "an offered deletion goes with its phone";
    ASSERT_TRUE(scanned());
    // The length of "from the second phone", the only document each app has on that phone.
    const std::int64_t secondSize = 21;
    // The size comes from the measuring after the scan. Waiting for it here gives a settled value
    // that a stray answer would visibly replace.
    ASSERT_TRUE(ModelTest::eventually([&] {
        return model->documentSizes().count(fixture) && model->documentSizes().at(fixture) == secondSize;
    }));

    // The second phone's own read is held too; the first phone's answer arrives meanwhile.
    secondGate->hold("AFC readDirectory");
    model->showDocuments(row());
    ASSERT_TRUE(ModelTest::heldAt(*secondGate, "AFC readDirectory"));
    gate->open("AFC readDirectory");
    // The first phone's session answers in order: once an operation queued after the held one has
    // ended, the held one's answer has been handed to the model.
    auto probed = std::make_shared<std::atomic<bool>>(false);
    first->documentsSize(fixture, [probed](DeviceCore::Result<std::int64_t>) { *probed = true; });
    ASSERT_TRUE(ModelTest::eventually([&] { return probed->load(); }));
    // The condition is never true, so the event loop runs for the full 0.2 seconds and a wrongly
    // accepted answer has time to show.
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_FALSE(model->documents().count(fixture)) << "the first phone's listing is not shown";
    // Both phones have the same app identifier, so the loading mark looks the same for either. A
    // late answer that cleared it by identifier alone would end the mark of a read still running.
    EXPECT_EQ(model->documentsLoading(), std::set<std::string>{fixture}) << "the second phone's read still runs";
    EXPECT_EQ(model->documentSizes().at(fixture), secondSize);
    EXPECT_EQ(storedSizes(second).at(fixture), secondSize) << "nothing of the first phone stored for the second";
    EXPECT_EQ(storedSizes(udid), firstStored);

    secondGate->open("AFC readDirectory");
    ASSERT_TRUE(readsEnded());
    ASSERT_TRUE(model->documents().count(fixture));
    EXPECT_EQ(namesOf(model->documents().at(fixture)), std::vector<std::string>{"second.txt"});
    EXPECT_EQ(storedSizes(second).at(fixture), secondSize);
}

TEST_F(DocumentsTest, EdgesOfBrowsing)
{
    connectPhone();
    // An app already read, even with an empty listing, opens without a read.
    model->setDocuments({{fixture, {}}});
    // The planted empty listing must count as read: having a key in documents() matters, not
    // having entries.
    const std::size_t before = listings();
    model->showDocuments(row());
    EXPECT_EQ(model->documentsRow(), row());
    EXPECT_TRUE(model->documentsLoading().empty());
    ASSERT_TRUE(readsEnded());
    EXPECT_EQ(listings(), before);

    // An empty Documents folder: an empty listing under the app, size 0, stored.
    ASSERT_TRUE(browse(emptyApp));
    EXPECT_TRUE(model->documents().at(emptyApp).empty());
    // A measured size of 0 is recorded like any other, which keeps it distinct from a size not yet
    // known.
    EXPECT_EQ(model->documentSizes().at(emptyApp), 0);
    EXPECT_EQ(storedSizes(udid).at(emptyApp), 0);

    // Entries of an app never read, and of folders read only.
    EXPECT_TRUE(model->allDocumentEntries(hostile).empty());
    EXPECT_TRUE(model->allDocumentEntries("com.example.fixture").empty()) << "a prefix of another app's identifier";
    // The empty listing set above would pass for one already read, so it is removed before the app
    // is browsed.
    model->setDocuments({});
    ASSERT_TRUE(browse());
    EXPECT_EQ(model->allDocumentEntries(fixture), model->documents().at(fixture));
    ASSERT_TRUE(openFolder("/Documents/a"));
    std::vector<std::string> paths = pathsOf(model->allDocumentEntries(fixture));
    // One more than the top level, since folder "a" holds just "b.txt" and no other folder has
    // been opened.
    EXPECT_EQ(paths.size(), model->documents().at(fixture).size() + 1);
    EXPECT_EQ(paths.back(), "/Documents/a/b.txt");
    // Asked again now that children are cached. Matching keys by their beginning without the
    // separating bar would return "b.txt" here.
    EXPECT_TRUE(model->allDocumentEntries("com.example.fixture").empty());
    EXPECT_EQ(model->tickedDocuments(fixture), std::vector<Entry>{});

    // Without a session nothing is read.
    const std::shared_ptr<DeviceCore::DeviceSession> session = model->session();
    // The session is kept in a local variable and put back at the end of the test.
    model->setSession(nullptr);
    model->setDocuments({});
    model->loadDocuments(row());
    model->loadFolder(row(), "/Documents/Projects");
    // A call that cannot read must leave no loading mark, because no answer would ever come to
    // remove it.
    EXPECT_TRUE(model->documentsLoading().empty());
    model->setSession(session);
}

} // namespace

// Without a device: the stored sizes, their saving, folder keys and the app list shortcut.
namespace {

using ModelTest::ModelFixture;

// Adds nothing to ModelFixture; it only gives these tests a suite of their own, without the phones
// DocumentsTest sets up.
class DocumentsModelTest : public ModelFixture {};

TEST_F(DocumentsModelTest, StoredSizesAreTakenWholeOrNotAtAll)
{
    const std::string udid = "00008120-0000AAAA0001";
    const std::string key = "documents.sizes." + udid;
    struct Case {
        const char* what;
        // No value means the key is absent from the defaults, which differs from a stored empty
        // dictionary.
        std::optional<DefaultsValue> stored;
        std::map<std::string, std::int64_t> expected;
    };
    // One value that is not an integer rejects the whole dictionary: with "b" as text or 2.5, the
    // valid "a" is dropped too. The first case uses 2 to the power of 40, which does not fit in 32
    // bits.
    const std::vector<Case> cases{
        {"integers", DefaultsValue(DefaultsValue::Dictionary{{"a", DefaultsValue(1)}, {"b", DefaultsValue(std::int64_t{1} << 40)}}),
         {{"a", 1}, {"b", std::int64_t{1} << 40}}},
        {"one text", DefaultsValue(DefaultsValue::Dictionary{{"a", DefaultsValue(1)}, {"b", DefaultsValue("2")}}), {}},
        {"one real", DefaultsValue(DefaultsValue::Dictionary{{"a", DefaultsValue(1)}, {"b", DefaultsValue(2.5)}}), {}},
        {"an array", DefaultsValue(DefaultsValue::Array{DefaultsValue(1)}), {}},
        {"missing", std::nullopt, {}},
        {"empty", DefaultsValue(DefaultsValue::Dictionary{}), {}},
    };
    for (const auto& [what, stored, expected] : cases) {
        SCOPED_TRACE(what);
        // The old model goes first, then the file is changed, then a new model is made, so the
        // value can only come from the file.
        model.reset();
        {
            // Written by another launch.
            UserDefaults earlier(world.defaultsFile, {"sorrelby"});
            // The cases share one defaults file, so the value of the previous case has to go,
            // above all for "missing".
            earlier.remove(key);
            if (stored)
                earlier.set(key, *stored);
        }
        model = world.make();
        // A leftover size shows that loading replaces the map even when there is nothing usable to
        // load.
        model->setDocumentSizes({{"left", 7}});
        model->loadDocumentSizes(udid);
        EXPECT_EQ(model->documentSizes(), expected);
    }
}

TEST_F(DocumentsModelTest, SizesAreSavedForTheConnectedOrSelectedDeviceOnly)
{
    model->setDocumentSizes({{"com.example.a", 5}, {"com.example.b", std::int64_t{1} << 50}});
    model->saveDocumentSizes();
    // Reads the raw file and looks for the key's beginning, so a size saved under any device, even
    // an empty identifier, would be found.
    const auto settings = [&] {
        std::ifstream file(world.defaultsFile);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    EXPECT_EQ(settings().find("documents.sizes."), std::string::npos) << "no device, no key";

    model->setSelectedUDID(std::string("00008120-0000AAAA0001"));
    model->saveDocumentSizes();
    DeviceCore::DeviceInfo info;
    info.udid = "00008120-0000BBBB0002";
    // The first phone is still selected while the info names another, so the save that follows
    // shows that the connected device takes precedence.
    model->setDeviceInfo(info);
    model->setDocumentSizes({{"com.example.c", 9}});
    model->saveDocumentSizes();

    // Opened afresh on the file, so the checks see what was written and not what the model holds
    // in memory.
    UserDefaults later(world.defaultsFile, {"sorrelby"});
    const auto selected = later.dictionary("documents.sizes.00008120-0000AAAA0001");
    ASSERT_TRUE(selected);
    // The first phone's two sizes are unchanged, so the save for the connected device went to its
    // own key alone.
    EXPECT_EQ(*selected, (DefaultsValue::Dictionary{{"com.example.a", DefaultsValue(5)},
                                                    {"com.example.b", DefaultsValue(std::int64_t{1} << 50)}}));
    const auto connected = later.dictionary("documents.sizes.00008120-0000BBBB0002");
    ASSERT_TRUE(connected);
    EXPECT_EQ(*connected, (DefaultsValue::Dictionary{{"com.example.c", DefaultsValue(9)}}));
}

TEST_F(DocumentsModelTest, FolderKeysAndTicksBelongToOneApp)
{
    EXPECT_EQ(AppModel::folderKey("com.example.app", "/Documents/a"), "com.example.app|/Documents/a");
    EXPECT_EQ(AppModel::folderKey("com.example.app", "/Documents/a|b"), "com.example.app|/Documents/a|b");
    EXPECT_EQ(AppModel::folderKey(" x ", " /Documents "), " x | /Documents ") << "nothing trimmed";

    model->setDocumentTicked("com.example.one", "/Documents/a", true);
    model->setDocumentTicked("com.example.two", "/Documents/a", true);
    // The path is the same for both apps, so removing this tick would also remove the other if the
    // key left out the app.
    model->setDocumentTicked("com.example.two", "/Documents/a", false);
    EXPECT_TRUE(model->isDocumentTicked("com.example.one", "/Documents/a"));
    EXPECT_FALSE(model->isDocumentTicked("com.example.two", "/Documents/a"));
    EXPECT_EQ(model->selectedDocuments(), std::set<std::string>{"com.example.one|/Documents/a"});
    int changes = 0;
    // Connected only now, so the changes made above are not counted.
    QObject::connect(model.get(), &AppModel::selectedDocumentsChanged, model.get(), [&] { ++changes; });
    model->setDocumentTicked("com.example.one", "/Documents/a", true);
    EXPECT_EQ(changes, 0) << "ticking a ticked entry changes nothing";

    const Entry a{"a", "/Documents/a", true, 3, std::nullopt};
    const Entry inside{"b", "/Documents/a/b", false, 3, std::nullopt};
    model->setDocuments({{"com.example.one", {a}}, {"com.example.two", {a}}});
    // "com.example.onex" begins with the other identifier. Its child must not appear among the
    // entries of "com.example.one", which holds because the bar is part of the match.
    model->setDocumentChildren({{"com.example.one|/Documents/a", {inside}}, {"com.example.onex|/Documents/a", {inside}}});
    EXPECT_EQ(model->allDocumentEntries("com.example.one"), (std::vector<Entry>{a, inside}));
    EXPECT_EQ(model->tickedDocuments("com.example.one"), std::vector<Entry>{a});
    // This app lists the same folder, but its own tick was removed above.
    EXPECT_TRUE(model->tickedDocuments("com.example.two").empty());
}

TEST_F(DocumentsModelTest, ShowAppsOpensTheListWithOneFilter)
{
    struct Case {
        Page from;
        AppFilter filter;
        // The page to return to: set when the list is opened from another page, empty when the
        // list was already showing.
        std::optional<Page> origin;
    };
    const std::vector<Case> cases{
        {Page::dashboard, AppFilter::all, Page::dashboard},
        {Page::dashboard, AppFilter::largest, Page::dashboard},
        {Page::apps, AppFilter::sharesFiles, std::nullopt},
        {Page::apps, AppFilter::all, std::nullopt},
    };
    for (const auto& [from, filter, origin] : cases) {
        SCOPED_TRACE(static_cast<int>(filter));
        // Cleared in each round, or the dashboard recorded by an earlier case would still be there
        // for those that expect none.
        model->setAppsOrigin(std::nullopt);
        model->setPage(from);
        // The paid filter, the camera permission and the search text are values that no case
        // expects, so each check below sees a real change.
        model->setFilter(AppFilter::paid);
        model->setPermissionFilter(DeviceCore::AppPermission::camera);
        model->setSearchText("maps");
        model->showApps(filter);
        EXPECT_EQ(model->page(), Page::apps);
        EXPECT_EQ(model->filter(), filter);
        EXPECT_FALSE(model->permissionFilter());
        EXPECT_EQ(model->searchText(), "");
        EXPECT_EQ(model->appsOrigin(), origin);
    }
}

} // namespace
} // namespace Sorrelby
