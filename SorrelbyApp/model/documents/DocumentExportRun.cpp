/*
 * Turns an app's name, as the device gave it, into a folder name and finds a number for which the
 * chosen folder has no such entry yet. newExportDestination tries one number after another through
 * exportDestination, which takes the name from exportFolderName and refuses a path that is not a
 * direct child. Nothing is created on disk here, so a free name stays free only until something
 * else takes it.
 */
#include "SorrelbyApp/model/documents/DocumentExportRun.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <utility>
#include <vector>

namespace Sorrelby {

namespace {

constexpr std::string_view folderSuffix = " Documents";
// Counted in bytes, not characters, and shared by the name and its suffix.
constexpr std::size_t longestFileName = 255;

// One character of a name: its code point (negative for a byte that starts no well-formed character)
// and its bytes.
struct Character {
    UChar32 codePoint;
    // A view into the text given to characters(), so that text has to outlive it.
    std::string_view bytes;
};

std::vector<Character> characters(std::string_view text)
{
    std::vector<Character> result;
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t offset = 0; offset < length;) {
        const std::int32_t start = offset;
        UChar32 codePoint = 0;
        // Moves `offset` on by at least one byte even for malformed input, so the loop ends and
        // the pieces together cover the whole text.
        U8_NEXT(data, offset, length, codePoint);
        result.push_back(Character{codePoint, text.substr(static_cast<std::size_t>(start),
                                                          static_cast<std::size_t>(offset - start))});
    }
    return result;
}

bool isSpace(UChar32 codePoint)
{
    // The sign test keeps broken bytes from being trimmed as space; cleaned() turns them into "-"
    // instead.
    return codePoint >= 0 && u_isUWhiteSpace(codePoint);
}

// The name as one path component: spaces around it trimmed, "/", NUL, control characters and broken
// bytes as "-", at most `limit` bytes without splitting a character; none when that leaves nothing
// usable (empty, ".", ".." or hidden).
std::optional<std::string> cleaned(std::string_view name, std::size_t limit)
{
    std::vector<Character> parts = characters(name);
    std::size_t first = 0;
    std::size_t last = parts.size();
    while (first < last && isSpace(parts[first].codePoint))
        ++first;
    while (last > first && isSpace(parts[last - 1].codePoint))
        --last;
    std::string result;
    for (std::size_t i = first; i < last; ++i) {
        const Character& part = parts[i];
        const bool unsafe = part.codePoint < 0 || part.codePoint == '/' || u_iscntrl(part.codePoint);
        const std::string_view piece = unsafe ? std::string_view("-") : part.bytes;
        // Stops at the first piece that does not fit instead of trying later, shorter ones, so the
        // result stays a true beginning of the name. With a limit of 245 and 244 bytes written, a
        // two-byte letter ends the loop.
        if (result.size() + piece.size() > limit)
            break;
        result += piece;
    }
    // A cut can leave spaces at the end.
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    // The test for a leading dot covers ".", ".." and hidden names at once.
    if (result.empty() || result.front() == '.')
        return std::nullopt;
    return result;
}

} // namespace

DocumentExportRun::DocumentExportRun(AppRow row, std::filesystem::path destination)
    : id(QUuid::createUuid()), row(std::move(row)), destination(std::move(destination))
{
}

std::optional<std::string> DocumentExportRun::savedNote() const
{
    if (!finished || error)
        return std::nullopt;
    return "Saved in the new folder \u201C" + destination.filename().string() + "\u201D.";
}

std::string exportFolderName(const DeviceCore::InstalledApp& app, int number)
{
    // Only a missing name falls through to the next one. An empty display name is still chosen
    // here; cleaned() then rejects it and the bundle identifier follows, not the bundle name.
    const std::string& name = app.displayName ? *app.displayName : app.bundleName ? *app.bundleName : app.bundleID;
    const std::string suffix = std::string(folderSuffix) + (number > 1 ? " " + std::to_string(number) : "");
    // The suffix is taken off first so that the number survives a cut: " Documents" leaves 245
    // bytes for the name, " Documents 12" leaves 242.
    const std::size_t limit = longestFileName - suffix.size();
    std::optional<std::string> component = cleaned(name, limit);
    if (!component)
        component = cleaned(app.bundleID, limit);
    return component.value_or("App") + suffix;
}

std::optional<std::filesystem::path> exportDestination(const std::filesystem::path& chosen,
                                                       const DeviceCore::InstalledApp& app, int number)
{
    const std::filesystem::path destination = chosen / exportFolderName(app, number);
    // The chosen folder as its children's parent: without a trailing separator.
    const std::filesystem::path parent = (chosen / "").parent_path();
    // Compares parents as written, without touching the disk.
    if (destination.parent_path() != parent || destination.filename() == "." || destination.filename() == "..")
        return std::nullopt;
    return destination;
}

std::optional<std::filesystem::path> newExportDestination(const std::filesystem::path& chosen,
                                                          const DeviceCore::InstalledApp& app)
{
    for (int number = 1; number <= lastExportFolderNumber; ++number) {
        const std::optional<std::filesystem::path> destination = exportDestination(chosen, app, number);
        // Ends the search, since the number changes only the suffix and not where the folder would
        // lie.
        if (!destination)
            return std::nullopt;
        std::error_code error;
        // Looks at a link itself, not at its target, and with `error` passed a failure shows up as
        // the type `none` instead of an exception.
        const std::filesystem::file_type type = std::filesystem::symlink_status(*destination, error).type();
        if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none)
            return destination;
    }
    return std::nullopt;
}

} // namespace Sorrelby
