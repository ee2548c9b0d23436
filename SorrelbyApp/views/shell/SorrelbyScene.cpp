/*
 * Owns the application model and everything that shows it: the main windows, the single windows
 * kept by identifier, the menu commands and the sheet presenter. The model, commands and presenter
 * are built on first use, and the latter two pull in the model. Windows are held through
 * QPointers, so one deleted elsewhere reads as null instead of dangling. The presenter asks
 * activeMainWindow where to put a sheet, and newMainWindow refreshes it so that values already set
 * appear. Destruction runs in the opposite direction, with the model last.
 */
#include "SorrelbyApp/views/shell/SorrelbyScene.h"

#include "SorrelbyApp/views/documents/DocumentDeletionSheet.h"
#include "SorrelbyApp/views/documents/DocumentsSheet.h"
#include "SorrelbyApp/views/documents/ExportProgressSheet.h"
#include "SorrelbyApp/views/homescreen/AddWidgetSheet.h"
#include "SorrelbyApp/views/homescreen/DuoPreviewView.h"
#include "SorrelbyApp/views/homescreen/FolderRenameSheet.h"
#include "SorrelbyApp/views/homescreen/HomeScreenApplySheet.h"
#include "SorrelbyApp/views/homescreen/NewFolderSheet.h"
#include "SorrelbyApp/views/inspector/AIAssistSheet.h"
#include "SorrelbyApp/views/insights/PrivacyStepsSheet.h"
#include "SorrelbyApp/views/onboarding/SetupGuideView.h"
#include "SorrelbyApp/views/shell/ContentView.h"
#include "SorrelbyApp/views/shell/ForgetConfirmation.h"
#include "SorrelbyApp/views/shell/MenuCommands.h"
#include "SorrelbyApp/views/shell/SheetPresenter.h"
#include "SorrelbyApp/views/settings/SorrelbySettingsView.h"
#include "SorrelbyApp/views/settings/StoredDataView.h"
#include "SorrelbyApp/views/uninstall/FinalConfirmationSheet.h"
#include "SorrelbyApp/views/uninstall/PlaceholderDeleteDialog.h"
#include "SorrelbyApp/views/uninstall/UninstallConfirmationSheet.h"
#include "SorrelbyApp/views/uninstall/UninstallProgressSheet.h"
#include "SorrelbyApp/views/updates/AcknowledgementsView.h"
#include "SorrelbyApp/views/updates/UpdateSheet.h"
#include "SorrelbyApp/views/widgets/FileDialogFolderChooser.h"

#include "SorrelbyApp/model/AppModel.h"
#include "SorrelbyApp/model/core/BundleInfo.h"
#include "SorrelbyApp/model/core/Tasks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include <utility>

