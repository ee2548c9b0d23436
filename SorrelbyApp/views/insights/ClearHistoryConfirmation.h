/*
 * Declares the question put before the deletion history is cleared; the dialog itself carries out
 * the clearing through the model.
 */
#pragma once
#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace Sorrelby {

class AppModel;

// Asks before the deletion history is forgotten; Cancel is the default.
class ClearHistoryConfirmation final : public QDialog {
    Q_OBJECT

public:
    ClearHistoryConfirmation(AppModel& model, QWidget* parent);

    static QString title();
    static QString message(const std::string& deviceWord);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    // Held by reference, not owned: the model must outlive the dialog, which calls it on Clear.
    AppModel& m_model;
    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_clear;
    QPushButton* m_cancel;
};

} // namespace Sorrelby
