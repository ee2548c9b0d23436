/*
 * Runs the documents sheet, deletion and export against a simulated phone, from the app's menu
 * down to the requests the device receives. The fixture installs the device with its file
 * services, and start() opens the window, waits for the scan and swaps in a fake folder chooser
 * and a recorder for opened folders. To see a state that would pass quickly, a test holds the
 * device's requests, checks the dialogs, then lets the requests go. Waiting is done by pumping the
 * event loop under a time limit, since dialogs and model advance there. The last test looks at the
 * real folder dialog alone.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/model/DeviceWorld.h"
#include "SorrelbyApp/model/HealthTestSupport.h"

#include "SorrelbyApp/views/apps/AppContextMenu.h"
#include "SorrelbyApp/views/documents/DocumentDeletionSheet.h"
#include "SorrelbyApp/views/documents/DocumentsList.h"
#include "SorrelbyApp/views/documents/DocumentsSheet.h"
#include "SorrelbyApp/views/documents/DocumentsSplitSummary.h"
#include "SorrelbyApp/views/documents/DocumentsTreeModel.h"
#include "SorrelbyApp/views/documents/ExportProgressSheet.h"
#include "SorrelbyApp/views/inspector/SingleAppDetail.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"
#include "SorrelbyApp/views/widgets/FileDialogFolderChooser.h"
#include "SorrelbyApp/views/widgets/ImageLoader.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include "tools/devicesim/FileServices.h"
#include "tools/devicesim/RequestGate.h"

#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>

#include <condition_variable>
#include <mutex>

namespace Sorrelby {
namespace {

using Slot = SheetPresenter::Slot;
using Operation = DeviceCore::AFCProtocol::Operation;

const std::string notes = "com.example.notesplus";

// Uses the app's own formatter, so the expected texts follow its units and rounding.
QString bytes(std::int64_t count) { return QString::fromStdString(ByteText::formatter().string(count)); }

// Requests of one operation wait on the device until the test lets them go.
struct Hold {
    // Guards both fields below, which the device's side and the test's side touch.
    std::mutex lock;
    std::condition_variable changed;
    bool holding = true;
    int waiting = 0;

    // Blocks its caller until release(), so it must not run on the thread that is to call
    // release(). The condition is checked again on each wake, and once released later calls go
    // straight through: a Hold serves for one stop.
    void pass()
    {
        std::unique_lock guard(lock);
        ++waiting;
        changed.wait(guard, [&] { return !holding; });
        --waiting;
    }
    // Wakes all the waiting requests at once; a second call changes nothing, so TearDown may
    // repeat it.
    void release()
    {
        std::lock_guard guard(lock);
        holding = false;
        changed.notify_all();
    }
    int waitingNow()
    {
        std::lock_guard guard(lock);
        return waiting;
    }
};

// The full simulated phone, whose Notes Plus shares a Documents folder, scanned on connecting.
class DocumentsEndToEndTest : public ViewTest::SceneTest {
protected:
    // Shared with the simulated device, so the test can stop and start requests after the device
    // has been handed over.
    std::shared_ptr<DeviceSim::RequestGate> gate = std::make_shared<DeviceSim::RequestGate>();
    DeviceSim::FileServices files;
    std::shared_ptr<HealthTesting::FakeChooser> chooser = std::make_shared<HealthTesting::FakeChooser>();
    // Null until a test needs it; TearDown releases it if it is set.
    std::shared_ptr<Hold> hold;
    QTemporaryDir chosen;
    // Folders the export sheet asked to open, recorded here in place of opening them on the
    // desktop.
    std::vector<QUrl> opened;

    // The file services and the gate are attached before the device is moved into the simulator,
    // as the local device can't be relied on after the move.
    void SetUp() override
    {
        const auto profile = DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/iphone-full.json");
        DeviceSim::SimulatedDevice device = profile.simulatedDevice();
        files = DeviceSim::FileServices::install(device, profile);
        device.lockdown.gate = gate;
        world.simulator.addDevice(std::move(device));
    }

    // A failed assertion can leave a test early with requests still held. They are let go before
    // the base class tears down, so that nothing there has to wait for them.
    void TearDown() override
    {
        gate->open("AFC readDirectory");
        gate->open("AFC fileRead");
        if (hold)
            hold->release();
        ViewTest::SceneTest::TearDown();
    }

    // Returns the model once the scan is over and the size of the app's documents is known. The
    // checks here don't stop the test, because a fatal assertion can't be used in a function that
    // returns a value.
    AppModel& start()
    {
        ContentView& window = openWindow();
        window.resize(1280, 760);
        EXPECT_TRUE(becomesReady());
        AppModel& model = world.model();
        EXPECT_TRUE(ViewTest::pumpUntil([&] { return model.lastScan() && model.scanPhase() == AppModel::ScanPhase::idle &&
                                                     model.documentSizes().count(notes); },
                                        60));
        model.setFolderChooser(chooser);
        // Replaces the export sheet's factory with one that reports folders to this fixture, so it
        // must come before the first export.
        world.scene->presenter().plug(Slot::exportProgress,
                                      ExportProgressSheet::sheet(model, [this](const QUrl& url) { opened.push_back(url); }));
        return model;
    }

    // Waits up to ten seconds for the slot's dialog. The result is null when none came or it has
    // another type, so callers check it before use.
    template <typename Sheet> Sheet* shown(Slot slot)
    {
        ViewTest::pumpUntil([&] { return qobject_cast<Sheet*>(world.scene->presenter().dialog(slot)) != nullptr; }, 10);
        return qobject_cast<Sheet*>(world.scene->presenter().dialog(slot));
    }

    bool gone(Slot slot)
    {
        return ViewTest::pumpUntil([&] { return world.scene->presenter().dialog(slot) == nullptr; }, 10);
    }

    // Item 12a of the Apps page's menu for the app.
    void showDocumentsFromMenu(AppModel& model)
    {
        // Owns the menu if an assertion below returns early; otherwise the menu is deleted first,
        // which also takes it off its parent.
        QWidget parent;
        const std::set<std::string> target{notes};
        const auto items = AppContextMenu::items(AppContextMenu::facts(model, target));
        QMenu* menu = AppContextMenu::build(model, items, target, {}, &parent);
        const QList<QAction*> actions = menu->actions();
        // An ampersand marks a shortcut letter in Qt texts, so the title is looked up in its
        // escaped form.
        QAction* show = ViewTest::actionTitled(std::vector<QAction*>(actions.begin(), actions.end()),
                                               ViewStyle::escapedForButton("Show Documents & Files\u2026"));
        // A fatal assertion leaves only this helper. The calling test goes on and finds out when
        // the sheet doesn't appear.
        ASSERT_TRUE(show);
        ASSERT_TRUE(show->isEnabled());
        show->trigger();
        delete menu;
    }

    // Counts the listings on the device's side, which shows whether a folder was read again or
    // shown from memory.
    std::size_t listings(const std::string& path) { return files.houseArrest->listings(notes, path); }

    // Null if the sheet didn't open. A listing that takes longer than twenty seconds isn't
    // reported here, so it shows up in the caller's checks.
    DocumentsSheet* openSheet(AppModel& model)
    {
        showDocumentsFromMenu(model);
        auto* sheet = shown<DocumentsSheet>(Slot::documents);
        if (sheet)
            ViewTest::pumpUntil([&] { return sheet->list()->state() == DocumentsList::State::listed; }, 20);
        return sheet;
    }
};

TEST_F(DocumentsEndToEndTest, TheMenuOpensTheSheetWhichReadsTheFolderAndItsFoldersOnce)
{
    AppModel& model = start();
    // Held before the menu is used; otherwise the listing could be over before the reading state
    // is looked at.
    gate->hold("AFC readDirectory");
    showDocumentsFromMenu(model);
    auto* sheet = shown<DocumentsSheet>(Slot::documents);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->list()->state(), DocumentsList::State::reading);
    EXPECT_FALSE(sheet->list()->readingRow()->isHidden());
    EXPECT_TRUE(sheet->list()->readingRow()->findChild<QLabel*>());
    EXPECT_EQ(sheet->list()->readingRow()->findChild<QLabel*>()->text(), "Reading the Documents folder\u2026");
    gate->open("AFC readDirectory");
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return sheet->list()->state() == DocumentsList::State::listed; }, 20));

    const auto& top = model.documents().at(notes);
    EXPECT_EQ(top.size(), 6u);
    EXPECT_EQ(sheet->list()->summaryLabel()->text(), "6 items \u00B7 " + bytes(documentsTotal(top)));
    const AppRow row = model.rowsByID().at(notes);
    EXPECT_EQ(sheet->titleLabel()->text(), "Notes Plus \u2014 Documents & Files");
    EXPECT_EQ(sheet->subtitleLabel()->text(),
              "Documents & data on the iPhone: " + bytes(*row.dataSize()) + ". Deleting files here keeps the app.");
    EXPECT_FALSE(sheet->splitSummary()->isHidden());
    EXPECT_TRUE(sheet->exportButton()->isEnabled());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled()) << "nothing ticked";

    // Opening a folder reads it once; closing and opening it again reads nothing.
    DocumentsList::Tree& tree = *sheet->list()->tree();
    DocumentsTreeModel& lines = *sheet->list()->treeModel();
    const QModelIndex drafts = lines.indexOf("/Documents/Drafts");
    ASSERT_TRUE(drafts.isValid());
    // A baseline, so listings made before this point don't matter and just the increase of one is
    // checked.
    const std::size_t before = listings("/Documents/Drafts");
    tree.expand(drafts);
    // The number of lines alone isn't enough: the first must also carry an entry.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return lines.rowCount(drafts) == 3 && lines.entry(lines.index(0, 0, drafts)); }, 20));
    EXPECT_EQ(listings("/Documents/Drafts"), before + 1);
    tree.collapse(drafts);
    EXPECT_FALSE(model.expandedDocumentFolders().count(AppModel::folderKey(notes, "/Documents/Drafts")));
    tree.expand(drafts);
    // The condition is never true, so this pumps events for the full 0.2 seconds and gives an
    // unwanted second reading time to show up.
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(listings("/Documents/Drafts"), before + 1);
    EXPECT_EQ(lines.rowCount(drafts), 3);

    // Escape closes the sheet.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(gone(Slot::documents));
    EXPECT_FALSE(model.documentsRow());
}

TEST_F(DocumentsEndToEndTest, TickedEntriesAreDeletedAfterTheQuestion)
{
    AppModel& model = start();
    DocumentsSheet* sheet = openSheet(model);
    ASSERT_TRUE(sheet);
    DocumentsList::Tree& tree = *sheet->list()->tree();
    DocumentsTreeModel& lines = *sheet->list()->treeModel();
    for (const char* path : {"/Documents/Drafts", "/Documents/a.txt"}) {
        const QModelIndex index = lines.indexOf(path);
        ASSERT_TRUE(index.isValid()) << path;
        // The click goes to a point in the viewport, so the line has to be scrolled into view
        // before its rectangle is taken.
        tree.scrollTo(index);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(index).center());
    }
    ASSERT_TRUE(sheet->deleteButton()->isEnabled());
    const std::int64_t total = model.documents().at(notes).at(3).bytes + model.documents().at(notes).at(0).bytes;

    hold = std::make_shared<Hold>();
    // The callback captures this copy, so the Hold lives as long as the callback does, even beyond
    // the fixture's own pointer.
    auto held = hold;
    // Stops removals and lets other operations through, so the sheet can still list folders. It is
    // installed before the deletion starts so that the first removal is caught.
    files.houseArrest->files(notes)->setOnRequest([held](const DeviceSim::SimulatedFileService::Request& request) {
        if (request.operation == Operation::removePathAndContents)
            held->pass();
    });
    sheet->deleteButton()->click();
    auto* deletion = shown<DocumentDeletionSheet>(Slot::documentDeletion);
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->titleLabel()->text(), "Delete these from Notes Plus?");
    EXPECT_EQ(deletion->deleteButton()->text(), "Delete 2 Items");
    ASSERT_TRUE(deletion->warningRow());
    EXPECT_EQ(deletion->warningRow()->accessibleName(),
              "This permanently deletes 2 items (" + bytes(model.documentDeletion()->bytes()) +
                  ") from the iPhone. There is no undo and no trash. Export first if you may want them back.");
    EXPECT_GT(total, 0);

    QTest::keyClick(deletion, Qt::Key_Return);
    // Once a removal is waiting on the device, the deletion is surely running and stays so until
    // the release.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return hold->waitingNow() > 0; }, 20));
    EXPECT_EQ(deletion->titleLabel()->text(), "Deleting\u2026");
    EXPECT_FALSE(deletion->doneButton()->isEnabled());
    // Three ways to close are tried in turn: Escape, closing the dialog directly, and its disabled
    // Done button, whose click has no effect.
    QTest::keyClick(deletion, Qt::Key_Escape);
    deletion->close();
    deletion->doneButton()->click();
    ModelTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(world.scene->presenter().dialog(Slot::documentDeletion), deletion) << "nothing ends a running deletion";
    ASSERT_TRUE(model.documentDeletion());
    EXPECT_FALSE(model.documentDeletion()->finished);

    hold->release();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.documentDeletion() && model.documentDeletion()->finished; }, 20));
    EXPECT_EQ(deletion->titleLabel()->text(), "Files deleted");
    EXPECT_FALSE(deletion->deletedRow()->isHidden());
    EXPECT_EQ(deletion->deletedRow()->accessibleName(), DocumentDeletionSheet::deletedText);
    // The device saw one removal for each ticked path and none for the file left unticked.
    EXPECT_EQ(files.houseArrest->deletions(notes, "/Documents/Drafts"), 1u);
    EXPECT_EQ(files.houseArrest->deletions(notes, "/Documents/a.txt"), 1u);
    EXPECT_EQ(files.houseArrest->deletions(notes, "/Documents/c.txt"), 0u);
    // Done is now the default button, so the Return key that started the deletion now closes the
    // sheet.
    EXPECT_TRUE(deletion->doneButton()->isDefault());
    QTest::keyClick(deletion, Qt::Key_Return);
    EXPECT_TRUE(gone(Slot::documentDeletion));
    EXPECT_TRUE(world.scene->presenter().dialog(Slot::documents)) << "the documents sheet stays underneath";
}

TEST_F(DocumentsEndToEndTest, ARefusedDeletionSaysWhyAndCanBeClosed)
{
    AppModel& model = start();
    DocumentsSheet* sheet = openSheet(model);
    ASSERT_TRUE(sheet);
    // Makes the device answer removals with a permission error, while listing goes on as before.
    DeviceSim::AFCFault refusal;
    refusal.kind = DeviceSim::AFCFault::Kind::status;
    refusal.operation = Operation::removePathAndContents;
    refusal.status = DeviceCore::AFCProtocol::Status::permissionDenied;
    files.houseArrest->files(notes)->addFault(refusal);
    // Ticks the file through the model, without the mouse; the sheet's button follows the model.
    model.setDocumentTicked(notes, "/Documents/c.txt", true);
    sheet->deleteButton()->click();
    auto* deletion = shown<DocumentDeletionSheet>(Slot::documentDeletion);
    ASSERT_TRUE(deletion);
    deletion->deleteButton()->click();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.documentDeletion() && model.documentDeletion()->finished; }, 20));
    EXPECT_EQ(deletion->titleLabel()->text(), "Couldn't delete");
    ASSERT_TRUE(deletion->failureRow());
    EXPECT_EQ(deletion->failureRow()->accessibleName(), QString::fromStdString(*model.documentDeletion()->error));
    EXPECT_TRUE(deletion->doneButton()->isEnabled());
    deletion->doneButton()->click();
    EXPECT_TRUE(gone(Slot::documentDeletion));
}

TEST_F(DocumentsEndToEndTest, ExportAllCopiesIntoAChosenFolderWithProgress)
{
    AppModel& model = start();
    DocumentsSheet* sheet = openSheet(model);
    ASSERT_TRUE(sheet);
    // The answer is set before the button is pressed, because the fake chooser replies with it
    // when asked.
    chooser->answer = std::filesystem::path(chosen.path().toStdString());
    // Stops the copy once 65536 bytes of this file are read, so the progress sheet can be examined
    // halfway.
    files.houseArrest->files(notes)->holdReadsAfter("/Documents/Drafts/scan.pdf", 65536);
    sheet->exportButton()->click();
    auto* progress = shown<ExportProgressSheet>(Slot::exportProgress);
    ASSERT_TRUE(progress);
    ASSERT_EQ(chooser->asked.size(), 1u);
    EXPECT_EQ(chooser->asked[0].acceptLabel, "Export Here");
    EXPECT_EQ(chooser->asked[0].message, "Choose where to save the documents from Notes Plus. A folder named "
                                         "\u201CNotes Plus Documents\u201D is created inside.");
    // The copy runs on this thread's event loop: the test looks without waiting.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return files.houseArrest->files(notes)->waitUntilReadHeld(0); }, 20));
    // The result is ignored on purpose: the label is compared with the model's own counts,
    // whatever they are by then.
    ViewTest::pumpUntil([&] { return model.exportRun() && model.exportRun()->files > 0; }, 5);
    EXPECT_EQ(progress->titleLabel()->text(), "Exporting documents\u2026");
    EXPECT_EQ(progress->countsLabel()->text(), ExportProgressSheet::counts(*model.exportRun()));
    EXPECT_FALSE(progress->doneButton()->isEnabled());
    QTest::keyClick(progress, Qt::Key_Escape);
    ModelTest::pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(world.scene->presenter().dialog(Slot::exportProgress), progress) << "not closable while copying";

    files.houseArrest->files(notes)->releaseReads();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.exportRun() && model.exportRun()->finished; }, 30));
    // A copy, so the checks below keep their values when the model's run changes.
    const DocumentExportRun run = *model.exportRun();
    // The error is read just when the check fails, since the message after it is evaluated in that
    // case alone; without an error there would be nothing to dereference.
    EXPECT_FALSE(run.error) << *run.error;
    EXPECT_EQ(progress->titleLabel()->text(), "Documents exported");
    EXPECT_EQ(progress->countsLabel()->text(),
              QString::number(run.files) + " files \u00B7 " + bytes(run.bytes) + " \u00B7 1 link skipped");
    EXPECT_TRUE(progress->currentLabel()->isHidden());
    ASSERT_FALSE(progress->showInFolderButton()->isHidden());
    progress->showInFolderButton()->click();
    // The folder opened is the one the user chose, not the one created inside it.
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(chosen.path())});
    QTest::keyClick(progress, Qt::Key_Return);
    EXPECT_TRUE(gone(Slot::exportProgress));

    // A copy that fails says why and offers no folder.
    files.houseArrest->files(notes)->failReadsAfter("/Documents/c.txt", 0);
    sheet->exportButton()->click();
    // Fetched again, because the first export's dialog has gone and the old pointer must not be
    // used.
    progress = shown<ExportProgressSheet>(Slot::exportProgress);
    ASSERT_TRUE(progress);
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.exportRun() && model.exportRun()->finished; }, 30));
    EXPECT_EQ(progress->titleLabel()->text(), "Export failed");
    ASSERT_TRUE(progress->errorRow());
    EXPECT_EQ(progress->errorRow()->accessibleName(), QString::fromStdString(*model.exportRun()->error));
    EXPECT_TRUE(progress->showInFolderButton()->isHidden());
    EXPECT_TRUE(progress->countsLabel()->isHidden());
}

TEST_F(DocumentsEndToEndTest, AFolderTheDeviceRefusesKeepsItsSentenceAndCantBeExported)
{
    AppModel& model = start();
    // Set after start(), so the scan has already given the app its row and size, and just the
    // later reading of the folder is refused.
    DeviceSim::SimulatedContainer refused;
    refused.vendsDocuments = false;
    refused.refusalCode = DeviceSim::SimulatedHouseArrest::unknownAppCode;
    files.houseArrest->setContainer(notes, refused);
    // A tick is put in place first, so that the disabled delete buttons below are due to the
    // missing listing and not to an empty selection.
    model.setSelectedDocuments({AppModel::folderKey(notes, "/Documents/c.txt")});

    showDocumentsFromMenu(model);
    auto* sheet = shown<DocumentsSheet>(Slot::documents);
    ASSERT_TRUE(sheet);
    ImageLoader loader;
    // The inspector's pane is built directly on the same model, beside the open sheet, to check
    // that both show the same failure.
    SingleAppDetail detail(model.rowsByID().at(notes), model, loader, {}, std::nullopt);
    const auto inspector = [&](const char* name) { return detail.findChild<QPushButton*>(name); };
    ASSERT_TRUE(inspector("documents.export"));
    ASSERT_TRUE(detail.findChild<DocumentsList*>());
    // Each pane without a listing reads the folder when it is made.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return sheet->list()->state() == DocumentsList::State::failed &&
                                                 detail.findChild<DocumentsList*>()->state() == DocumentsList::State::failed; },
                                    20));
    // Both lists must show the sentence the model keeps for the app, so it is read once and
    // compared with each.
    const QString sentence = QString::fromStdString(model.documentsError().at(notes));
    EXPECT_FALSE(sentence.isEmpty());
    for (DocumentsList* list : {sheet->list(), detail.findChild<DocumentsList*>()}) {
        ASSERT_TRUE(list);
        EXPECT_EQ(list->state(), DocumentsList::State::failed);
        EXPECT_EQ(list->errorLabel()->text(), sentence);
        EXPECT_FALSE(list->tryAgainButton()->isHidden());
    }
    EXPECT_FALSE(sheet->exportButton()->isEnabled());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled()) << "its tick is out of sight";
    EXPECT_TRUE(sheet->doneButton()->isEnabled());
    EXPECT_FALSE(inspector("documents.export")->isEnabled());
    EXPECT_FALSE(inspector("documents.delete")->isEnabled());
    EXPECT_TRUE(inspector("documents.window")->isEnabled()) << "the sheet shows the sentence with its retry";
    // Clicking a disabled button does nothing, so the chooser must not have been asked.
    inspector("documents.export")->click();
    EXPECT_TRUE(chooser->asked.empty());

    // Granted again, a retry lists the folder and the buttons act.
    files.houseArrest->setContainer(notes, DeviceSim::SimulatedContainer{});
    // Pressed in the sheet alone: the inspector shares the model, and its export button must come
    // back without a retry of its own.
    sheet->list()->tryAgainButton()->click();
    // Accepts any state that is neither failed nor reading, so the new container's listing need
    // not have a particular content.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return sheet->list()->state() != DocumentsList::State::failed &&
                                                 sheet->list()->state() != DocumentsList::State::reading; },
                                    20));
    EXPECT_TRUE(sheet->exportButton()->isEnabled());
    EXPECT_TRUE(inspector("documents.export")->isEnabled());
}

TEST(FileDialogFolderChooserExportTest, TheDialogCarriesTheExportRequest)
{
    FileDialogFolderChooser chooser({});
    FolderChooser::Request request;
    request.acceptLabel = "Export Here";
    request.message = "Choose where to save the documents from Notes Plus. A folder named \u201CNotes Plus "
                      "Documents\u201D is created inside.";
    request.startFolder = std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString());
    // The desktop folder may not exist on a test machine, and the dialog's folder is compared with
    // it below.
    std::filesystem::create_directories(*request.startFolder);
    // Returns while the dialog is still open. The task is kept in a variable until the end and,
    // declared after the chooser, is destroyed before it.
    auto task = chooser.chooseFolder(request);
    QFileDialog* dialog = chooser.openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Export Here");
    // The request's message is shown as the window title.
    EXPECT_EQ(dialog->windowTitle().toStdString(), request.message);
    EXPECT_EQ(std::filesystem::path(dialog->directory().absolutePath().toStdString()),
              std::filesystem::weakly_canonical(*request.startFolder));
    dialog->reject();
    // Gives the rejected dialog a moment of event handling to finish before the task and the
    // chooser are destroyed.
    ModelTest::pumpUntil([] { return false; }, 0.05);
}

} // namespace
} // namespace Sorrelby
