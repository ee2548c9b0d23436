#pragma once
#include <string>
#include <string_view>

// The text keys of the app list: lower-casing for the sort keys and the classifier, and the folding of
// the search, both without a locale. ASCII texts, nearly every text in practice, take a fast path.
namespace Sorrelby::TextFolding {

bool isASCII(std::string_view text);

// Lower-cased by Unicode's default (full) case mapping, the same in every locale.
std::string lowercased(std::string_view text);

// The form a case- and diacritic-insensitive search compares: canonically decomposed, non-spacing marks
// dropped, then case-folded.
std::string folded(std::string_view text);

// Spaces (any Unicode space separator) and tabs trimmed from both ends; line breaks stay.
std::string trimmedSpacesAndTabs(std::string_view text);

// Whether `text`, compared as if folded, contains `foldedNeedle` (which is already folded). For an ASCII
// text no folded copy is made.
bool containsFolded(std::string_view text, std::string_view foldedNeedle);
// The same for a text known to be ASCII.
bool asciiContainsFolded(std::string_view asciiText, std::string_view foldedNeedle);

} // namespace Sorrelby::TextFolding
