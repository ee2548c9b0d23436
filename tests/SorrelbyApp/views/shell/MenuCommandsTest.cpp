/*
 * Drives the menu commands through their QActions and checks titles, enabled states, shortcuts and
 * effects against the model they act on. SetUp builds a new scene for each test; the tests then
 * change the model with its setters, read the action right after, and trigger it to see what
 * happens to the model. Most of this needs no window, but the key test sends real key presses to
 * an active one. The save panel's chooser and the handler for https links are shared by the whole
 * process, so the tests that replace them also put them back.
 */
#include "SorrelbyApp/views/ViewsTestSupport.h"

#include "SorrelbyApp/views/sharing/SavePanel.h"
#include "SorrelbyApp/model/RowTestSupport.h"

#include "SorrelbyApp/views/apps/AppsToolbar.h"
#include "SorrelbyApp/views/shell/MenuCommands.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>

namespace Sorrelby {
namespace {

using DeviceCore::ConnectionState;

// Catches the links the application opens instead of starting a browser.
class LinkCatcher final : public QObject {
    Q_OBJECT
public:
    // Qt calls the slot by the name given here as text, so renaming open() alone would still
    // compile but catch no link. The class needs Q_OBJECT, and the moc include at the end, for
    // that lookup.
    LinkCatcher() { QDesktopServices::setUrlHandler("https", this, "open"); }
    // The handler is registered for the whole process; ending it with the object keeps later links
    // from being routed here.
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// The two pointers borrow from the scene in the world, so they are of use only between makeScene()
// in SetUp and close() in TearDown.
class MenuCommandsTest : public ModelTest::TaskTest {
protected:
    ViewTest::ViewWorld world;
    MenuCommands* commands = nullptr;
    AppModel* model = nullptr;

    void SetUp() override
    {
        world.makeScene();
        commands = &world.scene->commands();
        model = &world.model();
    }

    void TearDown() override
    {
        world.close();
        ModelTest::TaskTest::TearDown();
    }

    // Adds to a copy of the identities and sets the whole map again, so names remembered earlier
    // stay; an identity with the same udid is replaced.
    void remember(const std::string& udid, const std::string& name)
    {
        DeviceCore::DeviceIdentity identity;
        identity.udid = udid;
        identity.name = name;
        auto identities = model->identities();
        identities[udid] = identity;
        model->setIdentities(identities);
    }

