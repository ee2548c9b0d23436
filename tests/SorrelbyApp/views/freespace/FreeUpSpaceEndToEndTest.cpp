/*
 * Drives the Free Up Space page in a real window over a simulated phone: the tests click its
 * widgets, then check the labels, the model and what the simulated services ended up with. The
 * fixture loads a profile, keeps handles to the phone's services and adds the phone to the test
 * world; a test then opens the window and calls openPage, which waits for a full scan. Work that
 * goes through the device finishes later, so a test pumps events until the model reports the
 * result, then settles the window before it reads any label.
 */
#include "SorrelbyApp/views/freespace/FreeUpSpaceView.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/LoopbackClient.h"

#include "SorrelbyApp/views/freespace/CameraRollVideos.h"
#include "SorrelbyApp/views/freespace/MaybeDeleteTrialCard.h"
#include "SorrelbyApp/views/freespace/OnDeviceStepsView.h"
#include "SorrelbyApp/views/freespace/SendStepsButton.h"
#include "SorrelbyApp/views/sharing/HTMLQRSheet.h"
#include "SorrelbyApp/views/sharing/ShareSheetCheck.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"

#include "SorrelbyApp/model/core/FolderChooser.h"
#include "SorrelbyApp/model/sharing/PhonePage.h"

#include "tools/devicesim/FileServices.h"
#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/SimulatedSpringboard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <filesystem>

namespace Sorrelby {
namespace {

namespace fs = std::filesystem;

// These ids have to match the apps in the profile that SetUp loads. They stand in the order in
// which the page suggests them.
const std::string atlas = "com.example.atlas";
const std::string cinema = "com.example.cinema";
const std::string wordQuest = "com.example.wordquest";
const std::string puzzleBox = "com.example.puzzlebox";

// Handling one event can post another, hence several rounds. processEvents leaves deferred
// deletions alone, so they are sent by hand; without that, widgets given up with deleteLater would
// linger among the page's children.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The folder the owner picks, at once.
struct AnsweringChooser final : FolderChooser {
    std::optional<fs::path> answer;
    // Kept so that a test can count how often the owner was asked.
    std::vector<Request> asked;
    // Awaits nothing, so the answer is there without a dialog. A test sets the answer before it
    // clicks.
    QCoro::Task<std::optional<fs::path>> chooseFolder(Request request) override
    {
        asked.push_back(request);
        std::optional<fs::path> chosen = answer;
        co_return chosen;
    }
};

// The body of one GET of `url`, or "(refused)".
std::string served(const std::string& url)
{
    const auto address = LoopbackClient::split(url);
    // HTTP/1.0 needs no Host header and by default keeps no connection open after the reply.
    const std::string reply =
        LoopbackClient::exchange(address.host, address.port, "GET " + address.path + " HTTP/1.0\r\n\r\n");
    // The first blank line ends the headers, and the 4 skips its two line ends. A reply without
    // one is returned whole, which is how "(refused)" reaches the caller.
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? reply : reply.substr(body + 4);
}

// The Free Up Space page of a window over the simulated phone with 4 GB free, scanned with an App Store
// that lists every app.
class FreeUpSpaceEndToEndTest : public ViewTest::SceneTest {
protected:
    std::shared_ptr<ModelTest::FakeStoreClient> store = std::make_shared<ModelTest::FakeStoreClient>();
    // Both handles are shared with the simulated phone, so after it has been moved into the world
    // a test can still change its apps and read the layout written to it.
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
    std::shared_ptr<DeviceSim::SimulatedSpringboard> board;
    DeviceSim::FileServices files;
    // Filled by the hook set in SetUp. Binning and the trial must leave it empty.
    std::vector<std::string> uninstalled;
    std::int64_t device = 0;

    void SetUp() override
    {
        world.storeClient = store;
        const DeviceSim::DeviceProfile profile =
            DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/iphone-free-up-space.json");
        // Also fills proxy, which the Springboard and the uninstall hook below use, so this has to
        // come before them.
        DeviceSim::SimulatedDevice simulated = profile.simulatedDevice(&proxy);
        board = DeviceSim::installSpringboard(simulated, profile.springboard, proxy.get());
        files = DeviceSim::FileServices::install(simulated, profile);
        proxy->addOnUninstall([this](const std::string& id) { uninstalled.push_back(id); });
        // The phone is moved away here, so all its services must be installed by now.
        device = world.simulator.addDevice(std::move(simulated));
    }

