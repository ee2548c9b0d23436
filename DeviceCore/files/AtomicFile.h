#pragma once
#include <filesystem>
#include <string_view>
#include <system_error>

namespace DeviceCore {

// Writes `bytes` to a temporary file beside `target` ("." + name + ".XXXXXX", a name no store lists),
// flushes it to disk and renames it over `target`, so a reader sees the old file or the new one, never
// part of either. The folder must exist. On failure the temporary file is removed, the old file stays
// and the result is false.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, int mode = 0644);
// The same, telling in `error` why it failed (cleared on success).
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, int mode,
                         std::error_code& error);

} // namespace DeviceCore
