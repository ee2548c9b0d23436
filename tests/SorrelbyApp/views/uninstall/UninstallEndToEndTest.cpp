/*
 * One test drives an uninstall of two apps through the real window against a simulated iPhone,
 * from selecting rows to closing the finished run. Input goes through the widgets, and the results
 * are read back from the sheets, the model, the table and the simulator's list of commands. A
 * RequestGate shared with the simulated device stops each Uninstall request, so the state in the
 * middle of a run can be examined at leisure. The steps build on one another: scan, select,
 * review, final question, progress, done.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/model/DeviceWorld.h"

#include "SorrelbyApp/views/apps/AppTable.h"
#include "SorrelbyApp/views/apps/AppTableModel.h"
#include "SorrelbyApp/views/apps/AppTableView.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/uninstall/FinalConfirmationSheet.h"
#include "SorrelbyApp/views/uninstall/ReviewRow.h"
#include "SorrelbyApp/views/uninstall/UninstallConfirmationSheet.h"
#include "SorrelbyApp/views/uninstall/UninstallProgressSheet.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/RequestGate.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include <chrono>
#include <thread>

namespace Sorrelby {
namespace {

using Col = AppTableModel::Column;
using Slot = SheetPresenter::Slot;

const std::string runner = "com.example.runner";  // 398 MB, the larger
const std::string notes = "com.example.notesplus"; // 175.9 MB

// The full simulated phone, whose Uninstall requests can be held, scanned on connecting and shown on the
// Apps page of the application's window.
class UninstallEndToEndTest : public ViewTest::SceneTest {
protected:
    // Filled in while the device is built in SetUp and kept here, so the commands it received can
    // still be read after the device has moved into the simulator.
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
    std::shared_ptr<DeviceSim::RequestGate> gate = std::make_shared<DeviceSim::RequestGate>();

    void SetUp() override
    {
        DeviceSim::SimulatedDevice device =
            DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/iphone-full.json").simulatedDevice(&proxy);
        // The gate has to be attached before the device is moved away on the next line. The
        // fixture keeps its own pointer and so can hold and open requests later.
        device.lockdown.gate = gate;
        world.simulator.addDevice(std::move(device));
    }

    void TearDown() override
    {
        // A test that stops early may leave an Uninstall held. Opening the gate first lets that
        // request finish before the base class takes the world down.
        gate->open("Uninstall");
        ViewTest::SceneTest::TearDown();
    }

    bool scanned(AppModel& model)
    {
        // An idle phase alone wouldn't show that a scan has taken place, so a last scan is
        // required too, along with at least 24 rows. It gives up after 60 seconds and returns
        // false.
        return ViewTest::pumpUntil([&] { return model.lastScan() && model.scanPhase() == AppModel::ScanPhase::idle &&
                                                model.allRows().size() >= 24; },
                                   60);
    }

    // Waits up to 10 seconds for a sheet of this type in the slot. The result is null if the slot
    // stays empty or holds another kind of sheet, so callers assert on it before using it.
    template <typename Sheet> Sheet* shown(Slot slot)
    {
        ViewTest::pumpUntil([&] { return qobject_cast<Sheet*>(world.scene->presenter().dialog(slot)) != nullptr; }, 10);
        return qobject_cast<Sheet*>(world.scene->presenter().dialog(slot));
    }

    std::size_t uninstalls() const
    {
        std::size_t count = 0;
        for (const std::string& command : proxy->commands())
            count += command == "Uninstall";
        return count;
    }

    // Lets the held Uninstall go and holds the next one, which comes only once the model has heard this
    // one's answer, so the event loop does not run here.
    void passOneUninstall()
    {
        // ASSERT_TRUE leaves by a plain return, which is why this helper returns void.
        ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
        gate->open("Uninstall");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits for the held request to get through before closing the gate again; closing it at
        // once could catch the same request. The deadline keeps a stuck request from hanging the
        // test.
        while (gate->waiting("Uninstall") > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        gate->hold("Uninstall");
    }

    // Expected sizes go through the formatter used by the app's model, so the checks don't depend
    // on how it rounds or writes units.
    static QString bytes(std::int64_t count) { return QString::fromStdString(ByteText::formatter().string(count)); }
};

TEST_F(UninstallEndToEndTest, TwoSelectedAppsAreReviewedConfirmedAndRemovedOneAfterTheOther)
{
    ContentView& window = openWindow();
    window.resize(1280, 760);
    QApplication::setActiveWindow(&window);
    // Qt delivers keyboard focus and shortcuts to the active window, and the key presses below
    // rely on that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(becomesReady());
    AppModel& model = world.model();
    ASSERT_TRUE(scanned(model)) << model.allRows().size() << " rows";
    model.setPage(Page::apps);
    auto* apps = qobject_cast<AppTableView*>(window.detail()->content());
    ASSERT_NE(apps, nullptr);
    AppTable& table = *apps->table();

    // The store no longer lists one of them; both wait in the bin too.
    AppRow::StoreResults store = model.store();
    // This is what gives the runner a tick box in the review further down, while the notes app,
    // left as it was, gets none.
    store.insert_or_assign(runner, AppStoreMetadata::StoreLookupResult::notListed());
    model.setStore(store);
    model.addToTray({runner, notes});
    // The rows are copied, and names and sizes taken from them now, because both apps will have
    // left the model by the time the last texts are checked.
    const AppRow runnerRow = model.rowsByID().at(runner);
    const AppRow notesRow = model.rowsByID().at(notes);
    const QString runnerName = QString::fromStdString(runnerRow.name());
    const QString notesName = QString::fromStdString(notesRow.name());
    const std::int64_t runnerBytes = *runnerRow.totalSize();
    const std::int64_t notesBytes = *notesRow.totalSize();

    // Select both in the table: a click, then a Ctrl-click.
    const auto at = [&](const std::string& id) {
        const auto index = apps->rows()->rowOf(id);
        EXPECT_TRUE(index);
        table.scrollTo(apps->rows()->index(*index, Col::categoryColumn));
        return table.visualRect(apps->rows()->index(*index, Col::categoryColumn)).center();
    };
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at(runner));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier, at(notes));
    ASSERT_EQ(model.selection(), (std::set<std::string>{runner, notes}));
    // The gate must be closed before the run starts, or the first removal could finish before the
    // sheet is examined.
    gate->hold("Uninstall");

    // Ctrl+Delete asks for the review.
    QTest::keyClick(&table, Qt::Key_Delete, Qt::ControlModifier);
    auto* review = shown<UninstallConfirmationSheet>(Slot::uninstallConfirmation);
    ASSERT_TRUE(review);
    EXPECT_EQ(model.tray().size(), 2u) << "Ctrl+Delete uninstalls; it doesn't put anything in the bin";
    EXPECT_EQ(review->titleLabel()->text(), "Review 2 apps to uninstall");
    EXPECT_EQ(review->freedLabel()->text(), "This frees " + bytes(runnerBytes + notesBytes) + " on the iPhone.");
    QPushButton* next = review->mainButton();
    EXPECT_EQ(next->text(), "Continue\u2026");
    ASSERT_EQ(review->reviewRows().size(), 2u);
    EXPECT_EQ(review->reviewRows()[0]->item().id(), runner) << "largest first";
    QCheckBox* tick = review->reviewRows()[0]->tick();
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->text(), "I understand it can't be reinstalled");
    EXPECT_FALSE(review->reviewRows()[1]->tick());
    // The device's management facts arrive while it is open; they don't block deleting here.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.details().management.has_value(); }, 20));
    EXPECT_FALSE(review->blockedNotice());

    // The main button follows the tick box: off at first, on when ticked, off again when unticked.
    // Return is tried in both disabled states, to show that the keyboard can't get past the
    // button.
    EXPECT_FALSE(next->isEnabled());
    QTest::keyClick(review, Qt::Key_Return);
    EXPECT_EQ(world.scene->presenter().dialog(Slot::uninstallConfirmation), review) << "Return does nothing yet";
    EXPECT_FALSE(model.finalConfirmation());
    tick->click();
    EXPECT_TRUE(next->isEnabled());
    tick->click();
    EXPECT_FALSE(next->isEnabled()) << "and again after unticking";
    QTest::keyClick(review, Qt::Key_Return);
    EXPECT_FALSE(model.finalConfirmation());
    tick->click();
    ASSERT_TRUE(next->isEnabled());
    next->click();

    // The final question.
    auto* final = shown<FinalConfirmationSheet>(Slot::finalConfirmation);
    ASSERT_TRUE(final);
    // The review has already left its slot when the final question is up, so the two are not open
    // together.
    EXPECT_FALSE(world.scene->presenter().dialog(Slot::uninstallConfirmation));
    EXPECT_EQ(final->titleLabel()->text(), "Uninstall 2 apps now?");
    EXPECT_EQ(final->namesLabel()->text(), runnerName + ", " + notesName);
    ASSERT_TRUE(final->sizeLabel());
    EXPECT_EQ(final->sizeLabel()->text(), "Frees " + bytes(runnerBytes + notesBytes) + ".");
    EXPECT_EQ(final->confirmButton()->text(), "Uninstall 2 Apps");
    final->confirmButton()->click();

    // The run, held at its first removal.
    auto* progress = shown<UninstallProgressSheet>(Slot::uninstallProgress);
    ASSERT_TRUE(progress);
    EXPECT_FALSE(world.scene->presenter().dialog(Slot::finalConfirmation));
    ASSERT_TRUE(ModelTest::heldAt(*gate, "Uninstall"));
    // The result of the wait isn't used, since the checks below report the actual text if it runs
    // out.
    ViewTest::pumpUntil([&] { return progress->lines()[0]->shown().text == "Removing\u2026"; }, 5);
    EXPECT_EQ(progress->headingLabel()->text(), "Uninstalling\u2026");
    ASSERT_EQ(progress->lines().size(), 2u);
    EXPECT_EQ(progress->lines()[0]->shown().text, "Removing\u2026");
    EXPECT_EQ(progress->lines()[1]->shown().text, "Waiting");
    EXPECT_FALSE(progress->doneButton()->isEnabled());

    // Escape, the sheet's close button and the window's own close change nothing while it runs.
    const UninstallRun before = *model.uninstallRun();
    QTest::keyClick(progress, Qt::Key_Escape);
    ASSERT_TRUE(progress->windowHandle());
    // Closing the native window takes the same route as the close button in its title bar, rather
    // than calling the dialog's own functions.
    progress->windowHandle()->close();
    window.close();
    // The condition is never true, so this just runs the event loop for 0.2 seconds. Closing that
    // is put off to a later event would happen in that time and be caught below.
    ViewTest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(world.scene->presenter().dialog(Slot::uninstallProgress), progress);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(*model.uninstallRun(), before);

    // The gate is closed again on return, before the event loop has run. The second removal is
    // therefore caught too, and the checks below see one app removed and the other still in
    // progress.
    passOneUninstall();
    ASSERT_TRUE(ViewTest::pumpUntil(
        [&] { return progress->lines()[0]->shown().text == "Removed \u00B7 " + bytes(runnerBytes); }, 20))
        << progress->lines()[0]->shown().text.toStdString();
    EXPECT_EQ(progress->lines()[0]->shown().symbol, "checkmark.circle.fill");
    EXPECT_EQ(progress->lines()[1]->shown().text, "Removing\u2026");
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return !apps->rows()->rowOf(runner); }, 2))
        << "gone from the table right after its removal";
    EXPECT_TRUE(apps->rows()->rowOf(notes)) << "the other app waits its turn";

    // Left open this time, so the second removal and anything after it can finish.
    gate->open("Uninstall");
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return model.uninstallRun() && model.uninstallRun()->isFinished; }, 30));
    // A finished run in the model may reach the sheet a little later, so events get another 0.1
    // seconds before its labels are read.
    ViewTest::pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(progress->headingLabel()->text(), "Finished");
    EXPECT_EQ(progress->lines()[1]->shown().text, "Removed \u00B7 " + bytes(notesBytes));
    EXPECT_EQ(progress->summaryLabel()->text(), "Removed 2 of 2 \u00B7 freed " + bytes(runnerBytes + notesBytes) + ".");
    ASSERT_TRUE(progress->doneButton()->isEnabled());
    progress->doneButton()->click();
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return !world.scene->presenter().dialog(Slot::uninstallProgress); }, 5));
    // The finished run stays in the model until the sheet is dismissed with Done, and is cleared
    // with it.
    EXPECT_FALSE(model.uninstallRun());

    // Counted at the simulator's end, so a repeated request would show up even if the sheets
    // looked right.
    EXPECT_EQ(uninstalls(), 2u) << "the simulator was asked exactly twice";
    EXPECT_FALSE(apps->rows()->rowOf(runner));
    EXPECT_FALSE(apps->rows()->rowOf(notes));
    // Both apps were put in the bin and selected at the start, so empty sets here show that a
    // removal clears those too.
    EXPECT_TRUE(model.tray().empty());
    EXPECT_TRUE(model.selection().empty());
}

} // namespace
} // namespace Sorrelby
