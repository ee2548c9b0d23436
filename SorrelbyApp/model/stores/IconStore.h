#pragma once
#include "DeviceCore/plist/Date.h"
#include "DeviceCore/plist/Plist.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// The app icons and the Home Screen wallpaper of one device at a time, on disk (root/<UDID>/: one PNG per
// icon, "index.json" with the icons' modification dates, "wallpaper.png") and decoded in memory. Lives on
// the main thread; `version` rises by one after every operation that changes what it shows.
class IconStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY versionChanged)

public:
    // An icon, the wallpaper or the index larger than this reads as unreadable (a wallpaper takes a few
    // megabytes).
    static constexpr std::size_t maximumFileBytes = 16 * 1024 * 1024;

    // <user cache folder>/<appBundleID>/Icons; creates nothing.
    static std::filesystem::path defaultRoot(const std::string& appBundleID);

    explicit IconStore(std::filesystem::path root, QObject* parent = nullptr);

    const std::filesystem::path& root() const { return m_root; }
    // The active device's folder.
    const std::optional<std::filesystem::path>& directory() const { return m_directory; }

    int version() const { return m_version; }
    void setVersion(int version);

    // Makes root/<UDID> the active folder (created when missing) and reads its index of icon dates.
    void activate(const std::string& udid);
    // No active folder, empty memory caches; the wallpaper stays as it was.
    void deactivate();
    // Deletes the device's folder, deactivating first when it is the active one.
    void remove(const std::string& udid);
    // Deletes every device's folder and activates the active device afresh.
    void clearAll();

    // The identifiers, in the given order, whose icon is not held, or is held with a recorded date older
    // than the device's.
    std::vector<std::string> missing(const std::vector<std::string>& bundleIDs,
                                     const std::map<std::string, DeviceCore::Date>& modifiedDates) const;
    // Writes the fetched icons and the index; the current time stands in for a missing date.
    void store(const std::map<std::string, DeviceCore::Bytes>& icons,
               const std::map<std::string, DeviceCore::Date>& modifiedDates);
    void storeWallpaper(const DeviceCore::Bytes& png);

    // From memory, else from the icon file (then kept in memory).
    std::optional<QImage> image(const std::string& bundleID);
    bool hasIcon(const std::string& bundleID) const;
    int cachedCount() const { return static_cast<int>(m_modified.size()); }
    // The icon stretched to side × side pixels as "data:image/png;base64,...".
    std::optional<QString> inlineDataURI(const std::string& bundleID, int side);

    // The active device's wallpaper, read on first use after each activation.
    std::optional<QImage> wallpaper();
    bool wallpaperTopIsLight();

signals:
    void versionChanged();

private:
    void raiseVersion() { setVersion(m_version + 1); }
    void loadWallpaperOnce();
    void takeWallpaper(const QImage& image);
    std::optional<std::filesystem::path> iconFile(const std::string& bundleID) const;

    const std::filesystem::path m_root;
    int m_version = 0;
    std::map<std::string, QImage> m_images;
    std::map<std::string, DeviceCore::Date> m_modified;
    std::optional<std::filesystem::path> m_directory;
    std::optional<QImage> m_wallpaperImage;
    bool m_wallpaperLoaded = false;
    bool m_wallpaperTopLight = false;
};

} // namespace Sorrelby
