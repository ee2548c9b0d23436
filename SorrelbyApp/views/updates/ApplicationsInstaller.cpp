/*
 * Decides whether to offer a menu entry for the running copy, asks the user, and hands the result
 * to addToApplicationMenu. queueOffer defers the work to the event loop, where the surroundings
 * are built and passed to offerIfNeeded. That function combines saved preferences with the
 * classified install location, shows the dialog, and falls back to showFailure when adding throws.
 * The dialogs and the file manager are reached through the callbacks in OfferSurroundings, so the
 * same flow runs with substitutes. The "don't ask" preference is what one launch leaves behind for
 * the next.
 */
#include "SorrelbyApp/views/updates/ApplicationsInstaller.h"

#include "SorrelbyApp/model/core/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <memory>

namespace Sorrelby::ApplicationsInstaller {

namespace {

namespace fs = std::filesystem;

// Returns an empty string when the resource can't be opened, so a missing template or icon
// surfaces no error here and travels on as empty text in the MenuEntry.
std::string resource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Gives the last component of the executable's folder: /opt/tools/sorrelby yields "tools". An
// executable directly under the root has a parent without a filename, so /sorrelby falls back to
// the whole path, "/".
QString folderName(const fs::path& executable)
{
    const fs::path folder = executable.parent_path();
    const std::string name = folder.filename().string();
    return QString::fromStdString(name.empty() ? folder.string() : name);
}

// Shows the exception's text and waits for the answer through the same run callback as the offer.
// The folder is opened after the box has closed, and an empty openFolder simply makes that button
// close the box.
void showFailure(const std::string& description, const OfferSurroundings& surroundings)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle("Sorrelby");
    box.setText(failureTitle);
    box.setInformativeText(QString::fromStdString(description) + "\n\nIt's still running from where it was.");
    // Plain text keeps characters such as < in an error message or path from being read as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* show = box.addButton(showFolderButtonTitle, QMessageBox::ActionRole);
    QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    surroundings.run(box);
    if (box.clickedButton() == show && surroundings.openFolder)
        surroundings.openFolder(QUrl::fromLocalFile(QString::fromStdString(surroundings.executable.parent_path().string())));
}

} // namespace

OfferSurroundings liveSurroundings()
{
    OfferSurroundings surroundings;
    surroundings.executable = QCoreApplication::applicationFilePath().toStdString();
    // getenv needs a terminated string, which a string_view doesn't promise, hence the copy. A
    // variable that is set but empty still counts as present.
    surroundings.environmentHas = [](std::string_view name) { return std::getenv(std::string(name).c_str()) != nullptr; };
    surroundings.temporaryFolder = InstallLocations::temporaryFolder();
    surroundings.menuFolders = [](const fs::path& moveFolder) { return InstallLocations::menuFolders(moveFolder); };
    surroundings.iconFolder = fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
                              "icons" / "hicolor" / "scalable" / "apps";
    surroundings.desktopFile = resource(":/sorrelby/com.varnholt.sorrelby.desktop");
    surroundings.iconSVG = resource(":/sorrelby/com.varnholt.sorrelby.svg");
    surroundings.run = [](QMessageBox& box) {
        box.show();
        box.raise();
        box.activateWindow();
        box.exec();
    };
    surroundings.openFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
    return surroundings;
}

QString offerText(InstallLocation location, const QString& folder)
{
    // The two locations where a menu entry could stop working get a warning. The others leave the
    // switch and share the general text below, the one wording that uses the folder name.
    switch (location) {
    case InstallLocation::diskImage:
        return "Sorrelby is running from a removable drive, so the menu entry works only while the drive is attached. "
               "Copy Sorrelby to this computer first, or add it anyway.";
    case InstallLocation::translocated:
        return "Sorrelby is running from a temporary folder that the system may empty, and the menu entry would then "
               "stop working. Move Sorrelby to a folder of its own first, or add it anyway.";
    case InstallLocation::applications:
    case InstallLocation::other:
        break;
    }
    return "Sorrelby is running from " + folder +
           ". In your application menu it's easy to find. Sorrelby will add itself there; this copy stays where it is.";
}

// Gathers the inputs of shouldOffer first and builds no widget until it agrees. The dialog then
// yields two independent results: the tick, saved whichever button was pressed, and the button,
// which decides whether an entry is made.
void offerIfNeeded(UserDefaults& defaults, const OfferSurroundings& surroundings)
{
    const bool quiet = isQuietLaunch(defaults.string(std::string(startPageKey)).has_value(), defaults.arguments(),
                                     surroundings.environmentHas);
    const bool forced = defaults.boolValue(std::string(offerKey));
    // An unset preference becomes an empty path, which menuFolders takes as the user's own folder.
    const fs::path moveFolder = defaults.string(std::string(moveFolderKey)).value_or("");

    InstallLocations::Surroundings where;
    where.menuFolders = surroundings.menuFolders(moveFolder);
    where.entryName = std::string(entryName);
    where.temporaryFolder = surroundings.temporaryFolder;
    const InstallLocation location = InstallLocations::classify(surroundings.executable, where);
    const bool dontAsk = defaults.boolValue(std::string(dontAskKey));
    if (!shouldOffer(location, true, dontAsk, quiet, forced))
        return;

    QMessageBox box;
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box.setWindowTitle("Sorrelby");
    box.setText(offerTitle);
    box.setInformativeText(offerText(location, folderName(surroundings.executable)));
    box.setTextFormat(Qt::PlainText);
    QPushButton* add = box.addButton(addButtonTitle, QMessageBox::AcceptRole);
    QPushButton* notNow = box.addButton(notNowButtonTitle, QMessageBox::RejectRole);
    box.setDefaultButton(add);
    box.setEscapeButton(notNow);
    // The box is the parent, so the check box is destroyed with it and must be read before this
    // function returns.
    box.setCheckBox(new QCheckBox(dontAskTitle, &box));
    surroundings.run(box);

    // Either answer keeps the tick.
    if (box.checkBox()->isChecked())
        defaults.set(std::string(dontAskKey), true);
    // Comparing with the add button treats Not Now, Escape and a closed window alike: no entry is
    // made.
    if (box.clickedButton() != add)
        return;

    MenuEntry entry;
    entry.executable = surroundings.executable.string();
    entry.desktopFile = surroundings.desktopFile;
    entry.iconSVG = surroundings.iconSVG;
    // The folders used to classify the location also choose the destination, so both agree on
    // where entries live. With no folders the path stays empty and is left to
    // addToApplicationMenu.
    entry.menuFolder = where.menuFolders.empty() ? fs::path() : where.menuFolders.front();
    entry.iconFolder = surroundings.iconFolder;
    try {
        addToApplicationMenu(entry);
    } catch (const std::exception& error) {
        showFailure(error.what(), surroundings);
    }
}

// The closure shares ownership of the defaults, so they outlive the caller until the offer has
// finished. The surroundings function is called when the timer fires, not when the offer is
// queued. With qApp as context, the call is dropped if the application object goes first.
void queueOffer(std::shared_ptr<UserDefaults> defaults, std::function<OfferSurroundings()> surroundings)
{
    QTimer::singleShot(0, qApp, [defaults = std::move(defaults), surroundings = std::move(surroundings)] {
        offerIfNeeded(*defaults, surroundings());
    });
}

} // namespace Sorrelby::ApplicationsInstaller
