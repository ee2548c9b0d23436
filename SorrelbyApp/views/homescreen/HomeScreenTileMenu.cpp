/*
 * Describes the context menus of app, folder and widget tiles as plain Entry values, then turns
 * them into a QMenu. The forApp, forFolder and forWidget functions read the model once and store
 * what each choice needs inside its closure; build wires those closures to Qt actions. A
 * description is therefore a snapshot, and build closes the menu when the model signals that the
 * Home Screen or the selected device changed. Clicks on apps and folders go straight to the model
 * through clickApp and toggleFolder.
 */
#include "SorrelbyApp/views/homescreen/HomeScreenTileMenu.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/HTTPSClient.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace Sorrelby {

namespace {

using Entry = HomeScreenTileMenu::Entry;
using Entries = HomeScreenTileMenu::Entries;
using Destination = DeviceCore::HomeScreenState::Destination;

// The closure gets the model at the moment of choosing, so it should capture ids and indexes by
// value and no references into the model. An empty closure is allowed for an entry that carries a
// link.
Entry action(const QString& title, std::function<void(AppModel&)> act, bool enabled = true)
{
    Entry entry;
    entry.title = title;
    entry.act = std::move(act);
    entry.enabled = enabled;
    return entry;
}

Entry separator()
{
    Entry entry;
    entry.kind = Entry::Kind::separator;
    return entry;
}

// A line to read, not to choose: it has no closure and is disabled, so describe marks it "
// [disabled]" too.
Entry text(const QString& title)
{
    Entry entry;
    entry.kind = Entry::Kind::text;
    entry.title = title;
    entry.enabled = false;
    return entry;
}

QString name(const std::string& text) { return ViewStyle::fromUtf8(text); }

// The entries of an app the current listing has.
void rowEntries(Entries& entries, const AppModel& model, const AppRow& row, const std::string& id)
{
    const std::vector<std::string> targets = model.homeScreenTargets(id);
    // The set drops repeated ids, so the number in the titles counts distinct apps: targets a, b,
    // a give "Add 2 Apps to Recycle Bin".
    const std::set<std::string> set(targets.begin(), targets.end());
    const auto n = static_cast<int>(set.size());
    const bool several = n > 1;
    const std::vector<std::string>& tray = model.tray();
    // Also true for an empty set, so without targets the bin entry is disabled.
    const bool allInBin = std::all_of(set.begin(), set.end(),
                                      [&](const std::string& each) { return std::find(tray.begin(), tray.end(), each) != tray.end(); });
    entries.push_back(separator());
    // The closure holds the targets found when the menu was described; a later change of the pick
    // does not alter what goes into the bin.
    entries.push_back(action(several ? QStringLiteral("Add %1 Apps to Recycle Bin").arg(n) : QStringLiteral("Add to Recycle Bin"),
                             [id, set, several](AppModel& m) {
                                 // A single app becomes the selected one first. A group skips
                                 // this, as selecting one app would misstate what is acted on, and
                                 // has its selection cleared once it is in the bin.
                                 if (!several)
                                     m.selectFromHomeScreen(id);
                                 m.addToTray(set);
                                 if (several) {
                                     m.setSelection({});
                                     m.setHomeScreenSelection(std::nullopt);
                                 }
                             },
                             !allInBin));
    // Needs a ready connection, no scan under way and no uninstall running. This is read when the
    // menu is described and not again when the entry is chosen.
    const bool canUninstall =
        model.connectionState().isReady() && model.scanPhase() == AppModel::ScanPhase::idle && !model.isUninstalling();
    entries.push_back(action(several ? QStringLiteral("Uninstall %1 Apps Now\u2026").arg(n) : QStringLiteral("Uninstall Now\u2026"),
                             [id, set, several](AppModel& m) {
                                 if (!several)
                                     m.selectFromHomeScreen(id);
                                 m.requestUninstall(set);
                             },
                             canUninstall));
    entries.push_back(separator());
    if (row.sensitive())
        // Always this question, whatever the sheet asked last.
        entries.push_back(action("Get AI Help Before Deleting\u2026", [id](AppModel& m) {
            // The row is looked up again by id on choosing, since the listing may have changed
            // while the menu was open; an app that is gone makes the entry do nothing. The file
            // and data entries below work the same way.
            if (const auto found = m.rowsByID().find(id); found != m.rowsByID().end())
                m.askAI(found->second, AIAssist::Topic::beforeDeleting());
        }));
    if (const auto address = row.storeURL()) {
        const QString link = name(*address);
        // An address that does not parse leaves the entry out altogether, instead of showing one
        // that opens nothing.
        if (HTTPSClient::parseURL(link)) {
            // The closure stays empty because fill connects an entry with a link to the opener and
            // ignores its closure.
            Entry store = action("View in the App Store", {});
            store.link = link;
            entries.push_back(store);
        }
    }
    if (row.supportsFileSharing()) {
        entries.push_back(action("Show Documents & Files\u2026", [id](AppModel& m) {
            if (const auto found = m.rowsByID().find(id); found != m.rowsByID().end())
                m.showDocuments(found->second);
        }));
    } else {
        entries.push_back(action("Ask AI How to Clear Its Data\u2026", [id](AppModel& m) {
            if (const auto found = m.rowsByID().find(id); found != m.rowsByID().end())
                m.askAI(found->second, AIAssist::Topic::clearData(found->second.dataSize()));
        }));
    }
    entries.push_back(action("Show in Apps List", [id](AppModel& m) {
        m.setSelection({id});
        m.setPage(Page::apps);
    }));
}

// The entries of an icon the listing does not have.
void iconEntries(Entries& entries, const AppModel& model, const std::string& id)
{
    using Kind = AppModel::HomeScreenItemKind;
    const Kind kind = model.homeScreenKind(id);
    switch (kind) {
    case Kind::builtIn: entries.push_back(text("Built-in app")); break;
    case Kind::notDownloaded: entries.push_back(text("Not downloaded")); break;
    case Kind::bookmark: entries.push_back(text("Home Screen bookmark")); break;
    case Kind::installed:
    case Kind::unknown: entries.push_back(text("Not in the app list")); break;
    }
    // Only an icon that is not downloaded can be deleted here; the other kinds end with their line
    // of text.
    if (kind != Kind::notDownloaded)
        return;
    entries.push_back(separator());
    entries.push_back(action("Delete This Icon\u2026", [id](AppModel& m) { m.requestDeleteNotDownloaded({id}); }));
    const auto icons = model.notDownloadedApps();
    // With a single icon the entry above already covers it. With three, the title reads "Delete
    // All 3 Not-Downloaded Icons…" and the closure keeps the three ids found now.
    if (icons.size() > 1) {
        std::vector<std::string> all;
        for (const auto& icon : icons)
            all.push_back(icon.bundleID);
        entries.push_back(action(QStringLiteral("Delete All %1 Not-Downloaded Icons\u2026").arg(icons.size()),
                                 [all](AppModel& m) { m.requestDeleteNotDownloaded(all); }));
    }
}

} // namespace

