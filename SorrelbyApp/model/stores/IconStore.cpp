/*
 * Holds one device's icons and wallpaper, with files on disk behind decoded images in memory.
 * Activating a device picks its folder, empties the memory and reads the index of icon dates;
 * until then nothing can be stored or read from disk. A caller asks which icons are missing or
 * outdated, fetches them and stores them, which writes the files, the index and the memory in one
 * go. Images not in memory are read from their files on first request. Storing, activating,
 * deactivating and clearing end by raising the version, which signals listeners to ask again.
 */
#include "SorrelbyApp/model/stores/IconStore.h"

#include "SorrelbyApp/model/homescreen/WallpaperTopLight.h"
#include "SorrelbyApp/model/stores/JSONFile.h"
#include "SorrelbyApp/model/stores/StoreFiles.h"

#include "DeviceCore/files/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <system_error>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace Sorrelby {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view indexName = StoreFiles::iconIndexName;
constexpr std::string_view wallpaperName = StoreFiles::wallpaperName;

// An icon whose stated size is larger than this on either side is no icon (app icons are 1024 pixels a side
// at most): it is refused before its pixels are decoded.
constexpr int largestIconSide = 8192;
// Icons are kept in memory at most this many pixels a side, more than any view draws: the largest is the Home
// Screen's phone zoomed 4×, whose icons are about a third of the canvas's height (some 800 pixels on a 5K
// display, 1024 on a 6K one); lists, details and exports draw 64 points at most. The files keep what the
// device delivered.
constexpr int keptIconSide = 1024;

