/*
 * Asks for a folder's new name in a dialog that lives as long as the model's pending request.
 * Typing changes the dialog's own copy of the request, and renaming hands that copy to the model.
 * Cancelling just clears the pending request. The callbacks returned by sheet() tie the two
 * together: they identify the request, build the dialog for it, clear it on closing and report its
 * changes.
 */
#include "SorrelbyApp/views/homescreen/FolderRenameSheet.h"

#include "SorrelbyApp/views/widgets/DetailParts.h"
#include "SorrelbyApp/views/widgets/SheetColumn.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

bool FolderRenameSheet::canRename(const QString& name)
{
    return !name.trimmed().isEmpty();
}

FolderRenameSheet::FolderRenameSheet(FolderRenameRequest request, AppModel& model, QWidget* parent)
    : QDialog(parent), m_request(std::move(request)), m_model(model), m_title(new QLabel("Rename Folder", this)),
      m_name(new FolderNameField(this)), m_cancel(DetailParts::plainButton("Cancel", {}, this)),
      m_rename(DetailParts::plainButton("Rename", {}, this))
{
    setWindowTitle("Rename Folder");
    SheetColumn* body = SheetColumn::fill(*this, sheetWidth, 14);
    QVBoxLayout* column = body->column();

    ViewStyle::makePlain(*m_title);
    QFont heading = m_title->font();
    heading.setPointSizeF(heading.pointSizeF() * 1.3);
    heading.setWeight(QFont::DemiBold);
    m_title->setFont(heading);
    column->addWidget(m_title);

    // A line edit never reads its text as markup, so a name such as "<b>Work</b>" stays literal.
    m_name->setText(ViewStyle::fromUtf8(m_request.name));
    // textEdited reports the user's typing but not setText, so the button's first state is set
    // separately below.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_request.name = text.toStdString();
        m_rename->setEnabled(canRename(text));
    });
    // Return renames whatever the field holds, even while the button is disabled.
    connect(m_name, &QLineEdit::returnPressed, this, &FolderRenameSheet::rename);
    column->addWidget(m_name);

    m_cancel->setToolTip(ViewStyle::plainToolTip("Keeps the folder's name (Escape)"));
    connect(m_cancel, &QPushButton::clicked, this, &FolderRenameSheet::reject);
    connect(m_rename, &QPushButton::clicked, this, &FolderRenameSheet::rename);
    column->addLayout(SheetColumn::buttonRow(*m_cancel, *m_rename));
    m_rename->setEnabled(canRename(m_name->text()));

    setAccessibleName(m_title->text());
    m_name->setFocus();
}

// Locals hold the request and the model because m_request goes away with the sheet, possibly while
// renameFolder is still reading its argument.
void FolderRenameSheet::rename()
{
    // The model closes this sheet; nothing of it is used after the call.
    const FolderRenameRequest answered = m_request;
    AppModel& model = m_model;
    model.renameFolder(answered);
}

// QDialog::reject is not called: withdrawing the request is what ends the sheet. Without a pending
// request nothing happens.
void FolderRenameSheet::reject()
{
    if (m_model.pendingFolderRename())
        m_model.setPendingFolderRename(std::nullopt);
}

SheetPresenter::Sheet FolderRenameSheet::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    // The request's id makes the identity, so a second request for the same folder counts as
    // different if its id differs.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& request = model.pendingFolderRename())
            return "folderRename|" + request->id.toString().toStdString();
        return std::nullopt;
    };
    // The dialog gets a copy of the request, so later changes in the model do not reach its field.
    sheet.make = [&model](QWidget* parent) -> QDialog* {
        if (!model.pendingFolderRename())
            return nullptr;
        return new FolderRenameSheet(*model.pendingFolderRename(), model, parent);
    };
    sheet.closed = [&model] { model.setPendingFolderRename(std::nullopt); };
    // The connection ends when the context object is destroyed, so changed is not called after
    // that.
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::pendingFolderRenameChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
