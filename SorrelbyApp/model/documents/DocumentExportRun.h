#pragma once
#include "SorrelbyApp/model/apps/AppRow.h"

#include "DeviceCore/models/InstalledApp.h"

#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Sorrelby {

// One copy of an app's shared documents into a new folder on the computer, as its progress sheet shows
// it: counts that grow with the copy, then the end with or without a failure sentence.
struct DocumentExportRun {
    QUuid id;
    AppRow row; // the app whose documents are exported
    std::filesystem::path destination; // the chosen folder with exportFolderName appended
    int files = 0;
    std::int64_t bytes = 0;
    int skipped = 0; // items not copied; set only when the run ends successfully
    std::string current; // the name of the file most recently reported
    bool finished = false;
    std::optional<std::string> error;

    // A new run with a fresh `id`, nothing copied yet.
    DocumentExportRun(AppRow row, std::filesystem::path destination);

    bool operator==(const DocumentExportRun&) const = default;
};

// The name of the folder an export creates: the app's display name, else its bundle name, else its
// bundle identifier, then " Documents". The name comes from the device, so it is made one safe path
// component: "/", NUL and control characters become "-" and surrounding white space goes; a name that is
// then empty, ".", ".." or starts with "." gives way to the bundle identifier cleaned the same way, and
// to "App" when that too is unusable. At most 255 bytes, cut before " Documents" on a character boundary.
std::string exportFolderName(const DeviceCore::InstalledApp& app);

// The chosen folder with the export folder's name appended; none unless that lies directly inside the
// chosen folder.
std::optional<std::filesystem::path> exportDestination(const std::filesystem::path& chosen,
                                                       const DeviceCore::InstalledApp& app);

} // namespace Sorrelby
