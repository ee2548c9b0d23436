#pragma once
#include <QMenu>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QPushButton;

namespace Sorrelby {

// A page handed over as a file: its HTML and the file's name, extension included.
struct PhonePageFile {
    std::string html;
    std::string name;
    bool operator==(const PhonePageFile&) const = default;
};

// Sharing a page as a file, the way a Linux desktop offers it: save a copy where the owner chooses, open it
// in the default application, or show it in its folder. The last two write the copy into the Exports
// folder first.
class ShareMenu final : public QMenu {
    Q_OBJECT

public:
    // Opens a file's or a folder's address with the desktop's default application.
    using FileOpener = std::function<void(const QUrl&)>;
    static FileOpener defaultOpener();

    // `file` is asked for the page each time an action runs, so the page is the one shown then. Without an
    // `exportsFolder` the copies go to the application's own.
    ShareMenu(std::function<PhonePageFile()> file, QWidget* parent, FileOpener opener = defaultOpener(),
              std::optional<std::filesystem::path> exportsFolder = std::nullopt);

    // "Share…" with this menu under it.
    static QPushButton* button(std::function<PhonePageFile()> file, QWidget* parent, FileOpener opener = defaultOpener(),
                               std::optional<std::filesystem::path> exportsFolder = std::nullopt);

    void saveCopy();
    void open();
    void showInFolder();

private:
    std::optional<std::filesystem::path> writeCopy() const;

    std::function<PhonePageFile()> m_file;
    FileOpener m_opener;
    std::optional<std::filesystem::path> m_exportsFolder;
};

} // namespace Sorrelby