    // Waits for everything the page draws on, not just for the end of the scan: the storage
    // overview, the layout for the folder, and a store entry for each app, from which the note on
    // in-app purchases comes. The check for an empty list matters because all_of is true for no
    // rows.
    bool scanned()
    {
        return ViewTest::pumpUntil(
            [&] {
                AppModel& model = world.model();
                return model.lastScan() && model.scanPhase() == AppModel::ScanPhase::idle && model.overview() &&
                       model.homeScreenState() && !model.allRows().empty() &&
                       std::all_of(model.allRows().begin(), model.allRows().end(),
                                   [](const AppRow& row) { return row.store() != nullptr; });
            },
            60);
    }

    // Needs a window that is already open. Gives null if the phone doesn't get ready, the scan
    // doesn't complete or another page is showing, so callers assert on it first.
    FreeUpSpaceView* openPage(ContentView& window)
    {
        if (!becomesReady() || !scanned())
            return nullptr;
        world.model().setPage(Page::freeUpSpace);
        // Lets the detail column swap its content before that is read.
        settle();
        return qobject_cast<FreeUpSpaceView*>(window.detail()->content());
    }

    // Keeps the page's order, since the ranking is part of what the tests compare; for the ticks a
    // set is enough.
    static std::vector<std::string> shownRows(const FreeUpSpaceView& page)
    {
        std::vector<std::string> ids;
        for (const SuggestionRow* row : page.rows())
            ids.push_back(row->bundleID());
        return ids;
    }

    // Reads the checkboxes themselves, so it shows what the owner sees and not what the plan
    // holds.
    static std::set<std::string> tickedRows(const FreeUpSpaceView& page)
    {
        std::set<std::string> ids;
        for (const SuggestionRow* row : page.rows())
            if (row->tick()->isChecked())
                ids.insert(row->bundleID());
        return ids;
    }

    // The tests look a row up anew for each use and so never hold one across a redraw.
    static SuggestionRow* rowOf(const FreeUpSpaceView& page, const std::string& id)
    {
        for (SuggestionRow* row : page.rows())
            if (row->bundleID() == id)
                return row;
        return nullptr;
    }

