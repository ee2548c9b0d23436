/*
 * Builds a card from one report section, entirely in the constructor; nothing here rewrites the
 * texts later, so a changed section needs a new card. Each line takes one grid row, with its label
 * in column 0 and an optional dot followed by the value in column 1. The label, value and dot
 * vectors grow together, so one index means the same line in each of them.
 */
#include "SorrelbyApp/views/checkup/CheckUpSectionCard.h"

#include "SorrelbyApp/views/widgets/ColorDot.h"
#include "SorrelbyApp/views/widgets/FittingLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Sorrelby {

namespace {

using ViewStyle::fromUtf8;

} // namespace

// Information falls out of the switch to nullopt, which is what makes the constructor add neither
// a dot nor the gap after it.
std::optional<ViewStyle::Tint> CheckUpSectionCard::dotTint(CheckUpReport::Status status)
{
    switch (status) {
    case CheckUpReport::Status::good:
        return ViewStyle::Tint::green;
    case CheckUpReport::Status::attention:
        return ViewStyle::Tint::orange;
    case CheckUpReport::Status::info:
        break;
    }
    return std::nullopt;
}

// The title is read from m_section because the parameter has been moved from by then; this relies
// on m_section being declared before m_title.
CheckUpSectionCard::CheckUpSectionCard(CheckUpReport::Section section, QWidget* parent)
    : CheckUpCard(6, parent), m_section(std::move(section)), m_title(titleLabel(fromUtf8(m_section.title), this))
{
    stack()->addWidget(m_title);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(5);
    // Only the value column stretches, so labels keep their natural width and the values wrap in
    // what is left.
    grid->setColumnStretch(1, 1);
    const QColor secondary = ViewStyle::secondaryText(palette());
    const int lineHeight = fontMetrics().height();
    int row = 0;
    for (const CheckUpReport::Line& line : m_section.lines) {
        auto* label = new QLabel(fromUtf8(line.label), this);
        ViewStyle::makePlain(*label);
        ViewStyle::setTextColor(*label, secondary);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);

        auto* cell = new QHBoxLayout;
        cell->setSpacing(6);
        // Stays null for an information line and is still pushed below, which keeps m_dots in step
        // with the lines.
        QWidget* dot = nullptr;
        if (const std::optional<ViewStyle::Tint> tint = dotTint(line.status)) {
            dot = new ColorDot(ViewStyle::color(*tint), CheckUpSectionCard::dotSize, this, lineHeight);
            dot->setObjectName(line.status == CheckUpReport::Status::good ? "dot.good" : "dot.attention");
            cell->addWidget(dot, 0, Qt::AlignTop);
        }
        // An app's or the device's name without a break is cut with "…" rather than running off the card
        // with what follows it.
        auto* value = new FittingLabel(this);
        value->setFullText(fromUtf8(line.value));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // As tall as its text at the width it gets, which is all the row leaves.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        value->setSizePolicy(policy);
        cell->addWidget(value, 1);
        grid->addLayout(cell, row, 1);

        m_labels.push_back(label);
        m_values.push_back(value);
        m_dots.push_back(dot);
        ++row;
    }
    stack()->addLayout(grid);
}

} // namespace Sorrelby
