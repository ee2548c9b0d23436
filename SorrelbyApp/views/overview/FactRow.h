#pragma once
#include <QString>

#include <optional>

class QGridLayout;
class QLabel;
class QWidget;

namespace Sorrelby {

// A label and a value in one row of a section's grid: the label in the secondary colour against the
// trailing edge of its column, the value selectable and plain.
struct FactRow {
    enum class Tone { primary, secondary, orange, red };

    struct Description {
        QString label;
        QString value;
        Tone tone = Tone::primary;
        bool identifier = false;
        // What accessibility reads for the value cell; empty reads the value.
        QString accessibleText;
        bool operator==(const Description&) const = default;
    };

    // The text, or the absent text in the secondary colour when it is missing or empty.
    static Description describe(const QString& label, const std::optional<QString>& text, const QString& absent);

    // The label cell and the value cell of a row.
    static QLabel* labelCell(const QString& label, QWidget* parent);
    static QLabel* valueCell(const Description& description, QWidget* parent);
    // Puts both cells into `row` of `grid`.
    static void place(QGridLayout& grid, int row, const Description& description, QWidget* parent);
};

} // namespace Sorrelby
