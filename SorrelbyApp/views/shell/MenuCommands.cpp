/*
 * Builds one set of menu actions and keeps their titles and enabled states in step with the model.
 * The constructor makes the actions with their handlers, connects the model's change signals to
 * refresh() and runs it once. After that fillMenuBar() can put the same action objects into
 * several menu bars, so a single refresh reaches them all. Handlers read the model when they are
 * triggered and pass the work on to the model, the scene or a helper. Only the list of open
 * windows differs: it is built anew whenever a Window menu is about to open.
 */
#include "SorrelbyApp/views/shell/MenuCommands.h"

#include "SorrelbyApp/views/shell/ContentView.h"
#include "SorrelbyApp/views/shell/SorrelbyScene.h"
#include "SorrelbyApp/views/sharing/Exporters.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/HelpLinks.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace Sorrelby {

// A missing name falls back to "Device", which gives "Connect to Device Now".
QString MenuCommands::connectTitle(const std::optional<std::string>& name)
{
    return "Connect to " + ViewStyle::fromUtf8(name ? *name : "Device") + " Now";
}

// The action belongs to this object, not to the menus that later show it, so deleting a menu
// leaves it alive. Its shortcut works only once the action has been added to a widget such as a
// menu.
QAction* MenuCommands::make(const QString& title)
{
    auto* action = new QAction(title, this);
    // Window context: a focused text field keeps its own editing keys.
    action->setShortcutContext(Qt::WindowShortcut);
    m_all.push_back(action);
    return action;
}

