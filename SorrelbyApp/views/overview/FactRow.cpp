/*
 * Turns a label and an optional text into a Description, and a Description into two labels in one
 * grid row. describe settles wording and tone without making a widget; place then builds both
 * cells through labelCell and valueCell, names them and adds them to the grid.
 */
#include "SorrelbyApp/views/overview/FactRow.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include <QGridLayout>
#include <QLabel>

namespace Sorrelby {

namespace {

QColor toneColor(FactRow::Tone tone, const QPalette& palette)
{
    switch (tone) {
    case FactRow::Tone::primary:
        return palette.color(QPalette::WindowText);
    case FactRow::Tone::secondary:
        return ViewStyle::secondaryText(palette);
    case FactRow::Tone::orange:
        return ViewStyle::color(ViewStyle::Tint::orange);
    case FactRow::Tone::red:
        return ViewStyle::color(ViewStyle::Tint::red);
    }
    return palette.color(QPalette::WindowText);
}

} // namespace

FactRow::Description FactRow::describe(const QString& label, const std::optional<QString>& text, const QString& absent)
{
    Description description;
    description.label = label;
    // An empty text counts as missing, so the cell shows the absent text instead of staying blank.
    if (text && !text->isEmpty()) {
        description.value = *text;
    } else {
        description.value = absent;
        description.tone = Tone::secondary;
    }
    return description;
}

QLabel* FactRow::labelCell(const QString& label, QWidget* parent)
{
    auto* cell = new QLabel(label, parent);
    ViewStyle::makePlain(*cell);
    ViewStyle::setTextColor(*cell, ViewStyle::secondaryText(cell->palette()));
    cell->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return cell;
}

QLabel* FactRow::valueCell(const Description& description, QWidget* parent)
{
    auto* cell = new QLabel(description.value, parent);
    ViewStyle::makePlain(*cell);
    cell->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cell->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A primary value keeps the colour the label already has; the other tones set their own.
    if (description.tone != Tone::primary)
        ViewStyle::setTextColor(*cell, toneColor(description.tone, cell->palette()));
    // A description that brings its own accessible text, such as a hidden identifier, is read out
    // as that; the others as label and value, "Model: X".
    cell->setAccessibleName(description.accessibleText.isEmpty() ? description.label + ": " + description.value
                                                                 : description.accessibleText);
    cell->setProperty("tone", static_cast<int>(description.tone));
    return cell;
}

void FactRow::place(QGridLayout& grid, int row, const Description& description, QWidget* parent)
{
    QLabel* label = labelCell(description.label, parent);
    QLabel* value = valueCell(description, parent);
    // Both names come from the label, so rows with equal labels under one parent cannot be told
    // apart by name.
    label->setObjectName("label." + description.label);
    value->setObjectName("value." + description.label);
    grid.addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
    grid.addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignTop);
}

} // namespace Sorrelby
