/*
 * Turns rows of strings into CSV text: text ends each line with CR LF, line joins fields with
 * commas, and escape quotes a field where needed. None of them calls guarded, so a caller applies
 * it to an outside field first, before the quoting.
 */
#include "SorrelbyApp/model/text/CSV.h"

namespace Sorrelby::CSV {

std::string escape(std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(field);
    std::string quoted = "\"";
    for (const char c : field) {
        // Doubling keeps an inner quote from ending the field: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string line(const std::vector<std::string>& fields)
{
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            joined += ',';
        joined += escape(fields[i]);
    }
    return joined;
}

std::string text(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows)
{
    std::string all = line(header) + "\r\n";
    for (const auto& row : rows)
        all += line(row) + "\r\n";
    return all;
}

std::string guarded(std::string_view outsideText)
{
    if (!outsideText.empty() && std::string_view("=+-@\t\r").find(outsideText.front()) != std::string_view::npos)
        return "'" + std::string(outsideText);
    return std::string(outsideText);
}

} // namespace Sorrelby::CSV
