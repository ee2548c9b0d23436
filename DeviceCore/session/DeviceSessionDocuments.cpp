#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/files/LocalFileError.h"
#include "DeviceCore/services/AFCClient.h"
#include "DeviceCore/services/HouseArrestClient.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace DeviceCore {

namespace {

constexpr std::size_t copyChunk = 1048576;
// What an export holds of the folders it reaches next, asked ahead: at most this many folders besides the
// one being entered, each listing of at most namesAhead names of at most listingBytesAhead bytes together
// (a longer one is read again when the walk gets there) with their names' information, under a path of
// at most pathBytesAhead (a deeper one is listed by the walk); about 22 MiB at most, and up to 40 MiB more
// when every name's information is refused, whatever the device lists.
constexpr std::size_t foldersAhead = 32;
constexpr std::size_t namesAhead = 4096;
constexpr std::size_t listingBytesAhead = 256 * 1024;
// Each folder held is keyed by its whole path, which grows by a name's length at every level.
constexpr std::size_t pathBytesAhead = 4096;
constexpr const char* documentsFolder = "/Documents";

// Whether `path` names "/Documents" or something below it, judged by its components: the first must
// be "Documents", and none may be empty, ".", ".." or hold a NUL. "/Documents/.." would otherwise name
// the whole container, and "/Documents/" the Documents folder itself.
bool isDocumentsPath(const std::string& path, bool documentsItself)
{
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return false;
    std::vector<std::string_view> components;
    std::string_view rest = std::string_view(path).substr(1);
    for (;;) {
        const auto slash = rest.find('/');
        components.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    if (components.front() != "Documents")
        return false;
    for (const auto component : components) {
        if (component.empty() || component == "." || component == "..")
            return false;
    }
    return documentsItself || components.size() > 1;
}

bool mayList(const std::string& folder)
{
    return isDocumentsPath(folder, true);
}

bool mayDelete(const std::string& path)
{
    return isDocumentsPath(path, false);
}

// A name from the device that can become one component of a local path.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The most bytes of a name's last "." part that a shortened name keeps as its extension.
constexpr std::size_t longestExtension = 32;

// The longest name, in bytes, that the file system of the open folder takes.
std::size_t nameLimit(int folder)
{
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// `name` cut to at most `limit` bytes without splitting a character, its extension kept (a last "." part
// of at most longestExtension bytes, not at the start); a `number` above 1 goes before the extension as
// " 2", " 3", ….
std::string shortenedName(const std::string& name, std::size_t limit, int number)
{
    std::string extension;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= longestExtension)
        extension = name.substr(dot);
    const std::string suffix = (number > 1 ? " " + std::to_string(number) : std::string()) + extension;
    const std::size_t cut = std::min(name.size() - extension.size(), limit - std::min(limit, suffix.size()));
    std::size_t keep = cut;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    // Bytes that are no characters at all are cut where they stand.
    return name.substr(0, keep > 0 ? keep : cut) + suffix;
}

// A name folded to one case, as UTF-16 for the collator.
std::u16string foldedName(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, name.data(), static_cast<int32_t>(name.size()), &status);
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), length, nullptr, name.data(), static_cast<int32_t>(name.size()), &status);
    if (U_FAILURE(status))
        return std::u16string(name.begin(), name.end());
    status = U_ZERO_ERROR;
    const int32_t foldedLength = u_strFoldCase(nullptr, 0, text.data(), length, U_FOLD_CASE_DEFAULT, &status);
    std::u16string folded(static_cast<std::size_t>(foldedLength), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(folded.data(), foldedLength, text.data(), length, U_FOLD_CASE_DEFAULT, &status);
    return U_FAILURE(status) ? text : folded;
}

