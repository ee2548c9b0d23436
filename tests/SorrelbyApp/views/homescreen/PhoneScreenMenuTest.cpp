/*
 * Checks the context menu of a drawn Home Screen, both as text and through its effect on the
 * model. A TileContext is turned into a point in the view, the view gives the entries or a real
 * QMenu for that point, and the outcome is read back from the fixture's model. That model is
 * shared by the view, the entries and the checks, so pending requests are cleared between steps of
 * a test. Where an edit moves tiles, follow() is called before the view is asked for another menu.
 */
#include "PhoneEditingTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/homescreen/HomeScreenTileMenu.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace Sorrelby {
namespace {

using namespace PhoneEditingTest;

DeviceCore::DeviceInfo phone() { return connectedPhone(); }

// Reads the same menu in two ways: menuOf() looks at the entries as data, while choose() goes
// through the QMenu and its actions, as a click would.
class PhoneScreenMenuTest : public EditingTest {
protected:
    // The text has one line per entry: "---" is a separator, two leading spaces mark a submenu's
    // entry, and " [disabled]" follows an entry that can't be chosen.
    QString menuOf(const PhoneScreenView& view, const TileContext& context)
    {
        return HomeScreenTileMenu::describe(view.menuEntries(pointIn(view, context)));
    }

    // Chooses the entry with this title in the menu at a tile, or in one of its submenus.
    static bool choose(PhoneScreenView& view, const TileContext& context, const QString& title)
    {
        // The menu belongs to the caller from here on. It is null where no menu is offered, as in
        // a read-only view, and that counts as not chosen.
        QMenu* menu = view.menuAt(pointIn(view, context));
        if (!menu)
            return false;
        // A std::function, because the lambda has to call itself by name. The search goes depth
        // first and stops at the first match, so "Page 2" finds the entry inside "Move to Page",
        // and of two equal titles the earlier one wins.
        const std::function<QAction*(QMenu&)> find = [&](QMenu& in) -> QAction* {
            for (QAction* action : in.actions()) {
                if (action->menu())
                    if (QAction* inner = find(*action->menu()))
                        return inner;
                // This compares the text the action holds, where an "&" is doubled; callers must
                // write "Health && Fitness".
                if (action->text() == title)
                    return action;
            }
            return nullptr;
        };
        QAction* action = find(*menu);
        // A disabled entry is reported as a failure. Triggering a disabled QAction does nothing,
        // so returning true for it would hide that nothing happened.
        const bool found = action && action->isEnabled();
        if (found)
            action->trigger();
        // The result is already in a local, since the action must not be touched once the menu is
        // gone.
        delete menu;
        return found;
    }
};

TEST_F(PhoneScreenMenuTest, OneOfTwoPickedAppsActsOnBoth)
{
    // With a ready device the uninstall entry is enabled; the next test leaves this out and finds
    // it disabled.
    model->setConnectionState(DeviceCore::ConnectionState::ready(phone()));
    auto view = drawing(0);
    // The tile asked about below, a1, is one of the two picked apps, so the bin and uninstall
    // entries speak of both.
    model->setSelection({"com.x.a1", "com.x.a2"});
    const TileContext a1 = TileContext::onPage(0, 0);
    // Page indexes count from 0 and titles from 1: a1 is on page 0, so "Page 1" is the one
    // disabled.
    EXPECT_EQ(menuOf(*view, a1), "Show Details\n"
                                 "---\n"
                                 "Move to Page\n"
                                 "  Page 1 [disabled]\n"
                                 "  Page 2\n"
                                 "  ---\n"
                                 "  New Page\n"
                                 "Move to Folder\n"
                                 "  Work\n"
                                 "  ---\n"
                                 "  New Folder\u2026\n"
                                 "---\n"
                                 "Add 2 Apps to Recycle Bin\n"
                                 "Uninstall 2 Apps Now\u2026\n"
                                 "---\n"
                                 "Ask AI How to Clear Its Data\u2026\n"
                                 "Show in Apps List");
    // A scan that is listing apps blocks uninstalling. The phase has to go back to idle, or
    // choose() would find the entry disabled and fail.
    model->setScanPhase(AppModel::ScanPhase::listing);
    EXPECT_TRUE(menuOf(*view, a1).contains("Uninstall 2 Apps Now\u2026 [disabled]"));
    model->setScanPhase(AppModel::ScanPhase::idle);

    ASSERT_TRUE(choose(*view, a1, "Uninstall 2 Apps Now\u2026"));
    // Choosing the entry only stores a request with both apps; dropping the request, as done next,
    // leaves the two apps picked.
    ASSERT_TRUE(model->pendingUninstall().has_value());
    EXPECT_EQ(model->pendingUninstall()->items.size(), 2u);
    model->setPendingUninstall(std::nullopt);
    EXPECT_EQ(model->selection(), (std::set<std::string>{"com.x.a1", "com.x.a2"}));

    // Unlike the uninstall request, this takes effect at once: both apps land in the tray, and the
    // picks and the Home Screen selection are emptied.
    ASSERT_TRUE(choose(*view, a1, "Add 2 Apps to Recycle Bin"));
    EXPECT_EQ(model->tray(), (std::vector<std::string>{"com.x.a1", "com.x.a2"}));
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->homeScreenSelection().has_value());
}

