/*
 * Checks the sheet that names a new folder and picks its apps, and how sheet and model keep in
 * step. The first tests call its static helpers with tables of cases. Most others put a folder
 * request into the model, build the sheet from that pending request, work its real widgets and
 * read the outcome back as app places, move count and status text. Just the last test uses a
 * presenter; elsewhere the sheet outlives its request, and the model's pending value tells whether
 * it is done. After a change to the model, drainEvents runs before the sheet is looked at.
 */
#include "PhoneEditingTestSupport.h"

#include "SorrelbyApp/views/homescreen/AddWidgetSheet.h"
#include "SorrelbyApp/views/homescreen/FolderRenameSheet.h"
#include "SorrelbyApp/views/homescreen/NewFolderSheet.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/widgets/AppIconView.h"
#include "SorrelbyApp/views/widgets/ElidedLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

namespace Sorrelby {
namespace {

using PhoneEditingTest::EditingTest;

// The Dock holds d1 and the folder "Dock Stuff" (g1, g2); a1 is called "A one" on the Home Screen.
class NewFolderSheetTest : public EditingTest {
protected:
    // Parent of the sheets. As a fixture member it outlives the sheets a test body owns, so each
    // sheet goes first and takes itself off the window's children. The other way round, the window
    // would delete a sheet that its unique_ptr deletes again.
    QWidget window;

    void SetUp() override
    {
        // The base class has to go first: it sets up the model and fills in the layout and apps
        // that the tests work on.
        EditingTest::SetUp();
        window.show();
    }

    // Needs a pending request, because the optional is dereferenced here; call requestFolder or
    // setPendingNewFolder first. The caller owns the sheet, and no presenter is there to close it.
    std::unique_ptr<NewFolderSheet> shown()
    {
        auto sheet = std::make_unique<NewFolderSheet>(*model->pendingNewFolder(), *model, &window);
        sheet->show();
        drainEvents();
        return sheet;
    }

