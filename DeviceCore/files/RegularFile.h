#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace DeviceCore {

// The whole of `file` when the path leads to a regular file of at most `maximumBytes` (a link to one reads
// as the file, as it always did); nothing otherwise, with `error` saying why: missing (also a link to
// nothing), a loop of links (ELOOP), a folder (EISDIR), anything else that is not a regular file such as a
// pipe or a device (EINVAL, never opened so never waited for), larger than the limit (EFBIG), or a read error.
std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maximumBytes,
                                           std::error_code& error);

} // namespace DeviceCore
