/*
 * Keeps the icon cache's root folder and a version number whose changes are signalled to
 * listeners. Activating, deactivating and clearing call raiseVersion, while storing and removing
 * change nothing. Lookups find no icon and no wallpaper.
 */
#include "SorrelbyApp/model/IconStore.h"

#include "SorrelbyApp/model/StoreFiles.h"

namespace Sorrelby {

std::filesystem::path IconStore::defaultRoot(const std::string& appBundleID) { return StoreFiles::cachesFolder(appBundleID) / "Icons"; }
IconStore::IconStore(std::filesystem::path root, QObject* parent) : QObject(parent), m_root(std::move(root)) {}
void IconStore::setVersion(int version)
{
    // Setting the same number again stays silent, which also ends a loop in which a listener
    // writes the value back.
    if (version == m_version)
        return;
    m_version = version;
    // The number is stored before the signal, so a directly connected slot already reads the new
    // one.
    emit versionChanged();
}
void IconStore::activate(const std::string&) { raiseVersion(); }
void IconStore::deactivate() { raiseVersion(); }
void IconStore::remove(const std::string&) {}
void IconStore::clearAll() { raiseVersion(); }
// Agrees with hasIcon, which is false for every identifier: the whole list comes back in its
// order, duplicates included.
std::vector<std::string> IconStore::missing(const std::vector<std::string>& bundleIDs, const std::map<std::string, DeviceCore::Date>&) const { return bundleIDs; }
void IconStore::store(const std::map<std::string, DeviceCore::Bytes>&, const std::map<std::string, DeviceCore::Date>&) {}
void IconStore::storeWallpaper(const DeviceCore::Bytes&) {}
std::optional<QImage> IconStore::image(const std::string&) { return std::nullopt; }
bool IconStore::hasIcon(const std::string&) const { return false; }
std::optional<QString> IconStore::inlineDataURI(const std::string&, int) { return std::nullopt; }
std::optional<QImage> IconStore::wallpaper() { return std::nullopt; }
bool IconStore::wallpaperTopIsLight() { return false; }
void IconStore::loadWallpaperOnce() {}
void IconStore::takeWallpaper(const QImage&) {}
std::optional<std::filesystem::path> IconStore::iconFile(const std::string&) const { return std::nullopt; }

} // namespace Sorrelby
