#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include "SorrelbyApp/model/uninstall/UninstallRequest.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace Sorrelby {

class AppModel;

// The last question before apps are removed, asked for a request from the Recycle Bin and for one of two
// or more apps: the apps once more, that their data goes with them, the space freed.
class FinalConfirmationSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;
    static constexpr int nameLines = 4;

    static QString title(const UninstallRequest& request);
    static QString message(const std::string& deviceWord);
    // The allowed apps' names, verbatim; refused apps are neither counted nor named.
    static QString names(const UninstallRequest& request);
    // None while no size of the allowed apps is measured.
    static std::optional<QString> sizeLine(const UninstallRequest& request);
    static QString confirmLabel(const UninstallRequest& request);
    // `text` wrapped at `width` in `font`, cut with "…" at the end of line `lines` when it needs more.
    static QString fittedToLines(const QString& text, const QFont& font, int width, int lines);

    FinalConfirmationSheet(UninstallRequest request, AppModel& model, QWidget* parent = nullptr);

    // The presenter's slot 2: shown while the model holds a request to confirm, keyed by the request.
    static SheetPresenter::Sheet sheet(AppModel& model);

    const UninstallRequest& request() const { return m_request; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* namesLabel() const { return m_names; }
    // None without a size line.
    QLabel* sizeLabel() const { return m_size; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

public slots:
    // Escape and the window's close: nothing is removed.
    void reject() override;

private:
    void refresh();

    UninstallRequest m_request;
    AppModel& m_model;
    QLabel* m_title;
    QLabel* m_message;
    QLabel* m_names;
    QLabel* m_size = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

} // namespace Sorrelby
