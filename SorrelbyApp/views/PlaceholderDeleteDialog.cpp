/*
 * Shows the title and message of the model's pending placeholder deletion and passes the request
 * back to the model when Delete is clicked; Cancel just rejects. The sheet ties the dialog to that
 * pending request: its id is the identity, its change signal is watched, and closing clears it.
 */
#include "SorrelbyApp/views/PlaceholderDeleteDialog.h"

#include "SorrelbyApp/views/Symbols.h"
#include "SorrelbyApp/views/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Sorrelby {

// Without a pending request the labels stay empty and Delete closes the dialog without calling the
// model.
PlaceholderDeleteDialog::PlaceholderDeleteDialog(AppModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_request(model.pendingPlaceholderDelete()), m_title(new QLabel(this)),
      m_message(new QLabel(this)), m_delete(new QPushButton("Delete", this)), m_cancel(new QPushButton("Cancel", this))
{
    setWindowTitle("Delete Icons");
    // The names come from the device's Home Screen: shown as they are, never as markup.
    m_title->setText(m_request ? ViewStyle::fromUtf8(m_request->title()) : QString());
    m_message->setText(m_request ? ViewStyle::fromUtf8(m_request->message(model.deviceWord())) : QString());
    for (QLabel* label : {m_title, m_message}) {
        ViewStyle::makePlain(*label);
        label->setWordWrap(true);
    }
    QFont heading = font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.1);
    m_title->setFont(heading);

    auto* icon = new QLabel(this);
    // Rendered at the screen's pixel ratio, so the 40 by 40 picture stays sharp on dense displays.
    icon->setPixmap(Symbols::icon("exclamationmark.triangle.fill").pixmap(QSize(40, 40), devicePixelRatioF()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(this);
    // A destructive role emits neither accepted nor rejected, so the click is connected by hand
    // below.
    buttons->addButton(m_delete, QDialogButtonBox::DestructiveRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    // Return must not delete: the destructive button is never the default one.
    m_delete->setAutoDefault(false);
    m_cancel->setDefault(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(18);
    column->addLayout(body);
    column->addWidget(buttons);
    // A fixed width gives the wrapping message a definite height to lay out for.
    m_message->setFixedWidth(380);

    connect(m_delete, &QPushButton::clicked, this, [this] {
        // The model is called before accept, because closing the sheet clears its pending request.
        if (m_request)
            m_model.confirmDeleteNotDownloaded(*m_request);
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

SheetPresenter::Sheet PlaceholderDeleteDialog::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    // The id tells two requests apart even when their texts are the same.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& request = model.pendingPlaceholderDelete())
            return request->id.toString(QUuid::WithoutBraces).toStdString();
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) { return new PlaceholderDeleteDialog(model, parent); };
    sheet.closed = [&model] { model.setPendingPlaceholderDelete(std::nullopt); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::pendingPlaceholderDeleteChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
