#pragma once
#include "SorrelbyApp/model/updates/InstallLocation.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The offer, once per launch, to add a copy started from elsewhere to the desktop's application menu:
// the decisions and the writing, without the dialog.
namespace ApplicationsInstaller {

constexpr std::string_view dontAskKey = "install.dontAskToMove";
constexpr std::string_view offerKey = "SorrelbyOfferMove";        // Boolean: offer even when quiet or told not to ask
constexpr std::string_view moveFolderKey = "SorrelbyMoveFolder";  // a folder for the entry instead of the user's
constexpr std::string_view startPageKey = "SorrelbyStartPage";    // any string: a quiet launch
constexpr std::string_view noTipsArgument = "-SorrelbyNoTips";
constexpr std::string_view testEnvironmentVariable = "XCTestConfigurationFilePath";

constexpr std::string_view entryName = "com.varnholt.sorrelby.desktop";
constexpr std::string_view iconName = "com.varnholt.sorrelby";

// When forced, whether the location is not `applications`; otherwise only outside `applications`, in a
// shipping build, and neither when told not to ask nor on a quiet launch.
bool shouldOffer(InstallLocation location, bool isShippingBuild, bool dontAsk, bool quietLaunch, bool forced);

// A quiet launch, tested in this order and stopping at the first that holds: a start page in the
// defaults, "-SorrelbyNoTips" among the arguments (a whole argument), the test variable in the
// environment. `environmentHas` is asked only when the first two do not hold.
bool isQuietLaunch(bool startPageSet, const std::vector<std::string>& arguments,
                   const std::function<bool(std::string_view name)>& environmentHas);

struct MenuEntry {
    std::string executable;           // the running program, written into Exec and TryExec
    std::string desktopFile;          // the application's own desktop entry, the template
    std::string iconSVG;              // the application's icon
    std::filesystem::path menuFolder; // where the entry goes
    std::filesystem::path iconFolder; // the scalable apps folder of the user's hicolor theme
};

// The user's folders: the entry in `moveFolder` when set, else $XDG_DATA_HOME/applications; the icon in
// $XDG_DATA_HOME/icons/hicolor/scalable/apps.
MenuEntry userMenuEntry(std::string executable, std::string desktopFile, std::string iconSVG,
                        const std::filesystem::path& moveFolder = {});

// Copies the icon and writes the entry, each atomically (folders made as needed; a file left half
// written or a temporary one never remains). Throws std::runtime_error with a sentence that says what
// failed and why; writes nothing for a program path that is not UTF-8 or holds "%".
void addToApplicationMenu(const MenuEntry& entry);

} // namespace ApplicationsInstaller
} // namespace Sorrelby
