/*
 * Drives the Home Screen toolbar and its apply sheet against a shared model, and checks that the
 * two stay in step. Changes go both ways: a click or a menu entry must show up in the model, and a
 * change to the model must show up in the buttons, labels and notes. The zoom, full pages and
 * restore menus are filled by an explicit call before their entries are read. Opening a sheet from
 * the toolbar means setting a value in the model, so these tests look there and not for a window.
 */
#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/HomeScreenApplySheet.h"
#include "SorrelbyApp/views/homescreen/HomeScreenToolbar.h"
#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/Symbols.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace Sorrelby {
namespace {

using PhoneEditingTest::EditingTest;
using Policy = DeviceCore::HomeScreenState::PageFullPolicy;

// The toolbar keeps to the model of the base fixture. Being a member of the derived class, it is
// built after the base part and destroyed before it.
class HomeScreenToolbarTest : public EditingTest {
protected:
    HomeScreenToolbar toolbar{*model};

    // Separators and entries without text are left out, so a test can compare the titles in menu
    // order without caring how they are grouped.
    static QStringList titles(const QMenu& menu)
    {
        QStringList found;
        for (QAction* action : menu.actions())
            if (!action->isSeparator() && !action->text().isEmpty())
                found << action->text();
        return found;
    }

    // Two QIcon objects can't be compared for equal looks, so both are rendered at 16 points and
    // their pixels compared.
    static bool shows(const QIcon& icon, const char* symbol)
    {
        return icon.pixmap(16).toImage() == Symbols::icon(symbol).pixmap(16).toImage();
    }

    // Works on the entries the menu holds now, so the menu must have been filled first. A missing
    // title ends only this helper, not the test that called it; the assertion also needs the void
    // return type.
    static void trigger(QMenu& menu, const QString& title)
    {
        const QList<QAction*> actions = menu.actions();
        QAction* action = ViewTest::actionTitled(std::vector<QAction*>(actions.begin(), actions.end()), title);
        ASSERT_TRUE(action) << title.toStdString();
        action->trigger();
    }

    // The count of 1 is what the tests after it build on, such as the "Apply 1…" label.
    void moveOneApp()
    {
        model->moveHomeScreenApp("com.x.a1", DeviceCore::HomeScreenState::Destination::page(1));
        ASSERT_EQ(model->homeScreenMoveCount(), 1);
    }