TEST_F(PhoneScreenMenuTest, AnUnpickedAppIsSelectedBeforeItGoesIntoTheBin)
{
    auto view = drawing(0);
    // The picks do not include d1, so its menu speaks of one app and leaves a1 and a2 out of it.
    model->setSelection({"com.x.a1", "com.x.a2"});
    const TileContext d1 = TileContext::dock(0);
    const QString menu = menuOf(*view, d1);
    // The line breaks on both sides make this match a whole line. Without the last one, "Add to
    // Recycle Bin [disabled]" would pass as well.
    EXPECT_TRUE(menu.contains("\nAdd to Recycle Bin\n"));
    // No device is ready: the uninstall entry waits.
    EXPECT_TRUE(menu.contains("\nUninstall Now\u2026 [disabled]\n"));
    ASSERT_TRUE(choose(*view, d1, "Add to Recycle Bin"));
    // Only d1 is in the tray, although two other apps were picked when the entry was chosen.
    EXPECT_EQ(model->tray(), std::vector<std::string>{"com.x.d1"});
    EXPECT_EQ(model->homeScreenSelection(), "com.x.d1");
    // An app already in the bin keeps its entry, but disabled, so it can't be added twice.
    EXPECT_TRUE(menuOf(*view, d1).contains("\nAdd to Recycle Bin [disabled]\n"));
}

TEST_F(PhoneScreenMenuTest, IconsOfAppsNotDownloadedOfferTheirDeletion)
{
    // b1 and g1 are on the Home Screen but not among the apps a finished scan found.
    std::vector<DeviceCore::InstalledApp> apps;
    // Six apps are found, and the two left out are what makes the last entry below say "All 2".
    for (const char* id : {"com.x.d1", "com.x.g2", "com.x.a1", "com.x.a2", "com.x.f1", "com.x.f2"}) {
        DeviceCore::InstalledApp app;
        app.bundleID = id;
        apps.push_back(app);
    }
    model->setApps(apps);
    model->setLastScan(DeviceCore::Date{790000000});
    auto view = drawing(1);
    // The icon's app is absent from the scan, so the bin and uninstall entries give way to
    // deleting icons. Its own page, index 1, is the disabled "Page 2".
    EXPECT_EQ(menuOf(*view, TileContext::onPage(1, 0)), "Show Details\n"
                                                        "---\n"
                                                        "Move to Page\n"
                                                        "  Page 1\n"
                                                        "  Page 2 [disabled]\n"
                                                        "  ---\n"
                                                        "  New Page\n"
                                                        "Move to Folder\n"
                                                        "  Work\n"
                                                        "  ---\n"
                                                        "  New Folder\u2026\n"
                                                        "Not downloaded [disabled]\n"
                                                        "---\n"
                                                        "Delete This Icon\u2026\n"
                                                        "Delete All 2 Not-Downloaded Icons\u2026");
    // Without a layout to edit there are no moves.
    model->setOfflineScanDate(DeviceCore::Date{790000000});
    // Waiting events are run first, so that whatever the view does later in response to the change
    // is done before its menu is read.
    Sorrelby::drainEvents();
    // Both move submenus are gone, while the entries for deleting icons remain.
    EXPECT_EQ(menuOf(*view, TileContext::onPage(1, 0)), "Show Details\n"
                                                        "Not downloaded [disabled]\n"
                                                        "---\n"
                                                        "Delete This Icon\u2026\n"
                                                        "Delete All 2 Not-Downloaded Icons\u2026");
}

