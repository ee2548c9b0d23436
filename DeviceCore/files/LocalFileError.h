#pragma once
#include <filesystem>
#include <string>
#include <system_error>

namespace DeviceCore {

// A failure of this computer's own file system while it writes what came from a device: the local path
// and the system's reason. It is the computer's failure, not the device's, and is reported as such.
class LocalFileError : public std::system_error {
public:
    // `action` leads the technical text ("cannot write" + " " + the path).
    LocalFileError(int errorNumber, const std::string& action, std::filesystem::path path)
        : std::system_error(errorNumber, std::generic_category(), action + " " + path.string()), m_path(std::move(path))
    {
    }

    const std::filesystem::path& path() const { return m_path; }
    // The system's sentence for the error number ("No space left on device").
    std::string reason() const { return code().message(); }

private:
    std::filesystem::path m_path;
};

} // namespace DeviceCore