    void beIPad()
    {
        DeviceCore::DeviceInfo info;
        info.productType = "iPad13,4";
        info.deviceClass = "iPad";
        model->setDeviceInfo(info);
    }
};

TEST_F(HomeScreenToolbarTest, TheZoomMenuNamesTheFactorAndSetsIt)
{
    // The label rounds the factor to two decimals, but the symbol goes by the exact value. So
    // 1.004 reads "Fit" and yet has the magnifying glass, because it is above 1; 0.8 is below 1
    // and keeps the arrows.
    const struct {
        double zoom;
        const char* label;
        const char* symbol;
    } cases[] = {
        {1, "Fit", "arrow.up.left.and.arrow.down.right"},
        {1.004, "Fit", "plus.magnifyingglass"},
        {1.25, "1.25× Fit", "plus.magnifyingglass"},
        {0.8, "0.8× Fit", "arrow.up.left.and.arrow.down.right"},
    };
    for (const auto& each : cases) {
        model->setHomeScreenZoom(each.zoom);
        EXPECT_EQ(toolbar.zoomButton()->text(), each.label) << each.zoom;
        EXPECT_TRUE(shows(toolbar.zoomButton()->icon(), each.symbol)) << each.zoom;
    }
    // The zoom-out shortcut is spelled with a minus sign, not a hyphen, so the comparison depends
    // on that character.
    EXPECT_TRUE(toolbar.zoomButton()->toolTip().contains("(Ctrl+0, Ctrl++, Ctrl+−, or pinch)"));

    toolbar.fillZoomMenu();
    QMenu& menu = *toolbar.zoomButton()->menu();
    EXPECT_EQ(titles(menu), (QStringList{"Fit to Window", "Zoom In", "Zoom Out", "Fit", "1.5× Fit", "2× Fit", "3× Fit"}));
    // Zooming in at 4 and out at 0.5 must leave the factor exactly as it is, since these are the
    // bounds. The preset in between shows that a fixed factor is set outright, not multiplied: 4
    // becomes 2, not 8.
    model->setHomeScreenZoom(4);
    trigger(menu, "Zoom In");
    EXPECT_EQ(model->homeScreenZoom(), 4.0);
    trigger(menu, "2× Fit");
    EXPECT_EQ(model->homeScreenZoom(), 2.0);
    model->setHomeScreenZoom(0.5);
    trigger(menu, "Zoom Out");
    EXPECT_EQ(model->homeScreenZoom(), 0.5);
    trigger(menu, "Fit to Window");
    EXPECT_EQ(model->homeScreenZoom(), 1.0);
}

TEST_F(HomeScreenToolbarTest, FullPagesMarksThePolicyAndNothingWhileMovesAreRefused)
{
    const struct {
        Policy policy;
        // One mark for each checkable entry in menu order: pushing the last app on comes first,
        // the next page with room second. Refusing has no entry of its own, so neither is marked.
        std::vector<bool> checked;
    } cases[] = {
        {Policy::pushLastToNextPage, {true, false}},
        {Policy::nextPageWithRoom, {false, true}},
        {Policy::refuse, {false, false}},
    };
    for (const auto& each : cases) {
        model->setHomeScreenFullPolicy(each.policy);
        // The marks are read after a fresh fill, so each round sees the policy just set and not
        // the one before.
        toolbar.fillFullPagesMenu();
        std::vector<bool> checked;
        for (QAction* action : toolbar.fullPagesButton()->menu()->actions())
            if (action->isCheckable())
                checked.push_back(action->isChecked());
        EXPECT_EQ(checked, each.checked);
    }
    // The menu was last filled under the refusing policy, so this choice has to change the model
    // to pass.
    trigger(*toolbar.fullPagesButton()->menu(), "Put the app on the next page with room");
    EXPECT_EQ(model->homeScreenFullPolicy(), Policy::nextPageWithRoom);
}

TEST_F(HomeScreenToolbarTest, RestoreOffersTheNewestTenSavedLayouts)
{
    toolbar.fillRestoreMenu();
    QMenu& menu = *toolbar.restoreButton()->menu();
    // With nothing saved, the menu has one disabled entry as a placeholder instead of being empty.
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "No saved layouts yet");
    EXPECT_FALSE(menu.actions()[0]->isEnabled());

    std::vector<HomeScreenSnapshots::Snapshot> saved;
    // Each layout is 86400 seconds, one day, older than the one before, so the list goes in newest
    // first and index 0 is the newest.
    for (int i = 0; i < 15; ++i)
        saved.push_back({"/nowhere/" + std::to_string(i) + ".plist", DeviceCore::Date{800000000.0 - i * 86400}});
    model->setHomeScreenSnapshots(saved);
    // The same menu is filled again. Ten entries, not eleven, show that the placeholder is gone
    // and that layouts 10 to 14 are left out.
    toolbar.fillRestoreMenu();
    ASSERT_EQ(menu.actions().size(), 10);
    EXPECT_EQ(menu.actions()[0]->text(), DateLabels::abbreviatedDateTime(saved[0].date));
    EXPECT_EQ(menu.actions()[9]->text(), DateLabels::abbreviatedDateTime(saved[9].date));
}

