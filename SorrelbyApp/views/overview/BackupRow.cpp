/*
 * Turns a backup's date into the texts and tone of a row, then builds that row's widgets. describe
 * works without widgets, from the date, the present time and the locale; place lays out what it is
 * given, with the label in column 0 and the value in column 1. The object names set by place let
 * DeviceOverviewView::valueCell find the cell.
 */
#include "SorrelbyApp/views/overview/BackupRow.h"

#include "SorrelbyApp/views/widgets/DateLabels.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/health/BackupAge.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace Sorrelby {

BackupRow::Description BackupRow::describe(const QString& label, const std::optional<DeviceCore::Date>& date,
                                           DeviceCore::Date now, const std::string& locale)
{
    Description description;
    description.label = label;
    const BackupAge age = BackupAge::of(date, now, staleAfterDays);
    // Returns before the date is read below. dateText stays empty, which tells place to leave out
    // the date label.
    if (!date) {
        description.ageText = "Never";
        description.ageTone = FactRow::Tone::red;
        return description;
    }
    description.dateText = DateLabels::abbreviatedDateTime(*date, locale);
    description.ageText = "(" + QString::fromStdString(age.text()) + ")";
    // Only the stale kind turns orange; any other kind of age stays in the quiet tone.
    description.ageTone = age.kind == BackupAge::Kind::stale ? FactRow::Tone::orange : FactRow::Tone::secondary;
    return description;
}

void BackupRow::place(QGridLayout& grid, int row, const Description& description, QWidget* parent)
{
    QLabel* label = FactRow::labelCell(description.label, parent);
    label->setObjectName("label." + description.label);
    auto* value = new QWidget(parent);
    value->setObjectName("value." + description.label);
    auto* line = new QHBoxLayout(value);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    if (!description.dateText.isEmpty()) {
        auto* date = new QLabel(description.dateText, value);
        ViewStyle::makePlain(*date);
        date->setTextInteractionFlags(Qt::TextSelectableByMouse);
        date->setObjectName("backupDate");
        line->addWidget(date);
    }
    FactRow::Description age;
    age.label = description.label;
    age.value = description.ageText;
    age.tone = description.ageTone;
    QLabel* ageCell = FactRow::valueCell(age, value);
    // Keeps an age such as "(9 days ago)" on one line beside its date.
    ageCell->setWordWrap(false);
    ageCell->setObjectName("backupAge");
    line->addWidget(ageCell);
    line->addStretch(1);
    // Date and age are separate labels, so the cell carries both as one spoken name; without a
    // backup it ends in ": Never".
    value->setAccessibleName(description.label + ": "
                             + (description.dateText.isEmpty() ? description.ageText
                                                               : description.dateText + " " + description.ageText));
    grid.addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid.addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace Sorrelby