TEST_F(PhoneScreenMenuTest, AnAppInADockFolderIsTakenOutToTheFirstPage)
{
    // The arguments are page, item, page within the folder and place there. No page means the
    // Dock, so this is the first app in the folder at Dock place 1.
    const TileContext inDockFolder = TileContext::folder(std::nullopt, 1, 0, 0);
    // The entries are asked for directly, with no view drawn, since this app sits inside a folder
    // and not on a tile of its own.
    const auto entries = HomeScreenTileMenu::forApp(*model, "com.x.g1", inDockFolder, true);
    const QString described = HomeScreenTileMenu::describe(entries);
    // Not on a page: every page may be chosen.
    EXPECT_TRUE(described.startsWith("Show Details\n---\nMove to Page\n  Page 1\n  Page 2\n  ---\n  New Page\n"));
    const auto out = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.title == "Take Out of Folder"; });
    // A failed assertion ends the test here, before the end iterator could be dereferenced.
    ASSERT_NE(out, entries.end());
    // An entry carries its own action and needs only the model, so it can be run without any
    // QMenu.
    out->act(*model);
    // Only the page is checked; the place on it is left open.
    EXPECT_TRUE(whereIs("com.x.g1").starts_with("Page 1 #"));
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
    // With the last argument false there are no entries at all, whatever the app.
    EXPECT_TRUE(HomeScreenTileMenu::forApp(*model, "com.x.g1", inDockFolder, false).empty());
}

TEST_F(PhoneScreenMenuTest, NamesFromTheDeviceShowAsTheyAre)
{
    using namespace HomeScreenTest;
    const std::string longName(3000, 'F');
    // The first array is the Dock and the ones after it are pages, so a1 is at place 0 of the
    // first page, next to both folders.
    model->setHomeScreenState(stateOf({PlistArray{app("com.x.d1")},
                                       PlistArray{app("com.x.a1"), folder("Health & Fitness", {appList({"com.x.f1"})}),
                                                  folder(longName, {appList({"com.x.f2"})})}}));
    auto view = drawing(0);
    QPointer<QMenu> menu = view->menuAt(pointIn(*view, TileContext::onPage(0, 0)));
    ASSERT_TRUE(menu);
    QStringList inFolderMenu;
    QString longTip;
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == "Move to Folder")
            for (QAction* entry : action->menu()->actions()) {
                // The separator is an action too, with an empty text. That makes four: two
                // folders, the separator and "New Folder…".
                inFolderMenu << entry->text();
                if (entry->text().startsWith("FFF"))
                    longTip = entry->toolTip();
            }
    ASSERT_EQ(inFolderMenu.size(), 4);
    // A name too long for a menu is shortened in its middle, whole in the tooltip.
    const QString shortened = inFolderMenu.takeAt(1);
    EXPECT_TRUE(shortened.contains(QChar(0x2026)));
    // The width is measured in the font used for menus, because the limit is in pixels and not in
    // characters.
    EXPECT_LE(QFontMetrics(QApplication::font("QMenu")).horizontalAdvance(shortened), 480);
    EXPECT_TRUE(longTip.contains(QString::fromStdString(longName)));
    // With the long name taken out, three texts remain. The "&" is doubled because Qt takes a
    // single one as the mark of a shortcut letter.
    EXPECT_EQ(inFolderMenu, (QStringList{"Health && Fitness", "", "New Folder\u2026"}));
    delete menu;
    ASSERT_TRUE(choose(*view, TileContext::onPage(0, 0), "Health && Fitness"));
    // The doubling exists only in the menu's text; the folder's name in the layout keeps its
    // single "&".
    EXPECT_EQ(whereIs("com.x.a1"), "Page 1 \u203A Health & Fitness #1");
    // The app has left its place, so the view must take in the new layout before the next point is
    // looked up.
    follow(*view, 0);

    // "New Folder…" asks for a folder of the app with its apps to be chosen.
    ASSERT_TRUE(choose(*view, TileContext::dock(0), "New Folder\u2026"));
    ASSERT_TRUE(model->pendingNewFolder().has_value());
    // The request comes from the menu and not from dropping one icon on another, and it names only
    // the app whose menu was used.
    EXPECT_FALSE(model->pendingNewFolder()->dropped());
    EXPECT_EQ(model->pendingNewFolder()->apps, std::set<std::string>{"com.x.d1"});
}