    // The folder of that name on the device's Home Screen as last written, and what it holds.
    std::optional<std::set<std::string>> deviceFolder(const std::string& name) const
    {
        // Parses what the simulated phone holds, not the model's copy, so a folder found here was
        // really written.
        const DeviceCore::HomeScreenLayout layout = DeviceCore::HomeScreenLayout::parse(board->iconState());
        for (const auto& page : layout.pages)
            for (const auto& item : page)
                if (const auto* folder = item.asFolder(); folder && folder->name == name) {
                    std::set<std::string> apps;
                    // A folder has pages of its own, hence the second pair of loops.
                    for (const auto& folderPage : folder->pages)
                        for (const auto& inside : folderPage)
                            if (const auto* app = inside.asApp())
                                apps.insert(app->bundleID);
                    return apps;
                }
        // No folder of that name, as opposed to an empty set for a folder without apps.
        return std::nullopt;
    }
};

TEST_F(FreeUpSpaceEndToEndTest, FromTheShortfallToTheBinAndThroughTheTrial)
{
    ContentView& window = openWindow();
    FreeUpSpaceView* page = openPage(window);
    ASSERT_TRUE(page);
    AppModel& model = world.model();

    // 4 GB free, 10 GB asked for: the plan's pick is ticked and covers the 6 GB.
    EXPECT_EQ(page->targetField()->text(), "10");
    EXPECT_EQ(page->freeLabel()->text(), "4 GB free now");
    // Purgeable space is shown but not counted as free: the need stays 10 - 4 = 6 GB, not 4.8 GB.
    EXPECT_EQ(page->purgeableLabel()->text(), "1.2 GB purgeable");
    EXPECT_FALSE(page->purgeableLabel()->isHidden());
    EXPECT_EQ(shownRows(*page), (std::vector<std::string>{atlas, cinema, wordQuest, puzzleBox}));
    // Atlas and Cinema come to 5.5 GB. Word Quest brings the sum to 6.7 GB and past the 6 GB, so
    // Puzzle Box is listed but left unticked.
    EXPECT_EQ(tickedRows(*page), (std::set<std::string>{atlas, cinema, wordQuest}));
    EXPECT_EQ(page->coverageLabel()->text(), "6 GB more is needed. The ticked apps add up to 6.7 GB, which covers it.");
    EXPECT_EQ(page->coverageSymbol()->property("symbol"), "checkmark.circle");
    EXPECT_EQ(rowOf(*page, cinema)->dataNoteLabel()->text(),
              "1.6 GB of it is the app's own data (its Documents can be exported first); deleting removes it.");
    EXPECT_EQ(rowOf(*page, wordQuest)->reasonLabel()->text(), "Not opened while watched \u00b7 offers in-app purchases");
    EXPECT_EQ(rowOf(*page, puzzleBox)->reasonLabel()->text(), "Opened briefly while watched \u00b7 2m \u00b7 1 open");

    // Unticking one: the owner's ticks, short of the target.
    rowOf(*page, wordQuest)->tick()->click();
    EXPECT_EQ(tickedRows(*page), (std::set<std::string>{atlas, cinema}));
    EXPECT_EQ(page->coverageLabel()->text(),
              "6 GB more is needed. The ticked apps add up to 5.5 GB, which isn't enough yet.");
    EXPECT_EQ(page->binButton()->text(), "Put 2 in the Recycle Bin");
    // A change of the target drops them: the plan's pick again.
    page->presetButtons()[2]->click();
    // The third preset stands for 20 GB and writes its value into the field.
    EXPECT_EQ(page->targetField()->text(), "20");
    EXPECT_TRUE(page->presetButtons()[2]->property("chosen").toBool());
    EXPECT_FALSE(page->presetButtons()[1]->property("chosen").toBool());
    page->targetField()->setText("10");
    // setText doesn't send this signal, as Enter or leaving the field would, so the test sends it
    // to have the typed value taken over.
    emit page->targetField()->editingFinished();
    // Word Quest is ticked again although it was unticked before: going to 20 and back dropped the
    // owner's choice.
    EXPECT_EQ(tickedRows(*page), (std::set<std::string>{atlas, cinema, wordQuest}));

    // Into the bin: nothing is uninstalled, and the confirmation stays until the target changes.
    ASSERT_EQ(page->binButton()->text(), "Put 3 in the Recycle Bin");
    page->binButton()->click();
    settle();
    // The bin takes the apps in the order of the suggestions.
    EXPECT_EQ(model.tray(), (std::vector<std::string>{atlas, cinema, wordQuest}));
    EXPECT_TRUE(uninstalled.empty());
    EXPECT_FALSE(page->stagedLabel()->isHidden());
    EXPECT_EQ(page->stagedLabel()->text(), "3 put in the Recycle Bin");
    EXPECT_EQ(shownRows(*page), std::vector<std::string>{puzzleBox}) << "binned apps are no suggestions any more";
    EXPECT_EQ(tickedRows(*page), std::set<std::string>{puzzleBox}) << "the plan's pick of what is left";
    page->reviewBinButton()->click();
    EXPECT_TRUE(model.showTray());
    // Two apps are left in the bin after this, but the label tells what was put in, not what is
    // there now.
    model.removeFromTray(cinema);
    settle();
    EXPECT_EQ(page->stagedLabel()->text(), "3 put in the Recycle Bin") << "a change of the bin keeps it";
    // One step up changes the target, and with it the confirmation goes.
    page->stepUp()->click();
    EXPECT_TRUE(page->stagedLabel()->isHidden());
    // Binned apps aren't suggested, so the bin has to be emptied before the same three can go into
    // the folder.
    model.clearTray();
    settle();

    // Try in a folder first: the device's Home Screen gets the folder, and the trial starts.
    page->targetField()->setText("10");
    emit page->targetField()->editingFinished();
    ASSERT_EQ(tickedRows(*page), (std::set<std::string>{atlas, cinema, wordQuest}));
    ASSERT_TRUE(page->folderButton()->isEnabled());
    page->folderButton()->click();
    // Waits for the end of the write as well, so that the layout is read from the phone only once
    // the model is done with it.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.maybeDeleteTrial() && !model.isWritingHomeScreen(); }, 30));
    EXPECT_EQ(deviceFolder("Maybe Delete"), (std::set<std::string>{atlas, cinema, wordQuest}));
    // The trial is stored under the device's own id, so each device has its own.
    ASSERT_TRUE(model.defaults()->data("trial.maybeDelete." + model.deviceInfo()->udid));
    settle();
    MaybeDeleteTrialCard* card = page->trialCard();
    ASSERT_FALSE(card->isHidden());
    EXPECT_EQ(card->headingLabel()->text(), "\"Maybe Delete\" trial");
    EXPECT_TRUE(card->statusLabel()->text().startsWith("Started "));
    EXPECT_TRUE(card->statusLabel()->text().contains(", ends "));
    EXPECT_FALSE(card->noReportLabel()->isHidden());
    EXPECT_TRUE(card->noReportLabel()->text().startsWith("No usage report has arrived since it started"));
    // Nobody can say yet which apps went unopened, so there is nothing to offer for the bin.
    EXPECT_FALSE(card->binButton()->isEnabled());

    // A report arrives that has Atlas opened after the start.
    DeviceSim::SimulatedFile reports = files.crashReports->root();
    // The opening is placed by the trial's own start, because only use after it counts.
    const auto [name, bytes] = DeviceSim::DeviceProfile::usageReportOpening(atlas, model.maybeDeleteTrial()->started);
    reports.add(name, DeviceSim::SimulatedFile::file(bytes));
    // The tree of reports is taken out, extended and set again as a whole. The new file reaches
    // the model only with the next scan.
    files.crashReports->setRoot(reports);
    model.scan();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.trialHasReports() && model.scanPhase() == AppModel::ScanPhase::idle; }, 60));
    settle();
    // Puzzle Box appears in neither list, since it isn't in the trial.
    EXPECT_EQ(card->openedLabel()->text(), "Opened since the start: Atlas Maps.");
    EXPECT_EQ(card->unopenedLabel()->text(), "Not opened: Cinema Pro, Word Quest.");
    EXPECT_TRUE(card->noReportLabel()->isHidden());
    EXPECT_EQ(card->binButton()->text(), "Put the 2 Unopened in the Recycle Bin");
    EXPECT_TRUE(card->binButton()->isEnabled());

    // Put back in place: the folder is emptied and the card goes.
    ASSERT_TRUE(card->putBackButton()->isEnabled());
    card->putBackButton()->click();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return !model.maybeDeleteTrial() && !model.isWritingHomeScreen(); }, 30));
    settle();
    // Expects no folder rather than an empty one: it goes from the Home Screen along with its
    // apps.
    EXPECT_EQ(deviceFolder("Maybe Delete"), std::nullopt);
    EXPECT_TRUE(card->isHidden());
    EXPECT_TRUE(uninstalled.empty());

    // A click on a suggestion opens the Apps page on that app.
    ASSERT_TRUE(rowOf(*page, puzzleBox));
    // The click lands on the size label inside the row, away from the tick, which would only
    // change the selection.
    QTest::mouseClick(rowOf(*page, puzzleBox)->sizeLabel(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model.page(), Page::apps);
    EXPECT_EQ(model.selection(), std::set<std::string>{puzzleBox});
}

