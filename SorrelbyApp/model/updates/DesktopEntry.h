#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The desktop-entry file format (the application menu's .desktop files): escaping of string values and
// the quoting rules of the Exec key.
namespace DesktopEntry {

// A string value as written in a file: backslash, line feed, tab and carriage return escaped.
std::string escapeString(std::string_view text);
// The inverse; an unknown escape keeps its backslash.
std::string unescapeString(std::string_view value);

// One Exec argument, always quoted: inside the quotes `"`, `` ` ``, `$` and `\` take a backslash, and `%`
// is doubled so it never reads as a field code. The result is an argument, not yet a string value.
std::string quoteArgument(std::string_view argument);

// The program and its arguments from an Exec value as written in a file (string escapes first, then the
// quoting); field codes such as %U, which stand for files handed over at launch, are left out. Nothing
// for an unclosed quote or an empty command.
std::optional<std::vector<std::string>> parseExec(std::string_view value);

// The raw value of `key` in the [Desktop Entry] group, as written; nothing when absent.
std::optional<std::string> value(std::string_view file, std::string_view key);

// `file` with the [Desktop Entry] group's Exec running `executable` (the template's arguments kept),
// TryExec, when present, naming it, and Icon set to `icon`; keys that are missing are added.
std::string withProgram(std::string_view file, std::string_view executable, std::string_view icon);

} // namespace DesktopEntry
} // namespace Sorrelby
