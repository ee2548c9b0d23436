/*
 * Turns a set of apps into a context menu in three steps: facts reads the state of the model,
 * items applies the menu's rules to those facts without touching the model, and build creates the
 * QMenu and connects its actions. describe renders the same item list as text. Clicks act on the
 * model as it is at that moment, so build needs the target the items were made for, and handlers
 * that need a row look it up by id again.
 */
#include "SorrelbyApp/views/apps/AppContextMenu.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/HTTPSClient.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QUrl>

namespace Sorrelby {

namespace {

using Action = AppContextMenu::Action;
using Item = AppContextMenu::Item;

} // namespace

AppContextMenu::Facts AppContextMenu::facts(const AppModel& model, std::set<std::string> target)
{
    Facts facts;
    facts.ready = model.connectionState().isReady();
    const auto layout = model.homeScreen();
    facts.homeScreenKnown = layout.has_value();
    if (target.size() == 1) {
        for (const AppRow& row : model.allRows())
            if (target.count(row.bundleID())) {
                facts.row = row;
                break;
            }
        // Stays false without a known layout, and items then shows the Home Screen entry disabled.
        if (facts.row && layout)
            facts.rowOnHomeScreen = layout->location(facts.row->bundleID()).has_value();
    }
    for (const std::string& bundleID : model.privacyChecklist())
        facts.checklist.insert(bundleID);
    facts.deviceWord = model.deviceWord();
    // Moved last, since the lookups above still read target.
    facts.target = std::move(target);
    return facts;
}

std::vector<Item> AppContextMenu::items(const Facts& facts)
{
    const bool any = !facts.target.empty();
    // Folder moves need a ready connection and a known layout besides a target; the two folder
    // entries stay in the menu, disabled, when one of these is missing.
    const bool folders = any && facts.ready && facts.homeScreenKnown;
    std::vector<Item> items;
    items.push_back({Action::addToTray, "Add to Recycle Bin", any, any, {}, {}});
    items.push_back({Action::uninstall, "Uninstall Now\u2026", any, any, {}, {}});
    items.push_back({Action::maybeDeleteFolder, "Move to \"Maybe Delete\" Folder for Two Weeks", folders, folders, {}, {}});
    // all_of is true for an empty set, so any keeps an empty target from offering removal. With
    // two targets and one of them listed, the entry offers adding.
    const bool allListed = any && std::all_of(facts.target.begin(), facts.target.end(),
                                              [&](const std::string& id) { return facts.checklist.count(id) > 0; });
    if (allListed)
        items.push_back({Action::removeFromChecklist, "Remove from Privacy Checklist", true, true, {}, {}});
    else
        items.push_back({Action::addToChecklist, "Add to Privacy Checklist", any, any, {}, {}});
    // A single id whose app has vanished has no row, and gets the short menu that several apps
    // get.
    const bool single = facts.target.size() == 1 && facts.row;
    if (single)
        items.push_back({Action::privacySteps, "Show Settings to Check\u2026", true, true, {}, {}});
    items.push_back({Action::privacyReviewFolder,
                     "Move to \u201CPrivacy Review\u201D Folder on the " + ViewStyle::fromUtf8(facts.deviceWord), folders,
                     folders, {}, {}});
    items.push_back({Action::separator, {}, true, true, {}, {}});
    if (!single)
        return items;

    const AppRow& row = *facts.row;
    const bool located = facts.homeScreenKnown && facts.rowOnHomeScreen;
    items.push_back({Action::locateOnHomeScreen, "Show on Home Screen", located, located, {}, {}});
    // The store entry appears when the row has an address that parseURL accepts; otherwise it is
    // left out instead of disabled.
    if (const auto address = row.storeURL()) {
        const QString link = ViewStyle::fromUtf8(*address);
        if (HTTPSClient::parseURL(link))
            items.push_back({Action::viewInStore, "View in the App Store", true, true, {}, link});
    }
    items.push_back({Action::aiHelp, "Get AI Help Before Deleting\u2026", true, true, {}, {}});
    items.push_back({Action::separator, {}, true, true, {}, {}});
    // Exactly one of the two data entries appears.
    if (row.supportsFileSharing())
        items.push_back({Action::showDocuments, "Show Documents & Files\u2026", true, true, {}, {}});
    else
        items.push_back({Action::askToClearData, "Ask AI How to Clear Its Data\u2026", true, true, {}, {}});
    return items;
}

QString AppContextMenu::describe(const std::vector<Item>& items)
{
    QStringList lines;
    for (const Item& item : items) {
        if (item.action == Action::separator) {
            lines << "---";
            continue;
        }
        QString line = item.title;
        // byRule is tested here, not enabled, so an item held back by its feature alone shows no
        // [disabled].
        if (!item.byRule)
            line += " [disabled]";
        if (!item.statusTip.isEmpty())
            line += " \u2014 " + item.statusTip;
        lines << line;
    }
    return lines.join('\n');
}

QMenu* AppContextMenu::build(AppModel& model, const std::vector<Item>& items, std::set<std::string> target,
                             LinkOpener opener, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Closing schedules the menu's deletion, so a caller must not use the pointer afterwards.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    // Becomes null if the model is destroyed while the menu is open; the handlers that use it
    // check first.
    QPointer<AppModel> owner(&model);
    for (const Item& item : items) {
        if (item.action == Action::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString());
        // Qt takes a lone & in an action's text as a shortcut marker, so a title like "Show
        // Documents & Files…" is not given to addAction directly.
        ViewStyle::setMenuText(*action, item.title);
        action->setEnabled(item.enabled);
        // The enum value travels with the action, so it can be identified without its title.
        action->setData(static_cast<int>(item.action));
        if (!item.statusTip.isEmpty()) {
            action->setStatusTip(item.statusTip);
            action->setToolTip(item.statusTip);
        }
        switch (item.action) {
        case Action::addToTray:
            // The lambda holds its own copy of the set, so a selection changed while the menu is
            // open does not alter what is acted on.
            QObject::connect(action, &QAction::triggered, menu, [owner, target] {
                if (owner)
                    owner->addToTray(target);
            });
            break;
        case Action::uninstall:
            QObject::connect(action, &QAction::triggered, menu, [owner, target] {
                if (owner)
                    owner->requestUninstall(target);
            });
            break;
        case Action::addToChecklist:
            QObject::connect(action, &QAction::triggered, menu, [owner, target] {
                if (owner)
                    owner->addToPrivacyChecklist(target);
            });
            break;
        case Action::removeFromChecklist:
            QObject::connect(action, &QAction::triggered, menu, [owner, target] {
                if (owner)
                    owner->removeFromPrivacyChecklist(target);
            });
            break;
        case Action::maybeDeleteFolder:
            QObject::connect(action, &QAction::triggered, menu, [owner, target] {
                if (owner)
                    owner->startMaybeDeleteTrial(target);
            });
            break;
        case Action::privacyReviewFolder:
            QObject::connect(action, &QAction::triggered, menu, [owner, target] {
                if (owner)
                    owner->moveToPrivacyReviewFolder(target);
            });
            break;
        case Action::privacySteps: {
            // begin() needs a target that is not empty; items adds this entry for exactly one app.
            const std::string id = *target.begin();
            QObject::connect(action, &QAction::triggered, menu, [owner, id] {
                if (!owner)
                    return;
                // The row is looked up at the click, so an app gone since the menu opened is
                // ignored.
                if (const auto found = owner->rowsByID().find(id); found != owner->rowsByID().end())
                    owner->setPrivacyStepsRow(found->second);
            });
            break;
        }
        case Action::locateOnHomeScreen: {
            const std::string id = *target.begin();
            QObject::connect(action, &QAction::triggered, menu, [owner, id] {
                if (owner)
                    owner->locateOnHomeScreen(id);
            });
            break;
        }
        case Action::viewInStore: {
            const QUrl url(item.link);
            QObject::connect(action, &QAction::triggered, menu, [opener, url] {
                // An empty opener makes the click do nothing, and the address must be https at
                // this point as well.
                if (opener && HTTPSClient::isHTTPS(url))
                    opener(url);
            });
            break;
        }
        case Action::showDocuments: {
            const std::string id = *target.begin();
            QObject::connect(action, &QAction::triggered, menu, [owner, id] {
                if (!owner)
                    return;
                if (const auto found = owner->rowsByID().find(id); found != owner->rowsByID().end())
                    owner->showDocuments(found->second);
            });
            break;
        }
        case Action::aiHelp:
        case Action::askToClearData: {
            // The before-deleting item always asks that question, whatever the sheet asked last.
            const Action chosen = item.action;
            const std::string id = *target.begin();
            QObject::connect(action, &QAction::triggered, menu, [owner, id, chosen] {
                if (!owner)
                    return;
                const auto found = owner->rowsByID().find(id);
                if (found == owner->rowsByID().end())
                    return;
                const AppRow& row = found->second;
                // The size is read at the click, so the question carries the current figure.
                owner->askAI(row, chosen == Action::aiHelp ? AIAssist::Topic::beforeDeleting()
                                                           : AIAssist::Topic::clearData(row.dataSize()));
            });
            break;
        }
        default:
            break;
        }
    }
    return menu;
}

} // namespace Sorrelby
