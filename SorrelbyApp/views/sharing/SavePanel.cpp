/*
 * Asks for a destination through a replaceable chooser, then writes the text there in one piece.
 * The chooser is shared by the whole process and starts out as the file dialog, which is set up
 * from the request before it runs.
 */
#include "SorrelbyApp/views/sharing/SavePanel.h"

#include "SorrelbyApp/views/widgets/FailureAlert.h"

#include "SorrelbyApp/model/sharing/ExportFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>

namespace Sorrelby::SavePanel {

namespace {

std::optional<QString> askDialog(QWidget* parent, const Request& request)
{
    QFileDialog dialog(parent);
    prepare(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

Chooser& chooser()
{
    // Built on first use, so a replacement can be set at any time, even before the first save.
    static Chooser chosen = askDialog;
    return chosen;
}

} // namespace

// An empty function brings the dialog back, which keeps the stored chooser callable.
void setChooser(Chooser replacement) { chooser() = replacement ? std::move(replacement) : Chooser(askDialog); }

void prepare(QFileDialog& dialog, const Request& request)
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.nameFilter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setWindowTitle(request.message);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    dialog.setOption(QFileDialog::ReadOnly, false); // new folders allowed
    const QString folder = request.startFolder.value_or(
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    // A start folder that is given but empty leaves the dialog in the directory it already has.
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    // The owner may still type any name: only the proposal is made safe.
    dialog.selectFile(QString::fromStdString(ExportFiles::safeFileName(request.proposedName)));
}

bool save(QWidget* parent, const Request& request, const std::string& text)
{
    // Cancelling ends here without an alert; false alone does not tell the caller whether it was a
    // cancel or a failure.
    const std::optional<QString> chosen = chooser()(parent, request);
    if (!chosen || chosen->isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the chosen one on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(*chosen);
    QString failure;
    if (!file.open(QIODevice::WriteOnly))
        failure = file.errorString();
    else if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        failure = file.errorString();
    else if (!file.commit())
        failure = file.errorString();
    if (failure.isEmpty())
        return true;
    showFailureAlert(parent, "The file couldn't be saved.", failure);
    return false;
}

} // namespace Sorrelby::SavePanel
