/*
 * Checks the apps toolbar on its own over a real AppModel with no phone connected. Clicks must
 * reach the model and the stored settings, and changes made in the model must come back to the
 * buttons. What belongs to the window, such as the details pane, is only asked for by a signal.
 */
#include "ViewsTestSupport.h"

#include "SorrelbyApp/views/AppsToolbar.h"

#include <QToolButton>

namespace Sorrelby {
namespace {

class AppsToolbarTest : public ModelTest::TaskTest {
protected:
    ViewTest::ViewWorld world;
    // Declared after the world because makeModel() uses the world's stores, clock and socket.
    std::unique_ptr<AppModel> model = world.makeModel();

    // The model goes first, then an hour of virtual time lets tasks that wait on the clock run out
    // before the base class tears down.
    void TearDown() override
    {
        model.reset();
        world.clock->advance(3600);
        ModelTest::TaskTest::TearDown();
    }
};

TEST_F(AppsToolbarTest, TheLayoutPickerWritesTheModelAndTheSortMenuComesWithTheGrid)
{
    AppsToolbar toolbar(*model);
    toolbar.show();
    EXPECT_TRUE(toolbar.listButton()->isChecked());
    EXPECT_TRUE(toolbar.sortButton()->isHidden());
    QTest::mouseClick(toolbar.gridButton(), Qt::LeftButton);
    EXPECT_EQ(model->appsLayout(), AppsLayout::grid);
    EXPECT_TRUE(toolbar.gridButton()->isChecked());
    EXPECT_FALSE(toolbar.listButton()->isChecked());
    EXPECT_FALSE(toolbar.sortButton()->isHidden());
    EXPECT_EQ(toolbar.sortButton()->text(), "Sort: Total Size");
    // stored() opens the settings file afresh, so the choice must already have been written to
    // disk.
    EXPECT_EQ(world.stored()->string("apps.layout"), "grid");

    model->setAppsLayout(AppsLayout::list);
    EXPECT_TRUE(toolbar.listButton()->isChecked());
    EXPECT_TRUE(toolbar.sortButton()->isHidden());
    for (QToolButton* picker : {toolbar.listButton(), toolbar.gridButton()})
        EXPECT_EQ(picker->toolTip(), "Show apps as a list or a grid of icons");
}

TEST_F(AppsToolbarTest, StopTakesScansPlaceWhileAScanRunsAndTheWaitingControlsStandDisabled)
{
    AppsToolbar toolbar(*model);
    // The toolbar is never shown in this test. isHidden() tells whether a button itself was
    // hidden, whatever its parent's state, so the checks still hold.
    EXPECT_FALSE(toolbar.scanButton()->isHidden());
    EXPECT_TRUE(toolbar.stopButton()->isHidden());
    // Sets the phase directly; no scan is started, and only the toolbar's answer to the change is
    // tested.
    model->setScanPhase(AppModel::ScanPhase::listing);
    EXPECT_TRUE(toolbar.scanButton()->isHidden());
    EXPECT_FALSE(toolbar.stopButton()->isHidden());
    EXPECT_EQ(toolbar.stopButton()->toolTip(), "Stop scanning");
    model->setScanPhase(AppModel::ScanPhase::idle);
    EXPECT_FALSE(toolbar.scanButton()->isHidden());

    // With no phone connected these stay disabled even when idle, while the details button below
    // stays enabled.
    for (QToolButton* waiting : {toolbar.scanButton(), toolbar.stopButton(), toolbar.sortButton(),
                                 toolbar.filterButton(), toolbar.addToBinButton()})
        EXPECT_FALSE(waiting->isEnabled()) << waiting->text().toStdString();
    EXPECT_EQ(toolbar.filterButton()->text(), "All Apps");
    EXPECT_EQ(toolbar.filterButton()->toolTip(), "Show only some apps");
    EXPECT_EQ(toolbar.filterButton()->accessibleName(), "Filter: All Apps");
    EXPECT_TRUE(toolbar.detailsButton()->isEnabled());
    EXPECT_EQ(toolbar.detailsButton()->toolTip(), "Show or hide the details pane");
}

TEST_F(AppsToolbarTest, DetailsAsksTheWindowToFlipThePane)
{
    AppsToolbar toolbar(*model);
    toolbar.show();
    int flips = 0;
    // Counts requests only: no window is listening here, so no pane moves.
    QObject::connect(&toolbar, &AppsToolbar::detailsToggled, [&] { ++flips; });
    QTest::mouseClick(toolbar.detailsButton(), Qt::LeftButton);
    EXPECT_EQ(flips, 1);
}

} // namespace
} // namespace Sorrelby