// The view borrows the bytes without copying, so they must outlive it.
std::string_view asText(const DeviceCore::Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

QImage decode(const DeviceCore::Bytes& bytes)
{
    // fromRawData copies nothing; that is enough here because the decoding is over before the
    // caller's bytes can go away.
    return QImage::fromData(
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

QImage readImage(const fs::path& file)
{
    const auto bytes = StoreFiles::readFile(file, IconStore::maximumFileBytes);
    if (!bytes)
        return {};
    return QImage::fromData(QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())));
}

// An icon as it is kept in memory: null when the bytes state no size, or one beyond any icon (a few
// compressed bytes may claim gigabytes of pixels), else decoded and scaled down to what the views draw.
QImage decodeIcon(const char* data, std::size_t size)
{
    // Borrows the caller's memory, so the buffer on top of it is opened for reading only.
    QByteArray bytes = QByteArray::fromRawData(data, static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // size() asks the format's reader for the dimensions without decoding the pixels, which is
    // what lets an oversized image be turned away cheaply.
    const QSize stated = reader.size();
    if (!stated.isValid() || stated.width() > largestIconSide || stated.height() > largestIconSide)
        return {};
    QImage image = reader.read();
    constexpr int kept = keptIconSide;
    // A 2048 × 1024 image becomes 1024 × 512; a smaller one is not enlarged. A failed read gives a
    // null image of width 0, which skips the scaling and is returned as null.
    if (image.width() > kept || image.height() > kept)
        image = image.scaled(kept, kept, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage decodeIcon(const DeviceCore::Bytes& bytes)
{
    return decodeIcon(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

QImage readIcon(const fs::path& file)
{
    const auto bytes = StoreFiles::readFile(file, IconStore::maximumFileBytes);
    if (!bytes)
        return {};
    return decodeIcon(bytes->data(), bytes->size());
}

// Only a file counts, as only a file reads; a pipe or a folder at an icon's name is no icon.
bool fileExists(const fs::path& file)
{
    std::error_code error;
    return fs::is_regular_file(fs::status(file, error));
}

// "index.json": bundle identifier to its icon's whole-second ISO-8601 date; anything else reads as empty.
std::map<std::string, DeviceCore::Date> readIndex(const fs::path& file)
{
    const auto text = StoreFiles::readFile(file, IconStore::maximumFileBytes);
    if (!text)
        return {};
    try {
        // Malformed text makes parse throw; the catch below turns that into an empty index too.
        const auto json = nlohmann::json::parse(*text);
        if (!json.is_object())
            return {};
        std::map<std::string, DeviceCore::Date> dates;
        for (const auto& [bundleID, value] : json.items()) {
            const auto date = value.is_string() ? DeviceCore::Date::parseISO8601(value.get<std::string>()) : std::nullopt;
            // One bad entry discards the whole index. The icon files still count as present then,
            // but without recorded dates missing() can't call them outdated.
            if (!date)
                return {};
            dates.emplace(bundleID, *date);
        }
        return dates;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

fs::path IconStore::defaultRoot(const std::string& appBundleID)
{
    return StoreFiles::cachesFolder(appBundleID) / "Icons";
}

IconStore::IconStore(fs::path root, QObject* parent) : QObject(parent), m_root(std::move(root)) {}

void IconStore::setVersion(int version)
{
    // An unchanged number emits nothing, so setting the property back to its own value can't start
    // a round of updates.
    if (version == m_version)
        return;
    m_version = version;
    emit versionChanged();
}

// The single place where an identifier becomes a path: none without an active device, or when the
// identifier gives no usable file name. Callers treat none as "no such icon".
std::optional<fs::path> IconStore::iconFile(const std::string& bundleID) const
{
    if (!m_directory)
        return std::nullopt;
    const auto name = StoreFiles::iconFileName(bundleID);
    if (!name)
        return std::nullopt;
    return *m_directory / *name;
}

void IconStore::activate(const std::string& udid)
{
    m_directory = StoreFiles::deviceFolder(m_root, udid);
    // The maps are keyed by bundle identifier alone, so entries left from the previous device
    // would be shown as this one's.
    m_images.clear();
    m_modified.clear();
    m_wallpaperImage.reset();
    m_wallpaperLoaded = false;
    if (m_directory) {
        std::error_code ignored;
        // A failure here is not reported; the index then reads as empty and icons are simply not
        // found.
        fs::create_directories(*m_directory, ignored);
        m_modified = readIndex(*m_directory / indexName);
    }
    // Raised even when the UDID gives no folder, since the previous device's icons are gone from
    // memory either way.
    raiseVersion();
}

void IconStore::deactivate()
{
    m_directory.reset();
    m_images.clear();
    m_modified.clear();
    raiseVersion();
}

void IconStore::remove(const std::string& udid)
{
    const auto folder = StoreFiles::deviceFolder(m_root, udid);
    if (!folder)
        return;
    // folder holds a value here, so a store without an active device doesn't compare equal.
    // Deactivating first drops the images and dates of the files about to go.
    if (m_directory == folder)
        deactivate();
    StoreFiles::removeQuietly(*folder);
}

void IconStore::clearAll()
{
    // The folder's last component is the UDID. It is copied into its own string because activate
    // assigns m_directory while still using its argument.
    const std::optional<std::string> active =
        m_directory ? std::optional<std::string>(m_directory->filename().string()) : std::nullopt;
    m_images.clear();
    m_modified.clear();
    m_wallpaperImage.reset();
    m_wallpaperLoaded = false;
    StoreFiles::removeQuietly(m_root);
    // activate creates the folder again under the deleted root and raises the version itself, so
    // only the other branch has to.
    if (active)
        activate(*active);
    else
        raiseVersion();
}

std::vector<std::string> IconStore::missing(const std::vector<std::string>& bundleIDs,
                                            const std::map<std::string, DeviceCore::Date>& modifiedDates) const
{
    std::vector<std::string> result;
    for (const std::string& bundleID : bundleIDs) {
        bool present = m_images.contains(bundleID);
        if (!present) {
            const auto file = iconFile(bundleID);
            present = file && fileExists(*file);
        }
        bool outdated = false;
        if (present) {
            const auto device = modifiedDates.find(bundleID);
            const auto recorded = m_modified.find(bundleID);
            // Both dates must be known. A device date of 10:00:05 against a recorded 10:00:00 is
            // outdated; an equal or older one is not, nor is an icon with no date on either side.
            outdated = device != modifiedDates.end() && recorded != m_modified.end() && device->second > recorded->second;
        }
        if (!present || outdated)
            result.push_back(bundleID);
    }
    return result;
}

void IconStore::store(const std::map<std::string, DeviceCore::Bytes>& icons,
                      const std::map<std::string, DeviceCore::Date>& modifiedDates)
{
    if (!m_directory)
        return;
    for (const auto& [bundleID, bytes] : icons) {
        const auto file = iconFile(bundleID);
        if (!file)
            continue;
        DeviceCore::writeFileAtomically(*file, asText(bytes));
        const QImage image = decodeIcon(bytes);
        if (!image.isNull())
            m_images[bundleID] = image;
        const auto date = modifiedDates.find(bundleID);
        m_modified[bundleID] = date != modifiedDates.end() ? date->second : DeviceCore::Date::now();
    }
    // The index file is replaced as a whole, so it is built from all the dates held, not just from
    // this batch; otherwise the earlier icons would lose theirs.
    nlohmann::json index = nlohmann::json::object();
    for (const auto& [bundleID, date] : m_modified)
        index[bundleID] = date.iso8601();
    writeJSONFile(index, *m_directory / indexName);
    // Raised once after the loop, so a batch of any size causes one signal.
    raiseVersion();
}

void IconStore::storeWallpaper(const DeviceCore::Bytes& png)
{
    if (!m_directory)
        return;
    DeviceCore::writeFileAtomically(*m_directory / wallpaperName, asText(png));
    // takeWallpaper ignores a null image, so without this reset the old wallpaper would stay on
    // show when the new bytes don't decode.
    m_wallpaperImage.reset();
    takeWallpaper(decode(png));
    // The memory is now current; the next request must not read the file again.
    m_wallpaperLoaded = true;
    raiseVersion();
}

// Leaves the members as they are on a null image, so callers reset m_wallpaperImage first.
void IconStore::takeWallpaper(const QImage& image)
{
    if (image.isNull())
        return;
    m_wallpaperImage = image;
    // Worked out once per image, so that asking for it later needs no pass over the pixels.
    m_wallpaperTopLight = WallpaperComposer::topIsLight(image);
}

std::optional<QImage> IconStore::image(const std::string& bundleID)
{
    if (const auto it = m_images.find(bundleID); it != m_images.end())
        return it->second;
    const auto file = iconFile(bundleID);
    if (!file)
        return std::nullopt;
    const QImage image = readIcon(*file);
    // A failure is not remembered: the next request tries the file again and finds an icon that
    // has arrived since.
    if (image.isNull())
        return std::nullopt;
    // Filling the cache shows nothing new, so the version stays.
    m_images[bundleID] = image;
    return image;
}

// Checks that the file exists without decoding it, so this can be true while image() gives nothing
// for an unreadable icon.
bool IconStore::hasIcon(const std::string& bundleID) const
{
    if (m_images.contains(bundleID))
        return true;
    const auto file = iconFile(bundleID);
    return file && fileExists(*file);
}

std::optional<QString> IconStore::inlineDataURI(const std::string& bundleID, int side)
{
    // Goes through image(), so the icon also ends up in the memory cache.
    const auto icon = image(bundleID);
    if (!icon || side <= 0)
        return std::nullopt;
    const QImage square = icon->scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGBA8888);
    if (square.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !square.save(&buffer, "PNG"))
        return std::nullopt;
    // Base64 is plain ASCII, which Latin-1 carries unchanged.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

void IconStore::loadWallpaperOnce()
{
    if (m_wallpaperLoaded)
        return;
    // Set before the read, so a missing or unreadable wallpaper isn't tried again on every
    // request; activate clears the flag.
    m_wallpaperLoaded = true;
    if (!m_directory)
        return;
    m_wallpaperImage.reset();
    takeWallpaper(readImage(*m_directory / wallpaperName));
}

std::optional<QImage> IconStore::wallpaper()
{
    loadWallpaperOnce();
    return m_wallpaperImage;
}

bool IconStore::wallpaperTopIsLight()
{
    loadWallpaperOnce();
    return m_wallpaperTopLight;
}

} // namespace Sorrelby
