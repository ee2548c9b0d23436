#include "DeviceCore/plist/PlistCodec.h"

#include "DeviceCore/plist/PlistCodecDetail.h"
#include "DeviceCore/plist/UTF8.h"

#include <charconv>
#include <cmath>
#include <cstring>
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

    // A key as stored: short ones inline, and each long text made once and shared by every dictionary.
    PlistKey key(std::string_view raw)
    {
        if (!isValidUTF8(raw))
            return PlistKey(sanitizeUTF8(raw));
        if (raw.size() <= PlistKey::inlineCapacity)
            return PlistKey(raw);
        const auto found = m_longKeys.find(raw);
        if (found != m_longKeys.end())
            return found->second;
        PlistKey made(raw);
        m_longKeys.emplace(made.view(), made); // the view lies in the shared block, which does not move
        return made;
    }

    struct Element {
        pugi::xml_node node;
        const char* name;
    };

    std::unordered_map<std::string_view, PlistKey> m_longKeys;
    std::vector<Element> m_elements;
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

} // namespace PlistXML

} // namespace DeviceCore
