#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Sorrelby::ExportFiles {

// <application support>/Exports; none when the system gives no data folder (never the shared temporary
// folder, where anyone could read or replace the copy).
std::optional<std::filesystem::path> defaultFolder();

// A proposed file name made safe for the disk alone: "/", NUL, control characters, line separators and
// direction marks become "-", leading dots and spaces go, and at most 200 bytes stay (never half a
// character).
std::string safeFileName(std::string_view name);
constexpr std::size_t longestFileName = 200;
// At most `bytes` bytes of the UTF-8 `text`, never half a character.
std::string shortened(std::string_view text, std::size_t bytes);

// Writes `text` as UTF-8 into the Exports folder (made private to the user) under the safe form of `name`,
// atomically, replacing an earlier copy; the file's path, or none when the folder or the file can't be
// written.
std::optional<std::filesystem::path> writeExportFile(const std::string& text, const std::string& name);
std::optional<std::filesystem::path> writeExportFile(const std::string& text, const std::string& name,
                                                     const std::filesystem::path& folder);

} // namespace Sorrelby::ExportFiles
