/*
 * Exercises the privacy side of AppModel: the checklist of apps, the import of an App Privacy
 * Report and the privacy steps row. A fixture selects a device and installs four apps, and the
 * tests then call the model and read the outcome back from three places: the model itself, the
 * defaults file opened anew, and the report file on disk. Time is the world's clock, so a toast
 * runs out when a test advances it. Background imports report through signals, so the test that
 * starts them pumps events until no task is running before it looks at the outcome.
 */
#include "SorrelbyApp/model/ModelWorld.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/Tasks.h"
#include "SorrelbyApp/model/privacy/PrivacySteps.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace Sorrelby {
namespace {

using namespace RowTest;
using DeviceCore::AppPermission;
using DeviceCore::Date;

// The checklist is kept per device, and this key ends in the UDID that SetUp selects. The two must
// change together.
constexpr const char* key = "privacy.checklist.UDID-A";
constexpr const char* addedTwo = "Added 2 apps to the Privacy Checklist: your list of apps to tighten up on the "
                                 "iPhone, with where to look in Settings for each.";

// Makes an app that declares a purpose for each given permission. Only the first usage key of a
// permission is filled in. Apart from their ids, the fixture's apps differ just in these purposes,
// which is where their different reach comes from.
InstalledApp declaring(const std::string& bundleID, const std::vector<AppPermission>& permissions)
{
    return app(bundleID, [&](InstalledApp& made) {
        std::map<std::string, std::string> purposes;
        for (const AppPermission permission : permissions)
            purposes[std::string(DeviceCore::AppPermissions::usageKeys(permission)[0])] = "";
        // Assigned even when no permission was given, so such an app gets an empty map.
        made.permissionPurposes = purposes;
    });
}

// Reads bytes unchanged, so stored files can be compared exactly. A file that can't be opened
// gives an empty string and no error.
std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream closes on return, so the bytes are written out
// before the model is asked to read them. The parent folder must exist already.
void writeAll(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

class AppModelPrivacyTest : public ModelTest::ModelFixture {
protected:
    // The base class goes first so that the model is ready for use. The apps' ids and permissions
    // are inputs to the expectations on order and reach below.
    void SetUp() override
    {
        ModelTest::ModelFixture::SetUp();
        model->setSelectedUDID("UDID-A");
        model->setApps({declaring("b.listed", {}), declaring("e.two", {AppPermission::camera}),
                        declaring("f.eight", {AppPermission::tracking, AppPermission::microphone}),
                        declaring("g.also.two", {AppPermission::photos})});
    }

    // Opens the defaults file a second time instead of asking the model, so the value must really
    // have reached the disk.
    std::optional<DefaultsValue> storedAfterRestart() const
    {
        return UserDefaults(world.defaultsFile, {"sorrelby"}).object(key);
    }

    std::filesystem::path reportFile() const { return world.root / "data" / "Health" / "UDID-A" / "privacy-report.json"; }
    std::filesystem::path fixture() const { return std::filesystem::path(SORRELBY_FIXTURES) / "privacy" / "app-privacy-report.ndjson"; }
};

TEST_F(AppModelPrivacyTest, AddingAppendsByReachAndSaysHowMany)
{
    // The expected order below rests on these two numbers, so the test stops here if the scoring
    // changes.
    ASSERT_EQ(PrivacySteps::reach(model->rowsByID().at("f.eight")), 8);
    ASSERT_EQ(PrivacySteps::reach(model->rowsByID().at("e.two")), 2);
    // Written straight to the defaults, past the model, so it does not count towards the tick
    // checked below.
    world.defaults->set(key, DefaultsValue::strings({"b.listed"}));
    // The lower reach is passed first on purpose. The new apps are sorted by falling reach, 8
    // before 2, and appended, while b.listed keeps its place at the front although it declares
    // nothing.
    model->addToPrivacyChecklist({"e.two", "f.eight"});
    EXPECT_EQ(storedAfterRestart(), DefaultsValue::strings({"b.listed", "f.eight", "e.two"}));
    EXPECT_EQ(model->privacyChecklist(), (std::vector<std::string>{"b.listed", "f.eight", "e.two"}));
    EXPECT_EQ(model->checklistTick(), 1);
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->message, addedTwo);
    EXPECT_EQ(model->toast()->style, Toast::Style::success);
    EXPECT_EQ(model->toast()->actionTitle, "Open the Checklist");
    EXPECT_EQ(model->toast()->action, Toast::Action::openPrivacyChecklist());
    // The toast is still up at 8.9 and gone at 8.9 + 0.1 = 9.
    world.clock->advance(8.9);
    EXPECT_TRUE(model->toast());
    world.clock->advance(0.1);
    EXPECT_FALSE(model->toast());

    // Equal reach keeps the rows' order; one app is "1 app".
    model->setPage(Page::insights);
    model->addToPrivacyChecklist({"g.also.two"});
    ASSERT_TRUE(model->toast());
    // rfind with position 0 can match only at the start, so this is a test for the beginning of
    // the message.
    EXPECT_EQ(model->toast()->message.rfind("Added 1 app to the Privacy Checklist: ", 0), 0u);
    EXPECT_FALSE(model->toast()->actionTitle) << "on Insights the checklist is already at hand";
    EXPECT_FALSE(model->toast()->action);
}

TEST_F(AppModelPrivacyTest, WritesThatAddNothingStillBumpTheTickWithoutAToast)
{
    // gone.app has no row. It is listed to show that a write keeps such entries instead of tidying
    // them away.
    world.defaults->set(key, DefaultsValue::strings({"b.listed", "gone.app"}));
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> stored;
    };
    // The cases share one stored list and run in this order. The last one changes the list, so a
    // case added after it would start from gone.app alone.
    const std::vector<Case> table{
        {"adding a listed app", [&] { model->addToPrivacyChecklist({"b.listed"}); }, {"b.listed", "gone.app"}},
        {"adding an app without a row", [&] { model->addToPrivacyChecklist({"no.row"}); }, {"b.listed", "gone.app"}},
        {"removing an unlisted app", [&] { model->removeFromPrivacyChecklist({"e.two"}); }, {"b.listed", "gone.app"}},
        {"removing a listed app", [&] { model->removeFromPrivacyChecklist({"b.listed", "e.two"}); }, {"gone.app"}},
    };
    int tick = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        c.change();
        // One more for each case, 1 to 4, even where the stored list comes out the same.
        EXPECT_EQ(model->checklistTick(), ++tick);
        EXPECT_EQ(storedAfterRestart(), DefaultsValue::strings(c.stored));
        EXPECT_FALSE(model->toast());
    }
}