TEST_F(HomeScreenToolbarTest, DetailsTogglesThePaneWhateverTheLayoutShows)
{
    EXPECT_EQ(toolbar.detailsButton()->toolTip(), ViewStyle::plainToolTip("Show or hide the details pane"));
    // The toolbar only emits a signal for the pane. Both clicks must count, the second one with no
    // layout in the model.
    int toggled = 0;
    QObject::connect(&toolbar, &HomeScreenToolbar::detailsToggled, [&] { ++toggled; });
    toolbar.detailsButton()->click();
    model->setHomeScreenState(std::nullopt);
    EXPECT_TRUE(toolbar.detailsButton()->isEnabled());
    toolbar.detailsButton()->click();
    EXPECT_EQ(toggled, 2);
}

TEST_F(HomeScreenToolbarTest, ItemsFollowTheEditsTheDeviceAndAWrite)
{
    // The toolbar is never shown here, so isVisible would be false for every button. isHidden
    // tells whether the button itself was hidden.
    EXPECT_TRUE(toolbar.discardButton()->isHidden());
    EXPECT_TRUE(toolbar.applyButton()->isHidden());
    EXPECT_TRUE(toolbar.largeIconsButton()->isHidden());

    moveOneApp();
    EXPECT_FALSE(toolbar.applyButton()->isHidden());
    EXPECT_EQ(toolbar.applyButton()->text(), "Apply 1…");
    // The angle brackets belong to the tooltip's markup around the text, so the whole sentence has
    // to match, not just part of it.
    EXPECT_TRUE(toolbar.applyButton()->toolTip().contains(">Write the rearranged layout to the iPhone<"));
    toolbar.applyButton()->click();
    // The click only raises the flag for the sheet. It is lowered again before the write is
    // simulated.
    EXPECT_TRUE(model->showHomeScreenApply());
    model->setShowHomeScreenApply(false);

    // A write that is held keeps Apply and Restore from starting another.
    model->setIsWritingHomeScreen(true);
    EXPECT_FALSE(toolbar.applyButton()->isEnabled());
    EXPECT_FALSE(toolbar.restoreButton()->isEnabled());
    model->setIsWritingHomeScreen(false);
    EXPECT_TRUE(toolbar.applyButton()->isEnabled());
    EXPECT_TRUE(toolbar.restoreButton()->isEnabled());

    toolbar.discardButton()->click();
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
    EXPECT_TRUE(toolbar.applyButton()->isHidden());
    EXPECT_TRUE(toolbar.discardButton()->isHidden());

    beIPad();
    EXPECT_FALSE(toolbar.largeIconsButton()->isHidden());
    EXPECT_TRUE(toolbar.largeIconsButton()->toolTip().contains("iPadOS doesn't tell a computer which it uses."));
    // The starting value is read first, so the check holds whichever size the model begins with.
    const bool large = model->homeScreenLargeIcons();
    toolbar.largeIconsButton()->click();
    EXPECT_EQ(model->homeScreenLargeIcons(), !large);
}

TEST_F(HomeScreenToolbarTest, AddWidgetAndNewFolderOpenTheirSheetsOnlyWhileTheLayoutCanBeEdited)
{
    EXPECT_EQ(toolbar.addWidgetButton()->toolTip(),
              ViewStyle::plainToolTip("Add a widget or a stack of widgets, from the widgets Sorrelby has seen on your devices"));
    EXPECT_EQ(toolbar.newFolderButton()->toolTip(),
              ViewStyle::plainToolTip("Make a folder: name it, pick its apps and the page it goes on. You can also drop "
                                      "one app on another."));
    ASSERT_TRUE(toolbar.addWidgetButton()->isEnabled());
    ASSERT_TRUE(toolbar.newFolderButton()->isEnabled());
    toolbar.addWidgetButton()->click();
    EXPECT_TRUE(model->showAddWidget());
    model->setShowAddWidget(false);
    toolbar.newFolderButton()->click();
    // The fields below are read through this optional, so the test must stop here if it is empty.
    // A folder begun from the button starts with no apps and a default name, and doesn't count as
    // dropped.
    ASSERT_TRUE(model->pendingNewFolder().has_value());
    EXPECT_FALSE(model->pendingNewFolder()->dropped());
    EXPECT_TRUE(model->pendingNewFolder()->apps.empty());
    EXPECT_EQ(model->pendingNewFolder()->name, "New Folder");
    model->setPendingNewFolder(std::nullopt);

    // An offline scan and no layout at all: nothing to edit.
    model->setOfflineScanDate(DeviceCore::Date{800000000.0});
    EXPECT_FALSE(toolbar.addWidgetButton()->isEnabled());
    EXPECT_FALSE(toolbar.newFolderButton()->isEnabled());
    // Clearing the scan date makes the layout editable again, so the last two checks can only fail
    // to enable because the layout is missing.
    model->setOfflineScanDate(std::nullopt);
    EXPECT_TRUE(toolbar.newFolderButton()->isEnabled());
    model->setHomeScreenState(std::nullopt);
    EXPECT_FALSE(toolbar.addWidgetButton()->isEnabled());
    EXPECT_FALSE(toolbar.newFolderButton()->isEnabled());
}

