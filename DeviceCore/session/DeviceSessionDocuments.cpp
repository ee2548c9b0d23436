#include "DeviceCore/session/DeviceSession.h"

#include "DeviceCore/services/AFCClient.h"
#include "DeviceCore/services/HouseArrestClient.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

namespace DeviceCore {

namespace {

constexpr std::size_t copyChunk = 1048576;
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
bool setModificationTime(const std::filesystem::path& local, Date modified)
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
    return ::utimensat(AT_FDCWD, local.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// The export never writes through a symbolic link that already stands in the destination: it could
// lead anywhere on the computer.
void refuseLink(const std::filesystem::path& local)
{
    std::error_code error;
    if (std::filesystem::symlink_status(local, error).type() == std::filesystem::file_type::symlink)
        throw DeviceError::protocolFailure("refusing to write through the symbolic link " + local.string());
}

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
            DocumentEntry entry;
            entry.name = name;
            entry.path = directory + "/" + name;
            const AFCClient::FileInfo info = afc.fileInfo(entry.path);
            entry.isDirectory = info.isDirectory;
            entry.bytes = info.isSymlink ? 0 : info.isDirectory ? afc.totalSize(entry.path) : info.size;
            entry.modified = info.modified;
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
        std::filesystem::create_directories(destination);
        ExportSummary summary;
        exportDirectory(connection.afc, documentsFolder, destination, summary, progress);
        return summary;
    } catch (...) {
        throw deviceError(std::current_exception());
    }
}

void DeviceSession::exportDirectory(AFCClient& afc, const std::string& path, const std::filesystem::path& destination,
                                    ExportSummary& summary, const ExportProgressCallback& progress)
{
    const std::vector<std::string> names = afc.listDirectory(path);
    for (const auto& name : names) {
        if (m_registry.cancelled())
            throw DeviceError::cancelled();
        const std::string devicePath = path + "/" + name;
        // A name that is not one plain component ("../x", "a/b") would write outside the folder.
        if (!isPlainName(name)) {
            summary.skipped.push_back(devicePath);
            continue;
        }
        const std::filesystem::path local = destination / name;
        const AFCClient::FileInfo info = afc.fileInfo(devicePath);
        if (info.isSymlink) {
            summary.skipped.push_back(devicePath);
            continue;
        }
        refuseLink(local);
        if (info.isDirectory) {
            std::filesystem::create_directories(local);
            exportDirectory(afc, devicePath, local, summary, progress);
            continue;
        }
        if (progress)
            progress(summary, name);
        const std::int64_t copied = afc.copyFile(devicePath, local, copyChunk);
        if (info.modified)
            setModificationTime(local, *info.modified);
        summary.files += 1;
        summary.bytes += copied;
        if (progress)
            progress(summary, name);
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
