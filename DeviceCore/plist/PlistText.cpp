/*
 * Reads a text plist in one forward pass and builds the Plist value directly, with no token list
 * or tree in between. A single cursor into the input is shared by the methods: each starts reading
 * where the last one stopped and leaves the cursor just past what it consumed. The first character
 * of a value picks its reader, and arrays and dictionaries call back into the same dispatch one
 * level deeper. Malformed input throws PlistError, so a partly read value is never returned.
 */
#include "DeviceCore/plist/PlistCodec.h"

#include "DeviceCore/plist/PlistCodecDetail.h"
#include "DeviceCore/plist/UTF8.h"

namespace DeviceCore {

namespace {

// The older text format: quoted or bare strings, ( a, b ) arrays, { k = v; } dictionaries, < hex > data.
// Every scalar is a string; the format has no numbers, Booleans or dates.
class TextReader {
public:
    explicit TextReader(std::string_view text) : m_text(text)
    {
        // A UTF-8 byte order mark is three bytes long, and none of them could start a value, so
        // the cursor begins behind it.
        if (m_text.starts_with("\xEF\xBB\xBF"))
            m_position = 3;
    }

    Plist document()
    {
        skipSpace();
        if (atEnd())
            throw PlistError("empty text plist");
        // The local variable hides the method of the same name, hence the explicit this.
        Plist value = this->value(0);
        skipSpace();
        if (!atEnd())
            throw PlistError("unexpected text after the value");
        return value;
    }

private:
    bool atEnd() const { return m_position >= m_text.size(); }
    // Reads without a bounds check, so callers test atEnd() first.
    char peek() const { return m_text[m_position]; }

    // The slash counts as bare, so paths need no quotes. It also means that a comment directly
    // after a bare string is taken into it: abc//x is one string, while abc //x is abc and a
    // comment.
    static bool isBare(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    }

    void skipSpace()
    {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_position;
            } else if (c == '/' && m_position + 1 < m_text.size() && m_text[m_position + 1] == '/') {
                while (!atEnd() && peek() != '\n')
                    ++m_position;
            } else if (c == '/' && m_position + 1 < m_text.size() && m_text[m_position + 1] == '*') {
                const auto end = m_text.find("*/", m_position + 2);
                if (end == std::string_view::npos)
                    throw PlistError("unterminated comment in text plist");
                m_position = end + 2;
            } else {
                // A slash that opens no comment ends up here too and becomes the start of a bare
                // string.
                return;
            }
        }
    }

    void expect(char c)
    {
        skipSpace();
        if (atEnd() || peek() != c)
            throw PlistError(std::string("expected '") + c + "' in text plist");
        ++m_position;
    }

    // The outermost value has depth 0 and each container adds one, so depth 512 is still read and
    // 513 throws.
    Plist value(int depth)
    {
        if (depth > PlistDetail::maximumDepth)
            throw PlistError("nesting too deep");
        skipSpace();
        if (atEnd())
            throw PlistError("truncated text plist");
        switch (peek()) {
        case '{': return dictionary(depth);
        case '(': return array(depth);
        case '<': return data();
        default: return Plist(string());
        }
    }

    Plist array(int depth)
    {
        ++m_position;
        PlistArray array;
        for (;;) {
            skipSpace();
            if (atEnd())
                throw PlistError("truncated text plist");
            if (peek() == ')') {
                ++m_position;
                return Plist(std::move(array));
            }
            array.push_back(value(depth + 1));
            skipSpace();
            // The closing parenthesis is left for the top of the loop. A comma may therefore stand
            // before it, as in (a, b, ), but (,) throws because a value must come before each
            // comma.
            if (!atEnd() && peek() == ',')
                ++m_position;
            else if (atEnd() || peek() != ')')
                throw PlistError("expected ',' or ')' in text plist");
        }
    }

    Plist dictionary(int depth)
    {
        ++m_position;
        PlistDetail::DictionaryBuilder builder(0);
        for (;;) {
            skipSpace();
            if (atEnd())
                throw PlistError("truncated text plist");
            if (peek() == '}') {
                ++m_position;
                return Plist(builder.finish());
            }
            std::string key = string();
            expect('=');
            Plist entry = value(depth + 1);
            // Unlike the comma in an array, the semicolon is required after the last entry as
            // well.
            expect(';');
            builder.add(std::move(key), std::move(entry));
        }
    }

