#pragma once
#include "DeviceCore/plist/Date.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace Sorrelby {

// One released version, as an item of the update feed describes it.
struct UpdateRelease {
    QString version;                           // shown to the user and compared
    std::optional<QString> build;              // the item's build version
    QUrl downloadURL;                          // the enclosure's address, always https
    std::optional<QUrl> releaseNotesURL;       // the release notes, https only
    std::optional<QString> minimumSystemVersion;
    std::optional<DeviceCore::Date> publishedAt;

    bool operator==(const UpdateRelease&) const = default;
};

} // namespace Sorrelby
