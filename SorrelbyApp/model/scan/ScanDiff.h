#pragma once
#include "DeviceCore/models/AppInventory.h"
#include "DeviceCore/models/InstalledApp.h"
#include "DeviceCore/plist/Date.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// What changed between a saved scan and the apps listed now: apps added and removed, apps with another
// version text, apps whose app plus data size grew or fell by at least a threshold, and the byte totals
// then and now.
struct ScanDiff {
    struct VersionChange {
        DeviceCore::InstalledApp app; // as listed now
        std::string from;
        std::string to;
        const std::string& id() const { return app.bundleID; }
        bool operator==(const VersionChange&) const = default;
    };
    struct SizeChange {
        DeviceCore::InstalledApp app; // as listed now
        std::int64_t before = 0;
        std::int64_t after = 0;
        const std::string& id() const { return app.bundleID; }
        // after - before, held at the 64-bit limits.
        std::int64_t delta() const;
        bool operator==(const SizeChange&) const = default;
    };

    DeviceCore::Date previousDate;
    std::vector<DeviceCore::InstalledApp> added;
    std::vector<DeviceCore::InstalledApp> removed;
    std::vector<VersionChange> updated;
    std::vector<SizeChange> grown;
    std::vector<SizeChange> shrunk;
    std::optional<std::int64_t> previousBytes;
    std::optional<std::int64_t> currentBytes;

    // 50 MB, decimal.
    static constexpr std::int64_t defaultSizeThreshold = 50'000'000;

    // Whether no app was added, removed, updated, grown or shrunk (the totals and the date don't count).
    bool isEmpty() const;
    std::size_t changeCount() const;

    static ScanDiff compute(const DeviceCore::AppInventory& previous, const std::vector<DeviceCore::InstalledApp>& current,
                            std::int64_t sizeThreshold);
    // The same under a named locale's collation (such as "en_US"); compute uses the user's.
    static ScanDiff compute(const DeviceCore::AppInventory& previous, const std::vector<DeviceCore::InstalledApp>& current,
                            std::int64_t sizeThreshold, const std::string& localeName);

    // The first app of each bundle identifier in the list.
    static std::map<std::string, const DeviceCore::InstalledApp*> firstByBundleID(
        const std::vector<DeviceCore::InstalledApp>& apps);

    bool operator==(const ScanDiff&) const = default;
};

// Names as the user's locale orders them, ignoring case (accents still count).
class NameCollation {
public:
    // The user's locale; an empty name means the same.
    explicit NameCollation(const std::string& localeName = {});
    ~NameCollation();
    NameCollation(const NameCollation&) = delete;
    NameCollation& operator=(const NameCollation&) = delete;

    // Whether `a` comes before `b`; never for two names that compare equal.
    bool before(const std::string& a, const std::string& b) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Sorrelby
