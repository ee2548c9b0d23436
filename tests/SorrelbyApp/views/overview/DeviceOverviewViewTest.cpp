/*
 * Checks which state the Overview page is in and what it draws, with facts set straight on the
 * model instead of read from a device. A change to the model or to the test clock is picked up by
 * the page on its own, so the tests wait with pumpUntil() for the new state or a new draw before
 * reading widgets. The last test builds a page anew for each extreme screen shape and checks that
 * the outline keeps a size a widget can have.
 */
#include "SorrelbyApp/views/overview/DeviceOverviewView.h"

#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/views/widgets/ContentUnavailableView.h"

#include <QLabel>

namespace Sorrelby {
namespace {

class DeviceOverviewViewTest : public ViewTest::ModelWidgetTest {};

TEST_F(DeviceOverviewViewTest, TheBackupWarningAppearsWhenTheBackupTurnsEightDaysOld)
{
    DeviceCore::DeviceOverview overview;
    overview.backups.cloudEnabled = true;
    // Thirty seconds short of eight days: 691,200 - 30 = 691,170 seconds. Advancing the clock by
    // 60 makes it 691,230, just past the limit.
    overview.backups.lastCloud = model->clock()->now().adding(-(8 * 86400.0 - 30));
    overview.fetchedAt = model->clock()->now();
    model->setOverview(overview);
    DeviceOverviewView view(*model);
    ASSERT_EQ(view.state(), DeviceOverviewView::State::facts);
    EXPECT_FALSE(view.findChild<QWidget*>("backupWarning"));
    // Taken before the clock moves. Nothing in the model changes afterwards, so a higher count
    // shows that passing time alone caused the redraw.
    const int draws = view.draws();
    world.clock->advance(60);
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return view.draws() > draws; }, 5));
    auto* warning = view.findChild<QLabel*>("warningText");
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->text().startsWith("The iCloud backup is more than a week old."));
}

TEST_F(DeviceOverviewViewTest, TheStatesFollowTheOverviewAndItsError)
{
    DeviceOverviewView view(*model);
    EXPECT_EQ(view.state(), DeviceOverviewView::State::reading);
    EXPECT_EQ(view.readingLabel()->text(), QString::fromUtf8("Reading iPhone details\u2026"));
    model->setOverviewError("The iPhone stopped answering.");
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return view.state() == DeviceOverviewView::State::error; }, 5));
    EXPECT_EQ(view.unavailable()->title(), "Couldn't read the iPhone's details");
    EXPECT_EQ(view.unavailable()->description(), "The iPhone stopped answering.");
    // An overview without a single value is enough to leave the error state for the facts.
    model->setOverview(DeviceCore::DeviceOverview{});
    ASSERT_TRUE(ViewTest::pumpUntil([&] { return view.state() == DeviceOverviewView::State::facts; }, 5));
    EXPECT_FALSE(view.unavailable());
    EXPECT_EQ(view.titleLabel()->text(), "iPhone");
    // Without a Home Screen the outline stands in, as tall as the screen's shape.
    ASSERT_TRUE(view.phoneOutline());
    EXPECT_EQ(view.phoneOutline()->outlineSize().width(), 190);
    EXPECT_FALSE(view.phone());
}

TEST_F(DeviceOverviewViewTest, TheOutlineStaysAWidgetForAnyScreenShapeTheDeviceReports)
{
    struct Case {
        std::int64_t width;
        std::int64_t height;
    };
    // At a width of 190 the first shape would be 190 million million pixels tall, beyond an int,
    // and the second less than one pixel. The third gives 19,000,000, which fits an int but
    // exceeds QWIDGETSIZE_MAX (16,777,215), so a check against int overflow alone would miss it.
    for (const Case c : {Case{1, 1'000'000'000'000}, Case{1'000'000'000'000, 1}, Case{1, 100'000}}) {
        DeviceCore::HomeScreenMetrics metrics;
        metrics.columns = 4;
        metrics.rows = 6;
        metrics.dockCapacity = 4;
        metrics.widthPoints = c.width;
        metrics.heightPoints = c.height;
        model->setHomeScreenMetrics(metrics);
        // Set together with the metrics before the page is built, so its first draw is already in
        // the facts state with the outline.
        model->setOverview(DeviceCore::DeviceOverview{});
        DeviceOverviewView view(*model);
        ASSERT_TRUE(view.phoneOutline());
        EXPECT_EQ(view.phoneOutline()->width(), 190) << c.width << " x " << c.height;
        EXPECT_GE(view.phoneOutline()->height(), 1) << c.width << " x " << c.height;
        EXPECT_LE(view.phoneOutline()->height(), QWIDGETSIZE_MAX) << c.width << " x " << c.height;
    }
}

} // namespace
} // namespace Sorrelby
