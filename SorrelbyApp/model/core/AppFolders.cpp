/*
 * Works out where the application's folders lie, using Qt's standard locations. The two-argument
 * applicationFolder looks up the user's folder and passes it to the three-argument one, which
 * joins the path.
 */
#include "SorrelbyApp/model/core/AppFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace Sorrelby {

std::optional<std::filesystem::path> userFolder(UserFolder kind)
{
    // The generic locations contain no application name, so applicationFolder can add its own.
    // applicationSupport keeps this default.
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
    const std::filesystem::path root = base ? *base : std::filesystem::path(QDir::tempPath().toStdString());
    std::filesystem::path folder = root / bundleID;
    // Appending an empty component would leave a trailing separator on the path.
    if (!component.empty())
        folder /= component;
    return folder;
}

std::filesystem::path applicationFolder(UserFolder kind, std::string_view component)
{
    return applicationFolder(userFolder(kind), bundleIdentifier, component);
}

} // namespace Sorrelby