TEST_F(PhoneScreenMenuTest, FolderMenusRenameMoveAndTakeApart)
{
    auto view = drawing(0);
    // A folder in the Dock has no "Move Folder to Page" entry, unlike the one on a page below.
    EXPECT_EQ(menuOf(*view, TileContext::dock(1)),
              "Open Folder\n---\nRename Folder\u2026\nTake Folder Apart");
    EXPECT_EQ(menuOf(*view, TileContext::onPage(0, 3)), "Open Folder\n"
                                                        "---\n"
                                                        "Rename Folder\u2026\n"
                                                        "Move Folder to Page\n"
                                                        "  Page 1 [disabled]\n"
                                                        "  Page 2\n"
                                                        "  ---\n"
                                                        "  New Page\n"
                                                        "Take Folder Apart");
    // A folder in the Dock is asked for by its place there.
    ASSERT_TRUE(choose(*view, TileContext::dock(1), "Rename Folder\u2026"));
    ASSERT_TRUE(model->pendingFolderRename().has_value());
    // No page stands for the Dock, and the index is then the place in the Dock.
    EXPECT_EQ(model->pendingFolderRename()->page, std::nullopt);
    EXPECT_EQ(model->pendingFolderRename()->index, 1);
    EXPECT_EQ(model->pendingFolderRename()->name, "Dock Stuff");
    model->setPendingFolderRename(std::nullopt);
    ASSERT_TRUE(choose(*view, TileContext::dock(1), "Open Folder"));
    EXPECT_EQ(model->openFolder(), (FolderRef{std::nullopt, 1}));
    // "Page 2" is found inside the "Move Folder to Page" submenu. The whole folder moves, so f1 is
    // still in "Work" afterwards.
    ASSERT_TRUE(choose(*view, TileContext::onPage(0, 3), "Page 2"));
    EXPECT_TRUE(whereIs("com.x.f1").starts_with("Page 2 \u203A Work"));
    follow(*view, 0);
    ASSERT_TRUE(choose(*view, TileContext::dock(1), "Take Folder Apart"));
    // This only rules out a place inside a Dock folder; where exactly the app lands is not fixed
    // here.
    EXPECT_FALSE(whereIs("com.x.g1").starts_with("Dock \u203A"));

    // The second argument turns editing off, and the view then returns no menu even on a tile that
    // holds an app.
    auto readOnly = drawing(0, false);
    EXPECT_EQ(readOnly->menuAt(pointIn(*readOnly, TileContext::onPage(0, 0))), nullptr);
}

