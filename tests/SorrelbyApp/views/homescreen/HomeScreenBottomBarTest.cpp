/*
 * Checks the bar under the Home Screen against the model in both directions. Changes to the
 * selection, device state, scan phase or uninstall run must show in the bar's buttons and count,
 * and clicks on the bar must change the model. The first two tests use a bar that is never put on
 * screen; the last one uses a whole page, since there the bar's visibility is the question.
 */
#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/HomeScreenBottomBar.h"
#include "SorrelbyApp/views/homescreen/HomeScreenView.h"

#include "SorrelbyApp/model/uninstall/UninstallRun.h"

#include <QLabel>
#include <QPushButton>

namespace Sorrelby {
namespace {

using PhoneEditingTest::EditingTest;

class HomeScreenBottomBarTest : public EditingTest {
protected:
    HomeScreenBottomBar bar{*model};

    // Lists the texts on offer, buttons first and the count last. It asks isHidden() because the
    // bar itself is never shown: isVisible() would be false for every child, while isHidden()
    // tells only whether the bar hid that child.
    QStringList shown() const
    {
        QStringList texts;
        for (QWidget* item : std::initializer_list<QWidget*>{bar.pickButton(), bar.addToBinButton(),
                                                              bar.uninstallButton(), bar.clearButton(), bar.binButton()})
            if (!item->isHidden())
                texts << static_cast<QPushButton*>(item)->text();
        if (!bar.countLabel()->isHidden())
            texts << bar.countLabel()->text();
        return texts;
    }
};

TEST_F(HomeScreenBottomBarTest, TheBarCountsThePickedAppsAndActsOnThem)
{
    EXPECT_EQ(shown(), QStringList{"Select Apps"});
    const struct {
        std::set<std::string> selected;
        const char* count;
    } cases[] = {
        {{"com.x.a1"}, "1 app selected"},
        {{"com.x.a1", "com.x.b1"}, "2 apps selected"},
        // An icon that is not an installed app is not counted.
        {{"com.x.a1", "com.apple.weather"}, "1 app selected"},
    };
    // No events are drained between the change and the check, so the bar has to update within
    // setSelection() itself.
    for (const auto& each : cases) {
        model->setSelection(each.selected);
        EXPECT_EQ(shown(), (QStringList{"Select Apps", "Add to Recycle Bin", "Uninstall Now…", "Clear", each.count}));
    }

    // Without a ready device "Uninstall Now…" waits; the others still work.
    EXPECT_FALSE(bar.uninstallButton()->isEnabled());
    // The picked set and the single clicked icon are separate states in the model. Both are filled
    // first so that the check can show that adding to the bin empties both.
    model->setSelection({"com.x.a1", "com.x.b1"});
    model->setHomeScreenSelection("com.x.a1");
    bar.addToBinButton()->click();
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->homeScreenSelection());
    EXPECT_EQ(shown(), (QStringList{"Select Apps", "2 in Recycle Bin"}));
    bar.binButton()->click();
    EXPECT_TRUE(model->showTray());

    model->setSelection({"com.x.a2"});
    model->setHomeScreenSelection("com.x.a2");
    bar.clearButton()->click();
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->homeScreenSelection());

    // The pick mode is the model's.
    bar.pickButton()->click();
    EXPECT_TRUE(model->homeScreenPicking());
    model->setHomeScreenPicking(false);
    EXPECT_FALSE(bar.pickButton()->isChecked());
}

TEST_F(HomeScreenBottomBarTest, UninstallNowAsksAboutThePickedAppsOnlyWhenTheDeviceCanRemoveThem)
{
    const DeviceCore::DeviceInfo info = PhoneEditingTest::connectedPhone();
    model->setConnectionState(DeviceCore::ConnectionState::ready(info));
    model->setSelection({"com.x.a1", "com.x.b1"});
    EXPECT_TRUE(bar.uninstallButton()->isEnabled());

    // Each entry blocks the button for one reason and then lifts it. Because the button must be
    // enabled again after unblock, the next entry starts from a ready state and tests its own
    // reason alone.
    const struct {
        const char* name;
        std::function<void()> block;
        std::function<void()> unblock;
    } waits[] = {
        {"scanning", [this] { model->setScanPhase(AppModel::ScanPhase::listing); },
         [this] { model->setScanPhase(AppModel::ScanPhase::idle); }},
        {"not ready", [this] { model->setConnectionState(DeviceCore::ConnectionState::locked()); },
         [this, info] { model->setConnectionState(DeviceCore::ConnectionState::ready(info)); }},
        {"during a run", [this] { model->setUninstallRun(UninstallRun(model->allRows())); },
         [this] { model->setUninstallRun(std::nullopt); }},
    };
    for (const auto& each : waits) {
        SCOPED_TRACE(each.name);
        each.block();
        EXPECT_FALSE(bar.uninstallButton()->isEnabled());
        each.unblock();
        EXPECT_TRUE(bar.uninstallButton()->isEnabled());
    }

    // The click only leaves a request on the model. The IDs are compared as a set, so the order of
    // the items doesn't matter.
    bar.uninstallButton()->click();
    ASSERT_TRUE(model->pendingUninstall().has_value());
    std::set<std::string> asked;
    for (const UninstallRequest::Item& item : model->pendingUninstall()->items)
        asked.insert(item.id());
    EXPECT_EQ(asked, (std::set<std::string>{"com.x.a1", "com.x.b1"}));
    EXPECT_EQ(model->pendingUninstall()->origin, UninstallRequest::Origin::direct);
}

TEST_F(HomeScreenBottomBarTest, ThePageShowsTheBarOnlyWithALayout)
{
    // isVisible() is true only when the parents are shown as well, so the page has to be shown
    // before the first check means anything.
    HomeScreenView page(*model);
    page.show();
    drainEvents();
    EXPECT_TRUE(page.bottomBar()->isVisible());
    model->setHomeScreenState(std::nullopt);
    drainEvents();
    EXPECT_FALSE(page.bottomBar()->isVisible());
}

} // namespace
} // namespace Sorrelby
