#pragma once
#include "SorrelbyApp/model/updates/ApplicationsInstaller.h"
#include "SorrelbyApp/model/updates/InstallLocation.h"

#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class QMessageBox;

namespace Sorrelby {

class UserDefaults;

// The offer, once per launch, to add a copy started from elsewhere to the desktop's application menu: the
// dialog, and the alert when adding fails.
namespace ApplicationsInstaller {

inline const QString offerTitle = QStringLiteral("Add Sorrelby to your application menu?");
inline const QString addButtonTitle = QStringLiteral("Add to Application Menu");
inline const QString notNowButtonTitle = QStringLiteral("Not Now");
inline const QString dontAskTitle = QStringLiteral("Don't ask again");
inline const QString failureTitle = QStringLiteral("Sorrelby couldn't add itself to the application menu");
inline const QString showFolderButtonTitle = QStringLiteral("Show in File Manager");

// What the offer takes from the running program and the desktop; tests give their own.
struct OfferSurroundings {
    std::filesystem::path executable; // the running program
    std::function<bool(std::string_view name)> environmentHas;
    std::filesystem::path temporaryFolder;
    // The menu folders, the first the one the entry goes to, for the configured folder (empty: the user's).
    std::function<std::vector<std::filesystem::path>(const std::filesystem::path& moveFolder)> menuFolders;
    // Where the icon goes.
    std::filesystem::path iconFolder;
    std::string desktopFile; // the application's own entry, the template
    std::string iconSVG;
    // Shows a dialog and returns once it is answered (the live one runs it modally).
    std::function<void(QMessageBox& box)> run;
    // Opens a folder in the file manager.
    std::function<void(const QUrl& folder)> openFolder;
};
// The running program's.
OfferSurroundings liveSurroundings();

// The dialog's text for where the copy runs from; `folder` names the folder that holds the executable.
QString offerText(InstallLocation location, const QString& folder);

// Asks when the rules say so, and adds the entry when the user agrees. Returns once the dialogs are
// answered, or at once when nothing is offered.
void offerIfNeeded(UserDefaults& defaults, const OfferSurroundings& surroundings = liveSurroundings());

// Runs the offer on a later turn of the event loop, never inside the caller.
void queueOffer(std::shared_ptr<UserDefaults> defaults,
                std::function<OfferSurroundings()> surroundings = &liveSurroundings);

} // namespace ApplicationsInstaller
} // namespace Sorrelby
