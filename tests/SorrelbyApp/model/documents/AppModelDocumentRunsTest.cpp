/*
 * Drives the model's two long document operations against a simulated phone: copying an app's
 * Documents folder to the computer, and deleting ticked entries on the phone. An export goes from
 * exportDocuments through a series of exportRunChanged signals to a finished run, which stays
 * until it is dismissed. A deletion is requested, then confirmed, and followed by a new listing.
 * Tests hold reads or requests, or plant faults, to stop the work at a known point, and handlers
 * on the change signals make calls that must be refused meanwhile. The checks compare the run's
 * counts, the phone's file tree and the folder on the computer.
 */
#include "SorrelbyApp/model/DocumentsTestSupport.h"
#include "SorrelbyApp/model/HealthTestSupport.h"
#include "support/FileSizeLimit.h"

#include "DeviceCore/services/AFCClient.h"
#include "DeviceCore/services/AFCProtocol.h"

#include <QStandardPaths>

#include <cmath>

namespace Sorrelby {
namespace {

using namespace DocumentsTesting;
using DeviceCore::AFCProtocol::Operation;
namespace Fixtures = DeviceSim::DocumentFixtures;

// The path as the phone sees it, used to hold or fail reads. At 3 MiB the file is long enough to
// be stopped partway through.
const std::string bigFile = "/Documents/Projects/Big/archive.bin";
constexpr std::int64_t mebibyte = 1024 * 1024;

// Lists one level and does not descend. The order of a directory iterator is unspecified, so the
// names are sorted before they are compared. A folder that does not exist throws.
std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Orders by byte value, so upper-case names such as "Photo.jpg" come before "a/". Expected lists
// go through it so that they can be written in any order.
std::vector<std::string> sorted(std::vector<std::string> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

// What an export run showed at one change.
struct Shown {
    int files = 0;
    std::int64_t bytes = 0;
    std::string current;
    int skipped = 0;
    bool finished = false;
    // Lets whole histories be compared as vectors, which checks the number and order of the
    // changes as well as their content.
    bool operator==(const Shown&) const = default;
};

// Used by the test framework to print a readable history when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Shown& shown)
{
    return out << shown.files << "/" << shown.bytes << "/" << shown.current << "/" << shown.skipped
               << (shown.finished ? "/finished" : "");
}

class DocumentRunsTest : public DocumentsTest {
protected:
    // A chosen folder beside a file that no export may touch.
    std::filesystem::path chooseFolder(const std::string& name)
    {
        // Each name gets a parent of its own, so exports from different cases do not meet. The
        // sibling file lies one level above the export target and would show a write that escapes
        // from it.
        const std::filesystem::path parent = here / name;
        write(parent / "sibling.txt", "sibling");
        std::filesystem::create_directories(parent / "chosen");
        return parent / "chosen";
    }
    // Nothing beside the chosen folder changed.
    void expectSiblingsUnchanged(const std::filesystem::path& chosen, std::vector<std::string> others = {})
    {
        // The list has to match exactly: apart from what a test placed there and names in others,
        // an additional entry beside the chosen folder fails the check.
        others.push_back("chosen");
        others.push_back("sibling.txt");
        EXPECT_EQ(namesIn(chosen.parent_path()), sorted(others));
        EXPECT_EQ(contents(chosen.parent_path() / "sibling.txt"), text("sibling"));
    }
    // Changes the size on the simulated phone and not in the model. The model shows the new number
    // only after it has measured the app again, which is how tests detect that this happened.
    void setAppSize(const std::string& bundleID, std::int64_t appSize)
    {
        std::vector<DeviceSim::SimulatedApp> apps = proxy->apps();
        for (auto& app : apps)
            if (app.bundleID() == bundleID)
                app.attributes.set("StaticDiskUsage", DeviceCore::Plist(static_cast<long long>(appSize)));
        proxy->setApps(apps);
    }
    // Returns a copy, so the result stays valid when the model replaces its app list. An app that
    // is not listed gives an empty value.
    std::optional<DeviceCore::InstalledApp> shownApp(const std::string& bundleID) const
    {
        for (const auto& app : model->apps())
            if (app.bundleID == bundleID)
                return app;
        return std::nullopt;
    }
};

TEST_F(DocumentRunsTest, TheFixtureAppIsExportedWholeIntoOneNewFolder)
{
    connectPhone();
    const std::filesystem::path chosen = chooseFolder("whole");
    std::vector<Shown> shown;
    std::vector<std::string> problems;
    // Runs inside every change signal. It records the state and, while the run is unfinished,
    // tries to dismiss it and to start another export. The exact history checked below also proves
    // that these refused calls emit no signal, since that would add entries.
    QObject::connect(model.get(), &AppModel::exportRunChanged, model.get(), [&] {
        const auto& run = model->exportRun();
        if (!run)
            return;
        shown.push_back(Shown{run->files, run->bytes, run->current, run->skipped, run->finished});
        if (run->finished)
            return;
        // Copied before the two calls, because run refers to the model's own field, which a
        // wrongly accepted call would clear or replace.
        const QUuid id = run->id;
        model->dismissExportRun();
        model->exportDocuments(row(emptyApp), chosen);
        if (!model->exportRun() || model->exportRun()->id != id)
            problems.push_back("the unfinished run was replaced or dismissed");
        if (!model->hasUnfinishedRun())
            problems.push_back("an unfinished export is no unfinished run");
    });
    model->exportDocuments(row(), chosen);
    ASSERT_TRUE(model->exportRun());
    const std::filesystem::path destination = chosen / "Fixture Files Documents";
    EXPECT_EQ(model->exportRun()->destination, destination);
    EXPECT_EQ(model->exportRun()->row, row());
    ASSERT_TRUE(exportEnded());
    EXPECT_TRUE(problems.empty()) << problems.front();

    // Two reports per file, before and after it, in the device's order; the end adds only the skipped link.
    const std::vector<std::pair<std::string, std::int64_t>> copied{
        {"notes.txt", 22}, {"Photo.jpg", 10}, {"archive.bin", 3 * mebibyte}, {"plan.md", 7}, {"b.txt", 8}, {"ab", 9}};
    // The history starts with the empty state of a new run. notes.txt then goes from 0 files and 0
    // bytes to 1 and 22, and Photo.jpg from 1 and 22 to 2 and 32. The 3 MiB archive brings the
    // bytes to 3145760, and the last three files add 7, 8 and 9, which makes 3145784.
    std::vector<Shown> expected{Shown{}};
    int files = 0;
    std::int64_t bytes = 0;
    for (const auto& [name, size] : copied) {
        expected.push_back(Shown{files, bytes, name});
        ++files;
        bytes += size;
        expected.push_back(Shown{files, bytes, name});
    }
    // The name of the last file stays in place at the end. The skipped link is counted in a field
    // of its own and does not raise the number of files.
    expected.push_back(Shown{files, bytes, "ab", 1, true});
    EXPECT_EQ(shown, expected);
    const DocumentExportRun& run = *model->exportRun();
    EXPECT_EQ(run.files, 6);
    EXPECT_EQ(run.bytes, Fixtures::exportAppBytes());
    EXPECT_EQ(run.skipped, 1);
    EXPECT_EQ(run.error, std::nullopt);
    EXPECT_FALSE(model->hasUnfinishedRun());

    // Every file byte for byte with the device's time to the second, the empty folder, nothing for the link.
    EXPECT_EQ(tree(destination), sorted({"Empty/", "Photo.jpg", "Projects/", "Projects/Big/", "Projects/Big/archive.bin",
                                         "Projects/plan.md", "a/", "a/b.txt", "ab", "notes.txt"}));
    struct File {
        const char* path;
        DeviceCore::Bytes bytes;
        // Empty for a file whose time is not checked, here plan.md.
        std::optional<std::int64_t> nanoseconds;
    };
    const std::vector<File> expectedFiles{
        {"notes.txt", text("Shopping: milk, bread\n"), Fixtures::notesTime},
        {"Photo.jpg", text("JPEG bytes"), Fixtures::photoTime},
        {"Projects/Big/archive.bin", Fixtures::bigFileContents(), Fixtures::archiveTime},
        {"Projects/plan.md", text("# Plan\n"), std::nullopt},
        {"a/b.txt", text("inside a"), Fixtures::photoTime},
        {"ab", text("next to a"), Fixtures::photoTime},
    };
    for (const auto& [path, fileBytes, nanoseconds] : expectedFiles) {
        SCOPED_TRACE(path);
        EXPECT_EQ(contents(destination / path), fileBytes);
        if (nanoseconds) {
            // The phone gives nanoseconds. Dividing by 1e9 and rounding down gives the whole
            // second that the copied file has to carry.
            EXPECT_EQ(modifiedSecond(destination / path), static_cast<std::int64_t>(std::floor(*nanoseconds / 1e9)));
        }
    }
    EXPECT_EQ(namesIn(chosen), std::vector<std::string>{"Fixture Files Documents"});
    expectSiblingsUnchanged(chosen);

    // The same call was refused while the run was going on; once it is finished, it clears the
    // run.
    model->dismissExportRun();
    EXPECT_FALSE(model->exportRun());

    // An empty Documents folder: the folder, and nothing counted.
    model->exportDocuments(row(emptyApp), chosen);
    ASSERT_TRUE(exportEnded());
    EXPECT_EQ(model->exportRun()->files, 0);
    EXPECT_EQ(model->exportRun()->bytes, 0);
    EXPECT_EQ(model->exportRun()->skipped, 0);
    EXPECT_EQ(model->exportRun()->error, std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(chosen / "Empty App Documents"));
    EXPECT_TRUE(std::filesystem::is_empty(chosen / "Empty App Documents"));
}

TEST_F(DocumentRunsTest, NoExportStartsWithoutASessionOrDuringAnUninstall)
{
    connectPhone();
    const std::filesystem::path chosen = chooseFolder("refused");
    const std::vector<AppRow> rows{row(small)};
    // An unfinished uninstall run is planted without starting one, since its presence in the model
    // is what has to block the export.
    model->setUninstallRun(UninstallRun(rows));
    model->exportDocuments(row(), chosen);
    EXPECT_FALSE(model->exportRun());
    // A finished uninstall run still shown does not hold it back.
    UninstallRun finished(rows);
    finished.isFinished = true;
    model->setUninstallRun(finished);
    model->exportDocuments(row(emptyApp), chosen);
    ASSERT_TRUE(exportEnded());
    const QUuid done = model->exportRun()->id;

    // A second owner keeps the session alive while the model lets go of it, so that the same
    // session can be put back.
    const std::shared_ptr<DeviceCore::DeviceSession> session = model->session();
    model->setSession(nullptr);
    model->exportDocuments(row(), chosen);
    EXPECT_EQ(model->exportRun()->id, done) << "the earlier run stays";
    model->setSession(session);
    // Neither refused attempt left a trace: the folder for the larger app was not even created.
    EXPECT_EQ(namesIn(chosen), std::vector<std::string>{"Empty App Documents"});
}

// The sheet's binding may clear a run at any time: what arrives for it afterwards changes only its own
// run, and none reappears.
TEST_F(DocumentRunsTest, AnExportClearedWhileItRunsChangesNoLaterRun)
{
    connectPhone();
    const std::filesystem::path chosen = chooseFolder("cleared");
    // Stops the first export inside the big file, so that it is certainly still running when its
    // run is cleared.
    appFiles()->holdReadsAfter(bigFile, mebibyte);
    model->exportDocuments(row(), chosen);
    ASSERT_TRUE(ModelTest::eventually([&] { return appFiles()->waitUntilReadHeld(0); }));
    // Waits until both small files are counted. Their reports have then arrived before the run is
    // cleared and can't be mistaken for late ones.
    ASSERT_TRUE(ModelTest::eventually([&] { return model->exportRun()->files == 2; }));
    // Uses the setter because dismissExportRun refuses to clear an unfinished run.
    model->setExportRun(std::nullopt);

    // The next export waits on the phone behind the first one.
    model->exportDocuments(row(emptyApp), chosen);
    ASSERT_TRUE(model->exportRun());
    const QUuid second = model->exportRun()->id;
    std::vector<Shown> shown;
    QObject::connect(model.get(), &AppModel::exportRunChanged, model.get(), [&] {
        if (const auto& run = model->exportRun())
            shown.push_back(Shown{run->files, run->bytes, run->current, run->skipped, run->finished});
    });
    appFiles()->releaseReads();
    ASSERT_TRUE(exportEnded());
    EXPECT_EQ(model->exportRun()->id, second);
    // The second run shows a single change, its own end with nothing copied. A late report from
    // the first export would appear here with a file name or a count.
    const std::vector<Shown> ownEnd{Shown{0, 0, "", 0, true}};
    EXPECT_EQ(shown, ownEnd) << "nothing of the first export";
    EXPECT_EQ(model->exportRun()->error, std::nullopt);
    EXPECT_EQ(contents(chosen / "Fixture Files Documents" / "Projects" / "Big" / "archive.bin"), Fixtures::bigFileContents())
        << "the first export went on to its end";
    model->dismissExportRun();
    // The condition is never true, so this just runs the event loop for a while and gives a late
    // result the chance to bring a run back.
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_FALSE(model->exportRun());
}

TEST_F(DocumentRunsTest, ADeletionClearedWhileItRunsStillBringsEverythingUpToDate)
{
    connectPhone();
    ASSERT_TRUE(browse());
    ASSERT_TRUE(browse(hostile));
    model->setDocumentTicked(fixture, "/Documents/ab", true);
    model->requestDocumentDeletion(row());
    // A size that differs from the one shown so far. Seeing 777 later proves that the first
    // deletion went on to measure the app after its run was cleared.
    setAppSize(fixture, 777);
    // Measuring sends a Browse request after the deletion. Holding it keeps the first run active
    // at a moment when its entry is already gone from the phone.
    gate->hold("Browse");
    model->confirmDocumentDeletion();
    ASSERT_TRUE(model->documentDeletion());
    model->setDocumentDeletion(std::nullopt);
    // Deleted, and measuring the app.
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Browse"));

    // Another app's deletion, offered and confirmed while the first still runs, waits behind it on the
    // phone and fails there.
    DeviceSim::AFCFault refusal;
    refusal.kind = DeviceSim::AFCFault::Kind::status;
    refusal.operation = Operation::removePathAndContents;
    refusal.status = DeviceCore::AFCProtocol::Status::permissionDenied;
    appFiles(hostile)->addFault(refusal);
    model->setDocumentTicked(hostile, "/Documents/keep.txt", true);
    model->requestDocumentDeletion(row(hostile));
    ASSERT_TRUE(model->documentDeletion());
    const QUuid second = model->documentDeletion()->id;
    std::vector<std::string> problems;
    // The second deletion is bound to fail. If its run ever shows as finished without an error,
    // the result of the first deletion was written into it.
    QObject::connect(model.get(), &AppModel::documentDeletionChanged, model.get(), [&] {
        const auto& run = model->documentDeletion();
        if (run && run->finished && !run->error)
            problems.push_back("finished as the first run ended");
    });
    model->confirmDocumentDeletion();
    gate->open("Browse");
    ASSERT_TRUE(deletionEnded());
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(model->documentDeletion()->id, second);
    EXPECT_EQ(model->documentDeletion()->error,
              DeviceError::protocolFailure("AFC operation 34 failed with status 7 (permission denied)").guidance());

    // The first deletion was done all the same: its entry is gone, unticked, no longer listed, the app measured.
    ASSERT_TRUE(ModelTest::eventually([&] { return shownApp(fixture)->appSize == 777; }));
    ASSERT_TRUE(readsEnded());
    EXPECT_EQ(appFiles()->root().find("Documents/ab"), nullptr);
    EXPECT_FALSE(model->isDocumentTicked(fixture, "/Documents/ab"));
    const auto names = namesOf(model->documents().at(fixture));
    // Counts the name instead of comparing the full list, because the point is just that the
    // deleted entry is absent.
    EXPECT_EQ(std::count(names.begin(), names.end(), "ab"), 0);
    model->dismissDocumentDeletion();
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_FALSE(model->documentDeletion());
}

// A copy that ends in the middle of the 3 MiB file, beside an earlier export that holds a file of that name.
class InterruptedExportTest : public DocumentRunsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InterruptedExportTest, KeepsTheOlderFileAndWhatWasCopiedBefore)
{
    // True cancels the session in the middle of a read, and false lets the phone report a read
    // error. Both have to leave the same files and counts behind.
    const bool cancel = GetParam();
    connectPhone();
    const std::filesystem::path chosen = chooseFolder("interrupted");
    // This folder exists before the export starts, which is why the new one gets the name ending
    // in 2.
    const std::filesystem::path earlier = chosen / "Fixture Files Documents";
    const std::filesystem::path destination = chosen / "Fixture Files Documents 2";
    const std::filesystem::path older = earlier / "Projects" / "Big" / "archive.bin";
    write(older, "older");
    // Moved 400 days back, so that rewriting the file, even with the same content, would show in
    // its modification time.
    std::filesystem::last_write_time(older, std::filesystem::last_write_time(older) - std::chrono::hours(24 * 400));
    const std::int64_t olderTime = modifiedSecond(older);
    // The read stops after 1 MiB when cancelling and after 2 MiB when failing. In both cases part
    // of the 3 MiB file has been read, so there is something to clean up.
    if (cancel)
        appFiles()->holdReadsAfter(bigFile, mebibyte);
    else
        appFiles()->failReadsAfter(bigFile, 2 * mebibyte, DeviceCore::AFCProtocol::Status::noResources);

