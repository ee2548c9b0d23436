#pragma once
#include <QLineEdit>

namespace Sorrelby {

// The name field of the folder sheets: Return is answered by its `returnPressed` alone, never passed on to
// the sheet's default button as well, and it takes the keyboard focus when the sheet is shown.
class FolderNameField final : public QLineEdit {
    Q_OBJECT

public:
    explicit FolderNameField(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

} // namespace Sorrelby
