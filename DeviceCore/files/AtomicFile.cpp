#include "DeviceCore/files/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DeviceCore {

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, int mode)
{
    std::error_code ignored;
    return writeFileAtomically(target, bytes, mode, ignored);
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, int mode,
                         std::error_code& error)
{
    error.clear();
    const std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    bool written = true;
    std::size_t done = 0;
    while (written && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error.assign(n < 0 ? errno : EIO, std::generic_category());
            written = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (written && (fchmod(fd, static_cast<mode_t>(mode)) != 0 || fsync(fd) != 0)) {
        error.assign(errno, std::generic_category());
        written = false;
    }
    if (::close(fd) != 0 && written) {
        error.assign(errno, std::generic_category());
        written = false;
    }
    if (written && ::rename(name.data(), target.c_str()) == 0)
        return true;
    if (written)
        error.assign(errno, std::generic_category());
    ::unlink(name.data());
    return false;
}

} // namespace DeviceCore
