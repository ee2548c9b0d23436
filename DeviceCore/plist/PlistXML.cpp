#include "DeviceCore/plist/PlistCodec.h"

#include "DeviceCore/plist/PlistCodecDetail.h"
#include "DeviceCore/plist/UTF8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace DeviceCore {

namespace {

using PlistDetail::maximumDepth;

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t base64LineLength = 76;

bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isXMLSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isXMLSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// ---- writing ----

class XMLWriter {
public:
    std::string out;

    void value(const Plist& value, int depth)
    {
        if (depth > maximumDepth)
            throw PlistError("nesting too deep");
        switch (value.type()) {
        case Plist::Type::String:
            indent(depth);
            out += "<string>";
            text(*value.string());
            out += "</string>\n";
            break;
        case Plist::Type::Integer: {
            indent(depth);
            out += "<integer>";
            char buffer[32];
            std::to_chars_result written;
            if (auto signedValue = value.integer())
                written = std::to_chars(buffer, buffer + sizeof buffer, *signedValue);
            else
                written = std::to_chars(buffer, buffer + sizeof buffer, *value.unsignedInteger());
            out.append(buffer, written.ptr);
            out += "</integer>\n";
            break;
        }
        case Plist::Type::Real:
            indent(depth);
            out += "<real>";
            real(*value.real());
            out += "</real>\n";
            break;
        case Plist::Type::Boolean:
            indent(depth);
            out += *value.boolean() ? "<true/>\n" : "<false/>\n";
            break;
        case Plist::Type::Date:
            indent(depth);
            out += "<date>";
            out += dateText(*value.date());
            out += "</date>\n";
            break;
        case Plist::Type::Data:
            data(*value.data(), depth);
            break;
        case Plist::Type::Array: {
            const PlistArray& array = *value.array();
            indent(depth);
            if (array.empty()) {
                out += "<array/>\n";
                break;
            }
            out += "<array>\n";
            for (const Plist& element : array)
                this->value(element, depth + 1);
            indent(depth);
            out += "</array>\n";
            break;
        }
        case Plist::Type::Dictionary: {
            const PlistDictionary& dictionary = *value.dictionary();
            indent(depth);
            if (dictionary.empty()) {
                out += "<dict/>\n";
                break;
            }
            out += "<dict>\n";
            for (const PlistEntry& entry : dictionary) {
                indent(depth + 1);
                out += "<key>";
                text(entry.key);
                out += "</key>\n";
                this->value(entry.value, depth + 1);
            }
            indent(depth);
            out += "</dict>\n";
            break;
        }
        }
    }

private:
    void indent(int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

    // Escapes what markup needs; refuses what an XML 1.0 document cannot hold at all.
    void text(std::string_view text)
    {
        if (!isValidUTF8(text))
            throw PlistError("string is not valid utf-8");
        std::size_t plainFrom = 0;
        const auto flush = [&](std::size_t upTo) { out.append(text.data() + plainFrom, upTo - plainFrom); };
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            const char* replacement = nullptr;
            if (c == '&')
                replacement = "&amp;";
            else if (c == '<')
                replacement = "&lt;";
            else if (c == '>')
                replacement = "&gt;";
            else if (c == '\r')
                replacement = "&#13;"; // a raw CR would be read back as LF
            else if (c < 0x20 && c != '\t' && c != '\n')
                throw PlistError("string holds a character xml cannot carry");
            else if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                     (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
                throw PlistError("string holds a character xml cannot carry"); // U+FFFE, U+FFFF
            if (replacement) {
                flush(i);
                out += replacement;
                plainFrom = i + 1;
            }
        }
        flush(text.size());
    }

    // Whole seconds; a date outside the years 0001-9999 (or not finite) has no text form.
    static std::string dateText(const Date& date)
    {
        static const double earliest = static_cast<double>((daysFromCivil(1, 1, 1) - daysFromCivil(2001, 1, 1)) * 86400);
        static const double latest = static_cast<double>((daysFromCivil(10000, 1, 1) - daysFromCivil(2001, 1, 1)) * 86400);
        const double seconds = date.secondsSince2001;
        if (!(seconds >= earliest && seconds < latest))
            throw PlistError("date cannot be written as xml");
        return date.iso8601();
    }

    void real(double value)
    {
        if (std::isnan(value)) {
            out += "nan";
            return;
        }
        if (std::isinf(value)) {
            out += value > 0 ? "+infinity" : "-infinity";
            return;
        }
        char buffer[64];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, written.ptr);
    }