// The names in the order the user's locale sorts them, case ignored; equal names keep the device's order.
// Folding first keeps case out of the order also where the locale's own rules put every capital first
// (the POSIX locale).
void sortNames(std::vector<std::string>& names)
{
    std::vector<std::pair<std::u16string, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& name : names)
        keyed.emplace_back(foldedName(name), std::move(name));
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(uloc_getDefault(), &status);
    if (U_SUCCESS(status) && collator) {
        ucol_setStrength(collator, UCOL_SECONDARY);
        std::stable_sort(keyed.begin(), keyed.end(), [collator](const auto& a, const auto& b) {
            return ucol_strcoll(collator, a.first.data(), static_cast<int32_t>(a.first.size()), b.first.data(),
                                static_cast<int32_t>(b.first.size())) == UCOL_LESS;
        });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    if (collator)
        ucol_close(collator);
    names.clear();
    for (auto& entry : keyed)
        names.push_back(std::move(entry.second));
}

// The file's modification time; false when it cannot be set (the caller ignores that).
bool setModificationTime(int descriptor, Date modified)
{
    const double seconds = modified.unixSeconds();
    if (!std::isfinite(seconds) || seconds < -9.0e18 || seconds > 9.0e18)
        return false;
    double whole = std::floor(seconds);
    long nanoseconds = std::lround((seconds - whole) * 1e9);
    if (nanoseconds >= 1'000'000'000) {
        whole += 1;
        nanoseconds -= 1'000'000'000;
    }
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(whole);
    times[1].tv_nsec = nanoseconds;
    return ::futimens(descriptor, times) == 0;
}

LocalFileError localFailure(const std::string& what, const std::filesystem::path& local)
{
    return LocalFileError(errno, what, local);
}

DeviceError linkRefusal(const std::filesystem::path& local)
{
    return DeviceError::protocolFailure("refusing to write through the symbolic link " + local.string());
}

// A folder of the export held open, so that everything below it is reached from it and never through
// a symbolic link planted on the way.
class LocalFolder {
public:
    // The folder `name` inside `parent` (a descriptor, or AT_FDCWD for a path of its own). A symbolic
    // link there is refused: it could lead anywhere on the computer.
    LocalFolder(int parent, const std::filesystem::path& name, const std::filesystem::path& local)
    {
        m_descriptor = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_descriptor >= 0)
            return;
        const int failure = errno;
        struct stat status {};
        if (failure == ELOOP ||
            (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)))
            throw linkRefusal(local);
        errno = failure;
        throw localFailure("cannot open the folder", local);
    }
    LocalFolder(const LocalFolder&) = delete;
    LocalFolder& operator=(const LocalFolder&) = delete;
    ~LocalFolder() { ::close(m_descriptor); }

    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor = -1;
};

// The local folders of an export below its destination. Each is made only once something goes into it
// (a file, or the folder itself once its device folder has been walked to the end), so that a branch
// the export gives up leaves no empty folders behind. A folder is reached from the destination one level
// at a time, never through a symbolic link, and only the one written into last is kept open.
class ExportFolders {
public:
    ExportFolders(int destination, std::filesystem::path destinationPath)
        : m_destination(destination), m_destinationPath(std::move(destinationPath))
    {
    }

    // The open folder `components` below the destination, made with its missing parents.
    int open(const std::vector<std::string>& components)
    {
        if (components.empty())
            return m_destination;
        if (m_folder && m_components == components)
            return m_folder->descriptor();
        m_folder.reset();
        std::unique_ptr<LocalFolder> folder;
        std::filesystem::path local = m_destinationPath;
        for (const auto& name : components) {
            local /= name;
            const int parent = folder ? folder->descriptor() : m_destination;
            // An existing entry of that name stays; opening it refuses a link.
            if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
                throw localFailure("cannot create the folder", local);
            folder = std::make_unique<LocalFolder>(parent, name, local);
        }
        m_folder = std::move(folder);
        m_components = components;
        return m_folder->descriptor();
    }

private:
    int m_destination;
    std::filesystem::path m_destinationPath;
    std::vector<std::string> m_components;
    std::unique_ptr<LocalFolder> m_folder;
};

// A fresh hidden name for a file being copied; short, so that it fits beside any name.
std::string temporaryName()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string name = ".sorrelby-export-";
    std::uint64_t value = generator();
    for (int i = 0; i < 16; ++i, value >>= 4)
        name += digits[value & 15];
    return name;
}

