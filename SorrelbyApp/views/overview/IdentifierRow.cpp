#include "SorrelbyApp/views/overview/IdentifierRow.h"

#include "SorrelbyApp/model/text/Masking.h"

namespace Sorrelby {

FactRow::Description IdentifierRow::describe(const QString& label, const std::optional<std::string>& value,
                                             bool revealed, const QString& absent)
{
    FactRow::Description description;
    description.label = label;
    description.identifier = true;
    if (!value) {
        description.value = absent;
        description.tone = FactRow::Tone::secondary;
    } else if (revealed) {
        description.value = QString::fromStdString(*value);
    } else {
        // The masked form is all that shows, so it is all that can be copied.
        description.value = QString::fromStdString(Masking::mask(value));
    }
    description.accessibleText = revealed ? label + ": " + description.value : label + ": hidden";
    return description;
}

} // namespace Sorrelby
