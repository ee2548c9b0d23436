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

std::string safeFileName(std::string_view name)
{
    std::string safe;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        safe += (c == '/' || byte < 0x20 || byte == 0x7F) ? '-' : c;
    }
    const auto start = safe.find_first_not_of(". ");
    safe.erase(0, start == std::string::npos ? safe.size() : start);
    if (safe.size() > 200) {
        std::size_t end = 200;
        while (end > 0 && (static_cast<unsigned char>(safe[end]) & 0xC0) == 0x80)
            --end; // never cut inside a character
        safe.resize(end);
    }
    return safe;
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