// A file of the export being copied: into a temporary file created exclusively in its folder, which
// takes the device's time and then replaces `name` in one step. One not finished is removed, so no
// half-written file stands under the final name and a file that stood there stays as it was. A symbolic
// link at `name` is replaced itself; its target is never opened.
struct ExportedFile {
    int folder = -1;
    std::string name;
    std::filesystem::path local;
    std::optional<Date> modified;
    std::string temporary;
    int descriptor = -1;

    void create()
    {
        for (int attempt = 0; descriptor < 0; ++attempt) {
            temporary = temporaryName();
            descriptor =
                ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (descriptor < 0 && (errno != EEXIST || attempt == 15))
                throw localFailure("cannot create a file beside", local);
        }
    }
    void finish()
    {
        if (modified)
            setModificationTime(descriptor, *modified);
        const int closed = ::close(descriptor);
        descriptor = -1;
        if (closed != 0 || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
            ::unlinkat(folder, temporary.c_str(), 0);
            temporary.clear();
            throw localFailure("cannot write", local);
        }
        temporary.clear();
    }
    void drop()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        if (!temporary.empty())
            ::unlinkat(folder, temporary.c_str(), 0);
        temporary.clear();
    }
};

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The error as its case name with its values in parentheses, for the probe's answers.
std::string caseDescription(const DeviceError& error)
{
    using Kind = DeviceError::Kind;
    switch (error.kind()) {
    case Kind::usbmuxdUnavailable: return "usbmuxdUnavailable(" + quoted(error.text()) + ")";
    case Kind::untrusted:
        switch (*error.reason()) {
        case UntrustedReason::noPairRecord: return "untrusted(noPairRecord)";
        case UntrustedReason::pairingPending: return "untrusted(pairingPending)";
        case UntrustedReason::denied: return "untrusted(denied)";
        case UntrustedReason::invalidRecord: return "untrusted(invalidRecord)";
        }
        break;
    case Kind::lockdown: return "lockdown(" + quoted(error.code()) + ")";
    case Kind::service:
        return "service(code: " + quoted(error.code()) + (error.detail() ? ", detail: " + quoted(*error.detail()) : "") +
               ")";
    case Kind::tls: return "tls(" + quoted(error.text()) + ")";
    case Kind::protocolFailure: return "protocolFailure(" + quoted(error.text()) + ")";
    case Kind::uninstallRefused: return "uninstallRefused(" + quoted(error.text()) + ")";
    case Kind::disconnected: return "disconnected";
    case Kind::timedOut: return "timedOut";
    case Kind::cancelled: return "cancelled";
    case Kind::notConnected: return "notConnected";
    case Kind::locked: return "locked";
    case Kind::localFile: return "localFile(" + quoted(error.text()) + ", " + quoted(error.detail().value_or("")) + ")";
    }
    return error.what();
}

