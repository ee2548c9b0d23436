#pragma once
#include "SorrelbyApp/model/stores/StoreFiles.h"

#include "DeviceCore/homescreen/HomeScreenState.h"
#include "DeviceCore/plist/Date.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Sorrelby {

// Copies of a device's Home Screen taken before every write to it: root/<UDID>/<stamp>.plist holding the
// icon state's bytes unchanged, the newest 50 per device kept.
class HomeScreenSnapshots {
public:
    struct Snapshot {
        std::filesystem::path url;
        DeviceCore::Date date; // from `save` the date given; from `list` the file's modification date

        const std::filesystem::path& id() const { return url; }
        bool operator==(const Snapshot&) const = default;
    };

    static constexpr std::size_t kept = 50;
    // A copy larger than this reads as unreadable (a Home Screen's icon state takes tens of kilobytes).
    static constexpr std::size_t maximumFileBytes = 16 * StoreFiles::mebibyte;

    // <user data folder>/<appBundleID>/HomeScreenLayouts; creates nothing.
    static std::filesystem::path defaultRoot(const std::string& appBundleID);
    // "2026-03-05T14-07-09Z".
    static std::string fileNameStamp(DeviceCore::Date date);

    explicit HomeScreenSnapshots(std::filesystem::path root);
    HomeScreenSnapshots(const HomeScreenSnapshots&) = delete;
    HomeScreenSnapshots& operator=(const HomeScreenSnapshots&) = delete;

    const std::filesystem::path& root() const { return m_root; }

    // Writes one copy and prunes the folder to the newest 50 (and of temporary files that no writer holds);
    // throws when the folder can't be made or the file written. A second copy within the same second gets "-2" (then "-3", ...) before ".plist".
    Snapshot save(const DeviceCore::HomeScreenState& state, const std::string& udid, DeviceCore::Date date);
    // Newest first by modification date; an unreadable date counts as the distant past.
    std::vector<Snapshot> list(const std::string& udid);
    // The copy's bytes as a state; throws the read error. Takes no lock.
    DeviceCore::HomeScreenState load(const Snapshot& snapshot) const;
    void remove(const std::string& udid);
    void removeAll();

private:
    std::vector<Snapshot> listFolder(const std::filesystem::path& folder) const;

    const std::filesystem::path m_root;
    StoreFiles::StoreLock m_lock;
};

} // namespace Sorrelby

template <> struct std::hash<Sorrelby::HomeScreenSnapshots::Snapshot> {
    std::size_t operator()(const Sorrelby::HomeScreenSnapshots::Snapshot& snapshot) const noexcept;
};
