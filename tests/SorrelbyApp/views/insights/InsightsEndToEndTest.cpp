/*
 * Runs one story through the real window: a first scan, a second scan after the phone's apps
 * change, a third with nothing new, then an uninstall and a cleared history. The test edits the
 * simulated phone through the proxy it shares with the device, the model scans that phone, and the
 * cards are read back from the Signals tab. The steps build on one another, so their order
 * matters: the comparisons need the earlier scans still saved, and the history needs the uninstall
 * to have finished. The page is flushed and its tab fetched again after the steps that redraw it,
 * before anything on it is checked.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/insights/ClearHistoryConfirmation.h"
#include "SorrelbyApp/views/insights/DeletionHistoryTable.h"
#include "SorrelbyApp/views/insights/InsightsRow.h"
#include "SorrelbyApp/views/insights/InsightsSignalsTab.h"
#include "SorrelbyApp/views/insights/InsightsView.h"
#include "SorrelbyApp/views/insights/WhatChangedCard.h"
#include "SorrelbyApp/views/shell/ContentView.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/widgets/DashboardCard.h"

#include "tools/devicesim/DeviceProfile.h"
#include "tools/devicesim/InstallationProxyService.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <sstream>

namespace Sorrelby {
namespace {

using ViewTest::pumpUntil;

// One app for each kind of change the second scan must report. The test expects them as rows 0, 1
// and 2: removed, updated, grown.
constexpr const char* removedID = "com.example.betagame";
constexpr const char* updatedID = "com.example.runner";
constexpr const char* grownID = "com.example.notesplus";

// The Signals tab over the real model and the simulated phone, scanned before and after its apps change.
class InsightsEndToEndTest : public ViewTest::SceneTest {
protected:
    // Filled in by simulatedDevice() and shared with the phone. It stays usable after the phone
    // itself has been moved into the simulator, which is how later steps change what a scan finds.
    std::shared_ptr<DeviceSim::InstallationProxyService> proxy;

    AppModel& model() { return world.model(); }

    // The phone's apps, each changed by `change`; those it returns false for are removed.
    void changeApps(const std::function<bool(DeviceSim::SimulatedApp&)>& change)
    {
        // Works on a copy of the list and hands the result back whole, so the phone gets the edits
        // and the removals in one step.
        std::vector<DeviceSim::SimulatedApp> apps = proxy->apps();
        std::erase_if(apps, [&](DeviceSim::SimulatedApp& app) { return !change(app); });
        proxy->setApps(apps);
    }

    // Returns whether a further scan finished before the wait ran out. A caller should assert it,
    // since the card would otherwise still show the previous comparison.
    bool scanAgain()
    {
        // Kept to tell the new scan from the old one. The phase may be idle both before and after,
        // so only a changed date proves that another scan has finished; moving the clock on by
        // 3600 is what makes the date differ.
        const auto before = model().lastScan();
        // A later scan is saved under a later name.
        world.clock->advance(3600);
        model().scan();
        return pumpUntil([&] { return model().scanPhase() == AppModel::ScanPhase::idle && model().lastScan() &&
                                      model().lastScan() != before; }, 60);
    }

    // Gives null when the detail column shows another page or the Privacy tab. Tests call it again
    // after a change instead of holding on to the old pointer.
    InsightsSignalsTab* signalsTab(ContentView& window)
    {
        auto* view = qobject_cast<InsightsView*>(window.detail()->content());
        if (!view)
            return nullptr;
        // Applies pending updates first, so that the tab returned matches the model as it is now.
        view->flush();
        return view->signalsTab();
    }

    // The headings in the order they stand on the card, counts included, so one comparison checks
    // the sections, their order and their sizes.
    static QStringList sectionTitles(const WhatChangedCard& card)
    {
        QStringList titles;
        for (QLabel* label : card.sectionTitles())
            titles << label->text();
        return titles;
    }

    // The row's second text, found by object name. A row without one gives an empty string, which
    // fails the comparison instead of crashing.
    static QString detailOf(InsightsRow* row)
    {
        QLabel* detail = row->findChild<QLabel*>("detail");
        return detail ? detail->text() : QString();
    }

    // The saved history exactly as it is on disk. A file that can't be opened reads as an empty
    // string, so comparing with "[]" also proves that an emptied list was written.
    std::string historyFile() const
    {
        std::ifstream in(world.root / "data" / "deletions.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(InsightsEndToEndTest, TwoScansAreComparedAndTheHistoryIsKeptAndCleared)
{
    DeviceSim::SimulatedDevice phone =
        DeviceSim::DeviceProfile::load(std::string(SORRELBY_PROFILES) + "/iphone.json").simulatedDevice(&proxy);
    ASSERT_TRUE(proxy);
    // Sets the starting version before the phone is connected, so the first scan records 1.0
    // whatever the profile says.
    changeApps([](DeviceSim::SimulatedApp& app) {
        if (app.bundleID() == updatedID)
            app.attributes.set("CFBundleShortVersionString", DeviceCore::Plist("1.0"));
        return true;
    });
    world.simulator.addDevice(std::move(phone));
    ContentView& window = openWindow();
    // Every scan is kept: the store thins by the computer's own time, months past the model's.
    world.scanStore->setRetention(ScanRetention::newest(50));
    ASSERT_TRUE(becomesReady());
    // Idle alone would not do, because the model can be idle before its first scan has begun; a
    // date in lastScan shows that one was completed.
    ASSERT_TRUE(pumpUntil([&] { return model().scanPhase() == AppModel::ScanPhase::idle && model().lastScan(); }, 60));
    // Stored before the page is opened, so that it comes up on the Signals tab, without which
    // signalsTab() returns null.
    model().defaults()->set(InsightsView::tabKey, "Signals");
    model().setPage(Page::insights);
    InsightsSignalsTab* tab = signalsTab(window);
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->whatChanged(), nullptr);
    ASSERT_NE(tab->whatChanged()->sentenceLabel(), nullptr);
    EXPECT_EQ(tab->whatChanged()->sentenceLabel()->text(), WhatChangedCard::firstScanText("iPhone"));
    EXPECT_EQ(tab->signalCards().size(), 4u);
    EXPECT_EQ(tab->emptyState(), nullptr);

    // One app removed, one updated from 1.0 to 1.1, one grown by 60,000,000 bytes.
    changeApps([](DeviceSim::SimulatedApp& app) {
        if (app.bundleID() == removedID)
            return false;
        if (app.bundleID() == updatedID)
            app.attributes.set("CFBundleShortVersionString", DeviceCore::Plist("1.1"));
        if (app.bundleID() == grownID) {
            const DeviceCore::Plist* data = app.attributes.find("DynamicDiskUsage");
            // A missing or non-integer figure counts as 0, so the growth is 60,000,000 bytes in
            // either case and the row reads "+60 MB".
            const std::int64_t bytes = data && data->integer() ? *data->integer() : 0;
            app.attributes.set("DynamicDiskUsage", DeviceCore::Plist(static_cast<std::int64_t>(bytes + 60'000'000)));
        }
        return true;
    });
    ASSERT_TRUE(scanAgain());
    tab = signalsTab(window);
    ASSERT_NE(tab, nullptr);
    WhatChangedCard* card = tab->whatChanged();
    ASSERT_NE(card, nullptr);
    // Asserted, not just expected: the rows are picked by position below, which means nothing if a
    // section is missing.
    ASSERT_EQ(sectionTitles(*card), (QStringList{"Removed (1)", "Updated (1)", "Grew (1)"}));
    ASSERT_NE(card->summaryLabel(), nullptr);
    EXPECT_TRUE(card->summaryLabel()->text().startsWith("Apps and their data: "));
    // U+2212 is the minus sign, not a hyphen. The total falls even though another app grew by 60
    // MB, because the removed one took up more than that.
    EXPECT_TRUE(card->summaryLabel()->text().contains(QString::fromUtf8(" now (\u2212"))) << "the removed app was larger";
    ASSERT_EQ(card->rows().size(), 3u);
    EXPECT_EQ(card->rows()[0]->accessibleName(), "Beta Game");
    EXPECT_EQ(card->rows()[0]->toolTip(), "No longer on the iPhone");
    EXPECT_EQ(detailOf(card->rows()[1]), QString::fromUtf8("1.0 \u2192 1.1"));
    EXPECT_EQ(detailOf(card->rows()[2]), "+60 MB");
    EXPECT_EQ(card->savedScansLabel()->text(), "2 saved scans");
    QTest::mouseClick(card->rows()[0], Qt::LeftButton);
    EXPECT_EQ(model().page(), Page::insights) << "a removed app leads nowhere";

    // A third scan finds nothing new against the second; the picker goes back to the first.
    ASSERT_TRUE(scanAgain());
    tab = signalsTab(window);
    card = tab->whatChanged();
    ASSERT_NE(card->sentenceLabel(), nullptr);
    EXPECT_EQ(card->sentenceLabel()->text(), WhatChangedCard::noChangesText());
    ASSERT_NE(card->picker(), nullptr);
    // With three scans saved, the latest can be compared with two others: entry 0 is the second
    // scan and entry 1 the first.
    ASSERT_EQ(card->picker()->count(), 2);
    EXPECT_EQ(card->picker()->currentIndex(), 0);
    // Setting the index in code would not emit activated(), the signal for a choice made by the
    // user, so the test emits it itself.
    emit card->picker()->activated(1);
    tab = signalsTab(window);
    card = tab->whatChanged();
    EXPECT_EQ(card->picker()->currentIndex(), 1);
    // Measured against the first scan, the changes made before the second one are all there again.
    EXPECT_EQ(sectionTitles(*card), (QStringList{"Removed (1)", "Updated (1)", "Grew (1)"}));

    // An uninstall through the model adds a row to the history, which "Clear…" empties after asking.
    EXPECT_EQ(tab->historyTable(), nullptr);
    model().requestUninstall({grownID});
    // The request only leaves an uninstall pending. It runs once proceed() is given that pending
    // value, as it would be after the user agrees.
    ASSERT_TRUE(model().pendingUninstall());
    model().proceed(*model().pendingUninstall());
    // The record appears some time after proceed() returns, so the test waits for it before it
    // looks at the table.
    ASSERT_TRUE(pumpUntil([&] { return model().deletionRecords().size() == 1; }, 30));
    model().setPage(Page::insights);
    tab = signalsTab(window);
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->historyTable(), nullptr);
    EXPECT_EQ(tab->historyTable()->model()->rowCount(), 1);
    EXPECT_EQ(tab->historyTable()->height(), 76);
    ASSERT_NE(tab->historyCard()->actionButton(), nullptr);
    tab->historyCard()->actionButton()->click();
    ClearHistoryConfirmation* dialog = tab->clearConfirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), "Clear the deletion history?");
    EXPECT_EQ(dialog->messageLabel()->text(), "This only forgets the list. Nothing on the iPhone changes.");
    dialog->clearButton()->click();
    tab = signalsTab(window);
    EXPECT_TRUE(model().deletionRecords().empty());
    EXPECT_EQ(tab->historyTable(), nullptr);
    // Checks the file as well as the model: a list cleared only in memory would come back at the
    // next start.
    EXPECT_EQ(historyFile(), "[]");
}

} // namespace
} // namespace Sorrelby
