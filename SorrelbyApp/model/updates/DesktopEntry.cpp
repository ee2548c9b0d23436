/*
 * Reads and rewrites desktop entries as plain text, one line at a time. Two layers of escaping
 * apply to Exec: quoteArgument protects one argument, then escapeString protects the whole value,
 * and parseExec undoes them in reverse order. value and withProgram share the line helpers, which
 * return views into the caller's text, so that text must outlive them. Keys count only inside the
 * main group, and withProgram copies the lines it has no reason to change.
 */
#include "SorrelbyApp/model/updates/DesktopEntry.h"

namespace Sorrelby::DesktopEntry {

namespace {

constexpr std::string_view mainGroup = "[Desktop Entry]";

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Splits at line feeds and drops them; a carriage return stays on its line until trimmed removes
// it. A final line feed adds no empty line: "a\nb\n" gives "a" and "b", just as "a\nb" does.
std::vector<std::string_view> lines(std::string_view file)
{
    std::vector<std::string_view> result;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        result.push_back(file.substr(0, end));
        if (end == std::string_view::npos)
            break;
        file.remove_prefix(end + 1);
    }
    return result;
}

// The key of a "Key=value" line and its value; nothing for comments, groups and blank lines.
std::optional<std::pair<std::string_view, std::string_view>> entry(std::string_view line)
{
    const std::string_view content = trimmed(line);
    if (content.empty() || content.front() == '#' || content.front() == '[')
        return std::nullopt;
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    // The first "=" splits, so "Exec=app --mode=x" keeps "app --mode=x" as its value. A translated
    // key such as "Icon[de]" comes out whole and therefore never equals "Icon".
    return std::pair{trimmed(content.substr(0, equals)), trimmed(content.substr(equals + 1))};
}

bool isGroup(std::string_view line)
{
    const std::string_view content = trimmed(line);
    return !content.empty() && content.front() == '[';
}

// The Exec value's first argument taken off, raw as written: what follows it, or nothing when the value
// is empty or an opening quote is never closed.
std::optional<std::string_view> afterProgram(std::string_view value)
{
    value = trimmed(value);
    if (value.empty())
        return std::nullopt;
    std::size_t i = 0;
    if (value.front() == '"') {
        for (i = 1; i < value.size(); ++i) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // program. If the backslash is last, `i` runs past the end and the check below treats
            // the quote as unclosed.
            if (value[i] == '\\')
                ++i;
            else if (value[i] == '"')
                break;
        }
        if (i >= value.size())
            return std::nullopt;
        ++i;
    } else {
        while (i < value.size() && value[i] != ' ' && value[i] != '\t')
            ++i;
    }
    // The rest keeps its leading blank: `"/old/app" %U` gives ` %U`, which can be appended to a
    // new program without adding a separator.
    return value.substr(i);
}

} // namespace

std::string escapeString(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string unescapeString(std::string_view value)
{
    std::string text;
    text.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': text += '\\'; break;
        default:
            text += '\\';
            text += value[i];
        }
    }
    return text;
}

// The path /opt/a$b becomes "/opt/a\$b" with its quotes. Written into a file it must still pass
// through escapeString, which doubles the backslash: "/opt/a\\$b".
std::string quoteArgument(std::string_view argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    return quoted;
}

