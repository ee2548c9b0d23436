#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QDialog;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Sorrelby {

// A column of a fixed width whose height is what its wrapping texts need at that width, so that a dialog
// of a fixed size around it neither cuts a line off nor leaves a gap.
class SheetColumn final : public QWidget {
    Q_OBJECT

public:
    SheetColumn(int width, int spacing, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }
    // Makes `dialog` a sheet of a fixed width: a column with 20 px margins all round, as tall as its content.
    static SheetColumn* fill(QDialog& dialog, int sheetWidth, int spacing);
    // A sheet's header: `symbol` at the top left of its title (title 3, semibold) and a secondary line below.
    static QHBoxLayout* header(QWidget* symbol, QLabel& title, QLabel& detail);
    // The height the content needs at `width`.
    static int heightFor(QWidget& content, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Plain text that wraps and tells the layouts how tall it is at the width it gets.
    static QLabel* wrappingText(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent);
    // A symbol at the top left of the texts in `texts`, as a label with an icon lays them out.
    static QWidget* labelled(const std::string& symbol, const QColor& symbolColor, QLayout* texts, const QFont& font,
                             QWidget* parent);
    // A symbol before wrapping text; the text is the row's accessible name.
    static QWidget* symbolText(const std::string& symbol, const QColor& symbolColor, const QString& text,
                               const QFont& font, const QColor& textColor, QWidget* parent);

    // A framed list that scrolls inside, its rows on the window's colour (a tick box drawn in the base colour
    // would vanish in the dark). Returns the layout the rows go into.
    static QVBoxLayout* scrollingList(QScrollArea& area, const QString& accessibleName, int verticalMargin,
                                      int spacing);
    // Makes a list as tall as its rows at `width`, within the limits; more rows scroll inside.
    static void fitList(QScrollArea& area, int width, int minimum, int maximum);
    // The row that ends a sheet: "Cancel", then the main button, the only default one, so that Return answers it
    // alone and only while it is enabled.
    static QHBoxLayout* buttonRow(QPushButton& cancel, QPushButton& main);

private:
    QVBoxLayout* m_column;
};

} // namespace Sorrelby