// The scene is the QObject parent and so deletes this object. Every action has to exist before the
// refresh() at the end, because that call uses the action pointers without checking them.
MenuCommands::MenuCommands(AppModel& model, SorrelbyScene& scene) : QObject(&scene), m_model(model), m_scene(scene)
{
    // File.
    newWindow = make("New Window");
    newWindow->setShortcut(QKeySequence("Ctrl+N"));
    connect(newWindow, &QAction::triggered, this, [this] { m_scene.newMainWindow(); });

    lookForDevices = make("Look for Devices");
    lookForDevices->setShortcut(QKeySequence("Ctrl+Alt+R"));
    connect(lookForDevices, &QAction::triggered, this, [this] { m_model.lookForDevices(); });

    connectNow = make({});
    // The text goes through setMenuText(), as it does in refresh(), which later puts the device's
    // name into it.
    ViewStyle::setMenuText(*connectNow, connectTitle(std::nullopt));
    connectNow->setShortcut(QKeySequence("Ctrl+Shift+K"));
    connect(connectNow, &QAction::triggered, this, [this] {
        if (const auto& udid = m_model.selectedUDID()) {
            // A copy, so that the argument stays valid if connecting changes the model's selected
            // UDID.
            const std::string chosen = *udid;
            m_model.connectNow(chosen);
        }
    });

    scan = make("Scan iPhone");
    scan->setShortcut(QKeySequence("Ctrl+R"));
    connect(scan, &QAction::triggered, this, [this] { m_model.scan(); });

    addSelectedToBin = make("Add Selected to Recycle Bin");
    addSelectedToBin->setShortcut(QKeySequence("Ctrl+T"));
    // Needs no check of its own: refresh() disables the action while the selection is empty or the
    // device isn't ready, and a disabled action doesn't trigger.
    connect(addSelectedToBin, &QAction::triggered, this, [this] { m_model.addToTray(m_model.selection()); });

    showSelectedOnHomeScreen = make("Show Selected on Home Screen");
    showSelectedOnHomeScreen->setShortcut(QKeySequence("Ctrl+Shift+L"));
    connect(showSelectedOnHomeScreen, &QAction::triggered, this, [this] {
        // The size check also makes begin() valid to dereference. With none or several apps
        // selected nothing happens, which matches the enabled state set in refresh().
        if (m_model.selection().size() == 1) {
            const std::string chosen = *m_model.selection().begin();
            m_model.locateOnHomeScreen(chosen);
        }
    });

    toggleBin = make("Show Recycle Bin Contents");
    toggleBin->setShortcut(QKeySequence("Ctrl+Shift+T"));
    connect(toggleBin, &QAction::triggered, this, [this] { m_model.setShowTray(!m_model.showTray()); });

    uninstallSelected = make("Uninstall Selected Now…");
    uninstallSelected->setShortcut(QKeySequence("Ctrl+Delete"));
    connect(uninstallSelected, &QAction::triggered, this, [this] {
        // Asked again at the time of the trigger, then the selection is copied, so the request
        // keeps its set of apps even if the selection changes meanwhile.
        if (m_model.canUninstallSelection()) {
            const std::set<std::string> chosen = m_model.selection();
            m_model.requestUninstall(chosen);
        }
    });

    deletionHistory = make("Deletion History");
    deletionHistory->setShortcut(QKeySequence("Ctrl+Shift+H"));
    // The history is part of the insights page, so this leads to the same place as Ctrl+4.
    connect(deletionHistory, &QAction::triggered, this, [this] { m_model.setPage(Page::insights); });

    exportCSV = make("Export Apps as CSV…");
    exportCSV->setShortcut(QKeySequence("Ctrl+Shift+E"));
    connect(exportCSV, &QAction::triggered, this, [this] {
        if (!m_model.apps().empty())
            Exporters::saveAppListCSV(m_model, QApplication::activeWindow());
    });

    manageStoredData = make("Manage Stored Data…");
    connect(manageStoredData, &QAction::triggered, this, [this] { m_scene.openWindow(SorrelbyScene::storedDataID); });

    settings = make("Settings…");
    settings->setShortcut(QKeySequence("Ctrl+,"));
    // On macOS Qt moves actions with titles like Settings, Quit or About into the application menu
    // by guessing from the text. NoRole turns that off and keeps the action in the menu where
    // fillMenuBar() puts it.
    settings->setMenuRole(QAction::NoRole);
    connect(settings, &QAction::triggered, this, [this] { m_scene.openWindow(SorrelbyScene::settingsID); });

    closeWindow = make("Close Window");
    closeWindow->setShortcut(QKeySequence("Ctrl+W"));
    connect(closeWindow, &QAction::triggered, this, [] {
        // Acts on whichever of the application's windows is active, main window or not; the
        // pointer is null when none is.
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    });

    quit = make("Quit");
    quit->setShortcut(QKeySequence("Ctrl+Q"));
    quit->setMenuRole(QAction::NoRole);
    connect(quit, &QAction::triggered, this, [this] { m_scene.quit(); });

    // View.
    const std::pair<Page, const char*> pageKeys[] = {{Page::dashboard, "Ctrl+1"}, {Page::apps, "Ctrl+2"},
                                                     {Page::homeScreen, "Ctrl+3"}, {Page::insights, "Ctrl+4"},
                                                     {Page::reinstall, "Ctrl+5"}, {Page::overview, "Ctrl+6"}};
    // fillMenuBar() names the same pages again and looks them up with pages[], which would insert
    // a null action for a page left out here. Keep the two lists in step.
    for (const auto& [page, key] : pageKeys) {
        QAction* action = make(ViewStyle::fromUtf8(Pages::title(page)));
        action->setShortcut(QKeySequence(key));
        // Captured by value, because `page` refers to an entry of a local array that is gone once
        // the constructor returns.
        const Page chosen = page;
        connect(action, &QAction::triggered, this, [this, chosen] { m_model.setPage(chosen); });
        pages[page] = action;
    }
    zoomIn = make("Zoom In");
    // On many keyboards + is typed as Shift and =, so Ctrl+= lets the command work without Shift.
    zoomIn->setShortcuts({QKeySequence("Ctrl+="), QKeySequence("Ctrl++")});
    // This 1.25 and the 0.8 of Zoom Out are reciprocals (1.25 × 0.8 = 1), so as factors one step
    // in and one step out cancel.
    connect(zoomIn, &QAction::triggered, this, [this] { m_model.zoomHomeScreen(1.25); });
    zoomOut = make("Zoom Out");
    zoomOut->setShortcut(QKeySequence("Ctrl+-"));
    connect(zoomOut, &QAction::triggered, this, [this] { m_model.zoomHomeScreen(0.8); });
    fitToWindow = make("Fit to Window");
    fitToWindow->setShortcut(QKeySequence("Ctrl+0"));
    connect(fitToWindow, &QAction::triggered, this, [this] { m_model.setHomeScreenZoom(1); });

    // Window.
    duoPreview = make("iPhone Duo Preview");
    connect(duoPreview, &QAction::triggered, this, [this] { m_scene.openWindow(SorrelbyScene::duoPreviewID); });
    storedData = make("Stored Data");
    connect(storedData, &QAction::triggered, this, [this] { m_scene.openWindow(SorrelbyScene::storedDataID); });

    // Help.
    userGuide = make("Sorrelby User Guide");
    // HelpContents stands for the platform's own help key, which works beside Ctrl+?.
    userGuide->setShortcuts({QKeySequence("Ctrl+?"), QKeySequence(QKeySequence::HelpContents)});
    connect(userGuide, &QAction::triggered, this, [] { QDesktopServices::openUrl(HelpLinks::userGuide()); });
    support = make("Sorrelby Support");
    connect(support, &QAction::triggered, this, [] { QDesktopServices::openUrl(HelpLinks::support()); });
    setupGuide = make("Setup Guide…");
    // The tips never stand over the guide.
    connect(setupGuide, &QAction::triggered, this, [this] {
        m_model.setShowTips(false);
        m_model.setShowSetupGuide(true);
    });
    showTips = make("Show Tips");
    connect(showTips, &QAction::triggered, this, [this] { m_model.startTips(); });
    checkForUpdates = make("Check for Updates…");
    connect(checkForUpdates, &QAction::triggered, this, [this] { m_model.checkForUpdates(); });
    acknowledgements = make("Acknowledgements");
    connect(acknowledgements, &QAction::triggered, this, [this] { m_model.setShowAcknowledgements(true); });
    about = make("About Sorrelby");
    about->setMenuRole(QAction::NoRole);
    connect(about, &QAction::triggered, this, [this] { m_scene.showAbout(); });

    // These signals announce changes to the values refresh() reads. A new condition there needs
    // its signal connected here too, or its action keeps an outdated state until some other signal
    // fires.
    for (auto signal : {&AppModel::isLookingForDevicesChanged, &AppModel::selectedUDIDChanged,
                        &AppModel::identitiesChanged, &AppModel::connectionStateChanged,
                        &AppModel::connectingNowChanged, &AppModel::pageChanged, &AppModel::showTrayChanged,
                        &AppModel::selectionChanged, &AppModel::scanPhaseChanged})
        connect(&model, signal, this, &MenuCommands::refresh);
    // Uninstalling also waits for a run to end.
    connect(&model, &AppModel::uninstallRunChanged, this, &MenuCommands::refresh);
    connect(&model, &AppModel::appsChanged, this, &MenuCommands::refresh);
    refresh();
}