    void data(const Bytes& bytes, int depth)
    {
        indent(depth);
        out += "<data>\n";
        std::size_t column = 0;
        const auto put = [&](char c) {
            if (column == 0)
                indent(depth);
            out += c;
            if (++column == base64LineLength) {
                out += '\n';
                column = 0;
            }
        };
        std::size_t i = 0;
        for (; i + 3 <= bytes.size(); i += 3) {
            const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
            put(base64Alphabet[(n >> 18) & 63]);
            put(base64Alphabet[(n >> 12) & 63]);
            put(base64Alphabet[(n >> 6) & 63]);
            put(base64Alphabet[n & 63]);
        }
        if (const std::size_t rest = bytes.size() - i; rest > 0) {
            std::uint32_t n = std::uint32_t(bytes[i]) << 16;
            if (rest == 2)
                n |= std::uint32_t(bytes[i + 1]) << 8;
            put(base64Alphabet[(n >> 18) & 63]);
            put(base64Alphabet[(n >> 12) & 63]);
            put(rest == 2 ? base64Alphabet[(n >> 6) & 63] : '=');
            put('=');
        }
        if (column != 0)
            out += '\n';
        indent(depth);
        out += "</data>\n";
    }
};

// ---- reading ----

Plist parseInteger(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        throw PlistError("invalid integer");
    if (!negative)
        return Plist(static_cast<unsigned long long>(magnitude));
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1)
        throw PlistError("integer out of range");
    return Plist(static_cast<long long>(0 - magnitude));
}

double parseReal(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        throw PlistError("invalid real");
    return value;
}

int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

Bytes parseBase64(std::string_view text)
{
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    int padding = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isXMLSpace(static_cast<char>(c)))
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = base64Value(c);
        if (value < 0 || padding > 0)
            throw PlistError("invalid base64 data");
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> bits));
        }
    }
    // A single character left over cannot make a byte; fill bits of the last group are ignored.
    if (padding > 2 || bits >= 6)
        throw PlistError("invalid base64 data");
    return bytes;
}

// `name` is exactly `literal`; stops at the first difference, so a shorter name is never read past its end.
template <std::size_t N> bool nameIs(const char* name, const char (&literal)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (name[i] != literal[i])
            return false;
    return true;
}

// Whether white space between elements may be dropped while parsing, which halves the nodes of an indented
// document: only when no comment, processing instruction or CDATA section can split an element's text, so
// that every white-space text that matters is the only child of its element. A document in UTF-16 or
// UTF-32, or one that does not start with markup, takes the careful way.
bool hasPlainMarkup(std::string_view text)
{
    std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (text.size() < start + 2 || text[start] != '<' || text[start + 1] == '\0')
        return false;
    // The first '<' may open the declaration.
    for (std::size_t at = text.find('?', start + 2); at != std::string_view::npos; at = text.find('?', at + 1))
        if (text[at - 1] == '<')
            return false;
    for (std::size_t at = text.find('!', start + 1); at != std::string_view::npos; at = text.find('!', at + 1))
        if (text[at - 1] == '<' && text.substr(at + 1, 7) != "DOCTYPE")
            return false;
    return true;
}

// A key as stored: short ones inline, and each long text made once and shared by every dictionary of one
// decode.
class KeyStore {
public:
    PlistKey key(std::string_view raw) { return isValidUTF8(raw) ? validKey(raw) : PlistKey(sanitizeUTF8(raw)); }