// A fixture of its own, so the sheet is tested without a toolbar listening to the same model.
class HomeScreenApplySheetTest : public EditingTest {};

TEST_F(HomeScreenApplySheetTest, TheSheetCountsTheMovesAndCancelKeepsThem)
{
    EXPECT_EQ(HomeScreenApplySheet::countLine(1), "1 app moved.");
    EXPECT_EQ(HomeScreenApplySheet::countLine(2), "2 apps moved.");
    EXPECT_EQ(HomeScreenApplySheet::title("iPad"), "Apply Home Screen changes to the iPad?");
    EXPECT_EQ(HomeScreenApplySheet::notes("iPad"),
              (QStringList{"A copy of the current layout is saved on this computer first; Restore Previous Layout puts it back.",
                           "Widgets and widget stacks are sent back exactly as the iPad reported them.",
                           "The iPad may still tidy the result (for example by closing gaps)."}));

    model->moveHomeScreenApp("com.x.a1", DeviceCore::HomeScreenState::Destination::page(1));
    // The move comes before the sheet is built, so its count line has one app to report from the
    // start.
    model->setShowHomeScreenApply(true);
    HomeScreenApplySheet sheet(*model);
    EXPECT_EQ(sheet.titleLabel()->text(), "Apply Home Screen changes to the iPhone?");
    EXPECT_EQ(sheet.countLabel()->text(), "1 app moved.");
    EXPECT_EQ(sheet.minimumWidth(), HomeScreenApplySheet::sheetWidth);
    EXPECT_TRUE(sheet.applyButton()->isDefault());
    // Escape takes the way of cancelling: the flag goes down, but the one move is still there to
    // apply later.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(model->showHomeScreenApply());
    EXPECT_EQ(model->homeScreenMoveCount(), 1);

    // Apply without a device closes the sheet and writes nothing; the edits stay.
    model->setShowHomeScreenApply(true);
    sheet.applyButton()->click();
    EXPECT_FALSE(model->showHomeScreenApply());
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
}

TEST_F(HomeScreenApplySheetTest, TheNotesReadTheDeviceAndFollowIt)
{
    model->setShowHomeScreenApply(true);
    HomeScreenApplySheet sheet(*model);
    EXPECT_EQ(sheet.noteTexts(), HomeScreenApplySheet::notes("iPhone"));
    DeviceCore::DeviceInfo info;
    info.productType = "iPad13,4";
    info.deviceClass = "iPad";
    // The device changes while the sheet is open. Title and notes must both switch to the iPad
    // without the sheet being built again.
    model->setDeviceInfo(info);
    EXPECT_EQ(sheet.titleLabel()->text(), "Apply Home Screen changes to the iPad?");
    EXPECT_EQ(sheet.noteTexts(), HomeScreenApplySheet::notes("iPad"));
}

} // namespace
} // namespace Sorrelby
