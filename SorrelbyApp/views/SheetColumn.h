#pragma once
#include <QWidget>

class QVBoxLayout;

namespace Sorrelby {

// A column of a fixed width whose height is what its wrapping texts need at that width, so that a dialog
// of a fixed size around it neither cuts a line off nor leaves a gap.
class SheetColumn final : public QWidget {
    Q_OBJECT

public:
    SheetColumn(int width, int spacing, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }
    // The height the content needs at `width`.
    static int heightFor(QWidget& content, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QVBoxLayout* m_column;
};

} // namespace Sorrelby