    // A key whose text is known to be valid UTF-8.
    PlistKey validKey(std::string_view raw)
    {
        if (raw.size() <= PlistKey::inlineCapacity)
            return PlistKey(raw);
        const auto found = m_longKeys.find(raw);
        if (found != m_longKeys.end())
            return found->second;
        PlistKey made(raw);
        m_longKeys.emplace(made.view(), made); // the view lies in the shared block, which does not move
        return made;
    }

private:
    std::unordered_map<std::string_view, PlistKey> m_longKeys;
};

// Walks the parsed document once. Every accessor of a pugixml node is a call into the library, so each
// node is asked as little as possible: its name once, and its type only where a name cannot tell.
class XMLReader {
public:
    Plist value(pugi::xml_node node, int depth) { return value(node, node.name(), depth); }

private:
    // `name` is node.name(), asked once by whoever found the node.
    Plist value(pugi::xml_node node, const char* name, int depth)
    {
        if (depth > maximumDepth)
            throw PlistError("nesting too deep");
        switch (name[0]) {
        case 's':
            if (nameIs(name, "string"))
                return Plist(sanitizeUTF8(text(node, name)));
            break;
        case 'i':
            if (nameIs(name, "integer"))
                return parseInteger(text(node, name));
            break;
        case 'r':
            if (nameIs(name, "real"))
                return Plist(parseReal(text(node, name)));
            break;
        case 't':
            if (nameIs(name, "true"))
                return Plist(true);
            break;
        case 'f':
            if (nameIs(name, "false"))
                return Plist(false);
            break;
        case 'd':
            if (nameIs(name, "dict"))
                return dictionary(node, depth);
            if (nameIs(name, "data"))
                return Plist(parseBase64(text(node, name)));
            if (nameIs(name, "date")) {
                const auto date = Date::parseISO8601(trimmed(text(node, name)));
                if (!date)
                    throw PlistError("invalid date");
                return Plist(*date);
            }
            break;
        case 'a':
            if (nameIs(name, "array"))
                return array(node, depth);
            break;
        default:
            break;
        }
        throw PlistError("unknown element <" + std::string(name) + ">");
    }

    // The text of an element that holds only text. The document is parsed with text embedded in its
    // element, so the usual one-piece text is the element's own value and no node of its own; a text split
    // by CDATA or a comment continues in child nodes, joined in the scratch buffer (valid until the next call).
    std::string_view text(pugi::xml_node node, const char* name)
    {
        const char* own = node.value();
        pugi::xml_node child = node.first_child();
        if (child.type() == pugi::node_null)
            return own;
        m_text.assign(own);
        for (;; child = child.next_sibling()) {
            const pugi::xml_node_type piece = child.type();
            if (piece == pugi::node_null)
                break;
            if (piece == pugi::node_pcdata || piece == pugi::node_cdata)
                m_text += child.value();
            else if (piece == pugi::node_element)
                throw PlistError("unexpected element inside <" + std::string(name) + ">");
        }
        return m_text;
    }

    // Appends the element children of `node` to m_elements (text between them is ignored); returns where
    // they start. Each container reads its own range and cuts the list back when done.
    std::size_t collectElements(pugi::xml_node node)
    {
        const std::size_t first = m_elements.size();
        // Parsed without comments, processing instructions or declarations, a node has a name exactly when
        // it is an element: text, CDATA and the null node that ends the walk have none.
        for (pugi::xml_node child = node.first_child();; child = child.next_sibling()) {
            const char* name = child.name();
            if (name[0] != '\0')
                m_elements.push_back({child, name});
            else if (child.type() == pugi::node_null)
                break;
        }
        return first;
    }

    Plist array(pugi::xml_node node, int depth)
    {
        const std::size_t first = collectElements(node);
        const std::size_t last = m_elements.size();
        PlistArray array;
        array.reserve(last - first);
        for (std::size_t i = first; i < last; ++i)
            array.push_back(value(m_elements[i].node, m_elements[i].name, depth + 1));
        m_elements.resize(first);
        return Plist(std::move(array));
    }

