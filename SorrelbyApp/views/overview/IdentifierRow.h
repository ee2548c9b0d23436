#pragma once
#include "SorrelbyApp/views/overview/FactRow.h"

#include <optional>
#include <string>

namespace Sorrelby {

// A fact row of an identifier that can be masked while the screen is shared: what can be selected and
// copied is what shows.
struct IdentifierRow {
    static FactRow::Description describe(const QString& label, const std::optional<std::string>& value,
                                         bool revealed, const QString& absent);
};

} // namespace Sorrelby
