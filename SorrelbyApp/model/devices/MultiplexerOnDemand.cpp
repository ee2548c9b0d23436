/*
 * Looks for an installed usbmuxd program, but only while nothing stands at the socket path.
 */
#include "SorrelbyApp/model/devices/MultiplexerOnDemand.h"

#include <system_error>

#include <unistd.h>

namespace Sorrelby {

namespace {

constexpr const char* programName = "usbmuxd";

bool isProgram(const std::filesystem::path& file)
{
    // A directory can pass the execute check too, hence the regular-file test; an error there
    // counts as no program.
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

} // namespace

bool multiplexerStartsOnDemand(const std::filesystem::path& socketPath, std::string_view searchPath,
                               const std::vector<std::filesystem::path>& systemFolders)
{
    std::error_code error;
    // The link itself is examined, so a dangling symlink counts as present, and so does a path
    // whose status cannot be read.
    if (std::filesystem::symlink_status(socketPath, error).type() != std::filesystem::file_type::not_found)
        return false;
    std::vector<std::filesystem::path> folders;
    while (!searchPath.empty()) {
        // "/a::/b:" yields /a and /b: empty fields are skipped, not taken as the current folder.
        const std::size_t end = searchPath.find(':');
        const std::string_view folder = searchPath.substr(0, end);
        if (!folder.empty())
            folders.emplace_back(folder);
        if (end == std::string_view::npos)
            break;
        searchPath.remove_prefix(end + 1);
    }
    folders.insert(folders.end(), systemFolders.begin(), systemFolders.end());
    for (const auto& folder : folders)
        if (isProgram(folder / programName))
            return true;
    return false;
}

} // namespace Sorrelby