// Works out every state from the model, whichever signal called it, so repeated or extra calls do
// no harm.
void MenuCommands::refresh()
{
    lookForDevices->setEnabled(!m_model.isLookingForDevices());

    const auto& udid = m_model.selectedUDID();
    ViewStyle::setMenuText(*connectNow, connectTitle(m_model.selectedDeviceName()));
    // The order matters: without a selected device the first test ends the expression before *udid
    // is read. With "A" selected, not ready and already in connectingNow, count gives 1 and the
    // command is disabled, so a second attempt can't be started from the menu.
    connectNow->setEnabled(udid && !m_model.connectionState().isReady() && !m_model.connectingNow().count(*udid));

    scan->setEnabled(m_model.connectionState().isReady() && m_model.scanPhase() == AppModel::ScanPhase::idle);

    // Disabling the actions also silences their shortcuts, so Ctrl+0 does nothing on the other
    // pages.
    const bool homeScreen = m_model.page() == Page::homeScreen;
    for (QAction* zoom : {zoomIn, zoomOut, fitToWindow})
        zoom->setEnabled(homeScreen);

    addSelectedToBin->setEnabled(!m_model.selection().empty() && m_model.connectionState().isReady());
    showSelectedOnHomeScreen->setEnabled(m_model.selection().size() == 1);
    uninstallSelected->setEnabled(m_model.canUninstallSelection());
    exportCSV->setEnabled(!m_model.apps().empty());

    toggleBin->setText(m_model.showTray() ? "Hide Recycle Bin Contents" : "Show Recycle Bin Contents");
}