TEST_F(AppModelPrivacyTest, TheRowsOfTheChecklistSkipAppsWithoutRows)
{
    world.defaults->set(key, DefaultsValue::strings({"f.eight", "gone.app", "b.listed"}));
    // Only the rows leave gone.app out. The list of ids keeps it, and both follow the stored order
    // rather than the order of reach.
    EXPECT_EQ(ids(model->privacyChecklistRows()), (std::vector<std::string>{"f.eight", "b.listed"}));
    EXPECT_EQ(model->privacyChecklist(), (std::vector<std::string>{"f.eight", "gone.app", "b.listed"}));
    // setApps replaces all apps, so the two listed ones that had rows lose them and gone.app gains
    // one.
    model->setApps({declaring("gone.app", {})});
    EXPECT_EQ(ids(model->privacyChecklistRows()), (std::vector<std::string>{"gone.app"})) << "installed again";

    // One element of another type spoils the whole value: "a" is not rescued from it.
    world.defaults->set(key, DefaultsValue::Array{DefaultsValue("a"), DefaultsValue(3)});
    EXPECT_TRUE(model->privacyChecklist().empty()) << "not an array of strings";
}

TEST_F(AppModelPrivacyTest, WithoutADeviceNothingHappens)
{
    world.defaults->set(key, DefaultsValue::strings({"b.listed"}));
    // The list stored above belongs to UDID-A. With no device selected, neither call may touch it,
    // nor may the tick move.
    model->setSelectedUDID(std::nullopt);
    model->addToPrivacyChecklist({"e.two"});
    model->removeFromPrivacyChecklist({"b.listed"});
    EXPECT_TRUE(model->privacyChecklist().empty());
    EXPECT_EQ(model->checklistTick(), 0);
    EXPECT_FALSE(model->toast());
    EXPECT_EQ(storedAfterRestart(), DefaultsValue::strings({"b.listed"}));

    // Kept to show that a refused import leaves the user's own file as it was.
    const std::string before = readAll(fixture());
    // Caught by hand rather than with EXPECT_THROW so that the error's value can be compared.
    // Having no device gives the same error as a foreign file.
    try {
        model->importPrivacyReport(fixture());
        ADD_FAILURE() << "imported without a device";
    } catch (const PrivacyReport::ImportError& error) {
        EXPECT_EQ(error, PrivacyReport::ImportError::notAReport());
    }
    EXPECT_EQ(readAll(fixture()), before);
    EXPECT_FALSE(model->privacyReport());
    model->removePrivacyReport();
    EXPECT_FALSE(model->privacyReportMatch());
}

