/*
 * Checks the app context menu in three stages: facts gathered from the model, items derived from
 * those facts, and a QMenu built from the items. The first two tests fill in the facts by hand and
 * compare a text form of the items, so they need no model. The fixture tests read the facts from a
 * live model, build the menu and trigger its actions, then look at the model's tray, pending
 * uninstall, checklist or AI question. Facts are a snapshot, so a test that changes the model
 * gathers them again before it expects different items.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/apps/AppContextMenu.h"

#include <QMenu>

namespace Sorrelby {
namespace {

using namespace RowTest;
using Facts = AppContextMenu::Facts;

// Used both as the selected device and as the end of the "privacy.checklist." key; the stored
// checklist is found only while the two agree.
constexpr const char* udid = "00008120-0000000000000005";

// One line per item: a separator reads "---" and a disabled item has " [disabled]" after its
// title. No line break follows the last line, so a check for a title plus a line break works only
// for an item that is not last.
QString menu(const Facts& facts) { return AppContextMenu::describe(AppContextMenu::items(facts)); }

// The starting point for enabled menus: a ready device whose Home Screen has been read. The row
// stays unset, so the single-app items are missing until a test adds one.
Facts readyFacts(std::set<std::string> target)
{
    Facts facts;
    facts.target = std::move(target);
    facts.ready = true;
    facts.homeScreenKnown = true;
    return facts;
}

TEST(AppContextMenuTest, GoldenMenusForSeveralAppsAndForNone)
{
    // With no target and no device the five general items stay in the menu, all disabled, and the
    // device is called iPhone. "Maybe Delete" stands in straight quotes and "Privacy Review" in
    // curly ones; the comparison is exact.
    EXPECT_EQ(menu(Facts{}), "Add to Recycle Bin [disabled]\n"
                             "Uninstall Now\u2026 [disabled]\n"
                             "Move to \"Maybe Delete\" Folder for Two Weeks [disabled]\n"
                             "Add to Privacy Checklist [disabled]\n"
                             "Move to \u201CPrivacy Review\u201D Folder on the iPhone [disabled]\n"
                             "---");

    Facts two = readyFacts({"com.example.a", "com.example.b"});
    two.deviceWord = "iPad";
    // The item says Remove only when the whole target is on the list: {a, b} lies within {a, b,
    // c}, and the extra c does not matter. With {a} alone, further down, b is missing and the item
    // turns back into Add.
    two.checklist = {"com.example.a", "com.example.b", "com.example.c"};
    EXPECT_EQ(menu(two), "Add to Recycle Bin\n"
                         "Uninstall Now\u2026\n"
                         "Move to \"Maybe Delete\" Folder for Two Weeks\n"
                         "Remove from Privacy Checklist\n"
                         "Move to \u201CPrivacy Review\u201D Folder on the iPad\n"
                         "---");
    two.checklist = {"com.example.a"};
    EXPECT_TRUE(menu(two).contains("Add to Privacy Checklist\n")) << "one of them is not on the list";

    // A ready device whose Home Screen is not read yet, or a device that is not ready: no folders.
    Facts unread = readyFacts({"com.example.a"});
    unread.homeScreenKnown = false;
    // The row brings in the single-app items; without it there would be no "Show on Home Screen"
    // line to find disabled.
    unread.row = row(app("com.example.a"));
    EXPECT_TRUE(menu(unread).contains("Two Weeks [disabled]"));
    EXPECT_TRUE(menu(unread).contains("iPhone [disabled]"));
    EXPECT_TRUE(menu(unread).contains("Show on Home Screen [disabled]"));
    Facts unready = readyFacts({"com.example.a", "com.example.b"});
    // The Home Screen still counts as read here, so it is the missing readiness alone that
    // disables the folder item.
    unready.ready = false;
    EXPECT_TRUE(menu(unready).contains("Two Weeks [disabled]"));
}

TEST(AppContextMenuTest, OneAppGetsItsOwnGroup)
{
    Facts one = readyFacts({"com.example.notes"});
    one.row = row(app("com.example.notes"), listed("Notes", [](StoreListing& l) { l.storeURL = "https://apps.example/n"; }));
    one.rowOnHomeScreen = true;
    EXPECT_EQ(menu(one), "Add to Recycle Bin\n"
                         "Uninstall Now\u2026\n"
                         "Move to \"Maybe Delete\" Folder for Two Weeks\n"
                         "Add to Privacy Checklist\n"
                         "Show Settings to Check\u2026\n"
                         "Move to \u201CPrivacy Review\u201D Folder on the iPhone\n"
                         "---\n"
                         "Show on Home Screen\n"
                         "View in the App Store\n"
                         "Get AI Help Before Deleting\u2026\n"
                         "---\n"
                         "Ask AI How to Clear Its Data\u2026");

    // The store answer, the sharing flag and the place of the app are inputs; storeItem is the
    // expected outcome. An empty store means that no answer has come yet, which differs from the
    // answer "not listed".
    struct Case {
        const char* what;
        std::optional<StoreLookupResult> store;
        bool shares;
        bool onHomeScreen;
        bool storeItem;
    };
    // None of these cases may show the store item; the full menu above, with its https page,
    // covers the one that does.
    const Case cases[] = {
        {"no listing", StoreLookupResult::notListed(), false, true, false},
        {"a listing without a page", listed("N"), false, true, false},
        {"a page that is no https link", listed("N", [](StoreListing& l) { l.storeURL = "file:///etc/passwd"; }), false, true,
         false},
        {"no answer yet", std::nullopt, false, true, false},
        {"an app in the App Library only, sharing files", listed("N"), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Facts facts = readyFacts({"com.example.notes"});
        facts.row = row(app("com.example.notes", [&](InstalledApp& a) { a.supportsFileSharing = c.shares; }), c.store);
        facts.rowOnHomeScreen = c.onHomeScreen;
        const QString shown = menu(facts);
        EXPECT_EQ(shown.contains("View in the App Store"), c.storeItem);
        // The expected text runs from the separator straight to the AI item, so a store item
        // slipping in between would break the match as well. For "no listing" it is "---", "Show
        // on Home Screen" and "Get AI Help", each on its own line.
        EXPECT_TRUE(shown.contains("---\nShow on Home Screen" + QString(c.onHomeScreen ? "\n" : " [disabled]\n") +
                                   "Get AI Help"))
            << shown.toStdString();
        // File sharing swaps the last item: an app that shares files offers its documents, any
        // other one offers the AI question about clearing data. One of the two titles is present,
        // never both.
        EXPECT_EQ(shown.contains("Show Documents & Files\u2026"), c.shares);
        EXPECT_EQ(shown.contains("Ask AI How to Clear Its Data\u2026"), !c.shares);
        if (!c.onHomeScreen) {
            // The line break straight after the title is what proves that no " [disabled]"
            // follows.
            EXPECT_TRUE(shown.contains("Two Weeks\n")) << "the folder items stay enabled";
        }
    }

    // The target has one app but there is no row for it: the single-app group depends on the row,
    // not on the size of the target.
    Facts vanished = readyFacts({"com.example.gone"});
    EXPECT_FALSE(menu(vanished).contains("Show on Home Screen")) << "no row: as for several apps";
}

class AppContextMenuModelTest : public ViewTest::ModelWidgetTest {};

TEST_F(AppContextMenuModelTest, TheFactsComeFromEveryRowTheStoredChecklistAndTheLayout)
{
    // The search below hides com.example.a from the visible rows, which is what makes the lookup
    // of its row worth checking.
    model->setApps({app("com.example.a"), app("com.example.b")});
    model->setSearchText("com.example.b");
    Facts facts = AppContextMenu::facts(*model, {"com.example.a"});
    ASSERT_TRUE(facts.row) << "found among every row, not only the visible ones";
    EXPECT_EQ(facts.row->bundleID(), "com.example.a");
    EXPECT_FALSE(facts.homeScreenKnown);
    EXPECT_TRUE(facts.checklist.empty()) << "no device selected";

    model->setSelectedUDID(std::string(udid));
    // Written into the defaults directly, not through the model. com.example.z belongs to no app
    // of the model and is still expected back, so stored ids are not filtered by what is
    // installed.
    model->defaults()->set(std::string("privacy.checklist.") + udid,
                           DefaultsValue::strings({"com.example.a", "com.example.z"}));
    using DeviceCore::Plist;
    using DeviceCore::PlistArray;
    using DeviceCore::PlistDictionary;
    const Plist icon(PlistDictionary{{"bundleIdentifier", Plist("com.example.b")}, {"displayIdentifier", Plist("com.example.b")}});
    // The raw state is a list of lists: the first is empty, the second holds the icon of b. Since
    // a is in neither, it counts as being in the App Library only, although the Home Screen as a
    // whole is now known.
    model->setHomeScreenState(DeviceCore::HomeScreenState::fromRaw(Plist(PlistArray{Plist(PlistArray{}), Plist(PlistArray{icon})})));
    facts = AppContextMenu::facts(*model, {"com.example.a"});
    EXPECT_EQ(facts.checklist, (std::set<std::string>{"com.example.a", "com.example.z"}));
    EXPECT_TRUE(facts.homeScreenKnown);
    EXPECT_FALSE(facts.rowOnHomeScreen) << "only in the App Library";
    EXPECT_TRUE(AppContextMenu::facts(*model, {"com.example.b"}).rowOnHomeScreen);

    // The built menu: its live items act on the target, a waiting one is disabled with its tip.
    std::vector<QUrl> opened;
    QWidget parent;
    const auto items = AppContextMenu::items(AppContextMenu::facts(*model, {"com.example.a", "com.example.b"}));
    QMenu* built = AppContextMenu::build(*model, items, {"com.example.a", "com.example.b"},
                                         [&](const QUrl& url) { opened.push_back(url); }, &parent);
    const QList<QAction*> actions = built->actions();
    // Five general items and the closing separator. The indexes below rely on the menu's order: 0
    // is the bin, 1 the uninstall, 2 the "Maybe Delete" folder.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_FALSE(actions[2]->isEnabled()) << "no ready device";
    EXPECT_TRUE(actions[2]->statusTip().isEmpty());
    actions[0]->trigger();
    EXPECT_EQ(model->tray(), (std::vector<std::string>{"com.example.a", "com.example.b"}));
    // Unlike the folder item, the uninstall item is enabled without a ready device, and the model
    // decides when it is triggered. That is why the same action, built once, does nothing here and
    // creates a request after the device becomes ready.
    ASSERT_TRUE(actions[1]->isEnabled());
    EXPECT_EQ(actions[1]->text(), "Uninstall Now\u2026");
    actions[1]->trigger();
    EXPECT_FALSE(model->pendingUninstall()) << "no ready device: the model drops the request";
    model->setConnectionState(DeviceCore::ConnectionState::ready(DeviceCore::DeviceInfo{}));
    actions[1]->trigger();
    ASSERT_TRUE(model->pendingUninstall());
    EXPECT_EQ(model->pendingUninstall()->items.size(), 2u);
    EXPECT_EQ(model->pendingUninstall()->origin, UninstallRequest::Origin::direct);
    // Deleting a QObject also takes it out of its parent's children, so the parent, destroyed
    // later, does not delete it a second time.
    delete built;
}

TEST_F(AppContextMenuModelTest, TheChecklistItemsAddAndThenOfferToRemove)
{
    model->setApps({app("com.example.a"), app("com.example.b")});
    model->setSelectedUDID(std::string(udid));
    QWidget parent;
    // Each call gathers facts and builds a menu anew, because the titles are settled when the
    // items are made. Matching the exact title shows which of Add and Remove is offered. A failing
    // ASSERT leaves only this lambda, and the test goes on after it.
    const auto trigger = [&](const std::set<std::string>& target, const QString& title) {
        const auto items = AppContextMenu::items(AppContextMenu::facts(*model, target));
        QMenu* built = AppContextMenu::build(*model, items, target, {}, &parent);
        QAction* found = nullptr;
        for (QAction* action : built->actions())
            if (action->text() == title)
                found = action;
        ASSERT_TRUE(found) << title.toStdString() << "\n" << AppContextMenu::describe(items).toStdString();
        EXPECT_TRUE(found->isEnabled());
        found->trigger();
        delete built;
    };
    trigger({"com.example.a"}, "Add to Privacy Checklist");
    EXPECT_EQ(model->privacyChecklist(), (std::vector<std::string>{"com.example.a"}));
    // Here a is already listed and b is not, so the item says Add; a keeps its place and is not
    // entered twice.
    trigger({"com.example.a", "com.example.b"}, "Add to Privacy Checklist");
    EXPECT_EQ(model->privacyChecklist(), (std::vector<std::string>{"com.example.a", "com.example.b"}));
    trigger({"com.example.a"}, "Remove from Privacy Checklist");
    EXPECT_EQ(model->privacyChecklist(), (std::vector<std::string>{"com.example.b"}));
}

TEST_F(AppContextMenuModelTest, TheFolderItemsWaitForTheHomeScreenRead)
{
    model->setApps({app("com.example.a")});
    model->setConnectionState(DeviceCore::ConnectionState::ready(DeviceCore::DeviceInfo{}));
    const auto folderItems = [&] {
        std::vector<bool> enabled;
        for (const auto& item : AppContextMenu::items(AppContextMenu::facts(*model, {"com.example.a"})))
            if (item.action == AppContextMenu::Action::maybeDeleteFolder ||
                item.action == AppContextMenu::Action::privacyReviewFolder)
                enabled.push_back(item.enabled && item.byRule);
        return enabled;
    };
    EXPECT_EQ(folderItems(), (std::vector<bool>{false, false}));
    using DeviceCore::Plist;
    using DeviceCore::PlistArray;
    // A layout without a single icon is enough: what counts is that the Home Screen has been read,
    // not what is on it.
    model->setHomeScreenState(DeviceCore::HomeScreenState::fromRaw(Plist(PlistArray{Plist(PlistArray{})})));
    EXPECT_EQ(folderItems(), (std::vector<bool>{true, true})) << "the Home Screen is read";

    // Chosen without a session, they reach the model, which does nothing.
    QWidget parent;
    const auto items = AppContextMenu::items(AppContextMenu::facts(*model, {"com.example.a"}));
    QMenu* built = AppContextMenu::build(*model, items, {"com.example.a"}, {}, &parent);
    for (QAction* action : built->actions())
        if (action->isEnabled() && action->text().startsWith("Move to"))
            action->trigger();
    EXPECT_FALSE(model->toast());
    EXPECT_FALSE(model->isWritingHomeScreen());
    delete built;
}

TEST_F(AppContextMenuModelTest, TheAIItemsAskTheirOwnQuestion)
{
    // The app shares no files, so the clear-data item is offered, and its data size of 42 must
    // come back in the question as clearData(42).
    model->setApps({app("com.example.a", [](InstalledApp& a) { a.dataSize = 42; })});
    QWidget parent;
    const auto actionTitled = [](QMenu& menu, const QString& title) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    };
    const auto items = AppContextMenu::items(AppContextMenu::facts(*model, {"com.example.a"}));
    QMenu* built = AppContextMenu::build(*model, items, {"com.example.a"}, {}, &parent);
    QAction* clear = actionTitled(*built, "Ask AI How to Clear Its Data\u2026");
    QAction* before = actionTitled(*built, "Get AI Help Before Deleting\u2026");
    ASSERT_TRUE(clear && before);
    EXPECT_TRUE(clear->isEnabled() && before->isEnabled());
    clear->trigger();
    EXPECT_EQ(model->aiAssistTopic(), AIAssist::Topic::clearData(42));
    ASSERT_TRUE(model->aiAssistRow());
    EXPECT_EQ(model->aiAssistRow()->bundleID(), "com.example.a");
    // After the clear-data question, the before-deleting item still asks before deleting.
    model->setAIAssistRow(std::nullopt);
    // The row was emptied just before, so the last check shows this item setting it anew and not a
    // value left from the clear-data question.
    before->trigger();
    EXPECT_EQ(model->aiAssistTopic(), AIAssist::Topic::beforeDeleting());
    EXPECT_TRUE(model->aiAssistRow());
    delete built;
}

} // namespace
} // namespace Sorrelby
