#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/HomeScreenBottomBar.h"
#include "SorrelbyApp/views/homescreen/HomeScreenView.h"

#include <QLabel>
#include <QPushButton>

namespace Sorrelby {
namespace {

using PhoneEditingTest::EditingTest;

class HomeScreenBottomBarTest : public EditingTest {
protected:
    HomeScreenBottomBar bar{*model};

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
    for (const auto& each : cases) {
        model->setSelection(each.selected);
        EXPECT_EQ(shown(), (QStringList{"Select Apps", "Add to Recycle Bin", "Uninstall Now…", "Clear", each.count}));
    }

    // Without a ready device "Uninstall Now…" waits; the others still work.
    EXPECT_FALSE(bar.uninstallButton()->isEnabled());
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

TEST_F(HomeScreenBottomBarTest, ThePageShowsTheBarOnlyWithALayout)
{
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