// Each call creates new menus owned by the given bar, but adds the shared actions to them. Call it
// once per bar, since a second call would append the four menus again.
void MenuCommands::fillMenuBar(QMenuBar& bar)
{
    QMenu* file = bar.addMenu("&File");
    file->addAction(newWindow);
    file->addSeparator();
    for (QAction* action :
         {lookForDevices, connectNow, scan, addSelectedToBin, showSelectedOnHomeScreen, toggleBin, uninstallSelected})
        file->addAction(action);
    file->addSeparator();
    file->addAction(deletionHistory);
    file->addSeparator();
    file->addAction(exportCSV);
    file->addSeparator();
    file->addAction(manageStoredData);
    file->addAction(settings);
    file->addSeparator();
    file->addAction(closeWindow);
    file->addAction(quit);

    QMenu* view = bar.addMenu("&View");
    for (Page page : {Page::dashboard, Page::apps, Page::homeScreen, Page::insights, Page::reinstall, Page::overview})
        view->addAction(pages[page]);
    view->addSeparator();
    for (QAction* action : {zoomIn, zoomOut, fitToWindow})
        view->addAction(action);

    QMenu* window = bar.addMenu("&Window");
    // The menu is the connection's context, so the connection ends with it. The lambda also uses
    // this object, which therefore has to be alive whenever the menu opens.
    connect(window, &QMenu::aboutToShow, window, [this, window] { fillWindowMenu(*window); });
    // Filled once right away, so the menu isn't empty before its first opening.
    fillWindowMenu(*window);

    QMenu* help = bar.addMenu("&Help");
    for (QAction* action : {userGuide, support})
        help->addAction(action);
    help->addSeparator();
    for (QAction* action : {setupGuide, showTips})
        help->addAction(action);
    help->addSeparator();
    for (QAction* action : {checkForUpdates, acknowledgements})
        help->addAction(action);
    help->addSeparator();
    help->addAction(about);

    // QMenu doesn't show its actions' tooltips unless told to.
    for (QMenu* menu : {file, view, window, help})
        menu->setToolTipsVisible(true);
}

// Rebuilding from scratch drops closed windows and picks up changed titles and a changed active
// window.
void MenuCommands::fillWindowMenu(QMenu& menu)
{
    // Deletes the window entries it made last time; the shared actions stay.
    menu.clear();
    menu.addAction(duoPreview);
    menu.addAction(storedData);
    menu.addSeparator();
    ContentView* active = m_scene.activeMainWindow();
    for (ContentView* window : m_scene.mainWindows()) {
        QAction* entry = menu.addAction(QString());
        ViewStyle::setMenuText(*entry, window->displayTitle());
        entry->setCheckable(true);
        // Triggering a checkable entry flips its tick, but the next opening builds the entries
        // again and sets the tick from the active window. If no main window is active, none is
        // ticked.
        entry->setChecked(window == active);
        // The window can be deleted while its entry still exists. QPointer then turns null, and
        // the handler returns instead of using a dangling pointer.
        QPointer<ContentView> target(window);
        connect(entry, &QAction::triggered, &menu, [target] {
            if (!target)
                return;
            // show() brings back a hidden window, raise() puts it above the others and
            // activateWindow() asks for the keyboard focus; none of them does the work of the
            // other two.
            target->show();
            target->raise();
            target->activateWindow();
        });
    }
}

} // namespace Sorrelby
