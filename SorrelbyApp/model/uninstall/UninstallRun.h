#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include "DeviceCore/models/UninstallProgress.h"

#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Sorrelby {

// One batch of app removals as the progress sheet shows it. The model owns the only copy that changes:
// each item's status moves forward only, and the run is finished once.
struct UninstallRun {
    struct Waiting {
        bool operator==(const Waiting&) const = default;
    };
    // Being removed; the text of the current step.
    struct Running {
        std::string text;
        bool operator==(const Running&) const = default;
    };
    // Removed; the app and data size, none when both were missing.
    struct Done {
        std::optional<std::int64_t> freedBytes;
        bool operator==(const Done&) const = default;
    };
    // Not removed: the reason, or "Skipped".
    struct Failed {
        std::string reason;
        bool operator==(const Failed&) const = default;
    };
    using Status = std::variant<Waiting, Running, Done, Failed>;

    struct Item {
        AppRow row;
        Status status = Waiting{};

        const std::string& id() const { return row.id(); }
        bool operator==(const Item&) const = default;
    };

    QUuid id;
    std::vector<Item> items;
    bool isFinished = false;

    // One waiting item per row, in order; a fresh `id`.
    explicit UninstallRun(const std::vector<AppRow>& rows);

    int completed() const;
    // Skipped items count here too.
    int failed() const;
    // The sum over the removed apps, a negative size counted as 0; saturates.
    std::int64_t freedBytes() const;

    bool operator==(const UninstallRun&) const = default;
};

// The status text of one progress report of a removal.
std::string uninstallProgressText(const DeviceCore::UninstallProgress& progress);

// What removing the app frees: its app size plus its data size, a missing or negative one counted as 0;
// none when both are missing. Saturates.
std::optional<std::int64_t> removedBytes(const DeviceCore::InstalledApp& app);

} // namespace Sorrelby
