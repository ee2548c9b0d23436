/*
 * Asks for confirmation through a message box filled from the model's pending request, and forgets
 * the device when the destructive button is clicked. sheet packs the box for a presenter: the
 * model's request gives the identity, its change signal is what watch passes on, and closing
 * clears the request.
 */
#include "SorrelbyApp/views/ForgetConfirmation.h"

#include "SorrelbyApp/views/ViewStyle.h"

#include "SorrelbyApp/model/AppModel.h"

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

ForgetConfirmation::ForgetConfirmation(AppModel& model, QWidget* parent) : QMessageBox(parent), m_model(model)
{
    // With no request pending, the title reads "Forget this device?".
    const auto& pending = model.pendingForget();
    setTextFormat(Qt::PlainText);
    setIcon(QMessageBox::Warning);
    setWindowTitle("Forget Device");
    setText(title(pending ? std::optional<std::string>(pending->name) : std::nullopt));
    setInformativeText(message());
    m_forget = addButton("Forget Device", QMessageBox::DestructiveRole);
    QPushButton* cancel = addButton(QMessageBox::Cancel);
    // Return and Escape both cancel, so neither key forgets the device by default.
    setDefaultButton(cancel);
    setEscapeButton(cancel);
    // Emitted before the box closes, while the request is still set.
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
        if (button != m_forget)
            return;
        if (const auto& request = m_model.pendingForget()) {
            // Copied out, so the id does not depend on the request staying set while forget runs.
            const std::string udid = request->udid;
            m_model.forget(udid);
        }
    });
}

SheetPresenter::Sheet ForgetConfirmation::sheet(AppModel& model)
{
    SheetPresenter::Sheet sheet;
    // The name is part of the identity, so a renamed device counts as another request.
    sheet.identity = [&model]() -> std::optional<std::string> {
        if (const auto& request = model.pendingForget())
            return request->udid + "\n" + request->name;
        return std::nullopt;
    };
    sheet.make = [&model](QWidget* parent) { return new ForgetConfirmation(model, parent); };
    sheet.closed = [&model] { model.setPendingForget(std::nullopt); };
    sheet.watch = [&model](QObject* context, std::function<void()> changed) {
        QObject::connect(&model, &AppModel::pendingForgetChanged, context, changed);
    };
    return sheet;
}

} // namespace Sorrelby
