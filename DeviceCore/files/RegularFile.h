#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace DeviceCore {

// The whole of `file` when a regular file of at most `maximumBytes` stands at the path itself (a link is
// not followed); nothing otherwise, with `error` saying why: missing, a link (ELOOP), a folder (EISDIR),
// anything else that is not a regular file such as a pipe or a device (EINVAL, never opened so never
// waited for), larger than the limit (EFBIG), or a read error.
std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maximumBytes,
                                           std::error_code& error);

} // namespace DeviceCore
