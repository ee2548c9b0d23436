#include "DeviceCore/files/RegularFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DeviceCore {

namespace {

// Why what stands at the path is not a file to read.
int refusal(const struct stat& status, std::size_t maximumBytes)
{
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > maximumBytes)
        return EFBIG;
    return 0;
}

} // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t maximumBytes,
                                           std::error_code& error)
{
    const auto fail = [&error](int code) -> std::optional<std::string> {
        error.assign(code, std::generic_category());
        return std::nullopt;
    };
    error.clear();
    // The type of what the path leads to is looked at before anything is opened: opening a pipe would wait
    // for a writer, and a device may do something on opening.
    struct stat named {};
    if (::stat(file.c_str(), &named) != 0)
        return fail(errno);
    if (const int refused = refusal(named, maximumBytes))
        return fail(refused);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    // Something else may have taken the name in between.
    struct stat opened {};
    int refused = ::fstat(fd, &opened) != 0 ? errno : refusal(opened, maximumBytes);
    std::string bytes;
    if (refused == 0) {
        bytes.reserve(static_cast<std::size_t>(opened.st_size));
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                refused = errno;
                break;
            }
            if (n == 0)
                break;
            // A file that grows while it is read is held to the same limit.
            if (bytes.size() + static_cast<std::size_t>(n) > maximumBytes) {
                refused = EFBIG;
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (refused != 0)
        return fail(refused);
    return bytes;
}

} // namespace DeviceCore
