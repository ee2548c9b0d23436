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

    // Where a successful run put the copy, said when it ends, such as
    // "Saved in the new folder “Notes Documents 2”."; none before the end and after a failure.
    std::optional<std::string> savedNote() const;

    bool operator==(const DocumentExportRun&) const = default;
};

// The name of the folder an export creates: the app's display name, else its bundle name, else its
// bundle identifier, then " Documents", and for a `number` above 1 a space and that number. The name
// comes from the device, so it is made one safe path component: "/", NUL and control characters become
// "-" and surrounding white space goes; a name that is then empty, ".", ".." or starts with "." gives way
// to the bundle identifier cleaned the same way, and to "App" when that too is unusable. At most 255
// bytes, cut before " Documents" on a character boundary.
std::string exportFolderName(const DeviceCore::InstalledApp& app, int number = 1);

// The chosen folder with the export folder's name appended; none unless that lies directly inside the
// chosen folder.
std::optional<std::filesystem::path> exportDestination(const std::filesystem::path& chosen,
                                                       const DeviceCore::InstalledApp& app, int number = 1);

// The highest number a new export folder's name takes.
constexpr int lastExportFolderNumber = 9999;

// The first export destination in the chosen folder that nothing there goes by yet (a link counts, even
// a broken one): "<name> Documents", then "<name> Documents 2", "… 3" and on to lastExportFolderNumber. A
// name whose state cannot be read is taken as it is, so that writing it reports why. None when the
// destination would not lie directly inside the chosen folder, or when every number is taken.
std::optional<std::filesystem::path> newExportDestination(const std::filesystem::path& chosen,
                                                          const DeviceCore::InstalledApp& app);

} // namespace Sorrelby