    Plist data()
    {
        ++m_position;
        Bytes bytes;
        // Holds the first digit of a pair, or -1 between bytes. For <4f> it becomes 4, then 4 << 4
        // | 15 gives 79. White space and comments may fall anywhere, even between the two digits.
        int high = -1;
        for (;;) {
            skipSpace();
            if (atEnd())
                throw PlistError("truncated text plist");
            const char c = peek();
            ++m_position;
            if (c == '>')
                break;
            const int digit = hexValue(c);
            if (digit < 0)
                throw PlistError("invalid data in text plist");
            if (high < 0) {
                high = digit;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
                high = -1;
            }
        }
        if (high >= 0)
            throw PlistError("odd number of hex digits in text plist data");
        return Plist(std::move(bytes));
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string string()
    {
        skipSpace();
        if (atEnd())
            throw PlistError("truncated text plist");
        const char first = peek();
        if (first == '"' || first == '\'')
            return quoted(first);
        const std::size_t start = m_position;
        while (!atEnd() && isBare(peek()))
            ++m_position;
        // No character was taken, so this is neither a quoted nor a bare string; an empty string
        // can only be written with quotes.
        if (m_position == start)
            throw PlistError("unexpected character in text plist");
        return std::string(m_text.substr(start, m_position - start));
    }

    // Four hex digits after "\U".
    std::uint32_t unicodeEscape()
    {
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (atEnd())
                throw PlistError("truncated text plist");
            const int digit = hexValue(peek());
            if (digit < 0)
                throw PlistError("invalid escape in text plist");
            unit = unit << 4 | static_cast<std::uint32_t>(digit);
            ++m_position;
        }
        return unit;
    }

    std::string quoted(char quote)
    {
        ++m_position;
        std::string out;
        for (;;) {
            if (atEnd())
                throw PlistError("unterminated string in text plist");
            const char c = peek();
            ++m_position;
            // The bytes are checked as a whole and not one by one, because octal escapes can spell
            // one character in several steps: \303\251 gives C3 A9, a single é.
            if (c == quote)
                return sanitizeUTF8(out);
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd())
                throw PlistError("unterminated string in text plist");
            const char e = peek();
            ++m_position;
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'U':
            case 'u': {
                std::uint32_t code = unicodeEscape();
                if (code >= 0xD800 && code <= 0xDBFF && m_text.substr(m_position, 2) == "\\U") {
                    m_position += 2;
                    const std::uint32_t low = unicodeEscape();
                    if (low < 0xDC00 || low > 0xDFFF)
                        throw PlistError("unpaired surrogate in text plist string");
                    // Each half carries ten bits. For D83D and DE00: 0x3D << 10 is 0xF400, the low
                    // half adds 0x200, and with 0x10000 the result is 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    throw PlistError("unpaired surrogate in text plist string");
                }
                appendUTF8(out, code);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // Up to three octal digits: a byte.
                    unsigned byte = static_cast<unsigned>(e - '0');
                    // Stops early at the end of input or at a non-octal character: \101 gives 65,
                    // and in \1018 the 8 is ordinary text. Three digits can reach 511, so only the
                    // low eight bits are kept below.
                    for (int i = 0; i < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++i)
                        byte = byte * 8 + static_cast<unsigned>(peek() - '0'), ++m_position;
                    out += static_cast<char>(byte & 0xFF);
                } else {
                    out += e; // \\, \", \' and any other character stand for themselves
                }
                break;
            }
        }
    }

    // A view, not a copy: the input must outlive the reader.
    std::string_view m_text;
    // Never passes the end of the text, which the substr calls rely on, since they throw for a
    // start beyond it.
    std::size_t m_position = 0;
};

} // namespace

namespace PlistText {

Plist decode(std::string_view text)
{
    TextReader reader(text);
    return reader.document();
}

} // namespace PlistText

} // namespace DeviceCore