TEST_F(PhoneScreenMenuTest, RemovingAStackHappensAtOnceAndClearsTheSelection)
{
    auto view = drawing(0);
    const TileContext stackS = TileContext::onPage(0, 2);
    // The id is taken while the stack still exists, because it is needed after the removal to show
    // that the widget is gone.
    const std::string id = widgetAt(*view, stackS);
    // Selecting the stack first gives the removal a selection to clear; otherwise the check for an
    // empty one would prove nothing.
    ASSERT_TRUE(choose(*view, stackS, "Show Details"));
    EXPECT_EQ(model->selectedWidgetID(), id);
    ASSERT_TRUE(choose(*view, stackS, "Remove Stack\u2026"));
    EXPECT_FALSE(model->selectedWidgetID().has_value());
    // Despite the "…" in its title the entry edits the layout directly, and the removal counts as
    // one move.
    EXPECT_EQ(model->homeScreenMoveCount(), 1);
    EXPECT_FALSE(model->editedHomeScreen()->widget(id).has_value());
}

TEST_F(PhoneScreenMenuTest, MoveToPageListsEveryPageThenANewOne)
{
    std::vector<std::int64_t> moved;
    // The callback only records the page it is given, so the index behind an entry can be checked
    // without changing the layout.
    const auto move = [&](AppModel&, std::int64_t page) { moved.push_back(page); };
    const auto described = [&](std::optional<std::int64_t> current) {
        return HomeScreenTileMenu::describe({HomeScreenTileMenu::moveToPage(*model, "Move to Page", current, move)});
    };
    using namespace HomeScreenTest;
    // The empty first array is the Dock, which leaves three pages with indexes 0 to 2.
    model->setHomeScreenState(stateOf({PlistArray{}, appList({"com.x.a"}), appList({"com.x.b"}), appList({"com.x.c"})}));
    EXPECT_EQ(described(1), "Move to Page\n  Page 1\n  Page 2 [disabled]\n  Page 3\n  ---\n  New Page");
    EXPECT_EQ(described(std::nullopt), "Move to Page\n  Page 1\n  Page 2\n  Page 3\n  ---\n  New Page");
    // The last entry is "New Page". It passes the index just past the existing pages, here 3.
    HomeScreenTileMenu::moveToPage(*model, "Move to Page", 1, move).entries.back().act(*model);
    EXPECT_EQ(moved, std::vector<std::int64_t>{3});

    // Without a layout no page is listed, but a new one is still offered, and its index is 0.
    model->setHomeScreenState(std::nullopt);
    EXPECT_EQ(described(std::nullopt), "Move to Page\n  ---\n  New Page");
    HomeScreenTileMenu::moveToPage(*model, "Move to Page", std::nullopt, move).entries.back().act(*model);
    EXPECT_EQ(moved, (std::vector<std::int64_t>{3, 0}));
}

TEST_F(PhoneScreenMenuTest, AMenuLeftOpenClosesUnusedWhenTheHomeScreenIsReplaced)
{
    auto view = drawing(0);
    view->show();
    // Each change makes the layout that the open menu was built from out of date, in a different
    // way.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a rescan reads the layout again",
         [&] {
             using namespace HomeScreenTest;
             model->setHomeScreenState(stateOf({PlistArray{app("com.x.d1")}, appList({"com.x.a1", "com.x.a2"})}));
         }},
        {"another device", [&] { model->setSelectedUDID(std::string("another")); }},
        {"the edits are discarded", [&] { model->discardHomeScreenEdits(); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Undoes what the round before may have left: the second change selects another device,
        // and all of them alter the layout.
        model->setSelectedUDID(std::nullopt);
        resetHomeScreen();
        // The menu is built from an edited copy.
        model->moveHomeScreenApp("com.x.b1", DeviceCore::HomeScreenState::Destination::page(0, 0));
        follow(*view, 0);
        // A QPointer turns null when the menu is deleted, so the checks below can tell a closed
        // menu from one that no longer exists.
        QPointer<QMenu> menu = view->menuAt(pointIn(*view, TileContext::onPage(0, 0)));
        ASSERT_TRUE(menu);
        // popup() returns at once, where exec() would wait for the user, so the change can happen
        // while the menu is open.
        menu->popup(view->mapToGlobal(QPoint(10, 10)));
        // Fetched before the change, because the menu may not be there to ask afterwards.
        QAction* details = menu->actions().front();
        change();
        // Either outcome is accepted here: the menu is already deleted, or it is only hidden.
        EXPECT_FALSE(menu && menu->isVisible());
        // Even an entry still reached does nothing now.
        if (menu)
            details->trigger();
        EXPECT_FALSE(model->homeScreenSelection().has_value());
        Sorrelby::drainEvents();
        // Objects given to deleteLater() wait for a deferred-delete event. Sending these by hand
        // lets the deletion be checked within the round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(menu);
    }
}

