/*
 * Checks how a folder path is put together: a base, or the system's temporary folder when there is
 * none, then the bundle identifier, then the component. The overload that takes a UserFolder is
 * checked against the XDG variables of the test's environment.
 */
#include "SorrelbyApp/model/core/AppFolders.h"

#include <gtest/gtest.h>

#include <QDir>

namespace Sorrelby {
namespace {

TEST(AppFoldersTest, TheBaseElseTheTemporaryFolderThenTheBundleIdentifierThenTheComponent)
{
    namespace fs = std::filesystem;
    EXPECT_EQ(applicationFolder(fs::path("/home/me/.local/share"), "com.varnholt.sorrelby", "Scans"),
              fs::path("/home/me/.local/share/com.varnholt.sorrelby/Scans"));
    EXPECT_EQ(applicationFolder(std::nullopt, "com.varnholt.sorrelby", "deletions.json"),
              fs::path(QDir::tempPath().toStdString()) / "com.varnholt.sorrelby" / "deletions.json");
    // Without a component the application's own folder, which the stores' folders share.
    EXPECT_EQ(applicationFolder(std::nullopt, "com.varnholt.sorrelby", ""),
              fs::path(QDir::tempPath().toStdString()) / "com.varnholt.sorrelby");
    // The test run's own folders come from the desktop's variables.
    EXPECT_EQ(applicationFolder(UserFolder::caches, "Icons"),
              fs::path(std::getenv("XDG_CACHE_HOME")) / bundleIdentifier / "Icons");
    // The three XDG variables must be set before the run, because getenv gives null for an unset
    // one and a path cannot be built from null.
    EXPECT_EQ(applicationFolder(UserFolder::applicationSupport, "Health"),
              fs::path(std::getenv("XDG_DATA_HOME")) / bundleIdentifier / "Health");
    EXPECT_EQ(applicationFolder(UserFolder::preferences, "defaults.json"),
              fs::path(std::getenv("XDG_CONFIG_HOME")) / bundleIdentifier / "defaults.json");
}

} // namespace
} // namespace Sorrelby