    model->exportDocuments(row(), chosen);
    if (cancel) {
        ASSERT_TRUE(ModelTest::eventually([&] { return appFiles()->waitUntilReadHeld(0); }));
        // The light refresh waits for the export.
        const auto refreshed = model->lastLightRefresh();
        // The clock moves on first. A refresh that really ran would record a later time, so an
        // unchanged time shows that it was held back.
        world.stores.clock->advance(1);
        ModelTest::runToEnd(model->lightRefresh());
        EXPECT_EQ(model->lastLightRefresh(), refreshed);
        // Cancelled before the reads are released. In the opposite order the copy could go on and
        // finish before the cancellation takes effect.
        model->session()->cancel();
        appFiles()->releaseReads();
    }
    ASSERT_TRUE(exportEnded());
    const DocumentExportRun& run = *model->exportRun();
    // Builds the expected text from the same error type and status that the failed read produces,
    // so the test does not repeat the wording.
    const std::string failure =
        DeviceError::protocolFailure(DeviceCore::AFCClient::AFCError(DeviceCore::AFCProtocol::Status::noResources,
                                                                     static_cast<std::uint64_t>(Operation::fileRead), true)
                                         .what())
            .guidance();
    EXPECT_EQ(run.error, cancel ? "Cancelled." : failure);
    // The counts as last reported: the two files before the big one, which was reported as begun.
    EXPECT_EQ(run.files, 2);
    // The sum of the two whole files, 22 and 10 bytes. The part of the archive already read is not
    // included.
    EXPECT_EQ(run.bytes, 32);
    EXPECT_EQ(run.current, "archive.bin");
    EXPECT_EQ(run.skipped, 0);

