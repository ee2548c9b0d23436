#pragma once
#include "SorrelbyApp/model/core/AppFolders.h"

#include "DeviceCore/models/UninstallPolicy.h"

#include <string_view>

namespace Sorrelby {

// The build's constants. They are fixed when the program is built: nothing reads them from the
// environment, the settings or a file.
struct BuildConfiguration {
    BuildConfiguration() = delete;

    // Names the application's own folders and its settings.
    static constexpr std::string_view appBundleID = bundleIdentifier;
    // Writing an edited Home Screen back to the device is allowed.
    static constexpr bool homeScreenWritesEnabled = true;
    // Uninstalls are not limited to the designated test app in this build.
    static constexpr bool isUninstallRestricted = false;
    // Another firm's app that a development build alone may uninstall; shown only when uninstalls are
    // restricted.
    static constexpr std::string_view designatedTestApp = "com.spotify.client";

    // Deleting an app's shared documents is allowed for every app.
    static bool allowsDocumentDeletion(std::string_view bundleID);
    // What every uninstall request is tested against: Apple's apps and apps that are not user-installed
    // are refused.
    static DeviceCore::UninstallPolicy uninstallPolicy();
};

} // namespace Sorrelby