    Plist dictionary(pugi::xml_node node, int depth)
    {
        const std::size_t first = collectElements(node);
        const std::size_t last = m_elements.size();
        PlistDetail::DictionaryBuilder builder((last - first) / 2);
        for (std::size_t i = first; i < last; i += 2) {
            const Element keyElement = m_elements[i];
            if (!nameIs(keyElement.name, "key"))
                throw PlistError("expected <key> in <dict>");
            PlistKey key = this->key(text(keyElement.node, keyElement.name));
            if (i + 1 == last)
                throw PlistError("dictionary key without a value");
            const Element valueElement = m_elements[i + 1];
            builder.add(std::move(key), value(valueElement.node, valueElement.name, depth + 1));
        }
        m_elements.resize(first);
        return Plist(builder.finish());
    }

    PlistKey key(std::string_view raw) { return m_keys.key(raw); }

    struct Element {
        pugi::xml_node node;
        const char* name;
    };

    KeyStore m_keys;
    std::vector<Element> m_elements;
    std::string m_text;
};

// What a byte is to the quick reader, looked up once per byte.
enum : std::uint8_t { nameStart = 1, nameChar = 2, space = 4, textStop = 8 };
constexpr auto byteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        if (letter)
            classes[c] |= nameStart | nameChar;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            classes[c] |= nameChar;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            classes[c] |= space;
        if (c == '<' || c == '&' || c == '\r')
            classes[c] |= textStop;
    }
    return classes;
}();

bool isClass(char c, std::uint8_t what) { return byteClasses[static_cast<unsigned char>(c)] & what; }

// Non-zero when any of the eight bytes of `word` is `byte` (exact for "any", not for which).
constexpr std::uint64_t holdsByte(std::uint64_t word, unsigned char byte)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t x = word ^ (ones * byte);
    return (x - ones) & ~x & 0x8080808080808080ull;
}

// Reads the documents devices send straight from the text, in one pass and without a tree. It knows only
// plain markup; on anything else (comments, CDATA, processing instructions, another encoding, CR in a text,
// NUL, unknown entities, stray text, malformed markup, a value error, nesting past the limit) it gives up
// and the careful way reads the document, so odd documents and every error behave as they always have.
class QuickXMLReader {
public:
    struct GiveUp {};

