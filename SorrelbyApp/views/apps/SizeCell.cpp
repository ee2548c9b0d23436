/*
 * Turns one optional byte count into a cell's text, colour and screen reader wording.
 */
#include "SorrelbyApp/views/apps/SizeCell.h"

#include "SorrelbyApp/views/widgets/ViewStyle.h"

#include "SorrelbyApp/model/text/ByteText.h"

namespace Sorrelby {

QString SizeCell::text() const { return ViewStyle::fromUtf8(ByteText::string(bytes)); }

QColor SizeCell::color(const QPalette& palette) const
{
    // Tests for presence, so 0 bytes keeps the normal colour.
    return bytes ? palette.color(QPalette::Text) : ViewStyle::secondaryText(palette);
}

QString SizeCell::accessibleText() const { return label + ": " + text(); }

} // namespace Sorrelby
