/*
 * Claims a free file name in a folder by creating an empty file under it, so two copies can't
 * settle on the same name. reserve() tries the names from candidate() in turn, and release() gives
 * back a claim that was never filled.
 */
#include "SorrelbyApp/model/health/CopyDestination.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sorrelby::CopyDestination {

namespace {

// Enough for any folder a person keeps; beyond it the item fails rather than the loop running on.
constexpr int maximumCandidates = 10000;

} // namespace

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string candidate(const std::string& name, int n)
{
    if (n <= 1)
        return name;
    // The number goes before the extension; a leading dot starts no extension.
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 doesn't count, so ".profile" becomes ".profile 2", while "a.tar.gz"
    // becomes "a.tar 2.gz".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    return stem + " " + std::to_string(n) + extension;
}

std::optional<std::filesystem::path> reserve(const std::filesystem::path& folder, const std::string& name)
{
    if (!isPlainName(name))
        return std::nullopt;
    for (int n = 1; n <= maximumCandidates; ++n) {
        const std::filesystem::path path = folder / candidate(name, n);
        // O_EXCL makes the check and the creation one step, leaving no gap for another process to
        // take the name.
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            ::close(descriptor);
            return path;
        }
        // Only a taken name is worth another number; a missing folder would fail for each
        // candidate alike.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

void release(const std::filesystem::path& reserved)
{
    struct stat status {};
    // lstat looks at a link itself, not its target, and the size test spares a file that has
    // received data.
    if (::lstat(reserved.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
        ::unlink(reserved.c_str());
}

} // namespace Sorrelby::CopyDestination
