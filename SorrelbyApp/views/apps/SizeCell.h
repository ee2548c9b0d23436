#pragma once
#include <QColor>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <optional>

namespace Sorrelby {

// A size column's cell: the byte count in the shared wording, or "n/a" in the secondary colour when the
// device gave none; `label` names the value for a screen reader.
struct SizeCell {
    std::optional<std::int64_t> bytes;
    QString label;

    QString text() const;
    QColor color(const QPalette& palette) const;
    // label + ": " + the text.
    QString accessibleText() const;
};

} // namespace Sorrelby