// Titles count from 1 while the callback gets indexes from 0. With three pages, "Page 1" to "Page
// 3" pass 0 to 2, and "New Page" passes 3, one past the last. Without a layout only "New Page"
// remains, passing 0. The caller's callback decides what is moved, so apps and folders share this
// submenu.
Entry HomeScreenTileMenu::moveToPage(const AppModel& model, const QString& title, std::optional<std::int64_t> currentPage,
                                     std::function<void(AppModel&, std::int64_t)> move)
{
    Entry menu;
    menu.kind = Entry::Kind::submenu;
    menu.title = title;
    const auto layout = model.homeScreen();
    const auto pages = layout ? static_cast<std::int64_t>(layout->pages.size()) : 0;
    for (std::int64_t i = 0; i < pages; ++i)
        menu.entries.push_back(action(QStringLiteral("Page %1").arg(i + 1), [move, i](AppModel& m) { move(m, i); },
                                      currentPage != i));
    menu.entries.push_back(separator());
    menu.entries.push_back(action("New Page", [move, pages](AppModel& m) { move(m, pages); }));
    return menu;
}

HomeScreenTileMenu::Entries HomeScreenTileMenu::forApp(const AppModel& model, const std::string& id,
                                                      const TileContext& context, bool interactive)
{
    Entries entries;
    // An empty list makes build return null, so a drawing that is not interactive gets no menu.
    if (!interactive)
        return entries;
    entries.push_back(action("Show Details", [id](AppModel& m) { m.selectFromHomeScreen(id); }));
    if (model.isEditingHomeScreen()) {
        entries.push_back(separator());
        // An app in the Dock stands on no page, so none may be disabled as its current one. An app
        // in a folder keeps the folder's page, which is disabled here and reached through "Take
        // Out of Folder" instead.
        const std::optional<std::int64_t> page = context.kind == TileContext::Kind::dock ? std::nullopt : context.page;
        entries.push_back(moveToPage(model, "Move to Page", page,
                                     [id](AppModel& m, std::int64_t n) { m.moveHomeScreenApp(id, Destination::page(n)); }));
        Entry folders;
        folders.kind = Entry::Kind::submenu;
        folders.title = "Move to Folder";
        const auto listed = model.homeScreenFolders();
        for (const AppModel::HomeScreenFolder& folder : listed) {
            // The folder is remembered by its place and not its name, which holds only as long as
            // the layout does; that is one reason build closes the menu on a change.
            const Destination into{Destination::Folder{folder.page, folder.index, std::nullopt, std::nullopt}};
            folders.entries.push_back(action(name(folder.name), [id, into](AppModel& m) { m.moveHomeScreenApp(id, into); }));
        }
        // Keeps the separator from standing first when there are no folders.
        if (!listed.empty())
            folders.entries.push_back(separator());
        folders.entries.push_back(
            action("New Folder\u2026", [id](AppModel& m) { m.requestFolder(std::set<std::string>{id}); }));
        entries.push_back(folders);
        if (context.kind == TileContext::Kind::folder) {
            // Out of a Dock folder, the app goes to the first page.
            const std::int64_t to = context.page.value_or(0);
            entries.push_back(action("Take Out of Folder", [id, to](AppModel& m) { m.moveHomeScreenApp(id, Destination::page(to)); }));
        }
    }
    // The listing decides which ending the menu gets: full actions for a listed app, a short note
    // on its kind for any other icon.
    if (const auto row = model.rowsByID().find(id); row != model.rowsByID().end())
        rowEntries(entries, model, row->second, id);
    else
        iconEntries(entries, model, id);
    return entries;
}

