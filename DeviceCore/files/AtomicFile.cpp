#include "DeviceCore/files/AtomicFile.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace DeviceCore {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view temporaryEnding = ".tmp";
// The ending of a writer's own temporary file, the random part filled in by mkostemp.
constexpr std::string_view ownEnding = ".XXXXXX";
// The longest file name that the usual file systems take, in bytes.
constexpr std::size_t nameLimit = 255;
// How long, in seconds, a randomly named temporary file (an earlier version's, or a writer's own) stays
// untouched before it counts as left over.
constexpr time_t earlierTemporaryAge = 3600;
// Writers that keep finding the name taken over by other writers give up after this many tries.
constexpr int maximumTries = 1000;

// `name` cut (between characters) so that "." + it + an ending of `ending` bytes stays within the limit.
std::string shortened(std::string name, std::size_t ending)
{
    const std::size_t room = nameLimit - 1 - ending;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

// The lock of the whole file for this open file description (not the process), so two writers in one
// process exclude each other too.
bool lockWhole(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// The name still stands for the file that `fd` has open.
bool namesOpenFile(const fs::path& file, int fd)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(file.c_str(), &named) == 0 && S_ISREG(held.st_mode) &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The target's temporary file, open and locked, standing under its name; -1 when another writer holds it,
// the file system has no such locks, or something this writer can't take stands at its name.
int openTemporary(const fs::path& temporary)
{
    bool clearedName = false;
    // A link, a pipe or the like where only writers' files belong goes out of the way, once.
    const auto clearName = [&] { return !clearedName && ::unlink(temporary.c_str()) == 0 && (clearedName = true); };
    for (int tries = 0; tries < maximumTries; ++tries) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            if ((errno == ELOOP || errno == ENXIO) && clearName())
                continue;
            return -1;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            if (clearName())
                continue;
            errno = EINVAL;
            return -1;
        }
        // Never waited for: the writer that holds it may be stopped, or stuck on a file system that doesn't
        // answer.
        if (!lockWhole(fd)) {
            ::close(fd);
            return -1;
        }
        // Another writer may have put the file in place meanwhile, or a sweep removed it: the name then stands
        // for no file or another one, and this writer starts over.
        if (namesOpenFile(temporary, fd))
            return fd;
        ::close(fd);
    }
    errno = EBUSY;
    return -1;
}

// A temporary file of this writer's own, named as earlier versions named theirs so the sweeps know it, for
// when the target's one can't be had.
int openOwnTemporary(const fs::path& target, fs::path& temporary)
{
    const std::string stem = shortened(target.filename().string(), ownEnding.size());
    const std::string pattern = (target.parent_path() / ("." + stem + std::string(ownEnding))).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        temporary = name.data();
    return fd;
}

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// "." + name + ".tmp", this version's.
bool isTemporaryName(std::string_view name)
{
    return name.size() > 1 + temporaryEnding.size() && name.front() == '.' && name.ends_with(temporaryEnding);
}

// "." + name + "." + six letters or digits, what earlier versions made.
bool isRandomTemporaryName(std::string_view name)
{
    if (name.size() < 9 || name.front() != '.' || name[name.size() - 7] != '.')
        return false;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i)
        if (!isLetterOrDigit(name[i]))
            return false;
    return true;
}

// Removes the temporary file when no writer holds it.
bool removeUnheld(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool removed = lockWhole(fd) && namesOpenFile(file, fd) && ::unlink(file.c_str()) == 0;
    ::close(fd);
    return removed;
}

int sweep(const fs::path& folder, const std::string* targetName)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        found.push_back(it->path());
    int removed = 0;
    for (const fs::path& file : found) {
        const std::string name = file.filename().string();
        const bool current = isTemporaryName(name);
        const bool earlier = !current && isRandomTemporaryName(name);
        if (!current && !earlier)
            continue;
        if (targetName && (current ? temporaryFile(folder / *targetName).filename() != name
                                   : std::string_view(name).substr(1, name.size() - 8) !=
                                             shortened(*targetName, ownEnding.size())))
            continue;
        struct stat status {};
        if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // A randomly named file can't be asked whether a writer holds it; one untouched for an hour is left
        // over (a write takes seconds at most), a younger one may belong to an earlier version still running.
        if (earlier && status.st_mtim.tv_sec > ::time(nullptr) - earlierTemporaryAge)
            continue;
        if (current ? removeUnheld(file) : ::unlink(file.c_str()) == 0)
            ++removed;
    }
    return removed;
}

// The first write of a target in this process removes what earlier versions' writers of it left, and what
// killed writers of it left on their own temporary files.
void sweepOnce(const fs::path& target)
{
    static std::mutex lock;
    static std::unordered_set<std::string> swept;
    {
        const std::lock_guard held(lock);
        if (!swept.insert(target.string()).second)
            return;
    }
    removeStaleTemporariesOf(target);
}

} // namespace

fs::path temporaryFile(const fs::path& target)
{
    // A long name is cut so the temporary name stays within the limit. Two targets that then share one
    // temporary file share it like two writers of one target.
    return target.parent_path() / ("." + shortened(target.filename().string(), temporaryEnding.size()) +
                                   std::string(temporaryEnding));
}

bool writeFileAtomically(const fs::path& target, std::string_view bytes, int mode)
{
    std::error_code ignored;
    return writeFileAtomically(target, bytes, mode, ignored);
}

bool writeFileAtomically(const fs::path& target, std::string_view bytes, int mode, std::error_code& error)
{
    error.clear();
    fs::path temporary = temporaryFile(target);
    int fd = openTemporary(temporary);
    // Where the folder itself refuses, this fails for the same reason.
    if (fd < 0)
        fd = openOwnTemporary(target, temporary);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    bool written = ::ftruncate(fd, 0) == 0;
    if (!written)
        error.assign(errno, std::generic_category());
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
    // Renamed and removed while the lock is held, so a writer that waits for it finds the name gone.
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error.assign(errno, std::generic_category());
        written = false;
    }
    if (!written)
        ::unlink(temporary.c_str());
    ::close(fd); // the data were flushed before the rename
    if (written)
        sweepOnce(target);
    return written;
}

int removeStaleTemporaries(const fs::path& folder) { return sweep(folder, nullptr); }

int removeStaleTemporariesOf(const fs::path& target)
{
    const std::string name = target.filename().string();
    return sweep(target.parent_path(), &name);
}

} // namespace DeviceCore
