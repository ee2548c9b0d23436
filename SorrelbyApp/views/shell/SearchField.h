#pragma once
#include <QLineEdit>

namespace Sorrelby {

// The toolbar's search field. While it has the focus it keeps every editing key for itself, the
// word-deleting ones included, which a plain line edit leaves to a command that shares them
// (Ctrl+Delete is "Uninstall Selected Now…").
class SearchField final : public QLineEdit {
    Q_OBJECT

public:
    explicit SearchField(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

} // namespace Sorrelby
