/*
 * Tests which view fills the detail column: a status screen while no device is usable, otherwise
 * the view of the chosen page. The decision is first checked as a plain function of state, saved
 * scan and page, then through a column that follows a model. The widget tests also cover how long
 * a page's widget lives and when the offline notice is made, shown or hidden.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/apps/AppTableView.h"
#include "SorrelbyApp/views/checkup/CheckUpView.h"
#include "SorrelbyApp/views/dashboard/DashboardView.h"
#include "SorrelbyApp/views/freespace/FreeUpSpaceView.h"
#include "SorrelbyApp/views/homescreen/HomeScreenView.h"
#include "SorrelbyApp/views/insights/InsightsView.h"
#include "SorrelbyApp/views/onboarding/StartView.h"
#include "SorrelbyApp/views/overview/DeviceOverviewView.h"
#include "SorrelbyApp/views/phonechange/PhoneChangeView.h"
#include "SorrelbyApp/views/reinstall/ReinstallListView.h"
#include "SorrelbyApp/views/shell/DetailColumn.h"
#include "SorrelbyApp/views/shell/DeviceStatusView.h"

#include <QPointer>

namespace Sorrelby {
namespace {

using DeviceCore::ConnectionState;

TEST(DetailColumnTest, TheStatusScreenStandsInWhileNoDeviceIsUsable)
{
    DeviceCore::DeviceInfo info;
    const ConnectionState states[] = {ConnectionState::disconnected(), ConnectionState::connecting(),
                                      ConnectionState::locked(),
                                      ConnectionState::untrusted(DeviceCore::UntrustedReason::denied),
                                      ConnectionState::failed(DeviceCore::DeviceError::timedOut())};
    for (Page page : Pages::allCases()) {
        // Each page is tried with each unusable state, once without and once with a saved scan.
        // The scan flag alone turns the status screen off.
        for (const ConnectionState& state : states) {
            EXPECT_TRUE(DetailColumn::choose(state, false, page).statusScreen) << state.description();
            EXPECT_FALSE(DetailColumn::choose(state, true, page).statusScreen) << state.description();
        }
        EXPECT_FALSE(DetailColumn::choose(ConnectionState::ready(info), false, page).statusScreen);
        // With a ready device the page passes through unchanged.
        EXPECT_EQ(DetailColumn::choose(ConnectionState::ready(info), false, page).page, page);
    }
}

class DetailColumnWidgetTest : public ViewTest::ModelWidgetTest {
protected:

    // The name makes two ready states differ, which lets a test change the state without changing
    // the chosen view.
    void ready(const std::string& name)
    {
        DeviceCore::DeviceInfo info;
        info.name = name;
        model->setConnectionState(ConnectionState::ready(info));
    }
};

TEST_F(DetailColumnWidgetTest, APageIsMadeAgainOnlyWhenTheChosenViewChanges)
{
    DetailColumn column(*model);
    EXPECT_NE(qobject_cast<DeviceStatusView*>(column.content()), nullptr);
    // Guarded pointers follow the widgets, because the column deletes a replaced view by itself.
    QPointer<QWidget> status = column.content();
    // The page changes in the model while the status screen stays: the same widget is kept, and no
    // page counts as shown.
    model->setPage(Page::apps);
    model->setConnectionState(ConnectionState::connecting());
    EXPECT_EQ(column.content(), status.data());
    EXPECT_FALSE(column.shownPage());

    // The Apps page chosen earlier appears as soon as the device is ready.
    ready("one");
    QPointer<QWidget> apps = column.content();
    EXPECT_NE(qobject_cast<AppTableView*>(apps.data()), nullptr);
    EXPECT_EQ(column.shownPage(), Page::apps);
    ASSERT_TRUE(column.notice());
    // With a live device the notice exists but stays hidden.
    EXPECT_TRUE(column.notice()->isHidden());
    // Another ready state of the same page keeps the page's widget and its state.
    ready("two");
    EXPECT_EQ(column.content(), apps.data());

    model->setPage(Page::allDevices);
    // The pointer comparison needs the old view to be alive still; its deletion comes later, once
    // events run.
    EXPECT_NE(column.content(), apps.data());
    EXPECT_FALSE(column.notice());
    // Runs events until the replaced view is gone; a column that merely hid it would fail here.
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return apps.isNull(); }, 2));

    // Unplugged: the status screen comes back whatever the page.
    model->setConnectionState(ConnectionState::disconnected());
    EXPECT_NE(qobject_cast<DeviceStatusView*>(column.content()), nullptr);
}

TEST_F(DetailColumnWidgetTest, EveryPageButAllDevicesCarriesTheOfflineNoticeFromASavedScan)
{
    DetailColumn column(*model);
    // No device is connected in this test, so it is the saved scan that lets the pages show.
    model->setOfflineScanDate(DeviceCore::Date{800000000});
    for (Page page : Pages::allCases()) {
        model->setPage(page);
        // A mismatch ends the test at once, since the checks below would then look at another
        // page's view.
        ASSERT_EQ(column.shownPage(), page);
        // This page has no notice at all, not a hidden one, so the checks below must be skipped
        // for it.
        if (page == Page::allDevices) {
            EXPECT_FALSE(column.notice());
            continue;
        }
        ASSERT_TRUE(column.notice()) << Pages::rawValue(page);
        EXPECT_FALSE(column.notice()->isHidden());
        // From here each page is matched with its view class and the loop moves on. A page that
        // matches no branch reaches the failure at the end, so a page added to the list needs a
        // branch here too.
        if (page == Page::apps) {
            EXPECT_NE(qobject_cast<AppTableView*>(column.content()), nullptr);
            continue;
        }
        if (page == Page::homeScreen) {
            EXPECT_NE(qobject_cast<HomeScreenView*>(column.content()), nullptr);
            continue;
        }
        if (page == Page::checkUp) {
            EXPECT_NE(qobject_cast<CheckUpView*>(column.content()), nullptr);
            continue;
        }
        if (page == Page::overview) {
            EXPECT_NE(qobject_cast<DeviceOverviewView*>(column.content()), nullptr);
            continue;
        }
        if (page == Page::dashboard) {
            EXPECT_NE(qobject_cast<DashboardView*>(column.content()), nullptr);
            continue;
        }
        if (page == Page::phoneChange) {
            EXPECT_NE(qobject_cast<PhoneChangeView*>(column.content()), nullptr);
            continue;
        }
        if (page == Page::reinstall) {
            EXPECT_NE(qobject_cast<ReinstallListView*>(column.content()), nullptr);
            continue;
        }
        if (page == Page::start) {
            EXPECT_NE(qobject_cast<StartView*>(column.content()), nullptr);
            continue;
        }
        if (page == Page::freeUpSpace) {
            EXPECT_NE(qobject_cast<FreeUpSpaceView*>(column.content()), nullptr);
            continue;
        }
        if (page == Page::insights) {
            EXPECT_NE(qobject_cast<InsightsView*>(column.content()), nullptr);
            continue;
        }
        ADD_FAILURE() << "no view of its own for " << Pages::rawValue(page);
    }
}

} // namespace
} // namespace Sorrelby
