#pragma once
#include "SorrelbyApp/model/core/FolderChooser.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace Sorrelby {

// The application's folder chooser: a file dialog, window-modal on the window it is given, that shows and
// accepts only existing folders, lets the owner make new ones, carries the request's message as its title
// and the accept label on its button.
class FileDialogFolderChooser final : public FolderChooser {
public:
    // The window a dialog is modal on, asked each time one opens; none: an application-modal dialog.
    using ParentWindow = std::function<QWidget*()>;
    explicit FileDialogFolderChooser(ParentWindow parentWindow);

    QCoro::Task<std::optional<std::filesystem::path>> chooseFolder(Request request) override;

    // The dialog open now, if any (tests answer it).
    QFileDialog* openDialog() const { return m_dialog.data(); }

private:
    ParentWindow m_parentWindow;
    QPointer<QFileDialog> m_dialog;
};

} // namespace Sorrelby