void HomeScreenTileMenu::clickApp(AppModel& model, const std::string& id, Qt::KeyboardModifiers modifiers)
{
    // Shift is tested first, so Shift with Ctrl extends the pick and does not toggle it.
    if (modifiers & Qt::ShiftModifier)
        model.extendHomeScreenPick(id);
    else if ((modifiers & Qt::ControlModifier) || model.homeScreenPicking())
        model.toggleHomeScreenPick(id);
    else
        model.selectFromHomeScreen(id);
}

void HomeScreenTileMenu::toggleFolder(AppModel& model, const TileContext& context, int phone)
{
    // A folder tile inside a folder has no popover of its own.
    if (context.kind == TileContext::Kind::folder)
        return;
    // A Dock folder is identified by an empty page and its index, so it cannot be mistaken for the
    // folder at the same index on a page.
    const FolderRef ref{context.kind == TileContext::Kind::dock ? std::nullopt : context.page, context.index};
    // Both the folder and the drawing must match to close it. If the folder is open on drawing 0
    // and clicked on drawing 1, it moves to drawing 1 and stays open.
    if (model.openFolder() == ref && model.openFolderPhone() == phone) {
        model.setOpenFolder(std::nullopt);
        return;
    }
    // Set before the folder, so that the model already names the right drawing when the open
    // folder changes.
    model.setOpenFolderPhone(phone);
    model.setOpenFolder(ref);
}

HomeScreenTileMenu::Entries HomeScreenTileMenu::forFolder(const AppModel& model, const std::string& folderName,
                                                         const TileContext& context, bool interactive, int phone)
{
    Entries entries;
    if (!interactive)
        return entries;
    entries.push_back(action("Open Folder", [context, phone](AppModel& m) { toggleFolder(m, context, phone); }));
    // Outside editing, opening is the only choice; the entries below change the layout.
    if (!model.isEditingHomeScreen() || context.kind == TileContext::Kind::folder)
        return entries;
    const std::optional<std::int64_t> page = context.kind == TileContext::Kind::dock ? std::nullopt : context.page;
    const std::int64_t index = context.index;
    entries.push_back(separator());
    entries.push_back(action("Rename Folder\u2026", [page, index, folderName](AppModel& m) {
        m.setPendingFolderRename(FolderRenameRequest(page, index, folderName));
    }));
    // A folder in the Dock has no page to start from, and moveHomeScreenFolder needs one, so it
    // gets no such submenu.
    if (page)
        entries.push_back(moveToPage(model, "Move Folder to Page", page, [from = *page, index](AppModel& m, std::int64_t n) {
            m.moveHomeScreenFolder(from, index, n, std::nullopt);
        }));
    entries.push_back(action("Take Folder Apart", [page, index, folderName](AppModel& m) { m.dissolveFolder(page, index, folderName); }));
    return entries;
}

