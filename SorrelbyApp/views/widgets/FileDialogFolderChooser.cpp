/*
 * Turns a folder dialog into something a coroutine can await. chooseFolder opens the dialog
 * without blocking, keeps a guarded pointer to it in m_dialog and suspends on a future that the
 * dialog's signals complete. Both signals share one Answer, so the first to arrive decides the
 * result.
 */
#include "SorrelbyApp/views/widgets/FileDialogFolderChooser.h"

#include <QCoroFuture>
#include <QFileDialog>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace Sorrelby {

FileDialogFolderChooser::FileDialogFolderChooser(ParentWindow parentWindow) : m_parentWindow(std::move(parentWindow)) {}

QCoro::Task<std::optional<std::filesystem::path>> FileDialogFolderChooser::chooseFolder(Request request)
{
    QWidget* parent = m_parentWindow ? m_parentWindow() : nullptr;
    auto* dialog = new QFileDialog(parent);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // The widget dialog: the platform's own one cannot carry the accept label everywhere.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ReadOnly, false);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.acceptLabel));
    dialog->setWindowTitle(QString::fromStdString(request.message));
    if (request.startFolder)
        dialog->setDirectory(QString::fromStdString(request.startFolder->string()));
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    m_dialog = dialog;

    // The answer comes once, from the dialog's end or from its destruction with its window.
    struct Answer {
        QPromise<std::optional<QString>> promise;
        bool given = false;
        void give(std::optional<QString> folder)
        {
            // After an ordinary answer the dialog is deleted and destroyed calls this again; the
            // promise must be finished only once, so the second call is dropped.
            if (given)
                return;
            given = true;
            promise.addResult(std::move(folder));
            promise.finish();
        }
    };
    auto answer = std::make_shared<Answer>();
    answer->promise.start();
    QFuture<std::optional<QString>> future = answer->promise.future();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList chosen = dialog->selectedFiles();
        answer->give(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional<QString>(chosen.front())
                                                                      : std::nullopt);
        // Deleted later, not here, because the dialog is still emitting this signal.
        dialog->deleteLater();
    });
    // Gives the future a result even when the dialog is deleted with its window before it was
    // answered.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->give(std::nullopt); });
    dialog->open();

    const std::optional<QString> folder = co_await future;
    // A cancelled dialog, a destroyed one and an empty selection all come out as none.
    if (!folder || folder->isEmpty())
        co_return std::nullopt;
    co_return std::filesystem::path(folder->toStdString());
}

} // namespace Sorrelby
