#include "SorrelbyApp/model/sharing/ExportFiles.h"

#include "SorrelbyApp/model/core/AppFolders.h"

#include <QSaveFile>
#include <QString>

#include <sys/stat.h>

namespace Sorrelby::ExportFiles {

std::optional<std::filesystem::path> defaultFolder()
{
    if (!userFolder(UserFolder::applicationSupport))
        return std::nullopt;
    return applicationFolder(UserFolder::applicationSupport, "Exports");
}

namespace {

// The length in bytes of a UTF-8 sequence at `at` that is a control beyond ASCII (U+0080-U+009F), a line
// or paragraph separator, or a mark that turns the text's direction (so "…\u202Elmth.exe" would show a name
// ending in ".html" that doesn't); 0 for anything else.
std::size_t hiddenMarkAt(std::string_view name, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
    if (at + 1 < name.size() && byte(at) == 0xC2 && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F)
        return 2;
    if (at + 2 < name.size() && byte(at) == 0xE2) {
        const unsigned char second = byte(at + 1), third = byte(at + 2);
        if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE)))
            return 3; // U+200E, U+200F, U+2028-U+202E
        if (second == 0x81 && third >= 0xA6 && third <= 0xA9)
            return 3; // U+2066-U+2069
    }
    return 0;
}

} // namespace

std::string safeFileName(std::string_view name)
{
    std::string safe;
    for (std::size_t at = 0; at < name.size(); ++at) {
        const char c = name[at];
        const auto byte = static_cast<unsigned char>(c);
        if (const std::size_t mark = hiddenMarkAt(name, at)) {
            safe += '-';
            at += mark - 1;
            continue;
        }
        safe += (c == '/' || byte < 0x20 || byte == 0x7F) ? '-' : c;
    }
    const auto start = safe.find_first_not_of(". ");
    safe.erase(0, start == std::string::npos ? safe.size() : start);
    return shortened(safe, longestFileName);
}

std::string shortened(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return std::string(text);
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // never cut inside a character
    return std::string(text.substr(0, end));
}

std::optional<std::filesystem::path> writeExportFile(const std::string& text, const std::string& name)
{
    const auto folder = defaultFolder();
    if (!folder)
        return std::nullopt;
    return writeExportFile(text, name, *folder);
}

std::optional<std::filesystem::path> writeExportFile(const std::string& text, const std::string& name,
                                                     const std::filesystem::path& folder)
{
    const std::string fileName = safeFileName(name);
    if (fileName.empty())
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return std::nullopt;
    // The copies may hold the owner's app list: only they may read the folder.
    if (::chmod(folder.c_str(), 0700) != 0)
        return std::nullopt;
    // Qt writes a name that isn't UTF-8 with replacement characters: the path given back is the one written.
    const QString file = QString::fromStdString((folder / fileName).string());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return std::nullopt;
    if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !out.commit())
        return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

} // namespace Sorrelby::ExportFiles