HomeScreenTileMenu::Entries HomeScreenTileMenu::forWidget(const AppModel& model, const TileContext& context, bool interactive)
{
    Entries entries;
    // Widgets are found by page and index, so a tile in the Dock, in a folder or without a page
    // has no menu.
    if (!interactive || context.kind != TileContext::Kind::page || !context.page)
        return entries;
    const auto widget = model.widgetAt(*context.page, context.index);
    if (!widget)
        return entries;
    // The closures keep the id and not the position, so they still name the same widget if others
    // shift.
    const std::string id = widget->id;
    entries.push_back(action("Show Details", [id](AppModel& m) { m.setSelectedWidgetID(id); }));
    entries.push_back(separator());
    // Removed at once: the stack's ellipsis asks nothing more.
    entries.push_back(action(widget->isStack ? "Remove Stack\u2026" : "Remove Widget", [id](AppModel& m) { m.removeWidget(id); }));
    return entries;
}

QString HomeScreenTileMenu::describe(const Entries& entries)
{
    QStringList lines;
    // A std::function, because a lambda held in auto could not call itself by name for the
    // submenus.
    const std::function<void(const Entries&, const QString&)> add = [&](const Entries& list, const QString& indent) {
        for (const Entry& entry : list) {
            if (entry.kind == Entry::Kind::separator) {
                lines << indent + "---";
                continue;
            }
            QString line = indent + entry.title;
            if (!entry.enabled)
                line += " [disabled]";
            if (!entry.statusTip.isEmpty())
                line += " \u2014 " + entry.statusTip;
            lines << line;
            // Each level adds two spaces. A "Move to Page" submenu on the first of two pages gives
            // "Move to Page", then "  Page 1 [disabled]" and "  Page 2", then "  ---" and "  New
            // Page".
            if (entry.kind == Entry::Kind::submenu)
                add(entry.entries, indent + "  ");
        }
    };
    add(entries, {});
    return lines.join('\n');
}

namespace {

// Fills one menu level and calls itself for each submenu. The closures and the opener are copied
// into the connections, so the entries may be destroyed once this returns.
void fill(QMenu& menu, QPointer<AppModel> owner, const Entries& entries, const LinkOpener& opener)
{
    for (const Entry& entry : entries) {
        switch (entry.kind) {
        case Entry::Kind::separator: menu.addSeparator(); break;
        case Entry::Kind::submenu: {
            QMenu* sub = menu.addMenu(QString());
            ViewStyle::setMenuText(*sub->menuAction(), entry.title);
            // QMenu hides its actions' tooltips by default and the setting is not inherited, so
            // each submenu turns it on for itself.
            sub->setToolTipsVisible(true);
            fill(*sub, owner, entry.entries, opener);
            break;
        }
        case Entry::Kind::text:
        case Entry::Kind::action: {
            QAction* item = menu.addAction(QString());
            ViewStyle::setMenuText(*item, entry.title);
            item->setEnabled(entry.enabled);
            if (!entry.statusTip.isEmpty()) {
                item->setStatusTip(entry.statusTip);
                item->setToolTip(entry.statusTip);
            }
            // A link takes precedence over a closure; an entry with neither is connected to
            // nothing.
            if (!entry.link.isEmpty()) {
                const QUrl url(entry.link);
                QObject::connect(item, &QAction::triggered, &menu, [opener, url] {
                    // Checked again on choosing, so that only an https address reaches the opener,
                    // and only if there is one.
                    if (opener && HTTPSClient::isHTTPS(url))
                        opener(url);
                });
            } else if (entry.act) {
                QObject::connect(item, &QAction::triggered, &menu, [owner, act = entry.act] {
                    // The QPointer turns null when the model is destroyed, so an entry chosen in a
                    // menu that outlives it does nothing.
                    if (owner)
                        act(*owner);
                });
            }
            break;
        }
        }
    }
}

} // namespace

// The caller still has to show the menu, and should check for null first.
QMenu* HomeScreenTileMenu::build(AppModel& model, const Entries& entries, LinkOpener opener, QWidget* parent)
{
    if (entries.empty())
        return nullptr;
    auto* menu = new QMenu(parent);
    // The menu deletes itself once closed, so a caller must not keep the plain pointer beyond
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    QPointer<AppModel> owner(&model);
    fill(*menu, owner, entries, opener);
    // Its entries name places of the Home Screen it was built from; another one makes them wrong.
    const auto closeOn = [&](auto signal) {
        // The menu is the connection's context object, so Qt drops the connection when the menu is
        // deleted and the captured pointer is not used after that.
        QObject::connect(&model, signal, menu, [menu] {
            // Disabled before closing, so that no entry can still act on a place that has changed.
            // The search is recursive and reaches the submenus' actions too.
            for (QAction* action : menu->findChildren<QAction*>())
                action->setEnabled(false);
            menu->close();
        });
    };
    closeOn(&AppModel::homeScreenStateChanged);
    closeOn(&AppModel::editedHomeScreenChanged);
    closeOn(&AppModel::selectedUDIDChanged);
    return menu;
}

} // namespace Sorrelby
