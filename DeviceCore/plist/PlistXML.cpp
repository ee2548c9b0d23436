#include "DeviceCore/plist/PlistCodec.h"

#include "DeviceCore/plist/PlistCodecDetail.h"
#include "DeviceCore/plist/UTF8.h"

#include <charconv>
#include <cmath>
#include <cstring>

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

std::string elementText(const pugi::xml_node& node)
{
    pugi::xml_node child = node.first_child();
    if (!child)
        return {};
    if (!child.next_sibling() && (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata))
        return child.value();
    std::string text;
    for (; child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
        else if (child.type() == pugi::node_element)
            throw PlistError("unexpected element inside <" + std::string(node.name()) + ">");
    }
    return text;
}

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

bool named(const pugi::xml_node& node, const char* name) { return std::strcmp(node.name(), name) == 0; }

Plist parseValue(const pugi::xml_node& node, int depth);

Plist parseArray(const pugi::xml_node& node, int depth)
{
    PlistArray array;
    std::size_t count = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        count += child.type() == pugi::node_element;
    array.reserve(count);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            array.push_back(parseValue(child, depth + 1));
    return Plist(std::move(array));
}

Plist parseDictionary(const pugi::xml_node& node, int depth)
{
    std::size_t count = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        count += child.type() == pugi::node_element;
    PlistDetail::DictionaryBuilder builder(count / 2);
    pugi::xml_node child = node.first_child();
    const auto nextElement = [&] {
        while (child && child.type() != pugi::node_element)
            child = child.next_sibling();
    };
    for (nextElement(); child; nextElement()) {
        if (!named(child, "key"))
            throw PlistError("expected <key> in <dict>");
        std::string key = sanitizeUTF8(elementText(child));
        child = child.next_sibling();
        nextElement();
        if (!child)
            throw PlistError("dictionary key without a value");
        builder.add(std::move(key), parseValue(child, depth + 1));
        child = child.next_sibling();
    }
    return Plist(builder.finish());
}

Plist parseValue(const pugi::xml_node& node, int depth)
{
    if (depth > maximumDepth)
        throw PlistError("nesting too deep");
    const char* name = node.name();
    switch (name[0]) {
    case 's':
        if (named(node, "string"))
            return Plist(sanitizeUTF8(elementText(node)));
        break;
    case 'i':
        if (named(node, "integer"))
            return parseInteger(elementText(node));
        break;
    case 'r':
        if (named(node, "real"))
            return Plist(parseReal(elementText(node)));
        break;
    case 't':
        if (named(node, "true"))
            return Plist(true);
        break;
    case 'f':
        if (named(node, "false"))
            return Plist(false);
        break;
    case 'd':
        if (named(node, "dict"))
            return parseDictionary(node, depth);
        if (named(node, "data"))
            return Plist(parseBase64(elementText(node)));
        if (named(node, "date")) {
            const auto date = Date::parseISO8601(trimmed(elementText(node)));
            if (!date)
                throw PlistError("invalid date");
            return Plist(*date);
        }
        break;
    case 'a':
        if (named(node, "array"))
            return parseArray(node, depth);
        break;
    default:
        break;
    }
    throw PlistError("unknown element <" + std::string(name) + ">");
}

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
    // Keep white space inside <string>; markup-only white space is skipped below.
    const auto result = document.load_buffer(text.data(), text.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_auto);
    if (!result)
        throw PlistError(std::string("invalid xml: ") + result.description());
    pugi::xml_node root = document.document_element();
    if (!root)
        throw PlistError("xml plist has no value");
    if (named(root, "plist")) {
        pugi::xml_node value = root.first_child();
        while (value && value.type() != pugi::node_element)
            value = value.next_sibling();
        if (!value)
            throw PlistError("xml plist has no value");
        return parseValue(value, 0);
    }
    return parseValue(root, 0);
}

} // namespace PlistXML

} // namespace DeviceCore
