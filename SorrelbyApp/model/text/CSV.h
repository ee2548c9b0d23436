#pragma once
#include <string>
#include <string_view>
#include <vector>

// Comma-separated text in the manner of RFC 4180: a field holding a comma, a double quote, CR or LF is
// quoted with its quotes doubled; lines end with CR LF, the last one too.
namespace Sorrelby::CSV {

std::string escape(std::string_view field);
std::string line(const std::vector<std::string>& fields);
std::string text(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);

// An outside text that a spreadsheet would take for a formula (it starts with "=", "+", "-", "@", a tab
// or CR) with an apostrophe before it, so that it is shown as the text it is; other texts unchanged.
std::string guarded(std::string_view outsideText);

} // namespace Sorrelby::CSV