// Walks the command once, with `i` at the start of an argument or on a blank at each turn of the
// outer loop. A result always holds at least one argument, so callers may take front() as the
// program.
std::optional<std::vector<std::string>> parseExec(std::string_view value)
{
    const std::string command = unescapeString(value);
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t size = command.size();
    while (i < size) {
        if (command[i] == ' ' || command[i] == '\t' || command[i] == '\n') {
            ++i;
            continue;
        }
        std::string argument;
        // Stays false for a quoted argument, so "" is kept as an empty argument rather than
        // dropped like a lone field code.
        bool fieldCodeOnly = false;
        if (command[i] == '"') {
            bool closed = false;
            for (++i; i < size; ++i) {
                if (command[i] == '\\' && i + 1 < size) {
                    argument += command[++i];
                } else if (command[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else if (command[i] == '%' && i + 1 < size && command[i + 1] == '%') {
                    argument += '%';
                    ++i;
                } else {
                    argument += command[i];
                }
            }
            if (!closed)
                return std::nullopt;
        } else {
            // Tells an argument made up of field codes alone, which is dropped, from one with
            // other text. "%U" vanishes, "--file=%U" leaves "--file=", and "%%" counts as text and
            // gives "%".
            bool onlyCodes = true;
            for (; i < size && command[i] != ' ' && command[i] != '\t' && command[i] != '\n'; ++i) {
                // A "%" that ends the command has no code letter after it and is kept as an
                // ordinary character.
                if (command[i] == '%' && i + 1 < size) {
                    if (command[++i] == '%') {
                        argument += '%';
                        onlyCodes = false;
                    }
                    continue;
                }
                argument += command[i];
                onlyCodes = false;
            }
            fieldCodeOnly = onlyCodes;
        }
        if (!fieldCodeOnly)
            arguments.push_back(std::move(argument));
    }
    if (arguments.empty())
        return std::nullopt;
    return arguments;
}

// The first match in the main group wins. The value is trimmed but still escaped, so an Exec value
// can go straight to parseExec.
std::optional<std::string> value(std::string_view file, std::string_view key)
{
    bool inMain = false;
    for (const std::string_view line : lines(file)) {
        if (isGroup(line)) {
            // Every group header resets the flag, so an Exec under a group such as "[Desktop
            // Action new]" is never taken for the main one.
            inMain = trimmed(line) == mainGroup;
            continue;
        }
        if (!inMain)
            continue;
        if (const auto found = entry(line); found && found->first == key)
            return std::string(found->second);
    }
    return std::nullopt;
}

std::string withProgram(std::string_view file, std::string_view executable, std::string_view icon)
{
    // Has no line feed, unlike `iconLine`, because the template's arguments may still be appended.
    const std::string exec = "Exec=" + escapeString(quoteArgument(executable));
    const std::string iconLine = "Icon=" + escapeString(icon) + "\n";
    const std::vector<std::string_view> all = lines(file);
    bool hasMain = false;
    for (const std::string_view line : all)
        hasMain = hasMain || (isGroup(line) && trimmed(line) == mainGroup);
    // Without a main group there is nothing to rewrite, so a new one goes in front and the text
    // follows unchanged.
    if (!hasMain)
        return std::string(mainGroup) + "\n" + exec + "\n" + iconLine + std::string(file);

    std::string result;
    bool inMain = false;
    bool wroteExec = false;
    bool wroteIcon = false;
    // Adds whichever of Exec and Icon the main group lacked. It runs before the next header is
    // copied, since keys added later would belong to the next group. Setting both flags keeps a
    // second call from adding them again.
    const auto finishMain = [&] {
        if (!wroteExec)
            result += exec + "\n";
        if (!wroteIcon)
            result += iconLine;
        wroteExec = wroteIcon = true;
    };
    for (const std::string_view line : all) {
        if (isGroup(line)) {
            if (inMain)
                finishMain();
            inMain = trimmed(line) == mainGroup;
        } else if (inMain) {
            if (const auto found = entry(line)) {
                if (found->first == "Exec") {
                    // With the program /new/app, `Exec=/old/app --tab %U` becomes `Exec="/new/app"
                    // --tab %U`. When no program can be split off, the new one stands without
                    // arguments.
                    result += exec + std::string(afterProgram(found->second).value_or("")) + "\n";
                    wroteExec = true;
                    continue;
                }
                if (found->first == "TryExec") {
                    // TryExec holds a plain path, not a command line, so it gets the string
                    // escapes but no quotes. It is replaced where present and never added.
                    result += "TryExec=" + escapeString(executable) + "\n";
                    continue;
                }
                if (found->first == "Icon") {
                    result += iconLine;
                    wroteIcon = true;
                    continue;
                }
            }
        }
        result += line;
        result += '\n';
    }
    // The main group may be the last one, with no later header to trigger the additions.
    if (inMain)
        finishMain();
    return result;
}

} // namespace Sorrelby::DesktopEntry
