#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include "DeviceCore/models/DeviceOverview.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// Which apps could go so that the device has a chosen amount of free space: the suggestions in the order
// to take them, and the apps left out, grouped by why. A value; pure to make.
struct FreeUpSpacePlan {
    static constexpr std::int64_t briefUseSeconds = 300;

    enum class Reason { notOpened, rarelyOpened, noUsageYet };
    enum class Skip { flagged, cannotReinstall, storeUnknown, usedOften, offloaded, unmeasured, inBin };

    static const std::vector<Reason>& allReasons();
    static const std::vector<Skip>& allSkips();
    static std::string rawValue(Reason reason);
    static std::string rawValue(Skip skip);
    static std::optional<Reason> reason(std::string_view rawValue);
    static std::optional<Skip> skip(std::string_view rawValue);
    static std::string title(Reason reason);
    static std::string title(Skip skip);

    struct Suggestion {
        AppRow row;
        Reason reason;

        const std::string& id() const { return row.bundleID(); }
        // App and data size, a missing or negative one counting 0; saturates.
        std::int64_t bytes() const;
        bool operator==(const Suggestion&) const = default;
    };

    struct Skipped {
        Skip skip;
        std::vector<AppRow> rows;
        bool operator==(const Skipped&) const = default;
    };

    std::int64_t target = 0;
    std::int64_t freeNow = 0; // without purgeable space
    std::int64_t purgeable = 0;
    std::vector<Suggestion> suggestions;
    std::vector<Skipped> skipped;
    bool usageKnown = false;

    static FreeUpSpacePlan make(std::int64_t target, const std::optional<DeviceCore::DeviceOverview::Storage>& storage,
                                const std::vector<AppRow>& rows, const std::set<std::string>& tray);

    // How much more free space the target needs, 0 or more; saturates.
    std::int64_t shortfall() const;
    // The shortest leading run of suggestions that reaches the target, or all of them.
    std::vector<Suggestion> picked() const;
    std::int64_t pickedBytes() const;
    std::int64_t suggestedBytes() const;
    bool cannotReachWithApps() const;

    bool operator==(const FreeUpSpacePlan&) const = default;
};

} // namespace Sorrelby