    explicit QuickXMLReader(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    Plist document()
    {
        // An empty view may hold no pointer, which memchr must not be given; an empty document has no value.
        if (atEnd() || std::memchr(m_at, '\0', static_cast<std::size_t>(m_end - m_at)))
            throw GiveUp{};
        if (rest().starts_with("\xEF\xBB\xBF"))
            m_at += 3;
        if (rest().starts_with("<?xml"))
            declaration();
        skipSpace();
        if (rest().starts_with("<!DOCTYPE"))
            doctype();
        skipSpace();
        Tag root = startTag();
        Plist value;
        if (root.name == "plist") {
            if (root.empty)
                throw GiveUp{};
            skipSpace();
            Tag inner = startTag();
            value = this->value(inner, 0);
            skipSpace();
            endTag("plist");
        } else {
            value = this->value(root, 0);
        }
        skipSpace();
        if (m_at != m_end)
            throw GiveUp{};
        return value;
    }

private:
    struct Tag {
        std::string_view name;
        bool empty; // written as <name/>
    };

    std::string_view rest() const { return {m_at, static_cast<std::size_t>(m_end - m_at)}; }
    bool atEnd() const { return m_at == m_end; }

    static bool isNameStart(char c) { return isClass(c, nameStart); }

    // The hot loops step a local pointer: stepping the member would store it at every byte.
    void skipSpace()
    {
        const char* at = m_at;
        while (at != m_end && isClass(*at, space))
            ++at;
        m_at = at;
    }

    // "<?xml" and its pseudo-attributes up to "?>"; an encoding, if named, must be UTF-8.
    void declaration()
    {
        m_at += 5;
        if (atEnd() || !isXMLSpace(*m_at))
            throw GiveUp{};
        const std::string_view text = rest();
        const std::size_t close = text.find('?');
        if (close == std::string_view::npos || close + 1 == text.size() || text[close + 1] != '>')
            throw GiveUp{};
        std::string_view inside = text.substr(0, close);
        m_at += close + 2;
        const std::size_t named = inside.find("encoding");
        if (named == std::string_view::npos)
            return;
        std::string_view after = inside.substr(named + 8);
        if (after.find("encoding") != std::string_view::npos)
            throw GiveUp{};
        after = trimmed(after);
        if (after.empty() || after.front() != '=')
            throw GiveUp{};
        after = trimmed(after.substr(1));
        if (after.size() < 7 || (after[0] != '"' && after[0] != '\'') || after[6] != after[0])
            throw GiveUp{};
        const std::string_view name = after.substr(1, 5);
        const auto lower = [](char c) { return static_cast<char>(c | 0x20); };
        if (lower(name[0]) != 'u' || lower(name[1]) != 't' || lower(name[2]) != 'f' || name[3] != '-' || name[4] != '8')
            throw GiveUp{};
    }

    // "<!DOCTYPE ...>" with quoted literals and no internal subset.
    void doctype()
    {
        m_at += 9;
        if (atEnd() || !isXMLSpace(*m_at))
            throw GiveUp{};
        while (m_at != m_end) {
            const char c = *m_at++;
            if (c == '>')
                return;
            if (c == '[' || c == '<')
                throw GiveUp{};
            if (c == '"' || c == '\'') {
                const void* close = std::memchr(m_at, c, static_cast<std::size_t>(m_end - m_at));
                if (!close)
                    throw GiveUp{};
                m_at = static_cast<const char*>(close) + 1;
            }
        }
        throw GiveUp{};
    }

    std::string_view name()
    {
        const char* start = m_at;
        if (atEnd() || !isNameStart(*m_at))
            throw GiveUp{};
        const char* at = m_at + 1;
        while (at != m_end && isClass(*at, nameChar))
            ++at;
        m_at = at;
        // Bytes past ASCII may continue a name; such names are for the careful way.
        if (m_at != m_end && static_cast<unsigned char>(*m_at) >= 0x80)
            throw GiveUp{};
        return {start, static_cast<std::size_t>(m_at - start)};
    }

    // A start tag at the cursor; its attributes are checked for form and skipped.
    Tag startTag()
    {
        if (atEnd() || *m_at != '<')
            throw GiveUp{};
        ++m_at;
        const std::string_view tagName = name();
        for (;;) {
            if (atEnd())
                throw GiveUp{};
            if (*m_at == '>') {
                ++m_at;
                return {tagName, false};
            }
            if (*m_at == '/') {
                if (m_end - m_at < 2 || m_at[1] != '>')
                    throw GiveUp{};
                m_at += 2;
                return {tagName, true};
            }
            if (!isXMLSpace(*m_at))
                throw GiveUp{};
            skipSpace();
            if (atEnd() || !isNameStart(*m_at))
                continue; // '>' or '/' or something to give up on
            name();
            skipSpace();
            if (atEnd() || *m_at != '=')
                throw GiveUp{};
            ++m_at;
            skipSpace();
            if (atEnd() || (*m_at != '"' && *m_at != '\''))
                throw GiveUp{};
            const char quote = *m_at++;
            const void* close = std::memchr(m_at, quote, static_cast<std::size_t>(m_end - m_at));
            if (!close)
                throw GiveUp{};
            m_at = static_cast<const char*>(close) + 1;
        }
    }

    // "</name>" at the cursor, white space allowed before the '>'.
    void endTag(std::string_view expected)
    {
        if (static_cast<std::size_t>(m_end - m_at) < expected.size() + 3 || m_at[0] != '<' || m_at[1] != '/')
            throw GiveUp{};
        m_at += 2;
        if (rest().substr(0, expected.size()) != expected)
            throw GiveUp{};
        m_at += expected.size();
        skipSpace();
        if (atEnd() || *m_at != '>')
            throw GiveUp{};
        ++m_at;
    }

    Plist value(const Tag& tag, int depth)
    {
        if (depth > maximumDepth)
            throw GiveUp{};
        const std::string_view n = tag.name;
        switch (n.size()) {
        case 4:
            if (n == "dict")
                return dictionary(tag, depth);
            if (n == "true") {
                nothingInside(tag);
                return Plist(true);
            }
            if (n == "real")
                return Plist(parseReal(text(tag).view));
            if (n == "data")
                return Plist(parseBase64(text(tag).view));
            if (n == "date") {
                const auto date = Date::parseISO8601(trimmed(text(tag).view));
                if (!date)
                    throw GiveUp{};
                return Plist(*date);
            }
            break;
        case 5:
            if (n == "array")
                return array(tag, depth);
            if (n == "false") {
                nothingInside(tag);
                return Plist(false);
            }
            break;
        case 6:
            if (n == "string") {
                const Text read = text(tag);
                return read.ascii ? Plist(std::string(read.view)) : Plist(sanitizeUTF8(read.view));
            }
            break;
        case 7:
            if (n == "integer")
                return parseInteger(text(tag).view);
            break;
        default:
            break;
        }
        throw GiveUp{};
    }

    void nothingInside(const Tag& tag)
    {
        if (!tag.empty)
            endTag(tag.name);
    }

    struct Text {
        std::string_view view;
        bool ascii; // so needs no UTF-8 check
    };

    // The text of an element that holds only text, up to its end tag. It views the input when there is
    // nothing to replace, else the scratch buffer (valid until the next call).
    Text text(const Tag& tag)
    {
        if (tag.empty)
            return {{m_at, 0}, true}; // never a null view: keys copy from it
        const char* start = m_at;
        const char* at = m_at;
        unsigned char bits = 0;
        bool references = false;
        // Eight bytes at a time while none of them stops the text; the bytes loop below finds the stop.
        std::uint64_t wordBits = 0;
        while (m_end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            if ((holdsByte(word, '<') | holdsByte(word, '&') | holdsByte(word, '\r')) != 0)
                break;
            wordBits |= word;
            at += 8;
        }
        if (wordBits & 0x8080808080808080ull)
            bits = 0x80;
        for (;; ++at) {
            while (at != m_end && !isClass(*at, textStop))
                bits |= static_cast<unsigned char>(*at++);
            if (at == m_end || *at == '\r') // the careful way turns line ends into LF
                throw GiveUp{};
            if (*at == '<')
                break;
            references = true;
        }
        m_at = at;
        endTag(tag.name);
        if (!references)
            return {{start, static_cast<std::size_t>(at - start)}, bits < 0x80};
        m_text.clear();
        for (const char* from = start; from != at;) {
            const void* amp = std::memchr(from, '&', static_cast<std::size_t>(at - from));
            const char* next = amp ? static_cast<const char*>(amp) : at;
            m_text.append(from, next);
            if (next == at)
                break;
            from = reference(next, at);
        }
        return {m_text, false};
    }

    // Appends what the reference at `at` ('&') stands for; returns where the text goes on.
    const char* reference(const char* at, const char* stop)
    {
        const void* semicolon = std::memchr(at, ';', static_cast<std::size_t>(stop - at));
        if (!semicolon)
            throw GiveUp{};
        const std::string_view name(at + 1, static_cast<std::size_t>(static_cast<const char*>(semicolon) - at - 1));
        const char* after = static_cast<const char*>(semicolon) + 1;
        if (name == "lt")
            m_text += '<';
        else if (name == "gt")
            m_text += '>';
        else if (name == "amp")
            m_text += '&';
        else if (name == "apos")
            m_text += '\'';
        else if (name == "quot")
            m_text += '"';
        else if (name.size() > 1 && name[0] == '#')
            codePoint(name.substr(1));
        else
            throw GiveUp{};
        return after;
    }

    void codePoint(std::string_view digits)
    {
        std::uint32_t value = 0;
        int base = 10;
        if (digits[0] == 'x') {
            base = 16;
            digits.remove_prefix(1);
        }
        if (digits.empty())
            throw GiveUp{};
        for (const char c : digits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                digit = (c | 0x20) - 'a' + 10;
            else
                throw GiveUp{};
            value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
            if (value > 0x10FFFF)
                throw GiveUp{};
        }
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
            throw GiveUp{};
        appendUTF8(m_text, value);
    }

    // After white space: true at the container's end tag (consumed), false at the next start tag.
    bool atContainerEnd(std::string_view container)
    {
        skipSpace();
        if (m_end - m_at >= 2 && m_at[0] == '<' && m_at[1] == '/') {
            endTag(container);
            return true;
        }
        return false;
    }

    // A container's members gather on a stack shared by all containers (a nested one takes its own off
    // before its parent goes on), so each container is made once at its final size.
    Plist array(const Tag& tag, int depth)
    {
        if (tag.empty)
            return Plist(PlistArray());
        const std::size_t first = m_values.size();
        while (!atContainerEnd(tag.name)) {
            const Tag child = startTag();
            m_values.push_back(value(child, depth + 1));
        }
        const auto from = m_values.begin() + static_cast<std::ptrdiff_t>(first);
        PlistArray array(std::make_move_iterator(from), std::make_move_iterator(m_values.end()));
        m_values.erase(from, m_values.end());
        return Plist(std::move(array));
    }

    // A dictionary's entries are made in place; only one that may hold a key twice is built again.
    Plist dictionary(const Tag& tag, int depth)
    {
        if (tag.empty)
            return Plist(PlistDictionary());
        const std::size_t first = m_prints.size();
        PlistDictionary dictionary;
        // Room for as many entries as the last dictionary at this depth held: a listing's entries are alike.
        if (depth < hintedDepths && m_dictionarySizes[depth] != 0)
            dictionary.reserve(m_dictionarySizes[depth]);
        while (!atContainerEnd(tag.name)) {
            const Tag keyTag = startTag();
            if (keyTag.name != "key")
                throw GiveUp{};
            const Text raw = text(keyTag);
            PlistKey key = raw.ascii ? m_keys.validKey(raw.view) : m_keys.key(raw.view);
            skipSpace();
            const Tag valueTag = startTag();
            dictionary.appendUnchecked(std::move(key), value(valueTag, depth + 1));
            // After the value, whose own dictionaries have taken their fingerprints off again.
            m_prints.push_back(fingerprint(dictionary.entries().back().key.view()));
        }
        if (depth < hintedDepths)
            m_dictionarySizes[depth] = std::min(dictionary.size(), maximumSizeHint);
        if (mayRepeatAKey(first, dictionary)) {
            PlistDetail::DictionaryBuilder builder(dictionary.size());
            for (auto& entry : dictionary)
                builder.add(std::move(entry.key), std::move(entry.value));
            dictionary = builder.finish();
        }
        if (dictionary.entries().capacity() > 2 * dictionary.size()) {
            // A wrong guess, or a key written many times: the dictionary must not keep the room it had.
            PlistDictionary fitted;
            fitted.reserve(dictionary.size());
            for (auto& entry : dictionary)
                fitted.appendUnchecked(std::move(entry.key), std::move(entry.value));
            dictionary = std::move(fitted);
        }
        m_prints.resize(first);
        return Plist(std::move(dictionary));
    }

    // A key's length and outer bytes: keys that differ here differ, and the rest are compared in full.
    static std::uint64_t fingerprint(std::string_view key)
    {
        std::uint64_t head = 0, tail = 0;
        if (key.size() >= 8) {
            std::memcpy(&head, key.data(), 8);
            std::memcpy(&tail, key.data() + key.size() - 8, 8);
        } else {
            std::memcpy(&head, key.data(), key.size());
        }
        return (head ^ (tail << 1 | tail >> 63)) + key.size() * 0x9E3779B97F4A7C15ull;
    }

    // Whether the dictionary whose fingerprints start at `first` may hold a key twice; a large one leaves it to
    // the builder's index.
    bool mayRepeatAKey(std::size_t first, const PlistDictionary& dictionary) const
    {
        const auto& entries = dictionary.entries();
        const std::size_t last = m_prints.size();
        if (last - first > PlistDetail::linearKeySearchLimit)
            return true;
        // Two bits of each fingerprint in two 256-bit sets: a key whose bits were not both set before
        // differs from every earlier key, so only the rare others are compared with them.
        std::uint64_t low[4] = {}, high[4] = {};
        for (std::size_t i = first; i < last; ++i) {
            const std::uint64_t print = m_prints[i] * 0x9E3779B97F4A7C15ull; // its top bits mix all of it
            const unsigned a = static_cast<unsigned>(print >> 56), b = static_cast<unsigned>(print >> 48) & 0xFF;
            const bool seen = (low[a >> 6] >> (a & 63) & 1) && (high[b >> 6] >> (b & 63) & 1);
            low[a >> 6] |= std::uint64_t(1) << (a & 63);
            high[b >> 6] |= std::uint64_t(1) << (b & 63);
            if (!seen)
                continue;
            for (std::size_t j = first; j < i; ++j)
                if (m_prints[i] == m_prints[j] && entries[i - first].key == entries[j - first].key)
                    return true;
        }
        return false;
    }

    static constexpr int hintedDepths = 8;
    static constexpr std::size_t maximumSizeHint = 64;

    std::vector<Plist> m_values;
    std::vector<std::uint64_t> m_prints; // each open dictionary's key fingerprints, in order
    std::size_t m_dictionarySizes[hintedDepths] = {};
    const char* m_at;
    const char* m_end;
    KeyStore m_keys;
    std::string m_text;
};

} // namespace

