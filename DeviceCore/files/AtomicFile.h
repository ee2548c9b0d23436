#pragma once
#include <filesystem>
#include <string_view>
#include <system_error>

namespace DeviceCore {

// Writes `bytes` to the target's one temporary file beside it (see `temporaryFile`), flushes it to disk and
// renames it over `target`, so a reader sees the old file or the new one, never part of either. A writer holds
// a lock on the temporary file, which the system drops when the writer dies, so a writer killed in the middle
// leaves at most that one file, which the next write of the target takes over. A writer that finds it held
// by another never waits: it writes through a temporary file of its own ("." + name + "." + six random
// letters or digits). The first write of a target in a process removes the target's temporary files that
// `removeStaleTemporariesOf` removes. The folder must exist. On failure the temporary file is removed, the
// old file stays and the result is false.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, int mode = 0644);
// The same, telling in `error` why it failed (cleared on success).
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, int mode,
                         std::error_code& error);

// "." + the target's name + ".tmp", beside it: a name no store lists. The name is cut so the temporary
// name stays within 255 bytes for every target name that the file system takes.
std::filesystem::path temporaryFile(const std::filesystem::path& target);

// Removes the temporary files in `folder` that no writer holds (left by writers that were killed), and those
// with a random ending ("." + name + "." + six letters or digits, made by earlier versions and by writers that
// found the target's one taken) once they are an hour old; with `target`, only that target's. Never follows
// a link, never touches any other file. The number removed.
int removeStaleTemporaries(const std::filesystem::path& folder);
int removeStaleTemporariesOf(const std::filesystem::path& target);

} // namespace DeviceCore