    EXPECT_EQ(run.destination, destination);
    EXPECT_EQ(contents(older), text("older"));
    EXPECT_EQ(modifiedSecond(older), olderTime);
    EXPECT_EQ(tree(earlier), sorted({"Projects/", "Projects/Big/", "Projects/Big/archive.bin"}));
    // The folder Projects/Big/ is there because folders are created before the files in them.
    // Entries that come later in the phone's order, such as "a" and "ab", were not reached.
    EXPECT_EQ(tree(destination), sorted({"Photo.jpg", "Projects/", "Projects/Big/", "notes.txt"}))
        << "no part of the big file and no temporary file is left";
    EXPECT_EQ(contents(destination / "notes.txt"), text("Shopping: milk, bread\n"));
    EXPECT_EQ(contents(destination / "Photo.jpg"), text("JPEG bytes"));
    expectSiblingsUnchanged(chosen);
    model->dismissExportRun();
    EXPECT_FALSE(model->exportRun());
}

// Gives the two runs readable names in place of numbers. Test names may contain letters and digits
// only, so the names have no spaces.
INSTANTIATE_TEST_SUITE_P(CancelOrReadFailure, InterruptedExportTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cancel" : "ReadFailure"; });

// A file the phone refuses to open ends the export; the files before it, among them one without a date
// that arrived whole as the refusal came, stay whole in the new folder and counted, and nothing of the
// refused file or of any after it is there.
TEST_F(DocumentRunsTest, TheFilesCopiedBeforeARefusedOneStay)
{
    struct Case {
        const char* refused;
        std::vector<std::string> kept; // the tree left, as `tree` gives it
        int files;
        std::int64_t bytes;
    };
    // The complete tree of the fixture app, used as the base from which the later cases are
    // derived.
    const std::vector<std::string> whole{"Empty/", "Photo.jpg", "Projects/", "Projects/Big/", "Projects/Big/archive.bin",
                                         "Projects/plan.md", "a/", "a/b.txt", "ab", "notes.txt"};
    std::vector<std::string> withNoDate = whole;
    withNoDate.push_back("no-date.txt");
    // Files are copied in the phone's order, and the two added ones come last. Refusing Photo.jpg
    // leaves one file of 22 bytes. Refusing no-date.txt leaves the six original files. Refusing
    // later.txt leaves those six and the 35 bytes of no-date.txt, which makes seven.
    const std::vector<Case> cases{
        {"Photo.jpg", {"notes.txt"}, 1, 22},
        {"no-date.txt", whole, 6, Fixtures::exportAppBytes()},
        {"later.txt", withNoDate, 7, Fixtures::exportAppBytes() + 35},
    };
    connectPhone();
    // A copy of the phone's tree is extended and then put back. It is used again below as the
    // source of the expected contents.
    SimulatedFile root = appFiles()->root();
    root.add("Documents/no-date.txt", SimulatedFile::file(std::string(35, 'n')));
    root.add("Documents/later.txt", SimulatedFile::file("later", Fixtures::photoTime));
    appFiles()->setRoot(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        // A new chosen folder for each case keeps the destination's name free of a number.
        const std::filesystem::path chosen = chooseFolder(std::string("refused ") + c.refused);
        DeviceSim::AFCFault refusal;
        refusal.kind = DeviceSim::AFCFault::Kind::status;
        refusal.operation = Operation::fileOpen;
        refusal.path = documents + "/" + c.refused;
        refusal.status = DeviceCore::AFCProtocol::Status::notPermitted;
        // The fault applies once: Photo.jpg is refused in the first case but copied whole in the
        // later ones, although no fault is removed in between.
        appFiles()->addFault(refusal);
        model->exportDocuments(row(), chosen);
        ASSERT_TRUE(exportEnded());
        const DocumentExportRun& run = *model->exportRun();
        EXPECT_EQ(run.error, DeviceError::protocolFailure(
                                 DeviceCore::AFCClient::AFCError(DeviceCore::AFCProtocol::Status::notPermitted,
                                                                 static_cast<std::uint64_t>(Operation::fileOpen), true)
                                     .what())
                                 .guidance());
        EXPECT_EQ(run.files, c.files);
        EXPECT_EQ(run.bytes, c.bytes);
        const std::filesystem::path destination = chosen / "Fixture Files Documents";
        EXPECT_EQ(tree(destination), sorted(c.kept)) << "no part of a file and no temporary file is left";
        for (const auto& path : c.kept) {
            // A trailing slash marks a folder, which has no content to compare.
            if (path.back() == '/')
                continue;
            const SimulatedFile* original = root.find("Documents/" + path);
            ASSERT_NE(original, nullptr) << path;
            EXPECT_EQ(contents(destination / path), *original->contents) << path;
        }
        expectSiblingsUnchanged(chosen);
        model->dismissExportRun();
    }
}

TEST_F(DocumentRunsTest, AnExportWritesOnlyInsideTheChosenFolder)
{
    connectPhone();
    // App names that are no single path component.
    struct Named {
        const char* displayName;
        std::string folder;
    };
    // A slash inside an otherwise usable name becomes a hyphen. A name that is empty, a dot or
    // begins with a step upwards is not used at all, and the bundle identifier takes its place.
    const std::vector<Named> names{{"AC/DC", "AC-DC Documents"},
                                   {"../../evil", fixture + " Documents"},
                                   {".", fixture + " Documents"},
                                   {"", fixture + " Documents"}};
    int index = 0;
    for (const auto& [displayName, folder] : names) {
        SCOPED_TRACE(displayName);
        // The index gives each case its own folder, which is needed because three of the names
        // lead to the same folder name and would otherwise be numbered.
        const std::filesystem::path chosen = chooseFolder("name" + std::to_string(++index));
        model->exportDocuments(renamed(displayName), chosen);
        ASSERT_TRUE(exportEnded());
        EXPECT_EQ(model->exportRun()->error, std::nullopt);
        EXPECT_EQ(model->exportRun()->destination, chosen / folder);
        EXPECT_EQ(namesIn(chosen), std::vector<std::string>{folder});
        EXPECT_EQ(model->exportRun()->files, 6);
        expectSiblingsUnchanged(chosen);
        model->dismissExportRun();
    }

    // Device names that name no plain entry are passed over and counted as skipped; "" never leaves the
    // listing.
    SimulatedContainer odd = Fixtures::hostileApp();
    // Added straight to the list of children, since add() would read the slash as a path and
    // create a folder "sub" with a file in it.
    odd.root.child("Documents")->children.emplace_back("sub/evil.txt", SimulatedFile::file("evil"));
    files.houseArrest->setContainer(hostile, odd);
    {
        const std::filesystem::path chosen = chooseFolder("entries");
        model->exportDocuments(row(hostile), chosen);
        ASSERT_TRUE(exportEnded());
        EXPECT_EQ(model->exportRun()->error, std::nullopt);
        EXPECT_EQ(model->exportRun()->files, 1);
        EXPECT_EQ(model->exportRun()->bytes, 4);
        // The two are "x/.." and "sub/evil.txt". keep.txt, with its 4 bytes, is the one file
        // copied.
        EXPECT_EQ(model->exportRun()->skipped, 2);
        EXPECT_EQ(tree(chosen), (std::vector<std::string>{"Hostile Documents/", "Hostile Documents/keep.txt"}));
        expectSiblingsUnchanged(chosen);
        model->dismissExportRun();
    }

    // Links planted where the export would go: in a folder of the export's name, at a device folder's
    // name to a folder outside and at a file's name to a file outside, and at the next name to a folder
    // outside. The export goes into a folder of its own past them, and nothing is written through one.
    {
        const std::filesystem::path chosen = chooseFolder("links");
        const std::filesystem::path outsideFolder = chosen.parent_path() / "outside";
        const std::filesystem::path outsideFile = chosen.parent_path() / "outside.txt";
        write(outsideFolder / "marker.txt", "marker");
        write(outsideFile, "outside");
        // A real folder with the name of the export, so that an export which reused it would meet
        // the two links inside.
        const std::filesystem::path planted = chosen / "Fixture Files Documents";
        std::filesystem::create_directories(planted);
        std::filesystem::create_directory_symlink(outsideFolder, planted / "Projects");
        std::filesystem::create_symlink(outsideFile, planted / "notes.txt");
        // The second name is taken by a link to a folder. It has to count as used, and so the
        // export ends up in the folder numbered 3.
        std::filesystem::create_directory_symlink(outsideFolder, chosen / "Fixture Files Documents 2");
        model->exportDocuments(row(), chosen);
        ASSERT_TRUE(exportEnded());
        EXPECT_EQ(model->exportRun()->error, std::nullopt);
        const std::filesystem::path destination = chosen / "Fixture Files Documents 3";
        EXPECT_EQ(model->exportRun()->destination, destination);
        EXPECT_EQ(contents(destination / "notes.txt"), text("Shopping: milk, bread\n"));
        // The outside folder holds its marker and nothing more, so no file was written through
        // either of the two links that point to it.
        EXPECT_EQ(tree(outsideFolder), std::vector<std::string>{"marker.txt"});
        EXPECT_EQ(contents(outsideFolder / "marker.txt"), text("marker"));
        EXPECT_EQ(contents(outsideFile), text("outside"));
        // is_symlink looks at the entry itself and does not follow it. It would fail if a link had
        // been replaced by a real folder or file.
        EXPECT_TRUE(std::filesystem::is_symlink(planted / "Projects"));
        EXPECT_TRUE(std::filesystem::is_symlink(planted / "notes.txt"));
        EXPECT_TRUE(std::filesystem::is_symlink(chosen / "Fixture Files Documents 2"));
        EXPECT_EQ(namesIn(chosen), (std::vector<std::string>{"Fixture Files Documents", "Fixture Files Documents 2",
                                                             "Fixture Files Documents 3"}));
        expectSiblingsUnchanged(chosen, {"outside", "outside.txt"});
        model->dismissExportRun();
    }
}

// Ticks of folder "a", of "a/b.txt" inside it and of "ab" beside it are deleted as [a, ab]; then the listing
// and the app's sizes are read again, and the session's listing still holds the other apps.
TEST_F(DocumentRunsTest, ADeletionRemovesTheTickedEntriesAndBringsListingAndSizesUpToDate)
{
    connectPhone();
    ASSERT_TRUE(browse());
    // The folder is opened first so that b.txt is among the entries read. A tick for an entry not
    // yet read would be left out of the offer.
    ASSERT_TRUE(openFolder("/Documents/a"));
    for (const char* path : {"/Documents/a", "/Documents/a/b.txt", "/Documents/ab"})
        model->setDocumentTicked(fixture, path, true);
    model->setDocumentTicked(fixture, "/Documents/gone.txt", true); // among no entry read
    model->requestDocumentDeletion(row());
    ASSERT_TRUE(model->documentDeletion());
    EXPECT_TRUE(model->canDeleteDocuments());
    const DocumentDeletionRun offered = *model->documentDeletion();
    EXPECT_EQ(pathsOf(offered.entries), (std::vector<std::string>{"/Documents/a", "/Documents/ab"}));
    // Folder "a" counts with the 8 bytes of the file in it, and "ab" adds 9. Counting the ticked
    // b.txt separately would give 25. "ab" is kept although its path begins with the path of "a",
    // so the check for nesting respects whole path components.
    EXPECT_EQ(offered.bytes(), 8 + 9) << "b.txt counted once, through its folder";
    EXPECT_FALSE(offered.confirmed);
    EXPECT_EQ(offered.row, row());
    EXPECT_FALSE(model->hasUnfinishedRun()) << "an offered deletion is not running";

    setAppSize(fixture, 4321);
    // Both request counts are taken before the confirmation, so that the test can demand exactly
    // one new listing and one new measurement.
    const std::size_t listed = listings();
    const std::size_t measured = browses();
    std::vector<std::string> problems;
    std::optional<std::set<std::string>> ticksWhenFinished;
    QObject::connect(model.get(), &AppModel::documentDeletionChanged, model.get(), [&] {
        const auto& run = model->documentDeletion();
        // Keeps the ticks as they were at the first finished signal. The listing that follows
        // removes more of them, so reading them later would mix two separate steps.
        if (run && run->finished && !ticksWhenFinished)
            ticksWhenFinished = model->selectedDocuments();
        if (!run || !run->confirmed || run->finished)
            return;
        // Made while the deletion runs: dismissing it, confirming it again and asking for a new
        // one must each leave the running deletion in place.
        model->dismissDocumentDeletion();
        model->confirmDocumentDeletion();
        model->requestDocumentDeletion(row());
        if (!model->documentDeletion() || model->documentDeletion()->id != offered.id)
            problems.push_back("the running deletion was dismissed or replaced");
        if (!model->hasUnfinishedRun())
            problems.push_back("a running deletion is no unfinished run");
    });
    model->confirmDocumentDeletion();
    // A double confirmation. The counts of exactly one deletion per entry further down show that
    // the second call sends nothing.
    model->confirmDocumentDeletion();
    ASSERT_TRUE(model->documentDeletion());
    EXPECT_TRUE(model->documentDeletion()->confirmed);
    ASSERT_TRUE(deletionEnded());
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(model->documentDeletion()->error, std::nullopt);

    EXPECT_EQ(files.houseArrest->deletions(fixture, "/Documents/a"), 1u);
    EXPECT_EQ(files.houseArrest->deletions(fixture, "/Documents/ab"), 1u);
    // The nested file disappears together with its folder. A separate request for it would arrive
    // after the folder is gone.
    EXPECT_EQ(files.houseArrest->deletions(fixture, "/Documents/a/b.txt"), 0u);
    const SimulatedFile tree = appFiles()->root();
    EXPECT_EQ(tree.find("Documents/a"), nullptr);
    EXPECT_EQ(tree.find("Documents/ab"), nullptr);
    EXPECT_NE(tree.find("Documents/notes.txt"), nullptr);
    // The tick for gone.txt outlives the deletion, because it was not among the deleted entries.
    // The reload removes it later, since the new listing does not contain it.
    EXPECT_EQ(ticksWhenFinished, std::set<std::string>{AppModel::folderKey(fixture, "/Documents/gone.txt")})
        << "the deleted entries' ticks go";
    EXPECT_EQ(browses(), measured + 1);
    ASSERT_TRUE(shownApp(fixture));
    EXPECT_EQ(shownApp(fixture)->appSize, 4321) << "measured again";
    EXPECT_EQ(row().app().appSize, 4321);
    ASSERT_TRUE(readsEnded());
    ASSERT_TRUE(model->documents().count(fixture));
    EXPECT_EQ(listings(), listed + 1) << "the listing is read again";
    EXPECT_EQ(namesOf(model->documents().at(fixture)),
              (std::vector<std::string>{"Empty", "latest", "notes.txt", "Photo.jpg", "Projects"}));
    // The 17 bytes are the 8 of b.txt and the 9 of "ab", so the new size comes from the tree after
    // the deletion.
    EXPECT_EQ(model->documentSizes().at(fixture), Fixtures::exportAppBytes() - 17);
    EXPECT_TRUE(model->selectedDocuments().empty()) << "the reload keeps only ticks of entries it lists";

    // Once finished: a second confirmation sends nothing, and dismissing clears it.
    model->confirmDocumentDeletion();
    EXPECT_EQ(files.houseArrest->deletions(fixture, "/Documents/a"), 1u);
    model->dismissDocumentDeletion();
    EXPECT_FALSE(model->documentDeletion());
    EXPECT_FALSE(model->canDeleteDocuments());

    // The session's listing still holds the other apps: one of them can be uninstalled.
    uninstall({small});
    ASSERT_TRUE(runEnded());
    EXPECT_TRUE(std::holds_alternative<UninstallRun::Done>(statusOf(small)))
        << statusText(statusOf(small));
}

TEST_F(DocumentRunsTest, AFailureMidWayKeepsTheTicksAndReadsTheListingAgain)
{
    connectPhone();
    ASSERT_TRUE(browse());
    for (const char* path : {"/Documents/ab", "/Documents/notes.txt"})
        model->setDocumentTicked(fixture, path, true);
    DeviceSim::AFCFault refusal;
    refusal.kind = DeviceSim::AFCFault::Kind::status;
    refusal.operation = Operation::removePathAndContents;
    // Tied to the second path. "ab" comes first and is really deleted, which makes this a failure
    // halfway through and not at the start.
    refusal.path = "/Documents/notes.txt";
    refusal.status = DeviceCore::AFCProtocol::Status::permissionDenied;
    appFiles()->addFault(refusal);
    const std::size_t listed = listings();
    const std::size_t measured = browses();
    model->requestDocumentDeletion(row());
    ASSERT_TRUE(model->documentDeletion());
    EXPECT_EQ(pathsOf(model->documentDeletion()->entries), (std::vector<std::string>{"/Documents/ab", "/Documents/notes.txt"}));
    std::vector<std::set<std::string>> ticksWhenFinished;
    QObject::connect(model.get(), &AppModel::documentDeletionChanged, model.get(), [&] {
        // Collected in a list and not in a single value, so that a second finished signal would be
        // noticed as well.
        if (model->documentDeletion() && model->documentDeletion()->finished)
            ticksWhenFinished.push_back(model->selectedDocuments());
    });
    model->confirmDocumentDeletion();
    ASSERT_TRUE(deletionEnded());
    EXPECT_EQ(model->documentDeletion()->error,
              DeviceError::protocolFailure("AFC operation 34 failed with status 7 (permission denied)").guidance());
    ASSERT_EQ(ticksWhenFinished.size(), 1u);
    // Both ticks are still set when the failure is reported, even the one for the entry already
    // deleted. The reload then drops that one, as it is no longer listed, and leaves notes.txt
    // ticked for another try.
    EXPECT_EQ(ticksWhenFinished.front(), (std::set<std::string>{AppModel::folderKey(fixture, "/Documents/ab"),
                                                                AppModel::folderKey(fixture, "/Documents/notes.txt")}))
        << "the ticks stay";
    EXPECT_EQ(browses(), measured) << "nothing is measured after a failure";
    EXPECT_EQ(appFiles()->root().find("Documents/ab"), nullptr) << "deleted before the failure";
    EXPECT_NE(appFiles()->root().find("Documents/notes.txt"), nullptr);
    ASSERT_TRUE(readsEnded());
    // The listing is read again after a failure too, because entries deleted before it would
    // otherwise still be shown.
    EXPECT_EQ(listings(), listed + 1);
    ASSERT_TRUE(model->documents().count(fixture));
    const auto names = namesOf(model->documents().at(fixture));
    EXPECT_EQ(std::count(names.begin(), names.end(), "ab"), 0);
    EXPECT_EQ(model->selectedDocuments(), std::set<std::string>{AppModel::folderKey(fixture, "/Documents/notes.txt")});
}

TEST_F(DocumentRunsTest, NoDeletionIsOfferedOrConfirmedOutsideItsConditions)
{
    connectPhone();
    ASSERT_TRUE(browse());
    // The real state is kept so that the test can return to it after trying states in which
    // nothing may be offered.
    const DeviceCore::ConnectionState ready = model->connectionState();
    const std::string notes = "/Documents/notes.txt";
    // Counting the signals is stricter than looking at the final value: an offer that appeared and
    // vanished again would be caught.
    int changes = 0;
    QObject::connect(model.get(), &AppModel::documentDeletionChanged, model.get(), [&] { ++changes; });

    // Nothing ticked; only a tick of another app or of no entry read.
    model->requestDocumentDeletion(row());
    // The same path is ticked for another app, which checks that ticks are told apart by app and
    // not by path alone. plan.md lies in a folder that has not been opened.
    model->setDocumentTicked(hostile, notes, true);
    model->setDocumentTicked(fixture, "/Documents/Projects/plan.md", true);
    model->requestDocumentDeletion(row());
    EXPECT_EQ(changes, 0);

    model->setDocumentTicked(fixture, notes, true);
    // One valid tick now exists, so the connection state is the only reason left to refuse.
    const std::vector<DeviceCore::ConnectionState> notReady{
        DeviceCore::ConnectionState::connecting(), DeviceCore::ConnectionState::locked(),
        DeviceCore::ConnectionState::disconnected()};
    for (const auto& state : notReady) {
        model->setConnectionState(state);
        model->requestDocumentDeletion(row());
    }
    model->setConnectionState(ready);
    const std::vector<AppRow> rows{row(small)};
    model->setUninstallRun(UninstallRun(rows));
    model->requestDocumentDeletion(row());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(model->documentDeletion());

    // A finished uninstall run does not hold it back.
    UninstallRun finished(rows);
    finished.isFinished = true;
    model->setUninstallRun(finished);
    model->requestDocumentDeletion(row());
    ASSERT_TRUE(model->documentDeletion());
    EXPECT_EQ(pathsOf(model->documentDeletion()->entries), std::vector<std::string>{notes});

    // Confirmed only while the phone is ready and over the session it was offered for.
    model->setConnectionState(DeviceCore::ConnectionState::locked());
    model->confirmDocumentDeletion();
    EXPECT_FALSE(model->documentDeletion()->confirmed);
    model->setConnectionState(ready);
    // Held here so that the session survives its removal from the model and the same one can be
    // restored.
    const std::shared_ptr<DeviceCore::DeviceSession> session = model->session();
    model->setSession(nullptr);
    model->confirmDocumentDeletion();
    EXPECT_FALSE(model->documentDeletion()->confirmed);
    model->setSession(session);

    // Dismissing an offered run sends nothing.
    model->dismissDocumentDeletion();
    EXPECT_FALSE(model->documentDeletion());
    // Gives a deletion sent by mistake time to reach the phone. Without this wait the count of
    // zero below could be read too early.
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(files.houseArrest->deletions(fixture, notes), 0u);
    EXPECT_NE(appFiles()->root().find("Documents/notes.txt"), nullptr);
}

TEST_F(DocumentRunsTest, WithoutTheAppOrItsMeasuringTheDeletionStillEndsWell)
{
    connectPhone();
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases{
        {"measuring fails",
         [&] {
             DeviceSim::InstallationProxyKnobs knobs;
             // With 0 the listing fails before its first page, so measuring the app after the
             // deletion gets no result at all.
             knobs.browseErrorAfterPages = 0;
             proxy->setKnobs(knobs);
         }},
        {"the app is gone from the list",
         [&] {
             // Removes the app from the model's list and not from the phone, so its documents can
             // still be deleted.
             std::vector<DeviceCore::InstalledApp> apps = model->apps();
             std::erase_if(apps, [](const auto& app) { return app.bundleID == fixture; });
             model->setApps(apps);
         }},
    };
    // One entry for each case, because the phone is shared and the entry deleted in the first case
    // is gone in the second.
    const std::vector<std::string> ticked{"/Documents/ab", "/Documents/notes.txt"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_TRUE(browse());
        model->setDocumentTicked(fixture, ticked[i], true);
        // Taken before arrange() runs, since the second case removes the app that this row shows.
        const AppRow shown = row();
        model->requestDocumentDeletion(shown);
        ASSERT_TRUE(model->documentDeletion());
        cases[i].arrange();
        // Taken after arrange(), so that the comparison shows what the deletion itself does to the
        // list: it neither changes a size nor brings the app back.
        const std::vector<DeviceCore::InstalledApp> apps = model->apps();
        model->confirmDocumentDeletion();
        ASSERT_TRUE(deletionEnded());
        // The entry was deleted, so a measurement that fails afterwards is not reported as an
        // error of the deletion.
        EXPECT_EQ(model->documentDeletion()->error, std::nullopt);
        EXPECT_EQ(model->apps(), apps);
        // "/Documents/" has 11 characters, so substr(11) turns "/Documents/ab" into "ab".
        EXPECT_EQ(appFiles()->root().find("Documents/" + ticked[i].substr(11)), nullptr);
        ASSERT_TRUE(readsEnded());
        model->dismissDocumentDeletion();
    }
}

// The hostile app lists entries that name Documents itself ("x/.." and an empty name): neither is listed,
// so nothing can be ticked for them and nothing is asked of the phone.
TEST_F(DocumentRunsTest, DocumentsItselfIsNeverDeleted)
{
    connectPhone();
    ASSERT_TRUE(browse(hostile));
    EXPECT_EQ(pathsOf(model->documents().at(hostile)), (std::vector<std::string>{"/Documents/keep.txt"}));
    struct Case {
        std::string path;
        bool listed;
    };
    for (const auto& [path, listed] : {Case{"/Documents/x/..", false}, Case{"/Documents/", false}}) {
        SCOPED_TRACE(path);
        // Sets the ticks directly, as if such an entry had been ticked, although the listing
        // offers no row for it.
        model->setSelectedDocuments({AppModel::folderKey(hostile, path)});
        model->requestDocumentDeletion(row(hostile));
        if (!listed) {
            EXPECT_FALSE(model->documentDeletion()) << "the listing leaves it out";
            continue;
        }
        ASSERT_TRUE(model->documentDeletion());
        model->confirmDocumentDeletion();
        ASSERT_TRUE(deletionEnded());
        EXPECT_EQ(model->documentDeletion()->error,
                  "Unexpected reply from the iPhone or iPad (refusing to delete outside Documents: " + path + ").");
        ASSERT_TRUE(readsEnded());
        model->dismissDocumentDeletion();
    }
    // Asks for the plain spellings as well as the resolved ones, so a path that was shortened
    // before being sent would be found too.
    for (const char* path : {"/Documents", "/Documents/", "/Documents/x/..", "/Documents/x", "/"})
        EXPECT_EQ(files.houseArrest->deletions(hostile, path), 0u) << path;
    const SimulatedFile root = appFiles(hostile)->root();
    EXPECT_NE(root.find("Documents/keep.txt"), nullptr);
    EXPECT_NE(root.find("Library/Preferences/app.plist"), nullptr);
    // keep.txt and the two odd entries are still there, so nothing was removed under another
    // spelling either.
    EXPECT_EQ(root.child("Documents")->children.size(), 3u);
}

// An export into a folder that was chosen before goes into a new folder each time, so that nothing the
// owner changed in an earlier copy is replaced, and the end says which folder it is.
TEST_F(DocumentRunsTest, ExportingAgainGoesIntoANewFolderAndSaysWhich)
{
    connectPhone();
    const std::filesystem::path chosen = chooseFolder("again");
    const std::filesystem::path first = chosen / "Fixture Files Documents";
    model->exportDocuments(row(), chosen);
    ASSERT_TRUE(exportEnded());
    EXPECT_EQ(model->exportRun()->destination, first);
    EXPECT_EQ(model->exportRun()->savedNote(), "Saved in the new folder \u201CFixture Files Documents\u201D.");
    model->dismissExportRun();
    // The owner edits the copy and keeps a file of their own beside it.
    write(first / "notes.txt", "Shopping: milk, bread, edited\n");
    write(first / "mine.txt", "mine");
    // Taken after the two edits, so the later comparison covers the changed file and the added
    // one.
    const std::vector<std::string> firstTree = tree(first);

    for (const std::string name : {"Fixture Files Documents 2", "Fixture Files Documents 3"}) {
        SCOPED_TRACE(name);
        model->exportDocuments(row(), chosen);
        ASSERT_TRUE(model->exportRun());
        EXPECT_EQ(model->exportRun()->destination, chosen / name) << "the sheet shows it from the start";
        // There is no note yet although the destination is known: the text says that the documents
        // are saved, which is true only at the end.
        EXPECT_EQ(model->exportRun()->savedNote(), std::nullopt);
        ASSERT_TRUE(exportEnded());
        EXPECT_EQ(model->exportRun()->error, std::nullopt);
        EXPECT_EQ(model->exportRun()->files, 6);
        EXPECT_EQ(model->exportRun()->savedNote(), "Saved in the new folder \u201C" + name + "\u201D.");
        // The new copy has the phone's text, while the edited one in the first folder keeps its
        // change, as checked after the loop.
        EXPECT_EQ(contents(chosen / name / "notes.txt"), text("Shopping: milk, bread\n"));
        EXPECT_EQ(contents(chosen / name / "Projects" / "Big" / "archive.bin"), Fixtures::bigFileContents());
        model->dismissExportRun();
    }
    EXPECT_EQ(tree(first), firstTree);
    EXPECT_EQ(contents(first / "notes.txt"), text("Shopping: milk, bread, edited\n"));
    EXPECT_EQ(contents(first / "mine.txt"), text("mine"));
    expectSiblingsUnchanged(chosen);
    EXPECT_EQ(namesIn(chosen), (std::vector<std::string>{"Fixture Files Documents", "Fixture Files Documents 2",
                                                         "Fixture Files Documents 3"}));
}

// Names the phone lists but then answers "not found" for, beside names that are no plain component: the
// app is measured, browsed, exported and its files deleted all the same, without those names.
TEST_F(DocumentRunsTest, NamesThePhoneCannotFindLeaveTheRestOfTheAppReachable)
{
    // The phone is prepared before connect(), because connecting starts the measurement, which
    // must already meet the odd names and the faults.
    addDocumentsPhone();
    SimulatedContainer odd = Fixtures::hostileApp();
    odd.root.add("Documents/ghost.txt", SimulatedFile::file("ghost"));
    odd.root.add("Documents/Sub/inner.txt", SimulatedFile::file("inner"));
    odd.root.add("Documents/Sub/gone.txt", SimulatedFile::file("gone"));
    // Put into the list of children directly, so that the names keep their slashes and reach the
    // model as single entries.
    for (const char* name : {"../x", "a/b", "/etc/x"})
        odd.root.child("Documents")->children.emplace_back(name, SimulatedFile::file("odd"));
    files.houseArrest->setContainer(hostile, odd);
    for (const char* path : {"/Documents/ghost.txt", "/Documents/Sub/gone.txt"}) {
        DeviceSim::AFCFault notFound;
        notFound.operation = Operation::getFileInfo;
        notFound.path = path;
        notFound.status = DeviceCore::AFCProtocol::Status::objectNotFound;
        // With -1 the fault does not wear off. Measuring, browsing and exporting each ask about
        // these files, and a single refusal would be used up by the first of them.
        notFound.times = -1;
        appFiles(hostile)->addFault(notFound);
    }
    connect();
    ASSERT_TRUE(measured());
    // keep.txt has 4 bytes and inner.txt has 5. The files that can't be found add nothing and do
    // not spoil the total.
    EXPECT_EQ(model->documentSizes().at(hostile), 4 + 5);

    ASSERT_TRUE(browse(hostile));
    EXPECT_EQ(model->documentsError().count(hostile), 0u);
    EXPECT_EQ(pathsOf(model->documents().at(hostile)), (std::vector<std::string>{"/Documents/keep.txt", "/Documents/Sub"}));
    // The second missing file lies in a subfolder, so the same tolerance is checked below the top
    // level.
    ASSERT_TRUE(openFolder("/Documents/Sub", hostile));
    EXPECT_EQ(pathsOf(model->documentChildren().at(AppModel::folderKey(hostile, "/Documents/Sub"))),
              std::vector<std::string>{"/Documents/Sub/inner.txt"});

    const std::filesystem::path chosen = chooseFolder("unfound");
    model->exportDocuments(row(hostile), chosen);
    ASSERT_TRUE(exportEnded());
    EXPECT_EQ(model->exportRun()->error, std::nullopt);
    EXPECT_EQ(model->exportRun()->files, 2);
    EXPECT_EQ(tree(chosen / "Hostile Documents"),
              (std::vector<std::string>{"Sub/", "Sub/inner.txt", "keep.txt"}));
    model->dismissExportRun();

    model->setDocumentTicked(hostile, "/Documents/keep.txt", true);
    model->requestDocumentDeletion(row(hostile));
    ASSERT_TRUE(model->documentDeletion());
    model->confirmDocumentDeletion();
    ASSERT_TRUE(deletionEnded());
    EXPECT_EQ(model->documentDeletion()->error, std::nullopt);
    EXPECT_EQ(appFiles(hostile)->root().find("Documents/keep.txt"), nullptr);
}

// Writing on the computer: a name longer than its file system takes is shortened and the export goes
// on; a write the computer refuses ends the export as the computer's failure, with its reason, and the
// phone stays connected.
TEST_F(DocumentRunsTest, TheComputersOwnFailuresAreSaidAsItsOwn)
{
    addDocumentsPhone();
    SimulatedContainer longNames;
    longNames.root.add("Documents/" + std::string(300, 'n') + ".pages", SimulatedFile::file("long"));
    longNames.root.add("Documents/" + std::string(280, 'f') + "/inner.txt", SimulatedFile::file("inner"));
    files.houseArrest->setContainer(emptyApp, longNames);
    connect();
    ASSERT_TRUE(measured());

    const std::filesystem::path chosen = chooseFolder("computer");
    model->exportDocuments(row(emptyApp), chosen);
    ASSERT_TRUE(exportEnded());
    EXPECT_EQ(model->exportRun()->error, std::nullopt);
    EXPECT_EQ(model->exportRun()->files, 2);
    // The limit is 255 bytes for one name. The file keeps its ending: 249 letters and the 6
    // characters of ".pages" make 255. The folder has no ending and is cut to 255 letters, and the
    // file inside follows it into the shortened folder.
    EXPECT_EQ(tree(chosen / "Empty App Documents"),
              sorted({std::string(249, 'n') + ".pages", std::string(255, 'f') + "/",
                      std::string(255, 'f') + "/inner.txt"}));
    model->dismissExportRun();

    const std::filesystem::path destination = chosen / "Fixture Files Documents";
    {
        // The limit holds until the end of this block, so it covers the export and no later write.
        // notes.txt and Photo.jpg fit under 1 MiB, and the 3 MiB archive is the first file that
        // does not.
        const DeviceCoreTest::FileSizeLimit limit(mebibyte);
        model->exportDocuments(row(), chosen);
        ASSERT_TRUE(exportEnded());
    }
    const std::string failed = (destination / "Projects" / "Big" / "archive.bin").string();
    EXPECT_EQ(model->exportRun()->error, "This computer couldn't write \u201C" + failed + "\u201D (File too large).");
    EXPECT_EQ(model->exportRun()->files, 2);
    EXPECT_EQ(model->exportRun()->savedNote(), std::nullopt);
    // The unfinished archive was removed again, while the two files before it and the folders
    // created for it stay.
    EXPECT_EQ(tree(destination), sorted({"Photo.jpg", "Projects/", "Projects/Big/", "notes.txt"}));
    // A failed write on the computer says nothing about the connection, so it must not end the
    // session.
    EXPECT_TRUE(model->connectionState().isReady());
    model->dismissExportRun();
}

TEST_F(DocumentRunsTest, TheExportAsksForAFolderOnTheDesktopAndStartsOnlyWithOne)
{
    connectPhone();
    model->chooseDocumentsExportFolder(row());
    ModelTest::pumpUntil([] { return false; }, 0.1);
    EXPECT_FALSE(model->exportRun()) << "no chooser: nothing to ask";

    // Has no answer set yet, which the model treats like a cancelled dialog.
    auto chooser = std::make_shared<HealthTesting::FakeChooser>();
    model->setFolderChooser(chooser);
    model->chooseDocumentsExportFolder(row());
    // The question is not asked within the call itself, so the test has to wait for it to arrive.
    ASSERT_TRUE(ModelTest::eventually([&] { return chooser->asked.size() == 1; }));
    const FolderChooser::Request& asked = chooser->asked.front();
    EXPECT_EQ(asked.acceptLabel, "Export Here");
    EXPECT_EQ(asked.message, "Choose where to save the documents from Fixture Files. A folder named \u201C"
                             "Fixture Files Documents\u201D is created inside.");
    EXPECT_EQ(asked.startFolder,
              std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString()));
    ModelTest::pumpUntil([] { return false; }, 0.1);
    EXPECT_FALSE(model->exportRun()) << "cancelled: nothing starts";
    // An empty path and a relative one would be resolved against the process's working folder,
    // which the user did not choose, so neither may start an export.
    for (const char* relative : {"", "Exports"}) {
        chooser->answer = std::filesystem::path(relative);
        model->chooseDocumentsExportFolder(row());
        ModelTest::pumpUntil([] { return false; }, 0.1);
        EXPECT_FALSE(model->exportRun()) << "not into the working folder: \"" << relative << "\"";
    }

    const std::filesystem::path chosen = chooseFolder("asked");
    // The same chooser now returns an absolute path. This is the one answer in the test that leads
    // to an export, and the run begins without a further call.
    chooser->answer = chosen;
    model->chooseDocumentsExportFolder(row());
    ASSERT_TRUE(exportEnded());
    EXPECT_EQ(model->exportRun()->destination, chosen / "Fixture Files Documents");
    EXPECT_FALSE(model->exportRun()->error);
}

} // namespace
} // namespace Sorrelby