namespace PlistXML {

std::string encode(const Plist& value)
{
    XMLWriter writer;
    writer.out.reserve(4096);
    writer.out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                  "<plist version=\"1.0\">\n";
    writer.value(value, 0);
    writer.out += "</plist>\n";
    return std::move(writer.out);
}

Plist decode(std::string_view text)
{
    if (auto value = PlistDetail::decodeXMLQuickly(text))
        return std::move(*value);
    return PlistDetail::decodeXMLCarefully(text);
}

} // namespace PlistXML

namespace PlistDetail {

std::optional<Plist> decodeXMLQuickly(std::string_view text)
{
    try {
        return QuickXMLReader(text).document();
    } catch (const QuickXMLReader::GiveUp&) {
        return std::nullopt;
    } catch (const PlistError&) {
        return std::nullopt; // a value error: the careful way says which
    }
}

Plist decodeXMLCarefully(std::string_view text)
{
    pugi::xml_document document;
    // Keep white space inside <string>; markup-only white space is skipped while reading.
    const unsigned options = pugi::parse_default | pugi::parse_embed_pcdata |
                             (hasPlainMarkup(text) ? pugi::parse_ws_pcdata_single : pugi::parse_ws_pcdata);
    const auto result = document.load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
    if (!result)
        throw PlistError(std::string("invalid xml: ") + result.description());
    pugi::xml_node root = document.document_element();
    if (!root)
        throw PlistError("xml plist has no value");
    XMLReader reader;
    if (nameIs(root.name(), "plist")) {
        pugi::xml_node value = root.first_child();
        while (value && value.type() != pugi::node_element)
            value = value.next_sibling();
        if (!value)
            throw PlistError("xml plist has no value");
        return reader.value(value, 0);
    }
    return reader.value(root, 0);
}

} // namespace PlistDetail

} // namespace DeviceCore
