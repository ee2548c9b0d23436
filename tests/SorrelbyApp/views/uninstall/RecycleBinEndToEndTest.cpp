/*
 * Takes apps from the table through the Recycle Bin to their removal on a simulated phone, with
 * the main window, model and device connection working together. The fixture loads a phone profile
 * and puts a gate on its requests, so a test can hold a removal midway and look at the open
 * popover. What reached the phone is counted from the requests its installation proxy recorded,
 * while the model shows what the app believes. The test is one long story: later steps rely on the
 * apps already removed, the bounces already counted and the bin's contents so far.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/apps/AppTable.h"
#include "SorrelbyApp/views/apps/AppTableModel.h"
#include "SorrelbyApp/views/apps/AppTableView.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/shell/SidebarView.h"
#include "SorrelbyApp/views/uninstall/RecycleBinContents.h"
#include "SorrelbyApp/views/uninstall/RecycleBinPanel.h"
#include "SorrelbyApp/views/uninstall/UninstallConfirmationSheet.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"

#include "SorrelbyApp/model/text/ByteText.h"

#include "tools/devicesim/InstallationProxyService.h"
#include "tools/devicesim/RequestGate.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include <chrono>
#include <thread>

namespace Sorrelby {
namespace {

// Handling one event may post another, so several passes are made. The last call delivers
// deleteLater() requests, which processEvents() can leave waiting when called straight from a test
// body; without it, closed popovers and sheets could still seem to be there.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}


// The full simulated phone, scanned on connecting, its removals counted and held where a test says.
class RecycleBinEndToEndTest : public ViewTest::SceneTest {
protected:
    // Filled in by simulatedDevice() during SetUp(); it reads back the requests the phone
    // received.
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;
    // Shared with the simulated phone. While it holds "Uninstall", such requests wait in the
    // device until it is opened.
    std::shared_ptr<DeviceSim::RequestGate> gate = std::make_shared<DeviceSim::RequestGate>();

    void SetUp() override
    {
        DeviceSim::DeviceProfile loaded =
            DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/iphone-full.json");
        DeviceSim::SimulatedDevice device = loaded.simulatedDevice(&proxy);
        // The gate has to be in place before the device is moved into the simulator on the next
        // line.
        device.lockdown.gate = gate;
        world.simulator.addDevice(std::move(device));
    }

    // A check that fails midway can leave a removal held. Opening the gate first lets it finish
    // before the scene is taken down.
    void TearDown() override
    {
        gate->open("Uninstall");
        ViewTest::SceneTest::TearDown();
    }

    // An idle phase alone would also be true before the first scan, so a finished scan and at
    // least 24 rows are asked for as well.
    bool scanned()
    {
        return ViewTest::pumpUntil(
            [&] { return world.model().lastScan() && world.model().scanPhase() == AppModel::ScanPhase::idle &&
                         world.model().allRows().size() >= 24; },
            60);
    }

    // Counts the recorded requests whose "Command" is the string "Uninstall"; those without a
    // command, or with one that is not a string, are passed over.
    std::size_t uninstalls() const
    {
        std::size_t count = 0;
        for (const auto& request : proxy->requests())
            if (const auto* command = request.find("Command"); command && command->string() && *command->string() == "Uninstall")
                ++count;
        return count;
    }

    // Lets the held removal go and holds the next one; the next one comes only once the model has heard of
    // this one's answer, so the event loop does not run here.
    void passOneUninstall()
    {
        ASSERT_TRUE(ViewTest::pumpUntil([&] { return gate->waiting("Uninstall") > 0; }, 20));
        gate->open("Uninstall");
        // Waits for the held request to leave before the gate closes again, as closing it too
        // early could catch the same request twice. The deadline keeps a stuck device from hanging
        // the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (gate->waiting("Uninstall") > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        gate->hold("Uninstall");
    }

    // Gives an empty list for null contents. It reads the full text, as a narrow label may show a
    // shortened name.
    static QStringList names(RecycleBinContents* contents)
    {
        QStringList shown;
        if (contents)
            for (RecycleBinRow* row : contents->rows())
                shown << row->nameLabel()->fullText();
        return shown;
    }

    // The size text expected for these apps, with an unknown size counted as 0. An identifier
    // without a row makes at() throw.
    QString bytesOf(const std::vector<std::string>& ids)
    {
        std::int64_t sum = 0;
        for (const std::string& id : ids)
            sum += world.model().rowsByID().at(id).totalSize().value_or(0);
        return QString::fromStdString(ByteText::string(sum));
    }

    // Looks the sheet up once more after the wait, so the result is null when it did not appear in
    // time; callers have to check.
    UninstallConfirmationSheet* review()
    {
        const auto slot = SheetPresenter::Slot::uninstallConfirmation;
        ViewTest::pumpUntil(
            [&] { return qobject_cast<UninstallConfirmationSheet*>(world.scene->presenter().dialog(slot)) != nullptr; },
            10);
        return qobject_cast<UninstallConfirmationSheet*>(world.scene->presenter().dialog(slot));
    }

    // "Empty…" in the open popover closes it and raises the review with "Continue…"; its "Cancel" drops
    // the request, leaving the bin as it was and the phone untouched.
    void emptyThenCancel(RecycleBinPanel& panel, const std::vector<std::string>& inBin)
    {
        AppModel& model = world.model();
        // Taken beforehand because removals may already have been sent earlier in the test; what
        // matters is that none is added.
        const std::size_t sentBefore = uninstalls();
        // A failed ASSERT leaves this helper and not the test that called it, which then carries
        // on.
        ASSERT_TRUE(panel.popover());
        RecycleBinContents* contents = panel.popover()->contents();
        ASSERT_TRUE(contents->emptyButton()->isEnabled());
        QTest::mouseClick(contents->emptyButton(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(panel.popover());
        EXPECT_FALSE(model.showTray());
        ASSERT_TRUE(model.pendingUninstall());
        EXPECT_EQ(model.pendingUninstall()->origin, UninstallRequest::Origin::tray);
        std::set<std::string> requested;
        for (const auto& item : model.pendingUninstall()->items)
            requested.insert(item.row.bundleID());
        // Compared as sets, since the order of the request is not at issue. The bin itself is
        // compared below as a list, order included.
        EXPECT_EQ(requested, std::set<std::string>(inBin.begin(), inBin.end()));
        UninstallConfirmationSheet* sheet = review();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->mainButton()->text(), "Continue\u2026") << inBin.size() << " app(s), from the bin";
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(model.pendingUninstall());
        EXPECT_FALSE(world.scene->presenter().dialog(SheetPresenter::Slot::uninstallConfirmation));
        // Cancelling at the first question must leave no trace: no second question, the same bin,
        // no run and no further command to the phone.
        EXPECT_FALSE(model.finalConfirmation());
        EXPECT_EQ(model.tray(), inBin);
        EXPECT_FALSE(model.uninstallRun());
        EXPECT_EQ(uninstalls(), sentBefore);
        // The offscreen platform hands activation back to no one when the sheet goes.
        QApplication::setActiveWindow(panel.window());
        // The caller goes on with keyboard shortcuts, which need an active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.window()));
    }

    // Selects the apps as a user would: a plain click on the first replaces the old selection, and
    // Ctrl+click adds the others. Each row is scrolled into view first, because a click needs a
    // point inside the viewport, and visualRect() is given in viewport coordinates.
    void selectInTable(AppTableView& page, const std::vector<std::string>& ids)
    {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::optional<int> row = page.rows()->rowOf(ids[i]);
            ASSERT_TRUE(row) << ids[i];
            const QModelIndex index = page.rows()->index(*row, AppTableModel::categoryColumn);
            page.table()->scrollTo(index);
            QTest::mouseClick(page.table()->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              page.table()->visualRect(index).center());
        }
    }
};

TEST_F(RecycleBinEndToEndTest, AppsDroppedFromTheTableAreEmptiedIntoAnUninstallOrLeftOnTheDevice)
{
    ContentView& window = openWindow();
    ASSERT_TRUE(becomesReady());
    ASSERT_TRUE(scanned());
    AppModel& model = world.model();
    model.setPage(Page::apps);
    settle();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* page = qobject_cast<AppTableView*>(window.detail()->content());
    ASSERT_TRUE(page && page->table());
    RecycleBinPanel* panel = window.sidebar()->recycleBin();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(panel->captionLabel()->text(), "Empty \u00B7 drag apps here");
    // The count runs on through the whole test: 1 after the first drop, 2 after the second.
    QSignalSpy bounced(panel, &RecycleBinPanel::bounced);

    // Two apps selected; the table drags the one pressed, and the whole selection joins.
    const std::string first = "com.example.app1";
    const std::string second = "com.example.app2";
    selectInTable(*page, {first, second});
    ASSERT_EQ(model.selection(), (std::set<std::string>{first, second}));
    std::unique_ptr<QMimeData> dragged(page->table()->dragData(*page->rows()->rowOf(second)));
    ASSERT_TRUE(dragged);
    bool hovered = false;
    // The callback runs during the hover, and the flag proves that it ran; otherwise its caption
    // check could be skipped unnoticed.
    EXPECT_TRUE(ViewTest::dragOnto(*panel, *dragged, [&] {
        hovered = true;
        EXPECT_EQ(panel->captionLabel()->text(), "Drop to add");
    }));
    EXPECT_TRUE(hovered);
    settle();
    EXPECT_EQ(panel->captionLabel()->text(), "2 apps \u00B7 " + bytesOf({first, second}));
    EXPECT_EQ(bounced.count(), 1);
    EXPECT_EQ(panel->accessibleName(), "Recycle Bin, 2 apps");

    // Ctrl+Shift+T opens the popover; "Empty…" closes it and asks to uninstall both, from the bin; Cancel
    // leaves the bin as it was and sends nothing.
    const std::vector<std::string> inBin = model.tray();
    // The order within the bin is not fixed here, only its contents; the list as the model gave it
    // is what must survive Cancel.
    ASSERT_EQ(std::set<std::string>(inBin.begin(), inBin.end()), (std::set<std::string>{first, second}));
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_TRUE(model.showTray());
    ASSERT_TRUE(panel->popover());
    EXPECT_EQ(names(panel->popover()->contents()).size(), 2);
    emptyThenCancel(*panel, inBin);
    EXPECT_EQ(panel->captionLabel()->text(), "2 apps \u00B7 " + bytesOf({first, second}));

    // Confirmed this time, with each removal held: the open list loses each app as it goes, and "Empty…"
    // waits while the run is unfinished.
    gate->hold("Uninstall");
    // The gate was closed before this, so that no removal can finish before the popover is open to
    // show it.
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_TRUE(panel->popover());
    panel->popover()->contents()->emptyButton()->click();
    settle();
    ASSERT_TRUE(model.pendingUninstall());
    // A copy, which stays valid whatever proceed() does to the model's pending request.
    const UninstallRequest request = *model.pendingUninstall();
    model.proceed(request);
    ASSERT_TRUE(model.finalConfirmation()) << "the bin's requests are confirmed twice";
    model.confirmUninstall(*model.finalConfirmation());
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return gate->waiting("Uninstall") > 0; }, 20));
    // The popover closed when "Empty…" was pressed, so it is opened again to watch the run.
    model.setShowTray(true);
    settle();
    ASSERT_TRUE(panel->popover());
    RecycleBinContents* contents = panel->popover()->contents();
    EXPECT_EQ(names(contents).size(), 2);
    EXPECT_FALSE(contents->emptyButton()->isEnabled()) << "while the run is unfinished";
    passOneUninstall();
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return names(contents).size() == 1; }, 20));
    // Seven characters reach just past the dot, so the remaining size is not part of the check.
    EXPECT_EQ(panel->captionLabel()->text().left(7), "1 app \u00B7");
    // passOneUninstall() closed the gate again, so the second removal is waiting and needs its own
    // pass.
    passOneUninstall();
    EXPECT_TRUE(ViewTest::pumpUntil([&] { return model.uninstallRun() && model.uninstallRun()->isFinished; }, 20));
    settle();
    EXPECT_TRUE(names(contents).isEmpty());
    EXPECT_TRUE(contents->emptyLabel()->isVisible());
    EXPECT_EQ(panel->captionLabel()->text(), "Empty \u00B7 drag apps here");
    // Two commands for two apps: the review cancelled earlier sent none.
    EXPECT_EQ(uninstalls(), 2u);
    // The last pass left the gate holding. It is opened, and the finished run and the popover are
    // cleared away, so that the next part starts afresh.
    gate->open("Uninstall");
    model.dismissUninstallRun();
    model.setShowTray(false);
    settle();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // "Leave on Device" empties the bin and removes nothing.
    const std::string third = "com.example.app3";
    const std::string fourth = "com.example.app4";
    selectInTable(*page, {third, fourth});
    ASSERT_EQ(model.selection(), (std::set<std::string>{third, fourth}));
    // This time the row pressed is the first one selected, where the earlier drag used the last
    // one.
    std::unique_ptr<QMimeData> again(page->table()->dragData(*page->rows()->rowOf(third)));
    EXPECT_TRUE(ViewTest::dragOnto(*panel, *again));
    settle();
    EXPECT_EQ(bounced.count(), 2);
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_TRUE(panel->popover());
    QTest::mouseClick(panel->popover()->contents()->leaveButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model.tray().empty());
    EXPECT_FALSE(model.pendingUninstall());
    // Still the two from the first run.
    EXPECT_EQ(uninstalls(), 2u);

    // A folder of the Home Screen is no app: refused, and the caption stays.
    model.addToTray({third});
    // One app is put in beforehand, so the refused drop is tested against a caption and a bin that
    // it could disturb.
    settle();
    const QString caption = panel->captionLabel()->text();
    QMimeData folder;
    folder.setText("folder:1:2");
    EXPECT_FALSE(ViewTest::dragOnto(*panel, folder));
    settle();
    EXPECT_EQ(panel->captionLabel()->text(), caption);
    EXPECT_EQ(model.tray(), (std::vector<std::string>{third}));

    // One app from the bin is confirmed twice as well, so its review goes on with "Continue…".
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    emptyThenCancel(*panel, {third});
}

} // namespace
} // namespace Sorrelby
