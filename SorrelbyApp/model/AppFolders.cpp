/*
 * Works out where an application keeps its files, starting from the desktop's standard per-user
 * folders. The paths are only composed here; no folder is created.
 */
#include "SorrelbyApp/model/AppFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace Sorrelby {

std::optional<std::filesystem::path> userFolder(UserFolder kind)
{
    QStandardPaths::StandardLocation location = QStandardPaths::GenericDataLocation;
    if (kind == UserFolder::caches)
        location = QStandardPaths::GenericCacheLocation;
    else if (kind == UserFolder::preferences)
        location = QStandardPaths::GenericConfigLocation;
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty())
        return std::nullopt;
    return std::filesystem::path(folder.toStdString());
}

std::filesystem::path applicationFolder(const std::optional<std::filesystem::path>& base, std::string_view bundleID,
                                        std::string_view component)
{
    // Without a user folder the path falls back to the temporary folder, where files may not last.
    const std::filesystem::path root = base ? *base : std::filesystem::path(QDir::tempPath().toStdString());
    // Base /home/u/.cache with "org.example.app" and "icons" gives
    // /home/u/.cache/org.example.app/icons. The component must be relative, as an absolute one
    // would replace the whole path.
    return root / bundleID / component;
}

std::filesystem::path applicationFolder(UserFolder kind, std::string_view component)
{
    return applicationFolder(userFolder(kind), bundleIdentifier, component);
}

} // namespace Sorrelby