TEST_F(FreeUpSpaceEndToEndTest, AScanEndingWhileThePageShowsChangesThePlanAndTheBinCountsWhatItReallyTook)
{
    ContentView& window = openWindow();
    FreeUpSpaceView* page = openPage(window);
    ASSERT_TRUE(page);
    AppModel& model = world.model();
    // The first tick of the owner takes over the three shown and adds this one. From here on the
    // selection is the owner's and no longer follows the plan.
    rowOf(*page, puzzleBox)->tick()->click();
    ASSERT_EQ(tickedRows(*page), (std::set<std::string>{atlas, cinema, wordQuest, puzzleBox}));

    // Word Quest goes from the phone; the rescan changes the page's plan at once.
    std::vector<DeviceSim::SimulatedApp> apps = proxy->apps();
    // As if the owner had deleted the app on the phone itself; the model learns of it only by
    // scanning.
    std::erase_if(apps, [](const DeviceSim::SimulatedApp& app) { return app.bundleID() == wordQuest; });
    proxy->setApps(apps);
    model.scan();
    ASSERT_TRUE(ViewTest::pumpUntil(
        [&] {
            // Idle alone would also fit the time before this scan, so the wait asks for the row to
            // be gone too.
            return model.scanPhase() == AppModel::ScanPhase::idle &&
                   std::none_of(model.allRows().begin(), model.allRows().end(),
                                [](const AppRow& row) { return row.bundleID() == wordQuest; });
        },
        60));
    settle();
    // The page is updated in place, so the pointer held here stays good across the scan.
    EXPECT_EQ(window.detail()->content(), page) << "the same page, redrawn";
    EXPECT_EQ(shownRows(*page), (std::vector<std::string>{atlas, cinema, puzzleBox}));
    // The button counts the owner's ticks, 4, and not the three rows still shown.
    EXPECT_EQ(page->binButton()->text(), "Put 4 in the Recycle Bin") << "the owner's tick of the gone app stays";

    // The bin takes the three still installed, and says three.
    page->binButton()->click();
    settle();
    // An app that is no longer installed can't go into the bin, so the confirmation gives 3 where
    // the button said 4.
    EXPECT_EQ(model.tray().size(), 3u);
    EXPECT_EQ(page->stagedLabel()->text(), "3 put in the Recycle Bin");
}