TEST_F(PhoneScreenMenuTest, TheAppsOtherPlacesOpenSafely)
{
    using namespace HomeScreenTest;
    using AppStoreMetadata::StoreListing;
    model->setHomeScreenState(stateOf({PlistArray{}, PlistArray{app("com.authy"), app("com.x.files")}}));
    model->setApps({RowTest::app("com.authy", [](DeviceCore::InstalledApp& a) { a.displayName = "Authy"; }),
                    RowTest::app("com.x.files", [](DeviceCore::InstalledApp& a) { a.supportsFileSharing = true; })});
    // The two listings differ in the kind of link: one is https, the other a file address. Only
    // the first gets an App Store entry.
    model->setStore({{"com.authy", RowTest::listed("Authy", [](StoreListing& l) { l.storeURL = "https://apps.example/authy"; })},
                     {"com.x.files", RowTest::listed("Files", [](StoreListing& l) { l.storeURL = "file:///etc/passwd"; })}});
    auto view = drawing(0);
    std::vector<QUrl> opened;
    // Replaces the opening of links, so that the address is recorded and no browser starts.
    view->openLink = [&](const QUrl& url) { opened.push_back(url); };
    const TileContext authy = TileContext::onPage(0, 0);
    const TileContext files = TileContext::onPage(0, 1);
    const QString sensitive = menuOf(*view, authy);
    // Only the last group of the menu is compared; on failure the whole menu is printed.
    EXPECT_TRUE(sensitive.endsWith("---\n"
                                   "Get AI Help Before Deleting\u2026\n"
                                   "View in the App Store\n"
                                   "Ask AI How to Clear Its Data\u2026\n"
                                   "Show in Apps List"))
        << sensitive.toStdString();
    // A store page that is no https link is not offered; the documents open in their sheet.
    EXPECT_TRUE(menuOf(*view, files).endsWith("---\n"
                                              "Show Documents & Files\u2026\n"
                                              "Show in Apps List"));

    ASSERT_TRUE(choose(*view, authy, "View in the App Store"));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://apps.example/authy")});
    // The before-deleting question, even when the sheet last asked another.
    model->setAIAssistTopic(AIAssist::Topic::clearData(5));
    ASSERT_TRUE(choose(*view, authy, "Get AI Help Before Deleting\u2026"));
    EXPECT_EQ(model->aiAssistTopic(), AIAssist::Topic::beforeDeleting());
    ASSERT_TRUE(model->aiAssistRow().has_value());
    EXPECT_EQ(model->aiAssistRow()->bundleID(), "com.authy");

    // The menu shows the "&" as it is.
    ASSERT_TRUE(choose(*view, files, "Show Documents && Files\u2026"));
    ASSERT_TRUE(model->documentsRow().has_value());
    EXPECT_EQ(model->documentsRow()->bundleID(), "com.x.files");
    // This replaces the selection with the one app and also switches the window's page to the apps
    // list.
    ASSERT_TRUE(choose(*view, files, "Show in Apps List"));
    EXPECT_EQ(model->selection(), std::set<std::string>{"com.x.files"});
    EXPECT_EQ(model->page(), Page::apps);
}

} // namespace
} // namespace Sorrelby