    // A window of the scene, in front, with its device handling not started.
    ContentView& activeWindow()
    {
        auto* window = new ContentView(*world.scene);
        window->show();
        QApplication::setActiveWindow(window);
        // Shortcuts with the window context fire only in the active window, so keys sent before
        // this would be lost. ASSERT cannot be used here, as it returns nothing and this method
        // must return a reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return *window;
    }
};

TEST_F(MenuCommandsTest, TheMenuBarHasTheLinuxLayout)
{
    QMenuBar bar;
    commands->fillMenuBar(bar);
    QStringList menus;
    // Collected in the order of the bar, and compared with the "&" that marks each menu's access
    // key.
    for (QAction* menu : bar.actions())
        menus << menu->text();
    EXPECT_EQ(menus, QStringList({"&File", "&View", "&Window", "&Help"}));
    // Separators become "-", so the comparison covers the grouping of the items as well as their
    // titles and order.
    auto titles = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QString("-") : action->text());
        return texts;
    };
    // The titles that change with the model are in their starting form: no device is selected, so
    // the connect item names none, and the bin's contents are not showing.
    EXPECT_EQ(titles(bar.actions()[0]->menu()),
              QStringList({"New Window", "-", "Look for Devices", "Connect to Device Now", "Scan iPhone",
                           "Add Selected to Recycle Bin", "Show Selected on Home Screen", "Show Recycle Bin Contents",
                           "Uninstall Selected Now…", "-", "Deletion History", "-", "Export Apps as CSV…", "-",
                           "Manage Stored Data…", "Settings…", "-", "Close Window", "Quit"}));
    EXPECT_EQ(titles(bar.actions()[1]->menu()),
              QStringList({"Dashboard", "Apps", "Home Screen", "Insights", "Reinstall List", "Overview", "-",
                           "Zoom In", "Zoom Out", "Fit to Window"}));
    EXPECT_EQ(titles(bar.actions()[2]->menu()), QStringList({"iPhone Duo Preview", "Stored Data", "-"}));
    EXPECT_EQ(titles(bar.actions()[3]->menu()),
              QStringList({"Sorrelby User Guide", "Sorrelby Support", "-", "Setup Guide…", "Show Tips", "-",
                           "Check for Updates…", "Acknowledgements", "-", "About Sorrelby"}));
}

TEST_F(MenuCommandsTest, ShortcutsAreTheLinuxOnes)
{
    struct Case {
        QAction* action;
        QList<QKeySequence> keys;
    };
    // Zoom In has a second key because "+" shares its key with "=" on many layouts and would need
    // Shift there.
    const Case cases[] = {
        {commands->newWindow, {QKeySequence("Ctrl+N")}},
        {commands->lookForDevices, {QKeySequence("Ctrl+Alt+R")}},
        {commands->connectNow, {QKeySequence("Ctrl+Shift+K")}},
        {commands->scan, {QKeySequence("Ctrl+R")}},
        {commands->addSelectedToBin, {QKeySequence("Ctrl+T")}},
        {commands->showSelectedOnHomeScreen, {QKeySequence("Ctrl+Shift+L")}},
        {commands->toggleBin, {QKeySequence("Ctrl+Shift+T")}},
        {commands->uninstallSelected, {QKeySequence("Ctrl+Delete")}},
        {commands->deletionHistory, {QKeySequence("Ctrl+Shift+H")}},
        {commands->exportCSV, {QKeySequence("Ctrl+Shift+E")}},
        {commands->settings, {QKeySequence("Ctrl+,")}},
        {commands->closeWindow, {QKeySequence("Ctrl+W")}},
        {commands->quit, {QKeySequence("Ctrl+Q")}},
        {commands->pages.at(Page::dashboard), {QKeySequence("Ctrl+1")}},
        {commands->pages.at(Page::overview), {QKeySequence("Ctrl+6")}},
        {commands->zoomIn, {QKeySequence("Ctrl+="), QKeySequence("Ctrl++")}},
        {commands->zoomOut, {QKeySequence("Ctrl+-")}},
        {commands->fitToWindow, {QKeySequence("Ctrl+0")}},
        {commands->userGuide, {QKeySequence("Ctrl+?"), QKeySequence(Qt::Key_F1)}},
    };
    for (const Case& c : cases) {
        // Whole lists are compared, so an extra key, a missing one or another order fails; the
        // first key of a list is the one a menu shows.
        EXPECT_EQ(c.action->shortcuts(), c.keys) << c.action->text().toStdString();
        // With this context the keys work while the command's window is active, whichever of its
        // widgets has the focus.
        EXPECT_EQ(c.action->shortcutContext(), Qt::WindowShortcut);
    }
}

TEST_F(MenuCommandsTest, ConnectNowNamesTheSelectedDeviceAndWaitsWhileItIsReadyOrRunning)
{
    EXPECT_EQ(commands->connectNow->text(), "Connect to Device Now");
    EXPECT_FALSE(commands->connectNow->isEnabled());

    remember("A", "<b>Tom & Jerry</b>");
    model->setSelectedUDID("A");
    // A single "&" in an action's text marks an access key and is not drawn, so the name's own is
    // doubled. The tags stay as they are.
    EXPECT_EQ(commands->connectNow->text(), "Connect to <b>Tom && Jerry</b> Now");
    EXPECT_TRUE(commands->connectNow->isEnabled());

    DeviceCore::DeviceInfo info;
    info.udid = "A";
    // A device that is ready has nothing left to connect, so the command waits until the state
    // changes.
    model->setConnectionState(ConnectionState::ready(info));
    EXPECT_FALSE(commands->connectNow->isEnabled());
    model->setConnectionState(ConnectionState::disconnected());
    EXPECT_TRUE(commands->connectNow->isEnabled());
    // The selected udid is now among those being connected, which disables the command though the
    // state is disconnected.
    model->setConnectingNow({"A"});
    EXPECT_FALSE(commands->connectNow->isEnabled());
    model->setConnectingNow({});

    // A selected device without a remembered name.
    model->setSelectedUDID("B");
    // There is no name to insert, so the title falls back to the one without a selection.
    EXPECT_EQ(commands->connectNow->text(), "Connect to Device Now");

    // A name too long for a menu is shortened in its middle and is whole in the tooltip.
    const std::string longName = "Anna&" + std::string(3000, 'W');
    remember("C", longName);
    model->setSelectedUDID("C");
    const QString shown = commands->connectNow->text();
    // Both ends must survive the cut, the start with the verb and the first letters of the name,
    // the end with "Now"; the ellipsis checked below stands between them.
    EXPECT_TRUE(shown.startsWith("Connect to Anna&&W")) << shown.left(40).toStdString();
    EXPECT_TRUE(shown.endsWith("W Now"));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // The limit holds for the whole title in the font of menus, not for the name alone. It is
    // measured with the doubled "&", so the drawn text is slightly narrower.
    EXPECT_LE(QFontMetrics(QApplication::font("QMenu")).horizontalAdvance(shown), 480);
    EXPECT_TRUE(commands->connectNow->toolTip().contains(QString(3000, 'W')));
    model->setSelectedUDID("A");
    EXPECT_EQ(commands->connectNow->text(), "Connect to <b>Tom && Jerry</b> Now");
    // An action without a tooltip of its own reports its text with the access key marks removed,
    // so "&&" reads "&" here. If the long name's tooltip were left set, this would still show that
    // name.
    EXPECT_EQ(commands->connectNow->toolTip(), "Connect to <b>Tom & Jerry</b> Now") << "no tooltip of its own again";
}

TEST_F(MenuCommandsTest, LookForDevicesWaitsForTheSearchThatRuns)
{
    EXPECT_TRUE(commands->lookForDevices->isEnabled());
    model->setIsLookingForDevices(true);
    EXPECT_FALSE(commands->lookForDevices->isEnabled());
    model->setIsLookingForDevices(false);
    EXPECT_TRUE(commands->lookForDevices->isEnabled());
}

TEST_F(MenuCommandsTest, ZoomWorksOnTheHomeScreenOnlyWithinItsRange)
{
    // The model does not start on the Home Screen page, so the three commands begin disabled.
    for (QAction* zoom : {commands->zoomIn, commands->zoomOut, commands->fitToWindow})
        EXPECT_FALSE(zoom->isEnabled());
    model->setPage(Page::homeScreen);
    for (QAction* zoom : {commands->zoomIn, commands->zoomOut, commands->fitToWindow})
        EXPECT_TRUE(zoom->isEnabled());
    // The zoom starts at 1.0 and must end exactly at the upper limit, however many of the ten
    // steps that takes.
    for (int i = 0; i < 10; ++i)
        commands->zoomIn->trigger();
    EXPECT_EQ(model->homeScreenZoom(), 4.0);
    // Back to 1.0 first, so the steps down start from the same place as the steps up and end at
    // the lower limit.
    commands->fitToWindow->trigger();
    EXPECT_EQ(model->homeScreenZoom(), 1.0);
    for (int i = 0; i < 10; ++i)
        commands->zoomOut->trigger();
    EXPECT_EQ(model->homeScreenZoom(), 0.5);
}

TEST_F(MenuCommandsTest, ScanIPhoneWaitsForAReadyDeviceWithNoScanRunning)
{
    struct Case {
        bool ready;
        AppModel::ScanPhase phase;
        bool enabled;
    };
    // Only the row that is both ready and idle enables the command; the last row fails on both
    // counts.
    const Case cases[] = {
        {false, AppModel::ScanPhase::idle, false},     {true, AppModel::ScanPhase::idle, true},
        {true, AppModel::ScanPhase::listing, false},   {true, AppModel::ScanPhase::icons, false},
        {true, AppModel::ScanPhase::measuring, false}, {true, AppModel::ScanPhase::enriching, false},
        {false, AppModel::ScanPhase::measuring, false},
    };
    DeviceCore::DeviceInfo info;
    info.udid = "A";
    for (const Case& c : cases) {
        // Each row sets both the connection and the phase, so no row depends on what the one
        // before it left behind.
        model->setConnectionState(c.ready ? ConnectionState::ready(info) : ConnectionState::disconnected());
        model->setScanPhase(c.phase);
        EXPECT_EQ(commands->scan->isEnabled(), c.enabled) << c.ready << " " << static_cast<int>(c.phase);
        EXPECT_EQ(commands->scan->text(), "Scan iPhone");
    }
    // The same title for an iPad.
    info.deviceClass = "iPad";
    model->setDeviceInfo(info);
    model->setConnectionState(ConnectionState::ready(info));
    // Only the title counts here: the phase is still the last row's, so the command is disabled
    // despite the ready device.
    EXPECT_EQ(commands->scan->text(), "Scan iPhone");
    model->setScanPhase(AppModel::ScanPhase::idle);
}

TEST_F(MenuCommandsTest, PagesAndDeletionHistory)
{
    commands->pages.at(Page::reinstall)->trigger();
    EXPECT_EQ(model->page(), Page::reinstall);
    // Started from the Reinstall List, so the move to Insights, where the history is, shows as a
    // change of page.
    commands->deletionHistory->trigger();
    EXPECT_EQ(model->page(), Page::insights);
}

TEST_F(MenuCommandsTest, SetupGuideEndsTheTipsBeforeTheGuideOpens)
{
    model->startTips();
    model->setTipIndex(3);
    // Both flags are noted whenever either changes, because their final values alone would not
    // tell which went first.
    std::vector<std::pair<bool, bool>> seen; // showTips, showSetupGuide at each change
    auto note = [&] { seen.emplace_back(model->showTips(), model->showSetupGuide()); };
    // The connections end with this object. It is declared after the list, so it is destroyed
    // first and no late signal can write to a list that is gone.
    QObject listener;
    QObject::connect(model, &AppModel::showTipsChanged, &listener, note);
    QObject::connect(model, &AppModel::showSetupGuideChanged, &listener, note);
    ASSERT_TRUE(commands->setupGuide->isEnabled());
    commands->setupGuide->trigger();
    // The tips end while the guide is still closed, then the guide opens. In the opposite order
    // the first pair would be true and true, with both showing at once.
    const std::vector<std::pair<bool, bool>> expected{{false, false}, {false, true}};
    EXPECT_EQ(seen, expected);
    // Again while the guide is open: nothing changes.
    commands->setupGuide->trigger();
    EXPECT_EQ(seen, expected);
}

TEST_F(MenuCommandsTest, ExportAppsAsCSVWaitsForAScanAndSavesTheInventory)
{
    EXPECT_FALSE(commands->exportCSV->isEnabled());
    EXPECT_EQ(commands->exportCSV->shortcut(), QKeySequence("Ctrl+Shift+E"));
    QTemporaryDir folder;
    const QString chosen = folder.filePath("apps.csv");
    std::vector<SavePanel::Request> asked;
    // Answers in place of the file dialog, which would otherwise wait for a user, and keeps each
    // request so the proposed name can be checked.
    SavePanel::setChooser([&](QWidget*, const SavePanel::Request& request) -> std::optional<QString> {
        asked.push_back(request);
        return chosen;
    });
    model->setApps({RowTest::app("com.example.a"), RowTest::app("com.example.b")});
    ASSERT_TRUE(commands->exportCSV->isEnabled());
    commands->exportCSV->trigger();
    // The chooser refers to local variables, so it is removed as soon as the export is done,
    // before a failing assertion below could leave the test.
    SavePanel::setChooser({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].proposedName, model->appListFileName());
    QFile written(chosen);
    // Opened without text mode, so the bytes are compared as they were written, line ends
    // included.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), model->inventoryCSV());
    // Emptying the list disables the command again, so it follows the apps and not merely the fact
    // that something was once scanned.
    model->setApps({});
    EXPECT_FALSE(commands->exportCSV->isEnabled());
}

TEST_F(MenuCommandsTest, TheRecycleBinCommandTogglesItsContentsAndSaysWhichWay)
{
    EXPECT_TRUE(commands->toggleBin->isEnabled()) << "always, even without a device";
    EXPECT_EQ(commands->toggleBin->text(), "Show Recycle Bin Contents");
    // The same action works both ways: its title names what the next press will do, and so changes
    // with every toggle.
    commands->toggleBin->trigger();
    EXPECT_TRUE(model->showTray());
    EXPECT_EQ(commands->toggleBin->text(), "Hide Recycle Bin Contents");
    commands->toggleBin->trigger();
    EXPECT_FALSE(model->showTray());
    EXPECT_EQ(commands->toggleBin->text(), "Show Recycle Bin Contents");
    // Other screens open it too; the title follows.
    model->setShowTray(true);
    EXPECT_EQ(commands->toggleBin->text(), "Hide Recycle Bin Contents");
}

TEST_F(MenuCommandsTest, TheSelectionGoesIntoTheBinOrToTheHomeScreen)
{
    model->setApps({RowTest::app("com.example.a"), RowTest::app("com.example.b")});
    model->setSelectedUDID(std::string("00008120-0000000000000009"));
    EXPECT_FALSE(commands->addSelectedToBin->isEnabled()) << "nothing selected";
    EXPECT_FALSE(commands->showSelectedOnHomeScreen->isEnabled());
    // Two apps suit the bin but are too many for the Home Screen command, so each of the two
    // checks below fails for a reason of its own.
    model->setSelection({"com.example.a", "com.example.b"});
    EXPECT_FALSE(commands->addSelectedToBin->isEnabled()) << "no ready device";
    EXPECT_FALSE(commands->showSelectedOnHomeScreen->isEnabled()) << "two apps";
    model->setConnectionState(ConnectionState::ready(DeviceCore::DeviceInfo{}));
    ASSERT_TRUE(commands->addSelectedToBin->isEnabled());
    commands->addSelectedToBin->trigger();
    // The bin lists the apps in this order, and the comparison would also catch a duplicate.
    EXPECT_EQ(model->tray(), (std::vector<std::string>{"com.example.a", "com.example.b"}));
    EXPECT_EQ(model->selection().size(), 2u) << "the selection stays";

    model->setSelection({"com.example.a"});
    ASSERT_TRUE(commands->showSelectedOnHomeScreen->isEnabled());
    // Without a Home Screen read the app cannot be shown there, so the page stays.
    const Page before = model->page();
    commands->showSelectedOnHomeScreen->trigger();
    EXPECT_EQ(model->page(), before);
}

TEST_F(MenuCommandsTest, UninstallSelectedFollowsWhetherTheSelectionMayGo)
{
    model->setApps({RowTest::app("com.example.a"), RowTest::app("com.example.b")});
    QAction* uninstall = commands->uninstallSelected;
    EXPECT_EQ(uninstall->shortcut(), QKeySequence("Ctrl+Delete"));
    EXPECT_FALSE(uninstall->isEnabled()) << "nothing selected";
    model->setSelection({"com.example.a", "com.example.b"});
    EXPECT_FALSE(uninstall->isEnabled()) << "no ready device";
    // The device was the last thing missing. From here on one condition at a time is broken and
    // restored, so each check has a single cause.
    model->setConnectionState(ConnectionState::ready(DeviceCore::DeviceInfo{}));
    EXPECT_TRUE(uninstall->isEnabled());
    model->setScanPhase(AppModel::ScanPhase::listing);
    EXPECT_FALSE(uninstall->isEnabled()) << "a scan runs";
    model->setScanPhase(AppModel::ScanPhase::idle);
    // A run made from the rows starts unfinished, which is enough to block the command without
    // uninstalling anything.
    model->setUninstallRun(UninstallRun(model->allRows()));
    EXPECT_FALSE(uninstall->isEnabled()) << "a run is unfinished";
    // The flag is changed on a copy and set on the model again, so the command learns of it
    // through the setter.
    UninstallRun finished = *model->uninstallRun();
    finished.isFinished = true;
    model->setUninstallRun(finished);
    EXPECT_TRUE(uninstall->isEnabled()) << "a finished run waits for nothing";
    model->setUninstallRun(std::nullopt);

    // Triggering leaves a pending request with both selected apps; its origin marks it as asked
    // for directly.
    uninstall->trigger();
    ASSERT_TRUE(model->pendingUninstall());
    EXPECT_EQ(model->pendingUninstall()->items.size(), 2u);
    EXPECT_EQ(model->pendingUninstall()->origin, UninstallRequest::Origin::direct);
}

TEST_F(MenuCommandsTest, HelpOpensTheWebsitesPagesOverHttps)
{
    // Must exist before the commands are triggered, or the links would go to a real browser.
    LinkCatcher links;
    commands->userGuide->trigger();
    commands->support->trigger();
    ASSERT_EQ(links.opened.size(), 2u);
    EXPECT_EQ(links.opened[0], QUrl("https://sorrelby.varnholt.com/guide/"));
    EXPECT_EQ(links.opened[1], QUrl("https://sorrelby.varnholt.com/support/"));
}

TEST_F(MenuCommandsTest, KeysReachTheCommandsButATextFieldKeepsItsEditingKeys)
{
    ContentView& window = activeWindow();
    // The page comes first, since zooming is disabled elsewhere and the next key would do nothing.
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(model->page(), Page::homeScreen);
    QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
    // One step up from 1.0, which also shows that the key press triggered the command once and not
    // twice.
    EXPECT_EQ(model->homeScreenZoom(), 1.25);
    QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(model->page(), Page::dashboard);
    // A disabled command's keys do nothing.
    QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(model->homeScreenZoom(), 1.25);

    // Ctrl+Delete in the search field deletes a word, even while uninstalling could take the keys.
    DeviceCore::DeviceInfo info;
    model->setDeviceInfo(info);
    model->setConnectionState(ConnectionState::ready(info));
    model->setPage(Page::apps);
    // Nothing is selected, so the command would be disabled and the count below would be zero for
    // the wrong reason. Enabled by force, it really competes with the field for the keys.
    commands->uninstallSelected->setEnabled(true);
    QSignalSpy uninstall(commands->uninstallSelected, &QAction::triggered);
    QLineEdit* search = window.searchField();
    search->setFocus();
    search->setText("hello world");
    // Position 6 lies between the space and "world", so deleting to the end of the word leaves
    // "hello " with its space.
    search->setCursorPosition(6);
    // Qt offers a key to the focused widget before it looks for shortcuts, and a line edit claims
    // its own editing keys there.
    QTest::keyClick(search, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(search->text(), "hello ");
    EXPECT_EQ(uninstall.count(), 0);
    window.close();
}

TEST_F(MenuCommandsTest, ToolbarHelpNamesTheLinuxKeys)
{
    AppsToolbar toolbar(*model);
    // The help spells out its keys as text, here and below, so a changed shortcut has to be
    // changed in the tooltip as well.
    EXPECT_TRUE(toolbar.scanButton()->toolTip().contains("Scan the iPhone again (Ctrl+R)"));
    EXPECT_EQ(toolbar.addToBinButton()->toolTip(),
              "Put the selected apps in the Recycle Bin (Ctrl+T or Delete); they stay until you empty it");
}

} // namespace
} // namespace Sorrelby

#include "MenuCommandsTest.moc"
