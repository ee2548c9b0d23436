/*
 * Takes finished text and sends it one of four ways: the save dialog, a file opener, a share menu
 * or the printer. The three savers fill a SavePanel::Request with filter, extension, name, message
 * and starting folder, then pass it on with the content. The browser and share routes first have
 * the model write the page to disk and go no further without it. Nothing is kept between calls.
 */
#include "SorrelbyApp/views/sharing/Exporters.h"

#include "SorrelbyApp/views/sharing/SavePanel.h"
#include "SorrelbyApp/views/widgets/HTMLPrinter.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QUrl>
#include <QWidget>

namespace Sorrelby::Exporters {

void saveReinstallList(AppModel& model, ReinstallListFormat format, bool toICloudDrive, QWidget* parent)
{
    const std::string content = model.reinstallListContent(format);
    std::optional<QString> start;
    // The start stays empty when iCloud Drive wasn't asked for or has no folder; the message below
    // is told which, so its wording fits the folder the dialog opens in.
    if (toICloudDrive)
        if (const auto folder = AppModel::iCloudDriveFolder())
            start = QString::fromStdString(folder->string());
    const SavePanel::Request request{
        ViewStyle::fromUtf8(ReinstallListFormats::nameFilter(format)),
        ViewStyle::fromUtf8(ReinstallListFormats::fileExtension(format)), model.reinstallListFileName(format),
        ViewStyle::fromUtf8(ReinstallListFormats::saveMessage(toICloudDrive, start.has_value())), start};
    SavePanel::save(parent, request, content);
}

void saveAppListCSV(AppModel& model, QWidget* parent)
{
    const SavePanel::Request request{"CSV (*.csv)", "csv", model.appListFileName(),
                                     "Save the list of every app on the " + ViewStyle::fromUtf8(model.deviceWord()) +
                                         ", with sizes and store details, as a spreadsheet.",
                                     std::nullopt};
    SavePanel::save(parent, request, model.inventoryCSV());
}

void saveHTMLPage(const std::string& html, const std::string& fileName, QWidget* parent)
{
    SavePanel::save(parent, {"HTML (*.html)", "html", fileName, "Save the page as a file you can open in any browser.",
                             std::nullopt},
                    html);
}

void openReinstallListInBrowser(AppModel& model, const ShareMenu::FileOpener& opener,
                                const std::optional<std::filesystem::path>& exportsFolder)
{
    if (const auto page = model.writeReinstallListPage(exportsFolder))
        opener(QUrl::fromLocalFile(QString::fromStdString(page->string())));
}

ShareMenu* shareReinstallList(AppModel& model, QWidget* from, const ShareMenu::FileOpener& opener,
                              const std::optional<std::filesystem::path>& exportsFolder)
{
    // The widget is tested first, so without one no page is written.
    if (!from || !model.writeReinstallListPage(exportsFolder))
        return nullptr;
    // The menu's own actions ask for the page again, so they share the list as it stands then.
    QPointer<AppModel> source(&model);
    auto* menu = new ShareMenu(
        [source]() -> PhonePageFile {
            // The menu can outlive the model; the guarded pointer then reads null and an empty
            // page is returned.
            if (!source)
                return {};
            return {source->reinstallListContent(ReinstallListFormat::html), source->reinstallListPageName()};
        },
        from, opener, exportsFolder);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A button 30 high puts the menu's corner at its point (0, 30), just under its left edge.
    menu->popup(from->mapToGlobal(QPoint(0, from->height())));
    return menu;
}

void printReinstallList(AppModel& model)
{
    // One list serves the page, its icons and the title, so the three agree.
    const ReinstallList list = model.reinstallList();
    HTMLPrinter::shared().print(ViewStyle::fromUtf8(list.html(model.reinstallTicked(), model.iconDataURIs(list))),
                                ViewStyle::fromUtf8(AppModel::reinstallListPrintTitle(list)));
}

} // namespace Sorrelby::Exporters
