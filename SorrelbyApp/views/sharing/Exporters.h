#pragma once
#include "SorrelbyApp/views/sharing/ShareMenu.h"

#include "SorrelbyApp/model/sharing/ReinstallListFormat.h"

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace Sorrelby {

class AppModel;

// Puts what the application exports where the owner asks: a file chosen in the save dialog, the default
// browser, the share menu or the printer. The contents and names come from the model.
namespace Exporters {

// The reinstall list through the save dialog, starting in iCloud Drive when asked for and found there.
void saveReinstallList(AppModel& model, ReinstallListFormat format, bool toICloudDrive, QWidget* parent);
// Every app as CSV, largest first, through the save dialog.
void saveAppListCSV(AppModel& model, QWidget* parent);
// Any page the application made, such as the check-up report, through the save dialog.
void saveHTMLPage(const std::string& html, const std::string& fileName, QWidget* parent);

// The list's web page, written into the Exports folder (tests give their own), opened by `opener`; nothing
// when the page can't be written.
void openReinstallListInBrowser(AppModel& model, const ShareMenu::FileOpener& opener = ShareMenu::defaultOpener(),
                                const std::optional<std::filesystem::path>& exportsFolder = std::nullopt);
// Writes the page, then opens the share menu on it under `from`; the menu, which deletes itself when it
// closes, or none without a widget to show it under or when the page can't be written.
ShareMenu* shareReinstallList(AppModel& model, QWidget* from,
                              const ShareMenu::FileOpener& opener = ShareMenu::defaultOpener(),
                              const std::optional<std::filesystem::path>& exportsFolder = std::nullopt);
void printReinstallList(AppModel& model);

} // namespace Exporters
} // namespace Sorrelby
