#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"
#include "SorrelbyApp/model/apps/SensitiveApps.h"

#include "DeviceCore/models/UninstallPolicy.h"

#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Sorrelby {

// The apps the owner asked to remove, as the list showed them then, each with the policy's reason for
// refusing it. A value: it never changes once made; what the sheets need is worked out on every read.
struct UninstallRequest {
    enum class Origin { direct, tray };

    struct Item {
        AppRow row;
        std::optional<std::string> refusal; // none: the app may be removed

        const std::string& id() const { return row.id(); }
        const std::optional<SensitiveMatch>& sensitive() const { return row.sensitive(); }
        // Only a store answer that the app is not listed counts; a failed or missing lookup does not.
        bool cannotReinstall() const;
        // A refused app never needs a tick; otherwise one that can't come back, or of a sensitive kind
        // other than finance.
        bool needsAcknowledgement() const;

        bool operator==(const Item&) const = default;
    };

    QUuid id;
    Origin origin = Origin::direct;
    std::vector<Item> items;

    // One item per bundle identifier (its first row), in the given order, each refused or not by `policy`;
    // a fresh `id`.
    UninstallRequest(const std::vector<AppRow>& rows, const DeviceCore::UninstallPolicy& policy, Origin origin);

    std::vector<Item> allowed() const;
    std::vector<Item> refused() const;
    std::vector<Item> itemsNeedingAcknowledgement() const;
    // The app and data sizes of the allowed apps that have either, a negative one counted as 0; none when
    // none has. Saturates.
    std::optional<std::int64_t> freedBytes() const;
    // A request from the bin, or one of more than one allowed app.
    bool requiresFinalConfirmation() const;

    bool operator==(const UninstallRequest&) const = default;
};

} // namespace Sorrelby