namespace Sorrelby {

namespace {

void centre(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A 1000 by 700 window on an available area of 1920 by 1040 at the origin lands at (460, 170).
    // The available area leaves out the taskbar.
    QRect frame(QPoint(0, 0), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace

SorrelbyScene::SorrelbyScene(ModelFactory makeModel) : m_makeModel(std::move(makeModel)) {}

SorrelbyScene::SorrelbyScene() : SorrelbyScene([] { return AppModel::launchModel(); }) {}

SorrelbyScene::~SorrelbyScene()
{
    // Everything that shows the model goes before it. A window leaving takes itself off the list, so the
    // lists are emptied before the windows go.
    for (const auto& window : std::exchange(m_mainWindows, {}))
        delete window.data();
    for (const auto& [identifier, window] : std::exchange(m_singleWindows, {}))
        delete window.data();
    // Deleted by hand although it is a child of the scene: QObject deletes children only after the
    // members are gone, which would be after the model.
    delete m_presenter;
    delete m_commands;
    m_model.reset();
}

AppModel& SorrelbyScene::model()
{
    if (!m_model) {
        // The thread is checked only when the model is built, so a later call from another thread
        // passes unnoticed. On a wrong first call qFatal ends the process.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            qFatal("The application model is built on the GUI thread only");
        m_model = m_makeModel();
        // The one folder panel of the application, modal on the main window in front.
        m_model->setFolderChooser(std::make_shared<FileDialogFolderChooser>([this]() -> QWidget* {
            // The first main window stands in when none is active, for example while a settings
            // window has the focus. With no main window the result is null.
            QWidget* fallback = nullptr;
            for (const auto& window : m_mainWindows) {
                if (!window)
                    continue;
                if (window->isActiveWindow())
                    return window.data();
                if (!fallback)
                    fallback = window.data();
            }
            return fallback;
        }));
        ++m_modelBuilds;
    }
    return *m_model;
}

MenuCommands& SorrelbyScene::commands()
{
    if (!m_commands)
        m_commands = new MenuCommands(model(), *this);
    return *m_commands;
}

SheetPresenter& SorrelbyScene::presenter()
{
    if (!m_presenter) {
        // Stored before the first plug, because plug refreshes its slot at once and anything that
        // asks for the presenter meanwhile must get this one. A value already set can therefore
        // open its sheet during this setup.
        m_presenter = new SheetPresenter([this]() -> QWidget* { return activeMainWindow(); }, this);
        // Later sheets are plugged into their slots as they are built; an empty slot presents nothing.
        m_presenter->plug(SheetPresenter::Slot::uninstallConfirmation, UninstallConfirmationSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::finalConfirmation, FinalConfirmationSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::uninstallProgress, UninstallProgressSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::update, UpdateSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::acknowledgements, AcknowledgementsView::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::placeholderDeleteConfirmation, PlaceholderDeleteDialog::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::forgetConfirmation, ForgetConfirmation::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::aiAssist, AIAssistSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::privacySteps, PrivacyStepsSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::homeScreenApply, HomeScreenApplySheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::addWidget, AddWidgetSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::newFolder, NewFolderSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::folderRename, FolderRenameSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::documents, DocumentsSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::documentDeletion, DocumentDeletionSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::exportProgress, ExportProgressSheet::sheet(model()));
        m_presenter->plug(SheetPresenter::Slot::setupGuide, SetupGuideView::sheet(model()));
    }
    return *m_presenter;
}

ContentView* SorrelbyScene::newMainWindow()
{
    auto* window = new ContentView(*this);
    m_mainWindows.emplace_back(window);
    centre(*window);
    window->show();
    // Comes after the window is listed and shown, because the presenter can only use a window it
    // finds in the list. A sheet requested while there was no main window opens here.
    presenter().refreshAll();
    return window;
}

std::vector<ContentView*> SorrelbyScene::mainWindows() const
{
    std::vector<ContentView*> windows;
    // A window that is closing is passed over, so no new sheet is placed on it.
    for (const auto& window : m_mainWindows)
        if (window && !window->isClosing())
            windows.push_back(window.data());
    return windows;
}

ContentView* SorrelbyScene::activeMainWindow() const
{
    const auto windows = mainWindows();
    for (ContentView* window : windows)
        if (window->isActiveWindow())
            return window;
    // Windows are appended as they are made, so the front one is the oldest still open.
    return windows.empty() ? nullptr : windows.front();
}

void SorrelbyScene::mainWindowClosing(ContentView* window)
{
    // Entries whose window has already been deleted are dropped in the same pass.
    std::erase_if(m_mainWindows, [window](const QPointer<ContentView>& kept) { return !kept || kept == window; });
}

QWidget* SorrelbyScene::singleWindow(const std::string& identifier) const
{
    const auto found = m_singleWindows.find(identifier);
    // Null both for an identifier never opened and for a window deleted since, whose entry stays
    // in the map. openWindow then makes a new one and overwrites that entry.
    return found == m_singleWindows.end() ? nullptr : found->second.data();
}

QWidget* SorrelbyScene::openWindow(const std::string& identifier)
{
    QWidget* window = singleWindow(identifier);
    if (!window) {
        if (identifier == duoPreviewID)
            window = new DuoPreviewView;
        else if (identifier == storedDataID)
            window = new StoredDataView(model());
        else if (identifier == settingsID)
            window = new SorrelbySettingsView(model(), [this] { openWindow(storedDataID); });
        else
            return nullptr;
        m_singleWindows[identifier] = window;
        // Only a new window is centred; one that still exists keeps its place and is just shown
        // and brought to the front.
        centre(*window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void SorrelbyScene::showAbout()
{
    const QString version = QString::fromUtf8(BundleInfo::shortVersion().data(),
                                              static_cast<qsizetype>(BundleInfo::shortVersion().size()));
    // The box is opened without blocking, so it must be on the heap and delete itself on closing.
    auto* box = new QMessageBox(activeMainWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle("About Sorrelby");
    box->setTextFormat(Qt::PlainText);
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setText("Sorrelby " + version);
    box->setInformativeText("Looks after an iPhone or iPad from this computer.");
    box->setObjectName("AboutSorrelby");
    box->open();
}

void SorrelbyScene::letTasksEnd(double seconds)
{
    QElapsedTimer clock;
    clock.start();
    // Gives up at the deadline even if tasks still run: 1.5 seconds becomes 1500 ms, which can be
    // overrun by the last turn. Zero seconds returns at once without handling an event.
    while (runningTasks() > 0 && clock.elapsed() < static_cast<qint64>(seconds * 1000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves deferred deletions to the event loop they were posted in, so
        // objects released with deleteLater are removed here explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void SorrelbyScene::quit()
{
    // Walks a copy of the list, so windows can take themselves off it while closing. The first one
    // that refuses stops the quit, but those closed before it stay closed.
    for (ContentView* window : mainWindows())
        if (!window->close())
            return;
    QApplication::quit();
}

} // namespace Sorrelby
