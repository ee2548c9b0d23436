/*
 * Keeps at most one dialog per slot in step with the model. A plugged sheet's watch leads to
 * refresh, which compares the identity asked for with the one on screen and then keeps, dismisses
 * or makes a dialog. Closing runs the other way: the user's close goes to closeFromWindow, which
 * tells the model through closed and then refreshes, so the model's value decides what stays. The
 * sheets and their shown dialogs sit in two arrays under the same slot index.
 */
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace Sorrelby {

std::string_view SheetPresenter::viewName(Slot slot)
{
    switch (slot) {
    case Slot::uninstallConfirmation:
        return "UninstallConfirmationSheet";
    case Slot::finalConfirmation:
        return "FinalConfirmationSheet";
    case Slot::uninstallProgress:
        return "UninstallProgressSheet";
    case Slot::update:
        return "UpdateSheet";
    case Slot::acknowledgements:
        return "AcknowledgementsView";
    case Slot::documentDeletion:
        return "DocumentDeletionSheet";
    case Slot::documents:
        return "DocumentsSheet";
    case Slot::aiAssist:
        return "AIAssistSheet";
    case Slot::privacySteps:
        return "PrivacyStepsSheet";
    case Slot::exportProgress:
        return "ExportProgressSheet";
    case Slot::setupGuide:
        return "SetupGuideView";
    case Slot::homeScreenApply:
        return "HomeScreenApplySheet";
    case Slot::addWidget:
        return "AddWidgetSheet";
    case Slot::newFolder:
        return "NewFolderSheet";
    case Slot::folderRename:
        return "FolderRenameSheet";
    case Slot::placeholderDeleteConfirmation:
        return "PlaceholderDeleteConfirmation";
    case Slot::forgetConfirmation:
        return "ForgetConfirmation";
    }
    return {};
}

SheetPresenter::SheetPresenter(std::function<QWidget*()> presentingWindow, QObject* parent)
    : QObject(parent), m_presentingWindow(std::move(presentingWindow))
{
}

SheetPresenter::~SheetPresenter()
{
    // The flag keeps a finished signal sent during destruction from reaching the model.
    for (Shown& shown : m_shown) {
        shown.closingByModel = true;
        delete shown.dialog.data();
    }
}

void SheetPresenter::plug(Slot slot, Sheet sheet)
{
    const std::size_t i = index(slot);
    m_sheets[i] = std::move(sheet);
    // The presenter is the context, so a watch can end with it. The refresh below shows a value
    // that was set before plugging.
    if (m_sheets[i]->watch)
        m_sheets[i]->watch(this, [this, slot] { refresh(slot); });
    refresh(slot);
}

bool SheetPresenter::isPlugged(Slot slot) const
{
    return m_sheets[index(slot)].has_value();
}

QDialog* SheetPresenter::dialog(Slot slot) const
{
    return m_shown[index(slot)].dialog.data();
}

void SheetPresenter::refreshAll()
{
    for (std::size_t i = 0; i < slotCount; ++i)
        refresh(static_cast<Slot>(i));
}

void SheetPresenter::refresh(Slot slot)
{
    const std::size_t i = index(slot);
    if (!m_sheets[i])
        return;
    const Sheet& sheet = *m_sheets[i];
    Shown& shown = m_shown[i];
    const std::optional<std::string> identity = sheet.identity();
    // With "A" on screen, a request for "B" dismisses A and goes on to make B, no identity only
    // dismisses, and "A" again keeps the dialog.
    if (shown.dialog && (!identity || *identity != shown.identity))
        dismiss(i);
    if (!identity)
        return;
    // A dialog that finished by itself is hidden but still held here, so it can be opened again
    // while its value stays set.
    if (shown.dialog) {
        // The same value: the open sheet follows its changes by itself.
        if (!shown.dialog->isVisible())
            shown.dialog->open();
        return;
    }
    // Without a window nothing is recorded, so the value waits for a later refresh.
    QWidget* window = m_presentingWindow ? m_presentingWindow() : nullptr;
    if (!window || !sheet.make)
        return;
    QDialog* made = sheet.make(window);
    if (!made)
        return;
    made->setWindowModality(Qt::WindowModal);
    // The dialog must outlive its own close, because the model may want it reopened.
    made->setAttribute(Qt::WA_DeleteOnClose, false);
    made->installEventFilter(this);
    connect(made, &QDialog::finished, this, [this, i] {
        if (!m_shown[i].closingByModel)
            closeFromWindow(i);
    });
    // Recorded before opening, so a refresh that arrives meanwhile finds this dialog and makes no
    // second one.
    shown.dialog = made;
    shown.identity = *identity;
    shown.closingByModel = false;
    made->open();
}

void SheetPresenter::dismiss(std::size_t slot)
{
    Shown& shown = m_shown[slot];
    // The record is emptied before the dialog is hidden, so the slot already counts as free.
    // Deletion is deferred because this can run inside the dialog's own finished signal.
    QPointer<QDialog> dialog = shown.dialog;
    shown.closingByModel = true;
    shown.dialog.clear();
    shown.identity.clear();
    if (dialog) {
        dialog->removeEventFilter(this);
        dialog->hide();
        dialog->deleteLater();
    }
    shown.closingByModel = false;
}

void SheetPresenter::closeFromWindow(std::size_t slot)
{
    if (m_sheets[slot] && m_sheets[slot]->closed)
        m_sheets[slot]->closed();
    // The model decided: a sheet whose value is still set stays (or comes back) open.
    refresh(static_cast<Slot>(slot));
}

std::optional<std::size_t> SheetPresenter::slotOf(QObject* dialog) const
{
    for (std::size_t i = 0; i < slotCount; ++i)
        if (m_shown[i].dialog && m_shown[i].dialog.data() == dialog)
            return i;
    return std::nullopt;
}

bool SheetPresenter::eventFilter(QObject* watched, QEvent* event)
{
    const bool escape = event->type() == QEvent::KeyPress &&
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier;
    // A spontaneous close comes from the window system. A close() call in code is not one and
    // passes through.
    const bool close = event->type() == QEvent::Close && event->spontaneous();
    if (escape || close) {
        if (const auto slot = slotOf(watched)) {
            // Only the model closes a sheet; the window's ways of closing one only ask it to.
            event->ignore();
            closeFromWindow(*slot);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool SheetPresenter::windowClosing(QWidget* window, QWidget* successor)
{
    // Collected first, because closing a sheet below can change the shown records.
    std::vector<std::size_t> onWindow;
    for (std::size_t i = 0; i < slotCount; ++i) {
        QDialog* dialog = m_shown[i].dialog.data();
        if (dialog && dialog->parentWidget() && dialog->parentWidget()->window() == window)
            onWindow.push_back(i);
    }
    // All sheets are asked before the first one is closed, so a refusal leaves every sheet as it
    // was.
    if (!successor)
        for (std::size_t i : onWindow)
            if (m_sheets[i] && m_sheets[i]->keepsOpen && m_sheets[i]->keepsOpen())
                return false;
    for (std::size_t i : onWindow) {
        QDialog* dialog = m_shown[i].dialog.data();
        if (successor) {
            m_shown[i].closingByModel = true;
            dialog->hide();
            // The flags are passed on because setParent without them would turn the dialog into a
            // plain child widget. Reparenting also hides it, hence the open below.
            dialog->setParent(successor, dialog->windowFlags());
            m_shown[i].closingByModel = false;
            dialog->open();
        } else {
            if (m_sheets[i] && m_sheets[i]->closed)
                m_sheets[i]->closed();
            // The model's answer may already have dismissed it through watch. If not, it goes even
            // when its value is still set, since its window is leaving.
            if (m_shown[i].dialog)
                dismiss(i);
        }
    }
    return true;
}

} // namespace Sorrelby