TEST_F(AppModelPrivacyTest, ImportStoresTheReportAndABadFileChangesNothing)
{
    EXPECT_FALSE(model->privacyReportMatch());
    const PrivacyReport report = model->importPrivacyReport(fixture());
    EXPECT_EQ(model->privacyReport(), report);
    EXPECT_EQ(report.importedAt, world.clock->now());
    EXPECT_EQ(report.apps.size(), 4u);
    const std::string stored = readAll(reportFile());
    const nlohmann::json json = nlohmann::json::parse(stored);
    EXPECT_EQ(json.at("importedAt"), world.clock->now().iso8601());
    EXPECT_EQ(json.at("from"), "2024-04-27T06:00:00Z");
    // A domain without an owner has no such member at all, not a null one.
    EXPECT_FALSE(json.at("apps").at("com.example.snapshot").at("domains").at(1).contains("owner"));
    EXPECT_FALSE(model->toast());
    ASSERT_TRUE(model->healthStore()->privacyReport("UDID-A"));
    EXPECT_EQ(model->healthStore()->privacyReport("UDID-A")->apps.size(), 4u);

    // Apple's own apps are not counted; one of the other three is installed.
    model->setApps({app("com.example.news"), app("com.apple.mobilesafari")});
    EXPECT_EQ(model->privacyReportMatch(), (PrivacyReport::Match{1, 3}));

    const std::filesystem::path png = world.root / "picture.png";
    // The length is spelled out because the text holds zero bytes. Without it the string would end
    // after the first 8 of its 16 bytes.
    writeAll(png, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const std::filesystem::path folder = world.root / "a-folder.ndjson";
    std::filesystem::create_directories(folder);
    // Nobody writes to this pipe, so a plain open for reading would wait forever. The import has
    // to turn it down without waiting.
    const std::filesystem::path fifo = world.root / "pipe.ndjson";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path large = world.root / "large.ndjson";
    // The file begins with a good record and is then stretched to one byte over the limit, so its
    // size is the reason for the refusal and not its content.
    writeAll(large, std::string(R"({"type":"networkActivity","bundleID":"x","domain":"d"})") + "\n");
    std::filesystem::resize_file(large, AppModel::privacyReportMaximumBytes + 1);
    for (const auto& bad : {png, folder, fifo, large}) {
        SCOPED_TRACE(bad.filename().string());
        try {
            model->importPrivacyReport(bad);
            ADD_FAILURE() << "imported";
        } catch (const PrivacyReport::ImportError& error) {
            EXPECT_EQ(error, PrivacyReport::ImportError::notAReport());
        }
        EXPECT_EQ(model->privacyReport(), report);
        EXPECT_EQ(readAll(reportFile()), stored);
    }
    // A missing file is no foreign file: the filesystem error comes through as it is.
    EXPECT_THROW(model->importPrivacyReport(world.root / "missing.ndjson"), std::filesystem::filesystem_error);
    EXPECT_EQ(model->privacyReport(), report);

    model->removePrivacyReport();
    EXPECT_FALSE(model->privacyReport());
    EXPECT_FALSE(std::filesystem::exists(reportFile()));
    EXPECT_FALSE(model->privacyReportMatch());
}

TEST_F(AppModelPrivacyTest, AReportThatCannotBeSavedIsShownAndSaysSo)
{
    // A file where the device's folder would go makes every write fail.
    std::filesystem::create_directories(world.root / "data" / "Health");
    writeAll(world.root / "data" / "Health" / "UDID-A", "not a folder");
    // The failed write does not throw. The report is returned and shown for this session, and the
    // toast is what tells of the failure.
    const PrivacyReport report = model->importPrivacyReport(fixture());
    EXPECT_EQ(model->privacyReport(), report);
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->message,
              "The App Privacy Report couldn't be saved, so import it again after Sorrelby restarts.");
    EXPECT_EQ(model->toast()->style, Toast::Style::problem);
    world.clock->advance(9);
    EXPECT_FALSE(model->toast());
}

