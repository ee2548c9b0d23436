#pragma once
#include "SorrelbyApp/views/checkup/CheckUpCard.h"
#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/dashboard/CheckUpReport.h"

#include <optional>
#include <vector>

class QLabel;

namespace Sorrelby {

// One section of the check-up: its title over a grid of its lines, each label beside its value, the
// value after a dot that says whether it is fine or worth a look.
class CheckUpSectionCard final : public CheckUpCard {
    Q_OBJECT
public:
    static constexpr int dotSize = 7;

    explicit CheckUpSectionCard(CheckUpReport::Section section, QWidget* parent = nullptr);

    // The dot's colour: green for good, orange for attention, none (and no room for one) for information.
    static std::optional<ViewStyle::Tint> dotTint(CheckUpReport::Status status);

    const CheckUpReport::Section& section() const { return m_section; }
    QLabel* title() const { return m_title; }
    // Per line, in order.
    const std::vector<QLabel*>& labels() const { return m_labels; }
    const std::vector<QLabel*>& values() const { return m_values; }
    // The line's dot, none for information.
    const std::vector<QWidget*>& dots() const { return m_dots; }

private:
    CheckUpReport::Section m_section;
    QLabel* m_title;
    std::vector<QLabel*> m_labels;
    std::vector<QLabel*> m_values;
    std::vector<QWidget*> m_dots;
};

} // namespace Sorrelby