    // The key goes to the field itself, as when the user is typing there. A dialog also reacts to
    // a Return that its field passes on, by pressing its default button.
    static void returnIn(QWidget* field) { QTest::keyClick(field, Qt::Key_Return); }
};

TEST_F(NewFolderSheetTest, TextsAndPageChoices)
{
    EXPECT_EQ(NewFolderSheet::explanation(false, "iPhone"),
              "Call it anything you like. Nothing is on the iPhone until you click Apply on the Home Screen page.");
    EXPECT_EQ(NewFolderSheet::explanation(true, "iPad"),
              "The name is suggested from the apps' App Store categories, as the iPad does. Change it if you like. "
              "Nothing is on the iPad until you click Apply on the Home Screen page.");
    EXPECT_EQ(NewFolderSheet::countLine(0, "iPhone"),
              "0 chosen. They move into the folder from wherever they are. Nothing is on the iPhone until you click Apply.");

    using Choices = std::vector<std::pair<QString, std::int64_t>>;
    // Labels count from 1 and values from 0, so with 3 pages "Page 3" carries 2 and "A new page"
    // carries 3, one past the last. With no pages both entries carry 0, since the first page is
    // then itself the new one.
    const struct {
        std::size_t pages;
        Choices choices;
    } cases[] = {
        {0, {{"Page 1", 0}, {"A new page", 0}}},
        {1, {{"Page 1", 0}, {"A new page", 1}}},
        {3, {{"Page 1", 0}, {"Page 2", 1}, {"Page 3", 2}, {"A new page", 3}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewFolderSheet::pageChoices(c.pages), c.choices) << c.pages << " pages";
}

TEST_F(NewFolderSheetTest, CandidatesLeaveOutTheDockAndAreSearchedByNameOrBundleIDAsTyped)
{
    const auto layout = model->homeScreen();
    // The fixture's installed apps carry just a bundle ID, so "A one" comes from the layout. An
    // app without a name in either place is shown by its bundle ID.
    EXPECT_EQ(NewFolderSheet::appName("com.x.a1", layout, model->rowsByID()), "A one");
    EXPECT_EQ(NewFolderSheet::appName("com.x.a2", layout, model->rowsByID()), "com.x.a2");
    EXPECT_EQ(NewFolderSheet::appName("com.x.gone", std::nullopt, {}), "com.x.gone");

    // Case doesn't matter: "X.F" finds f1 and f2. Apps in a folder on a page are listed, those in
    // the Dock or its folder are not. The result isn't in layout order, as b1 from the second page
    // comes before f1 and f2 from the first. " one " finds nothing, because "A one" has no space
    // after it.
    const struct {
        const char* search;
        std::vector<std::string> listed;
    } cases[] = {
        {"", {"com.x.a1", "com.x.a2", "com.x.b1", "com.x.f1", "com.x.f2"}},
        {"X.F", {"com.x.f1", "com.x.f2"}},
        {"x.a1", {"com.x.a1"}}, // by its bundle ID, which its name doesn't hold
        {"ONE", {"com.x.a1"}},
        {" ", {"com.x.a1"}},    // a lone space is searched for, not trimmed away
        {" one ", {}},
        {"g1", {}},             // in a Dock folder
        {"zzz", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewFolderSheet::candidates(layout, model->rowsByID(), c.search), c.listed) << '"' << c.search << '"';
    EXPECT_TRUE(NewFolderSheet::candidates(std::nullopt, {}, "").empty());
}

TEST_F(NewFolderSheetTest, ADroppedFolderIsNamedAndMadeWithReturnOnce)
{
    // The dragged app comes first and the app it was dropped on second. The target leads in the
    // sheet's names and in the finished folder, where a1 gets index 0 and a2 index 1.
    model->requestFolder("com.x.a2", "com.x.a1");
    ASSERT_TRUE(model->pendingNewFolder());
    auto sheet = shown();
    EXPECT_EQ(sheet->minimumWidth(), NewFolderSheet::sheetWidth);
    EXPECT_EQ(sheet->titleLabel()->text(), "Name the New Folder");
    EXPECT_EQ(sheet->droppedNames(), (QStringList{"A one", "com.x.a2"})) << "the target first";
    EXPECT_EQ(sheet->nameField()->text(), "New Folder");
    EXPECT_EQ(sheet->noteLabel()->text(), NewFolderSheet::explanation(false, "iPhone"));
    // There is no page to choose here: the folder is made on the page of the app that was dropped
    // on.
    EXPECT_FALSE(sheet->pagePicker());
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    EXPECT_EQ(sheet->focusWidget(), sheet->nameField());

    // The field already holds "New Folder", so it is selected for the typing to replace it.
    sheet->nameField()->selectAll();
    QTest::keyClicks(sheet->nameField(), "Tools");
    // The spy has to exist before Return is pressed, or a click of the default button would go
    // unnoticed.
    QSignalSpy pressed(sheet->createButton(), &QPushButton::clicked);
    returnIn(sheet->nameField());
    drainEvents();
    EXPECT_FALSE(model->pendingNewFolder());
    EXPECT_EQ(pressed.count(), 0) << "the field's Return, not the default button as well";
    // Making the folder counts as one move, though two apps went into it.
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
    EXPECT_EQ(whereIs("com.x.a1"), "Page 1 \u203A Tools #0");
    EXPECT_EQ(whereIs("com.x.a2"), "Page 1 \u203A Tools #1");
    EXPECT_EQ(status(), "Made the folder \u201CTools\u201D with A one and com.x.a2. It isn't on the iPhone until you "
                        "click Apply.");
}

TEST_F(NewFolderSheetTest, ASuggestedNameKeepsItsExplanationWhateverIsTyped)
{
    // The request is built by hand to give it a suggested name, which the plain drop in the test
    // above doesn't have.
    model->setPendingNewFolder(NewFolderRequest(NewFolderRequest::Dropped{"com.x.a2", "com.x.a1"}, "Games",
                                                {"com.x.a1", "com.x.a2"}, 0));
    auto sheet = shown();
    EXPECT_EQ(sheet->nameField()->text(), "Games");
    sheet->nameField()->clear();
    // Typing the default name is the telling case: a sheet that picked its note by comparing the
    // text with "New Folder" would switch to the other explanation here.
    QTest::keyClicks(sheet->nameField(), "New Folder");
    EXPECT_EQ(sheet->noteLabel()->text(), NewFolderSheet::explanation(true, "iPhone"));
    EXPECT_EQ(sheet->request().name, "New Folder");
}

TEST_F(NewFolderSheetTest, AChosenFolderWithoutAppsCantBeCreatedUntilOneIsTicked)
{
    // A set of apps, even an empty one, asks for the other form of the sheet, with a page picker,
    // a search field and a list to tick.
    model->requestFolder(std::set<std::string>{});
    auto sheet = shown();
    EXPECT_EQ(sheet->titleLabel()->text(), "New Folder");
    EXPECT_EQ(sheet->nameField()->text(), "New Folder");
    EXPECT_EQ(sheet->noteLabel()->text(), NewFolderSheet::countLine(0, "iPhone"));
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    EXPECT_GE(sheet->list()->height(), NewFolderSheet::listMinimumHeight);
    returnIn(sheet->nameField());
    // Called directly to get past the disabled button, so create() itself has to refuse a request
    // without apps.
    sheet->create();
    drainEvents();
    EXPECT_TRUE(model->pendingNewFolder()) << "Return and Create do nothing without apps";
    EXPECT_EQ(model->homeScreenMoveCount(), 0);

    // The last page is offered first; "A new page" follows the pages.
    ASSERT_EQ(sheet->pagePicker()->count(), 3);
    EXPECT_EQ(sheet->pagePicker()->currentText(), "Page 2");
    EXPECT_EQ(sheet->listedApps(), (std::vector<std::string>{"com.x.a1", "com.x.a2", "com.x.b1", "com.x.f1", "com.x.f2"}));
    sheet->tick("com.x.a2")->click();
    sheet->tick("com.x.b1")->click();
    EXPECT_EQ(sheet->noteLabel()->text(), NewFolderSheet::countLine(2, "iPhone"));
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    // A second click takes b1 out again. Only a2 stays chosen, so ticking f1 under the search
    // below brings the count to 2.
    sheet->tick("com.x.b1")->click();
    EXPECT_EQ(sheet->request().apps, (std::set<std::string>{"com.x.a2"}));

    // A search hides apps but keeps them chosen.
    QTest::keyClicks(sheet->searchField(), "f1");
    EXPECT_EQ(sheet->listedApps(), (std::vector<std::string>{"com.x.f1"}));
    sheet->tick("com.x.f1")->click();
    EXPECT_EQ(sheet->noteLabel()->text(), NewFolderSheet::countLine(2, "iPhone"));

    sheet->pagePicker()->setCurrentIndex(2);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // emits it to play the user. Index 2 is "A new page", which carries page 2 and becomes "Page
    // 3".
    emit sheet->pagePicker()->activated(2);
    EXPECT_EQ(sheet->request().page, 2);
    sheet->nameField()->clear();
    returnIn(sheet->nameField());
    drainEvents();
    EXPECT_FALSE(model->pendingNewFolder());
    EXPECT_EQ(whereIs("com.x.a2"), "Page 3 \u203A New Folder #0") << "a blank name is made New Folder";
    EXPECT_EQ(whereIs("com.x.f1"), "Page 3 \u203A New Folder #1");
    // Here the message gives the number of apps, where the one for a dropped pair gives their
    // names.
    EXPECT_EQ(status(), "Made the folder \u201CNew Folder\u201D with 2 apps. It isn't on the iPhone until you click Apply.");
}

TEST_F(NewFolderSheetTest, AChosenDockAppIsCountedButNotListedAndLeavesTheDock)
{
    // The app is chosen by the request itself, so it counts without having a row to tick.
    model->requestFolder(std::set<std::string>{"com.x.d1"});
    auto sheet = shown();
    EXPECT_EQ(sheet->noteLabel()->text(), NewFolderSheet::countLine(1, "iPhone"));
    EXPECT_FALSE(sheet->tick("com.x.d1"));
    EXPECT_TRUE(sheet->createButton()->isEnabled());
    sheet->tick("com.x.a2")->click();
    sheet->createButton()->click();
    drainEvents();
    EXPECT_FALSE(model->pendingNewFolder());
    // The separator after "Page 2" shows that the app is inside a folder; an app directly on the
    // page would read "Page 2 #" and its index.
    EXPECT_TRUE(whereIs("com.x.d1").starts_with("Page 2 \u203A ")) << whereIs("com.x.d1");
    EXPECT_TRUE(whereIs("com.x.a2").starts_with("Page 2 \u203A "));
}

TEST_F(NewFolderSheetTest, TheListFollowsTheHomeScreenAndKeepsRowsThatStay)
{
    model->requestFolder(std::set<std::string>{});
    auto sheet = shown();
    // A QPointer turns null when its checkbox is deleted, so a rebuilt row can't pass for the old
    // one by landing at the same address.
    QPointer<QCheckBox> kept = sheet->tick("com.x.a2");
    kept->click();
    // Moves b1 from the second page to the first, which changes the layout but not which apps are
    // listed.
    model->moveHomeScreenApp("com.x.b1", DeviceCore::HomeScreenState::Destination::page(0));
    drainEvents();
    EXPECT_EQ(sheet->tick("com.x.a2"), kept.data()) << "an edit that lists the same apps keeps the rows";
    EXPECT_TRUE(kept->isChecked());

    model->moveHomeScreenApp("com.x.a2", DeviceCore::HomeScreenState::Destination::dock(std::nullopt));
    drainEvents();
    EXPECT_FALSE(sheet->tick("com.x.a2")) << "an app moved into the Dock leaves the list";
    // The choice is kept in the request and not in the rows, so it survives the loss of its row.
    EXPECT_EQ(sheet->noteLabel()->text(), NewFolderSheet::countLine(1, "iPhone")) << "but stays chosen";
}

TEST_F(NewFolderSheetTest, AClickOnAnAppsIconOrNameTicksIt)
{
    model->requestFolder(std::set<std::string>{});
    auto sheet = shown();
    QCheckBox* tick = sheet->tick("com.x.a2");
    ASSERT_TRUE(tick);
    // The checkbox, name and icon share one row widget, through which the test finds the other
    // two.
    QWidget* row = tick->parentWidget();
    auto* name = row->findChild<ElidedLabel*>();
    auto* icon = row->findChild<AppIconView*>();
    ASSERT_TRUE(name && icon);
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_TRUE(tick->isChecked());
    EXPECT_EQ(sheet->request().apps, (std::set<std::string>{"com.x.a2"}));
    // Each left click toggles: the one on the name ticked the app, and this one on the icon
    // unticks it.
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_FALSE(tick->isChecked());
    EXPECT_TRUE(sheet->request().apps.empty());
    QTest::mouseClick(name, Qt::RightButton);
    EXPECT_FALSE(tick->isChecked()) << "only the main button ticks";
}

TEST_F(NewFolderSheetTest, WithoutPagesBothEntriesStandForTheFirstPage)
{
    using namespace HomeScreenTest;
    // The first list is the Dock and any further ones are pages, so this layout has no pages and
    // its one app can't be listed.
    model->setHomeScreenState(stateOf({PlistArray{app("com.x.d1")}}));
    model->requestFolder(std::set<std::string>{});
    auto sheet = shown();
    ASSERT_EQ(sheet->pagePicker()->count(), 2);
    EXPECT_EQ(sheet->pagePicker()->itemText(0), "Page 1");
    EXPECT_EQ(sheet->pagePicker()->itemData(1).toLongLong(), 0);
    EXPECT_TRUE(sheet->listedApps().empty());
}

TEST_F(NewFolderSheetTest, APageThatGoesWhileTheSheetIsOpenGivesWayToTheFirst)
{
    model->requestFolder(std::set<std::string>{});
    auto sheet = shown();
    QComboBox* picker = sheet->pagePicker();
    // Picks "A new page", the last entry, which carries page 2 while there are two pages.
    picker->setCurrentIndex(picker->count() - 1);
    emit picker->activated(picker->count() - 1);
    ASSERT_EQ(sheet->request().page, 2);
    using namespace HomeScreenTest;
    // With one page left the valid choices are 0 and 1, so the chosen page 2 no longer exists. The
    // picker and the request both have to fall back, or the folder would go to a page the user
    // doesn't see selected.
    model->setHomeScreenState(stateOf({PlistArray{app("com.x.d1")}, PlistArray{app("com.x.a1")}}));
    drainEvents();
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(sheet->request().page, picker->currentData().toLongLong()) << "the page shown is the page used";
}

TEST_F(NewFolderSheetTest, CancelMakesNothingAndTheModelClosesTheSheet)
{
    model->requestFolder(std::set<std::string>{"com.x.a1"});
    auto sheet = shown();
    sheet->cancelButton()->click();
    EXPECT_FALSE(model->pendingNewFolder());
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
    EXPECT_EQ(whereIs("com.x.a1"), "Page 1 #0");

    // A request the model has dropped meanwhile makes nothing.
    model->requestFolder(std::set<std::string>{"com.x.a1"});
    auto stale = shown();
    // No presenter closes the sheet here, so create() runs on a sheet whose request is gone and
    // has to ask the model before making anything.
    model->setPendingNewFolder(std::nullopt);
    stale->create();
    EXPECT_EQ(model->homeScreenMoveCount(), 0);
}

// The three editor sheets as the window presents them: each opens for its model value, made afresh for
// every request, closes when the model clears it, and Escape clears it.
TEST_F(NewFolderSheetTest, TheEditorSheetsFollowTheirModelValueBothWays)
{
    using Slot = SheetPresenter::Slot;
    SheetPresenter presenter{[this] { return &window; }};
    presenter.plug(Slot::newFolder, NewFolderSheet::sheet(*model));
    presenter.plug(Slot::folderRename, FolderRenameSheet::sheet(*model));
    presenter.plug(Slot::addWidget, AddWidgetSheet::sheet(*model));
    // Each row holds a slot, the class name of its sheet, and three functions that set, read and
    // clear its model value, so one loop can test all the sheets.
    const struct {
        Slot slot;
        const char* view;
        std::function<void()> ask;
        std::function<bool()> asked;
        std::function<void()> clear;
    } cases[] = {
        {Slot::newFolder, "NewFolderSheet", [this] { model->requestFolder(std::set<std::string>{}); },
         [this] { return model->pendingNewFolder().has_value(); }, [this] { model->setPendingNewFolder(std::nullopt); }},
        {Slot::folderRename, "FolderRenameSheet",
         [this] { model->setPendingFolderRename(FolderRenameRequest(0, 3, "Work")); },
         [this] { return model->pendingFolderRename().has_value(); },
         [this] { model->setPendingFolderRename(std::nullopt); }},
        {Slot::addWidget, "AddWidgetSheet", [this] { model->setShowAddWidget(true); },
         [this] { return model->showAddWidget(); }, [this] { model->setShowAddWidget(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        EXPECT_EQ(SheetPresenter::viewName(c.slot), c.view);
        c.ask();
        drainEvents();
        // A QPointer shows that the dialog was really deleted, not merely hidden or forgotten by
        // the presenter.
        QPointer<QDialog> first = presenter.dialog(c.slot);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->metaObject()->className(), "Sorrelby::" + std::string(c.view));
        QTest::keyClick(first, Qt::Key_Escape);
        drainEvents();
        EXPECT_FALSE(c.asked()) << "Escape clears the value";
        EXPECT_FALSE(presenter.dialog(c.slot));
        EXPECT_FALSE(first) << "and the sheet is gone";

        // The second round goes the other way: the model drops the value and the sheet has to
        // follow. It also shows that a slot can open again after Escape.
        c.ask();
        drainEvents();
        QPointer<QDialog> second = presenter.dialog(c.slot);
        ASSERT_TRUE(second);
        c.clear();
        drainEvents();
        EXPECT_FALSE(presenter.dialog(c.slot)) << "the model closes it";
        EXPECT_FALSE(second);
    }
}

} // namespace
} // namespace Sorrelby
