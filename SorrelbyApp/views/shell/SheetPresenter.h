#pragma once
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QDialog;
class QWidget;

namespace Sorrelby {

// Presents the main window's sheets and confirmations, each driven by the model: a sheet opens when the
// value it shows is set, is replaced when a value of another identity is set, and closes when it is
// cleared. There is one presenter for all main windows, so that two windows never show one sheet twice;
// it presents on the active main window.
class SheetPresenter final : public QObject {
    Q_OBJECT

public:
    // The fifteen sheets in the order the window attaches them, then the two confirmations.
    enum class Slot {
        uninstallConfirmation,
        finalConfirmation,
        uninstallProgress,
        update,
        acknowledgements,
        documentDeletion,
        documents,
        aiAssist,
        privacySteps,
        exportProgress,
        setupGuide,
        homeScreenApply,
        addWidget,
        newFolder,
        folderRename,
        placeholderDeleteConfirmation,
        forgetConfirmation,
    };
    static constexpr std::size_t slotCount = 17;
    // The view each slot shows ("UninstallProgressSheet").
    static std::string_view viewName(Slot slot);

    struct Sheet {
        // The identity of the value to show; none while nothing is asked for.
        std::function<std::optional<std::string>()> identity;
        // Makes the dialog for the value asked for now; it follows the model by itself from then on.
        std::function<QDialog*(QWidget* parent)> make;
        // A close from the window (Escape, the close button, closing the main window): writes the cleared
        // value, or asks the model's dismiss operation, which decides.
        std::function<void()> closed;
        // True while a close from the window keeps the sheet (a run that is still going).
        std::function<bool()> keepsOpen;
        // Calls `changed` (in `context`) whenever what `identity` or `keepsOpen` read may have changed.
        std::function<void(QObject* context, std::function<void()> changed)> watch;
    };

    // `presentingWindow` names the main window a new sheet goes on (none: no window to show it on).
    explicit SheetPresenter(std::function<QWidget*()> presentingWindow, QObject* parent = nullptr);
    ~SheetPresenter() override;

    // A slot without a sheet never presents anything.
    void plug(Slot slot, Sheet sheet);
    bool isPlugged(Slot slot) const;
    // The dialog shown for the slot now, if any.
    QDialog* dialog(Slot slot) const;

    // Presents or closes what each slot's value asks for.
    void refresh(Slot slot);
    void refreshAll();

    // A main window is about to close: its sheets move to `successor` (or are closed from the window
    // when there is none). False when a sheet must keep the window open: it keeps a run that is still
    // going and there is no other window to take it.
    bool windowClosing(QWidget* window, QWidget* successor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shown {
        QPointer<QDialog> dialog;
        std::string identity;
        bool closingByModel = false;
    };

    std::size_t index(Slot slot) const { return static_cast<std::size_t>(slot); }
    void closeFromWindow(std::size_t slot);
    void dismiss(std::size_t slot);
    std::optional<std::size_t> slotOf(QObject* dialog) const;

    std::function<QWidget*()> m_presentingWindow;
    std::array<std::optional<Sheet>, slotCount> m_sheets;
    std::array<Shown, slotCount> m_shown;
    bool m_refreshing = false;
};

} // namespace Sorrelby
