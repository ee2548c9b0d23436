#pragma once
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace Sorrelby {

// The small pieces the inspector and its sheets are made of: wrapping plain text, a symbol before a
// text, a label with its value, a rounded tinted box and a flat link-like button.
namespace DetailParts {

// Plain text that wraps onto as many lines as it needs and is never cut short.
QLabel* wrappingText(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent);
// Wrapping plain text that may hold a name: a word too wide for the column is shortened instead of widening it.
QLabel* fittingText(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent);

// A symbol in `symbolColor` (the symbol's own look when none) before wrapping text in `textColor` (the
// palette's text when none).
QWidget* symbolText(const std::string& symbol, const std::optional<QColor>& symbolColor, const QString& text,
                    const QFont& font,
                    std::optional<QColor> textColor, QWidget* parent);

// A label at the leading edge and its value at the trailing edge; `value` is plain outside text.
QWidget* labelledValue(const QString& label, const QString& value, bool semibold, QWidget* parent);

// Makes `scroll` a frameless, vertically scrolling pane (its indicator always shown) and gives it the
// pane's column: inset 16 on every side, `spacing` between its parts.
QVBoxLayout* scrollingColumn(QScrollArea& scroll, int spacing);

// A horizontal line across the width.
QFrame* divider(QWidget* parent);

// A button drawn as a link: no bezel, the link colour, a pointing hand.
QPushButton* linkButton(const QString& title, const QFont& font, QWidget* parent);
// Gives `button` a link's look.
void makeLink(QPushButton& button, const QFont& font);

// A push button that is never a default button, so that Return presses nothing.
QPushButton* plainButton(const QString& title, const std::string& symbol, QWidget* parent);

// A button of the destructive role: red title and symbol, faded while disabled; never a default button.
QPushButton* destructiveButton(const QString& title, QWidget* parent);

// The note tints: `tint` at `opacity` behind a rounded rectangle.
QColor tinted(const QColor& tint, double opacity);

// A frame that paints a rounded rectangle of `fill` (corner radius 8) behind its children.
class TintedBox final : public QFrame {
    Q_OBJECT

public:
    explicit TintedBox(QColor fill, QWidget* parent = nullptr);
    const QColor& fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
};

// The group box of a section: a faint rounded panel with its content inset.
class GroupBox final : public QFrame {
    Q_OBJECT

public:
    explicit GroupBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Buttons side by side that share the width, one under the other when the width can't hold them side by
// side, so that the row never makes a narrow column wider than it is. It places them itself: a layout
// would answer for its height-for-width.
class ButtonRow final : public QWidget {
    Q_OBJECT

public:
    explicit ButtonRow(QWidget* parent = nullptr);
    void addButton(QPushButton* button);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int spacing = 6;
    int sideBySideWidth() const;
    static int heightOf(const QPushButton& button);
    void place();
    std::vector<QPushButton*> m_buttons;
};

} // namespace DetailParts
} // namespace Sorrelby
