/*
 * Offers a page as a file through three menu actions. Each action asks the stored function for the
 * page anew; saving hands it to the save panel, while the other two write an export copy and pass
 * its address, or its folder's, to the opener.
 */
#include "SorrelbyApp/views/sharing/ShareMenu.h"

#include "SorrelbyApp/views/sharing/SavePanel.h"
#include "SorrelbyApp/views/widgets/Symbols.h"

#include "SorrelbyApp/model/sharing/ExportFiles.h"

#include <QDesktopServices>
#include <QPushButton>

namespace Sorrelby {

ShareMenu::FileOpener ShareMenu::defaultOpener()
{
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

ShareMenu::ShareMenu(std::function<PhonePageFile()> file, QWidget* parent, FileOpener opener,
                     std::optional<std::filesystem::path> exportsFolder)
    : QMenu(parent), m_file(std::move(file)), m_opener(std::move(opener)), m_exportsFolder(std::move(exportsFolder))
{
    addAction("Save a Copy\u2026", this, &ShareMenu::saveCopy);
    addAction("Open", this, &ShareMenu::open);
    addAction("Show in Folder", this, &ShareMenu::showInFolder);
}

QPushButton* ShareMenu::button(std::function<PhonePageFile()> file, QWidget* parent, FileOpener opener,
                               std::optional<std::filesystem::path> exportsFolder)
{
    auto* button = new QPushButton(Symbols::icon("square.and.arrow.up"), "Share\u2026", parent);
    // The button does not take ownership in setMenu, so the menu is made its child and is deleted
    // with it.
    button->setMenu(new ShareMenu(std::move(file), button, std::move(opener), std::move(exportsFolder)));
    return button;
}

void ShareMenu::saveCopy()
{
    // Fetched once, so the name and the HTML belong to the same state of the page.
    const PhonePageFile file = m_file();
    SavePanel::save(parentWidget(),
                    {"Web page (*.html)", "html", file.name, "Save the page as a file you can open in any browser.",
                     std::nullopt},
                    file.html);
}

std::optional<std::filesystem::path> ShareMenu::writeCopy() const
{
    const PhonePageFile file = m_file();
    return m_exportsFolder ? ExportFiles::writeExportFile(file.html, file.name, *m_exportsFolder)
                           : ExportFiles::writeExportFile(file.html, file.name);
}

void ShareMenu::open()
{
    // When no copy could be written there is nothing to open, and the action ends without a
    // message here.
    if (const auto written = writeCopy())
        m_opener(QUrl::fromLocalFile(QString::fromStdString(written->string())));
}

void ShareMenu::showInFolder()
{
    // A copy at "Exports/page.html" opens "Exports", without selecting the file in it.
    if (const auto written = writeCopy())
        m_opener(QUrl::fromLocalFile(QString::fromStdString(written->parent_path().string())));
}

} // namespace Sorrelby
