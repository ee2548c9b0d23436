#pragma once
#include <filesystem>
#include <string_view>
#include <vector>

namespace Sorrelby {

// Whether the multiplexer is merely not running yet, as it often is here until a device is plugged in:
// nothing stands at `socketPath`, and a "usbmuxd" program is installed in one of the folders of
// `searchPath` (":"-separated, as PATH) or of `systemFolders`.
bool multiplexerStartsOnDemand(const std::filesystem::path& socketPath, std::string_view searchPath,
                               const std::vector<std::filesystem::path>& systemFolders = {"/usr/sbin"});

} // namespace Sorrelby