template <typename T> void combine(std::size_t& seed, const T& value)
{
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::size_t DeviceSession::DocumentEntry::Hash::operator()(const DocumentEntry& entry) const
{
    std::size_t seed = 0;
    combine(seed, entry.name);
    combine(seed, entry.path);
    combine(seed, entry.isDirectory);
    combine(seed, entry.bytes);
    combine(seed, entry.modified ? entry.modified->secondsSince2001 : std::nan(""));
    return seed;
}

struct DeviceSession::HouseArrestConnection {
    AFCClient afc;
    std::shared_ptr<ByteStream> stream;

    // The service stream is closed on every way out.
    ~HouseArrestConnection()
    {
        if (stream)
            stream->close();
    }
};

DeviceSession::HouseArrestConnection DeviceSession::openHouseArrest(const std::string& bundleID, bool container)
{
    std::shared_ptr<ByteStream> stream = openService(HouseArrestClient::serviceName, m_timeouts.uninstall);
    try {
        HouseArrestClient client(stream, m_recorder);
        AFCClient afc = container ? client.vendContainer(bundleID) : client.vendDocuments(bundleID);
        return HouseArrestConnection{std::move(afc), std::move(stream)};
    } catch (...) {
        stream->close();
        throw;
    }
}

// MARK: the operations

void DeviceSession::documentEntries(std::string bundleID, std::string directory,
                                    Completion<std::vector<DocumentEntry>> completion)
{
    submit<std::vector<DocumentEntry>>(false, std::move(completion),
                                       [this, bundleID = std::move(bundleID), directory = std::move(directory)] {
                                           return performDocumentEntries(bundleID, directory);
                                       });
}

void DeviceSession::documentsSize(std::string bundleID, Completion<std::int64_t> completion)
{
    submit<std::int64_t>(false, std::move(completion),
                         [this, bundleID = std::move(bundleID)] { return performDocumentsSize(bundleID); });
}

void DeviceSession::deleteDocuments(std::string bundleID, std::vector<std::string> paths, Completion<void> completion)
{
    submit<void>(false, std::move(completion), [this, bundleID = std::move(bundleID), paths = std::move(paths)] {
        performDeleteDocuments(bundleID, paths);
    });
}

void DeviceSession::exportDocuments(std::string bundleID, std::filesystem::path destination,
                                    ExportProgressCallback progress, Completion<ExportSummary> completion)
{
    submit<ExportSummary>(false, std::move(completion),
                          [this, bundleID = std::move(bundleID), destination = std::move(destination),
                           progress = std::move(progress)] {
                              return performExportDocuments(bundleID, destination, progress);
                          });
}

void DeviceSession::probeContainerAccess(std::string bundleID, Completion<std::map<std::string, std::string>> completion)
{
    submit<std::map<std::string, std::string>>(
        false, std::move(completion), [this, bundleID = std::move(bundleID)] { return performProbeContainerAccess(bundleID); });
}

std::vector<DeviceSession::DocumentEntry> DeviceSession::performDocumentEntries(const std::string& bundleID,
                                                                               const std::string& directory)
{
    beginOperation();
    if (!mayList(directory))
        throw DeviceError::protocolFailure("refusing to list outside Documents: " + directory);
    try {
        HouseArrestConnection connection = openHouseArrest(bundleID, false);
        AFCClient& afc = connection.afc;
        std::vector<std::string> names = afc.listDirectory(directory);
        sortNames(names);
        std::vector<DocumentEntry> entries;
        entries.reserve(names.size());
        for (const auto& name : names) {
            // A name that is not one plain component makes a path that names something else (the
            // folder itself for "x/..", a folder outside for "../x", another folder's file for "a/b"),
            // which a deletion would then remove: it is not listed.
            if (!isPlainName(name))
                continue;
            DocumentEntry entry;
            entry.name = name;
            entry.path = directory + "/" + name;
            // A listed name the device then answers "not found" for (gone since, or one it cannot find
            // again) is left out too, rather than failing the whole folder.
            try {
                const AFCClient::FileInfo info = afc.fileInfo(entry.path);
                entry.isDirectory = info.isDirectory;
                entry.bytes = info.isSymlink ? 0 : info.isDirectory ? afc.totalSize(entry.path) : info.size;
                entry.modified = info.modified;
            } catch (const AFCClient::AFCError& error) {
                if (!AFCClient::isNotFound(error))
                    throw;
                continue;
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    } catch (...) {
        throw deviceError(std::current_exception());
    }
}

std::int64_t DeviceSession::performDocumentsSize(const std::string& bundleID)
{
    beginOperation();
    try {
        HouseArrestConnection connection = openHouseArrest(bundleID, false);
        return connection.afc.totalSize(documentsFolder);
    } catch (...) {
        throw deviceError(std::current_exception());
    }
}

void DeviceSession::performDeleteDocuments(const std::string& bundleID, const std::vector<std::string>& paths)
{
    beginOperation();
    try {
        HouseArrestConnection connection = openHouseArrest(bundleID, false);
        for (const auto& path : paths) {
            if (!mayDelete(path))
                throw DeviceError::protocolFailure("refusing to delete outside Documents: " + path);
            if (m_registry.cancelled())
                throw DeviceError::cancelled();
            connection.afc.removeRecursively(path);
        }
    } catch (...) {
        throw deviceError(std::current_exception());
    }
}

DeviceSession::ExportSummary DeviceSession::performExportDocuments(const std::string& bundleID,
                                                                   const std::filesystem::path& destination,
                                                                   const ExportProgressCallback& progress)
{
    beginOperation();
    if (!m_lockdown || !m_pairRecord)
        throw DeviceError::notConnected();
    try {
        HouseArrestConnection connection = openHouseArrest(bundleID, false);
        std::error_code ignored;
        if (std::filesystem::symlink_status(destination, ignored).type() == std::filesystem::file_type::symlink)
            throw linkRefusal(destination);
        std::error_code created;
        std::filesystem::create_directories(destination, created);
        if (created)
            throw LocalFileError(created.value(), "cannot create the folder", destination);
        const LocalFolder folder(AT_FDCWD, destination, destination);
        ExportSummary summary;
        exportDirectory(connection.afc, documentsFolder, folder.descriptor(), destination, summary, progress);
        return summary;
    } catch (...) {
        throw deviceError(std::current_exception());
    }
}

void DeviceSession::exportDirectory(AFCClient& afc, const std::string& path, int folder,
                                    const std::filesystem::path& destination, ExportSummary& summary,
                                    const ExportProgressCallback& progress)
{
    // An explicit stack instead of recursion, and no local folder held open per level: the device
    // decides how deep the tree goes.
    struct Frame {
        std::string path;
        std::vector<std::string> components; // the local folder below the destination
        std::vector<std::string> names;
        std::size_t next = 0;
        bool made = false; // the local folder exists
        std::set<std::string> listed = {}; // `names` for lookups, filled when a long name needs them
        // The information of each plain name, asked for together once the folder is listed.
        std::vector<std::optional<AFCClient::InfoReply>> infos = {};
        std::vector<std::size_t> folders = {}; // the indices of the subfolders the walk enters
    };
    // The indices of the names that are folders to enter, their information at hand.
    const auto subfolders = [](const std::vector<std::string>& names,
                               const std::vector<std::optional<AFCClient::InfoReply>>& infos) {
        std::vector<std::size_t> indices;
        for (std::size_t i = 0; i < names.size() && i < infos.size(); ++i) {
            const auto& reply = infos[i];
            if (reply && !reply->failure && reply->info.isDirectory && !reply->info.isSymlink)
                indices.push_back(i);
        }
        return indices;
    };
    const auto listed = [&](Frame frame) {
        std::vector<std::string> paths;
        for (const auto& name : frame.names) {
            if (isPlainName(name))
                paths.push_back(frame.path + "/" + name);
        }
        std::vector<AFCClient::InfoReply> infos = afc.fileInfos(paths);
        std::size_t next = 0;
        frame.infos.resize(frame.names.size());
        for (std::size_t i = 0; i < frame.names.size(); ++i) {
            if (isPlainName(frame.names[i]))
                frame.infos[i] = std::move(infos[next++]);
        }
        frame.folders = subfolders(frame.names, frame.infos);
        return frame;
    };
    ExportFolders folders(folder, destination);
    std::vector<Frame> stack;
    stack.push_back(listed(Frame{path, {}, afc.listDirectory(path), 0, true}));

    // The folders the walk reaches next are listed, and their names' information asked, in the gaps the
    // copies leave, or together by a folder with no files to copy, so that the walk finds them there. A
    // failure is kept for the walk to meet where it would have met it.
    struct Ahead {
        bool listed = false;
        bool held = true; // false: too long to hold, listed again by the walk
        std::vector<std::string> names = {};
        std::exception_ptr failure = {};
        std::vector<std::optional<AFCClient::InfoReply>> infos = {};
        std::size_t nextInfo = 0; // the next plain name to ask about
        std::size_t infosWaiting = 0;
        std::vector<std::size_t> folders = {};

        bool complete() const
        {
            return listed && (failure || !held || (nextInfo == names.size() && infosWaiting == 0));
        }
        bool expandable() const { return complete() && !failure && held; }
        void skipToPlainName()
        {
            while (nextInfo < names.size() && !isPlainName(names[nextInfo]))
                ++nextInfo;
        }
    };
    constexpr std::size_t listing = std::numeric_limits<std::size_t>::max();
    std::map<std::string, Ahead> ahead; // by device path, until the walk enters it
    std::deque<std::string> listingsToAsk;
    std::deque<std::string> infosToAsk;
    std::deque<std::pair<std::string, std::size_t>> aheadAsked; // the folder and name index, or `listing`
    bool replan = true;
    // Plans the next folders the walk enters that are not held yet, in the walk's order: depth first
    // through the folders held. It recurses only through those, so no deeper than foldersAhead.
    const std::function<bool(const std::string&, const std::vector<std::string>&, const std::vector<std::size_t>&,
                             std::size_t, std::size_t)>
        visit = [&](const std::string& parent, const std::vector<std::string>& names,
                    const std::vector<std::size_t>& indices, std::size_t from, std::size_t depth) {
            // The walk lists nothing below this level.
            if (depth + 1 > maximumFolderDepth)
                return true;
            for (auto it = std::lower_bound(indices.begin(), indices.end(), from); it != indices.end(); ++it) {
                std::string child = parent + "/" + names[*it];
                if (child.size() > pathBytesAhead)
                    continue;
                const auto found = ahead.find(child);
                if (found == ahead.end()) {
                    if (ahead.size() >= foldersAhead)
                        return false;
                    ahead.emplace(child, Ahead{});
                    listingsToAsk.push_back(std::move(child));
                } else if (found->second.expandable() &&
                           !visit(child, found->second.names, found->second.folders, 0, depth + 1)) {
                    return false;
                }
            }
            return true;
        };
    const auto plan = [&] {
        for (std::size_t k = stack.size(); k-- > 0;) {
            if (!visit(stack[k].path, stack[k].names, stack[k].folders, stack[k].next, k))
                return;
        }
    };
    const auto askAhead = [&]() -> std::optional<AFCClient::AheadRequest> {
        // A cancel stops the asking; the walk or the copy then ends.
        if (m_registry.cancelled())
            return std::nullopt;
        while (!infosToAsk.empty()) {
            const auto found = ahead.find(infosToAsk.front());
            if (found != ahead.end() && found->second.nextInfo < found->second.names.size()) {
                Ahead& entry = found->second;
                const std::size_t index = entry.nextInfo++;
                entry.skipToPlainName();
                ++entry.infosWaiting;
                aheadAsked.emplace_back(found->first, index);
                return AFCClient::AheadRequest{AFCClient::AheadRequest::Kind::info, found->first + "/" + entry.names[index]};
            }
            infosToAsk.pop_front();
        }
        if (listingsToAsk.empty() && replan) {
            replan = false;
            plan();
        }
        if (listingsToAsk.empty())
            return std::nullopt;
        std::string folderPath = std::move(listingsToAsk.front());
        listingsToAsk.pop_front();
        aheadAsked.emplace_back(folderPath, listing);
        return AFCClient::AheadRequest{AFCClient::AheadRequest::Kind::listing, std::move(folderPath)};
    };
    const auto aheadArrived = [&](AFCClient::AheadReply reply) {
        const auto [folderPath, index] = std::move(aheadAsked.front());
        aheadAsked.pop_front();
        const auto found = ahead.find(folderPath);
        if (found == ahead.end())
            return;
        Ahead& entry = found->second;
        if (index == listing) {
            entry.listed = true;
            std::size_t bytes = 0;
            for (const auto& name : reply.names)
                bytes += name.size();
            if (reply.failure) {
                entry.failure = reply.failure;
            } else if (reply.names.size() > namesAhead || bytes > listingBytesAhead) {
                entry.held = false;
            } else {
                entry.names = std::move(reply.names);
                entry.infos.resize(entry.names.size());
                entry.skipToPlainName();
                infosToAsk.push_back(folderPath);
            }
        } else {
            --entry.infosWaiting;
            entry.infos[index] = AFCClient::InfoReply{std::move(reply.info), reply.failure};
        }
        if (entry.expandable()) {
            entry.folders = subfolders(entry.names, entry.infos);
            replan = true;
        }
    };
    const auto withAhead = [&](AFCClient::CopyRun& run) {
        replan = true;
        run.ahead = askAhead;
        run.aheadArrived = aheadArrived;
    };
    // The folder's listing and information, asked now with the next folders' when they are not held.
    const auto takeAhead = [&](const std::string& devicePath) {
        auto found = ahead.find(devicePath);
        if (found == ahead.end() || !found->second.complete()) {
            // Between runs nothing is on its way: what is not complete was not asked yet.
            if (found != ahead.end())
                ahead.erase(found);
            std::erase(listingsToAsk, devicePath);
            ahead.emplace(devicePath, Ahead{});
            listingsToAsk.push_front(devicePath);
            AFCClient::CopyRun run;
            withAhead(run);
            afc.copyFiles({}, copyChunk, run);
            if (m_registry.cancelled())
                throw DeviceError::cancelled();
            found = ahead.find(devicePath);
        }
        Ahead entry = std::move(found->second);
        ahead.erase(found);
        replan = true;
        return entry;
    };
    // The open local folder of the innermost frame; it and every folder above it exist from then on.
    const auto makeFolder = [&]() {
        const int descriptor = folders.open(stack.back().components);
        for (auto& frame : stack)
            frame.made = true;
        return descriptor;
    };
    const auto localPath = [&](const std::vector<std::string>& components, const std::string& name) {
        std::filesystem::path local = destination;
        for (const auto& component : components)
            local /= component;
        return local / name;
    };
    // A device name longer than the computer's file system takes is shortened, its extension kept, and
    // numbered where shortening makes it another's: one long name must not end the whole export.
    const std::size_t limit = nameLimit(folder);
    std::set<std::filesystem::path> shortened;
    // Where the search for a number goes on, by the unnumbered shortened name: the numbers below are
    // taken, so many names alike up to the cut cost one step each rather than one per name before them.
    std::map<std::filesystem::path, int> nextNumber;
    const auto localName = [&](Frame& frame, const std::string& name) {
        if (name.size() <= limit)
            return name;
        if (frame.listed.empty())
            frame.listed.insert(frame.names.begin(), frame.names.end());
        int& number = nextNumber.try_emplace(localPath(frame.components, shortenedName(name, limit, 1)), 1).first->second;
        for (;; ++number) {
            std::string candidate = shortenedName(name, limit, number);
            const std::filesystem::path local = localPath(frame.components, candidate);
            if (!shortened.count(local) && !frame.listed.count(candidate)) {
                shortened.insert(local);
                ++number;
                return candidate;
            }
        }
    };
    // The plain file at `index` of the frame, its information at hand; none for every other name.
    const auto plainFile = [](const Frame& frame, std::size_t index) -> const AFCClient::FileInfo* {
        const auto& reply = frame.infos[index];
        if (!reply || reply->failure || reply->info.isSymlink || reply->info.isDirectory)
            return nullptr;
        return &reply->info;
    };
    // The files from frame.next on up to the next other name go together, so that the requests of the
    // later ones are on their way while the earlier ones arrive.
    const auto copyRun = [&](Frame& frame) {
        std::vector<AFCClient::CopySource> sources;
        std::vector<ExportedFile> files;
        const int into = makeFolder();
        for (std::size_t i = frame.next; i < frame.names.size(); ++i) {
            const AFCClient::FileInfo* info = plainFile(frame, i);
            if (!info)
                break;
            const std::string& name = frame.names[i];
            const std::string local = localName(frame, name);
            ExportedFile file{into, local, localPath(frame.components, local), info->modified, {}, -1};
            sources.push_back(AFCClient::CopySource{frame.path + "/" + name, info->size, file.local});
            files.push_back(std::move(file));
        }
        const std::size_t first = frame.next;
        frame.next += files.size();
        const auto before = [&](std::size_t index) {
            if (progress && index < files.size())
                progress(summary, frame.names[first + index]);
        };
        AFCClient::CopyRun run;
        withAhead(run);
        run.checkpoint = [&](std::size_t) {
            if (m_registry.cancelled())
                throw DeviceError::cancelled();
        };
        run.begin = [&](std::size_t index) {
            files[index].create();
            return files[index].descriptor;
        };
        run.finished = [&](std::size_t index, std::int64_t written) {
            files[index].finish();
            summary.files += 1;
            summary.bytes += written;
            if (progress)
                progress(summary, frame.names[first + index]);
            before(index + 1);
        };
        // A listed name the device then answers "not found" for is skipped, at whichever step.
        run.refused = [](std::size_t, const AFCClient::AFCError& error) { return AFCClient::isNotFound(error); };
        run.passedOver = [&](std::size_t index) {
            files[index].drop();
            summary.skipped.push_back(sources[index].path);
            before(index + 1);
        };
        try {
            before(0);
            afc.copyFiles(sources, copyChunk, run);
        } catch (...) {
            for (auto& file : files)
                file.drop();
            throw;
        }
    };
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.names.size()) {
            // A folder that received nothing (an empty one, or one of links only) is still exported.
            if (!frame.made)
                makeFolder();
            stack.pop_back();
            continue;
        }
        if (m_registry.cancelled())
            throw DeviceError::cancelled();
        if (plainFile(frame, frame.next)) {
            copyRun(frame);
            continue;
        }
        const std::size_t index = frame.next++;
        const std::string name = frame.names[index];
        const std::string devicePath = frame.path + "/" + name;
        // A name that is not one plain component ("../x", "a/b") would write outside the folder.
        if (!isPlainName(name)) {
            summary.skipped.push_back(devicePath);
            continue;
        }
        // A listed name the device then answers "not found" for is skipped like one that is no plain
        // component, at whichever step the device gives that answer.
        try {
            const AFCClient::InfoReply& reply = *frame.infos[index];
            if (reply.failure)
                std::rethrow_exception(reply.failure);
            if (reply.info.isSymlink) {
                summary.skipped.push_back(devicePath);
                continue;
            }
            const std::string local = localName(frame, name);
            // Refused before anything of that folder is made on the computer.
            if (stack.size() > maximumFolderDepth)
                throw FolderDepthError(path);
            std::vector<std::string> components = frame.components;
            components.push_back(local);
            Ahead entry = takeAhead(devicePath);
            if (entry.failure)
                std::rethrow_exception(entry.failure);
            // invalidates `frame`
            if (entry.held && entry.complete()) {
                Frame next{devicePath, std::move(components), std::move(entry.names)};
                next.infos = std::move(entry.infos);
                next.folders = std::move(entry.folders);
                stack.push_back(std::move(next));
            } else {
                std::vector<std::string> names = afc.listDirectory(devicePath);
                stack.push_back(listed(Frame{devicePath, std::move(components), std::move(names)}));
            }
        } catch (const AFCClient::AFCError& error) {
            if (!AFCClient::isNotFound(error))
                throw;
            summary.skipped.push_back(devicePath);
        }
    }
}

std::map<std::string, std::string> DeviceSession::performProbeContainerAccess(const std::string& bundleID)
{
    beginOperation();
    std::map<std::string, std::string> result;
    for (const bool container : {false, true}) {
        const std::string command =
            container ? HouseArrestClient::vendContainerCommand : HouseArrestClient::vendDocumentsCommand;
        try {
            HouseArrestConnection connection = openHouseArrest(bundleID, container);
            std::string answer = "granted: / holds ";
            const std::vector<std::string> names = connection.afc.listDirectory("/");
            for (std::size_t i = 0; i < names.size(); ++i)
                answer += (i ? ", " : "") + names[i];
            result[command] = std::move(answer);
        } catch (...) {
            result[command] = "refused: " + caseDescription(deviceError(std::current_exception()));
        }
    }
    return result;
}

} // namespace DeviceCore