TEST_F(FreeUpSpaceEndToEndTest, TheLargestVideosAreListedAndCopiedAndTheStepsServedToThePhone)
{
    ContentView& window = openWindow();
    FreeUpSpaceView* page = openPage(window);
    ASSERT_TRUE(page);
    AppModel& model = world.model();
    QTemporaryDir computer;
    auto chooser = std::make_shared<AnsweringChooser>();
    chooser->answer = fs::path(computer.path().toStdString());
    // Set before the copy is started, because the model asks for the folder through it.
    model.setFolderChooser(chooser);

    CameraRollVideos* videos = page->videosCard();
    EXPECT_EQ(videos->findButton()->text(), "Find Them");
    videos->findButton()->click();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.cameraRoll() && !model.isReadingCameraRoll(); }, 30));
    settle();
    EXPECT_EQ(videos->findButton()->text(), "Look Again");
    EXPECT_EQ(videos->summaryLabel()->text(),
              "12 videos on the iPhone, 23.4 MB in all. Copy what you want to keep, then delete them in Photos.");
    // Twelve videos are counted, but only the ten largest get a row with a copy button.
    ASSERT_EQ(videos->copyButtons().size(), 10u);
    ASSERT_EQ(videos->copyAllButton()->text(), "Copy These 10 to a Folder\u2026");
    videos->copyAllButton()->click();
    // The message with this beginning marks the end of the whole copy, so the folder is read only
    // after it.
    ASSERT_TRUE(ViewTest::pumpUntil(
        [&] { return model.cameraRollMessage() && model.cameraRollMessage()->starts_with("Copied "); }, 60));
    settle();
    EXPECT_EQ(videos->messageLabel()->text(), QString::fromStdString(*model.cameraRollMessage()));
    // One question for all ten files, not one for each.
    ASSERT_EQ(chooser->asked.size(), 1u);
    std::set<std::string> copied;
    // The files lie directly in the chosen folder under their own names, without the phone's
    // folders.
    for (const auto& entry : fs::directory_iterator(*chooser->answer))
        copied.insert(entry.path().filename().string());
    EXPECT_EQ(copied.size(), 10u);
    EXPECT_FALSE(copied.count("IMG_0020.MOV")) << "the two smallest stay behind";
    EXPECT_FALSE(copied.count("IMG_0001.MOV")) << "a Live Photo's motion is no video";

    // The steps, served to the phone while the sheet is open.
    SendStepsButton* send = page->stepsCard()->sendButtons();
    // Serves on the loopback address, so that the test can fetch the page itself without any
    // network.
    send->setAddressProvider([] { return std::optional<std::string>("127.0.0.1"); });
    EXPECT_EQ(send->sendButton()->text(), "Send to iPhone");
    send->sendButton()->click();
    ASSERT_TRUE(send->sheet());
    // Becomes null when the sheet is destroyed, which is what the wait further down relies on; a
    // plain pointer would be left dangling.
    QPointer<HTMLQRSheet> sheet = send->sheet();
    EXPECT_EQ(sheet->windowTitle(), "Open the steps on the iPhone");
    ShareSheetCheck::expectServesWhileShown(*sheet);
    // The address is known only once the server listens.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return sheet->server().url().has_value(); }, 10));
    const std::string url = *sheet->server().url();
    EXPECT_TRUE(url.ends_with("/Free%20up%20space.html")) << url;
    // The steps depend on the size of the photos, if the phone has told it. The same value is
    // passed on, so that the served page can be compared character by character.
    std::optional<std::int64_t> photos;
    if (model.details().storageCategories)
        photos = model.details().storageCategories->photos;
    EXPECT_EQ(served(url), PhonePage::steps(OnDeviceSteps::steps("iPhone", photos), "iPhone"));
    sheet->done(0);
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return sheet.isNull(); }, 10));
    // The address worked a moment ago. The server ends with its sheet, so the same request now
    // finds nobody listening.
    EXPECT_EQ(served(url), "(refused)");
    // The model lets go of the chooser before the temporary folder it points to is removed.
    model.setFolderChooser(nullptr);
}

} // namespace
} // namespace Sorrelby
