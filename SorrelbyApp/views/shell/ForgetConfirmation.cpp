/*
 * Asks the user to confirm forgetting a remembered device, and forgets it on a yes. The model's
 * pending request drives it all: the callbacks from sheet() read that request to identify the
 * sheet, build the dialog, watch for changes and clear the request on closing. The dialog takes
 * its title from the request once, when it is built, and looks the request up again when the
 * button is clicked.
 */
#include "SorrelbyApp/views/shell/ForgetConfirmation.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"
#include "SorrelbyApp/views/widgets/WarningDialog.h"

#include "SorrelbyApp/model/AppModel.h"

#include <QLabel>
#include <QPushButton>

namespace Sorrelby {

QString ForgetConfirmation::title(const std::optional<std::string>& name)
{
    return "Forget " + (name ? ViewStyle::fromUtf8(*name) : QString("this device")) + "?";
}

QString ForgetConfirmation::message()
{
    return "Removes it from this list along with its saved scans, icons, Home Screen copies, Recycle Bin and ticks "
           "on this computer. Nothing on the device changes; connecting it again starts fresh.";
}

ForgetConfirmation::ForgetConfirmation(AppModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_title(new QLabel(this)), m_message(new QLabel(this)),
      m_forget(new QPushButton("Forget Device", this)), m_cancel(new QPushButton("Cancel", this))
{
    const auto& pending = model.pendingForget();
    setWindowTitle("Forget Device");
    m_title->setText(title(pending ? std::optional<std::string>(pending->name) : std::nullopt));
    m_message->setText(message());
    layOutWarningDialog(*this, *m_title, *m_message, *m_forget, *m_cancel, 360);

    connect(m_forget, &QPushButton::clicked, this, [this] {
        // The request may have gone meanwhile; then there is nothing to forget.
        if (const auto& request = m_model.pendingForget()) {
            // Copied so that the UDID stays valid even if the model drops the pending request
            // while forget() runs.
            const std::string udid = request->udid;
            m_model.forget(udid);
        }
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

SheetPresenter::Sheet ForgetConfirmation::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    // Joins UDID and name, so a change of either gives a new identity; without a request there is
    // none.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& request = model.pendingForget())
            return request->udid + "\n" + request->name;
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) { return new ForgetConfirmation(model, parent); };
    // Clearing the request makes identity return nullopt again, so the same device can be asked
    // about later.
    sheet.closed = [&model] { model.setPendingForget(std::nullopt); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::pendingForgetChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
