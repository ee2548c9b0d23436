#pragma once
#include "SorrelbyApp/views/shell/SheetPresenter.h"

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace Sorrelby {

class AppModel;

// The question before the edited Home Screen is written to the device: how many moves, that a copy of the
// current layout is kept, and Cancel or Apply. Apply hands over to the model, which closes the sheet.
class HomeScreenApplySheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;

    static QString title(const std::string& deviceWord);
    static QString countLine(int moves);
    static QStringList notes(const std::string& deviceWord);

    explicit HomeScreenApplySheet(AppModel& model, QWidget* parent = nullptr);

    // Shown while the model asks for it.
    static SheetPresenter::Sheet sheet(AppModel& model);

    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    // The notes as they read on the sheet.
    QStringList noteTexts() const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* applyButton() const { return m_apply; }

public slots:
    // Escape and the window's close: nothing is written, the edits stay.
    void reject() override;

private:
    void refresh();

    AppModel& m_model;
    QLabel* m_title;
    QLabel* m_count;
    struct Note {
        QWidget* row;    // named for screen readers by its text
        QLabel* text;
    };
    std::vector<Note> m_notes;
    QPushButton* m_cancel;
    QPushButton* m_apply;
};

} // namespace Sorrelby