TEST_F(AppModelPrivacyTest, TheImportReadsOffTheMainThreadAndAFailedOrSupersededOneKeepsTheLastGood)
{
    // Counts over the whole test: 1 after the first import, still 1 after the failing cases, 2
    // after the last good one.
    int imported = 0;
    std::vector<std::string> failures;
    QObject::connect(model.get(), &AppModel::privacyReportImported, model.get(), [&] { ++imported; });
    QObject::connect(model.get(), &AppModel::privacyReportImportFailed, model.get(),
                     [&](const std::string& sentence) { failures.push_back(sentence); });
    // Gives false when tasks are still running at the time limit, so each use is asserted before
    // results are read.
    const auto ended = [] { return ModelTest::pumpUntil([] { return runningTasks() == 0; }, 30); };

    // While no worker is free the main thread goes on, and the import waits for one.
    {
        ModelTest::BusyPool busy;
        model->startPrivacyReportImport(fixture());
        EXPECT_TRUE(model->isImportingPrivacyReport());
        // Handling the waiting events must not finish the import. Had the file been read on this
        // thread, the report could be there by now.
        drainEvents();
        EXPECT_TRUE(model->isImportingPrivacyReport());
        EXPECT_FALSE(model->privacyReport());
        busy.release();
        ASSERT_TRUE(ended());
    }
    EXPECT_FALSE(model->isImportingPrivacyReport());
    EXPECT_EQ(imported, 1);
    ASSERT_TRUE(model->privacyReport());
    const PrivacyReport good = *model->privacyReport();
    EXPECT_EQ(good.apps.size(), 4u);
    const std::string stored = readAll(reportFile());

    const std::filesystem::path png = world.root / "picture.png";
    writeAll(png, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const std::filesystem::path other = world.root / "other.ndjson";
    // The first line is a whole record and the second is nested too deeply to be one, so the file
    // gives one app.
    writeAll(other, R"({"type":"access","accessor":{"identifier":"x.other"},"category":"camera"})"
                    "\n" + std::string(100000, '[') + "\n");
    // Proves that this file is good by itself. Otherwise the cases where it is superseded would
    // show nothing.
    ASSERT_EQ(PrivacyReport::parse(readAll(other), Date{}).apps.size(), 1u);
    const struct {
        const char* name;
        std::vector<std::filesystem::path> files; // started one after the other
        std::size_t failures;
    } cases[] = {
        {"not a report", {png}, 1},
        {"missing", {world.root / "missing.ndjson"}, 1},
        {"a good one superseded by a bad one", {other, png}, 1},
        {"a good one superseded by a missing one", {other, world.root / "missing.ndjson"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        // No events are handled between the starts, so the second import supersedes the first
        // before the first can deliver its result here.
        for (const auto& file : c.files)
            model->startPrivacyReportImport(file);
        ASSERT_TRUE(ended());
        EXPECT_EQ(failures.size(), c.failures);
        // A superseded good import is not announced, and the failure of the later one does not
        // bring it back.
        EXPECT_EQ(imported, 1);
        EXPECT_FALSE(model->isImportingPrivacyReport());
        EXPECT_EQ(model->privacyReport(), good);
        EXPECT_EQ(readAll(reportFile()), stored);
    }
    EXPECT_EQ(failures.back().rfind("The file couldn't be read: ", 0), 0u) << failures.back();

    // A bad one superseded by a good one: the good one is imported and nothing fails.
    failures.clear();
    model->startPrivacyReportImport(png);
    model->startPrivacyReportImport(other);
    ASSERT_TRUE(ended());
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(imported, 2);
    ASSERT_TRUE(model->privacyReport());
    EXPECT_TRUE(model->privacyReport()->apps.count("x.other"));

    // An import whose device is no longer shown when it ends is dropped.
    const PrivacyReport shown = *model->privacyReport();
    model->startPrivacyReportImport(fixture());
    // The device changes before events are handled again, so the import ends with another device
    // shown. Its result must reach neither UDID-B nor UDID-A.
    model->setSelectedUDID("UDID-B");
    ASSERT_TRUE(ended());
    EXPECT_EQ(imported, 2);
    EXPECT_FALSE(std::filesystem::exists(world.root / "data" / "Health" / "UDID-B" / "privacy-report.json"));
    ASSERT_TRUE(model->healthStore()->privacyReport("UDID-A"));
    // Still the one app of other.ndjson. Had the dropped import been stored, there would be the
    // four apps of the fixture.
    EXPECT_EQ(model->healthStore()->privacyReport("UDID-A")->apps, shown.apps);
}

TEST_F(AppModelPrivacyTest, ClearingTheShownDeviceClosesThePrivacySteps)
{
    // front() needs at least one row, which the apps from SetUp provide.
    model->setPrivacyStepsRow(model->allRows().front());
    model->clearShownDevice();
    EXPECT_FALSE(model->privacyStepsRow());
}

} // namespace
} // namespace Sorrelby
