/*
 * Builds text keys for comparison and searches a text while ignoring case and accents. ASCII input
 * is handled byte by byte, and the rest goes through QString for Unicode case mapping,
 * decomposition and categories. containsFolded folds a non-ASCII text whole and passes an ASCII
 * one to asciiContainsFolded, which lowers letters as it compares. The needle must come from
 * folded, as neither search folds it.
 */
#include "SorrelbyApp/model/text/TextFolding.h"

#include <algorithm>

#include <QChar>
#include <QList>
#include <QString>

namespace Sorrelby::TextFolding {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

QString qString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool isSpaceOrTab(char32_t c) { return c == U'\t' || QChar::category(c) == QChar::Separator_Space; }

// The code point that ends at `end` (exclusive) and where it starts; a stray byte counts as one point.
std::size_t lastPointStart(std::string_view text, std::size_t end)
{
    std::size_t start = end - 1;
    // Steps back over continuation bytes (10xxxxxx), to four bytes in all at most, the longest
    // UTF-8 sequence.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
        --start;
    return start;
}

// Bytes that don't make exactly one code point come back as U+FFFD, which is no space, so trimming
// stops at them.
char32_t decode(std::string_view point)
{
    const auto bytes = qString(point).toUcs4();
    return bytes.size() == 1 ? bytes.front() : U'\uFFFD';
}

std::size_t pointLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lowercased(std::string_view text)
{
    if (isASCII(text)) {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
        return lower;
    }
    return utf8(qString(text).toLower());
}

std::string folded(std::string_view text)
{
    if (isASCII(text))
        return lowercased(text);
    // Decomposing comes first: it splits "é" into "e" and a combining accent, and only the split
    // accent is a mark the loop can drop. "Café" ends as "cafe".
    const QString decomposed = qString(text).normalized(QString::NormalizationForm_D);
    const auto points = decomposed.toUcs4();
    QString kept;
    kept.reserve(decomposed.size());
    for (char32_t point : points)
        if (QChar::category(point) != QChar::Mark_NonSpacing)
            kept.append(QString::fromUcs4(&point, 1));
    return utf8(kept.toCaseFolded());
}

std::string trimmedSpacesAndTabs(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Keeps a sequence that is cut off by the end of the text within it.
        const std::size_t length = std::min(pointLength(static_cast<unsigned char>(text[begin])), text.size() - begin);
        if (!isSpaceOrTab(decode(text.substr(begin, length))))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = std::max(lastPointStart(text, end), begin);
        if (!isSpaceOrTab(decode(text.substr(start, end - start))))
            break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

bool containsFolded(std::string_view text, std::string_view foldedNeedle)
{
    if (foldedNeedle.empty())
        return true;
    if (!isASCII(text))
        return folded(text).find(foldedNeedle) != std::string::npos;
    return asciiContainsFolded(text, foldedNeedle);
}

bool asciiContainsFolded(std::string_view text, std::string_view foldedNeedle)
{
    if (foldedNeedle.empty())
        return true;
    // Without this the unsigned subtraction below would wrap.
    if (foldedNeedle.size() > text.size())
        return false;
    // An ASCII text folds to its lower-case form, which holds no byte of a non-ASCII needle.
    const std::size_t last = text.size() - foldedNeedle.size();
    const char first = foldedNeedle.front();
    // For "My Notes" and "note", last is 8 - 4 = 4 and the match starts at i = 3. As i stops at
    // last, i + j stays inside the text.
    for (std::size_t i = 0; i <= last; ++i) {
        if (asciiLower(text[i]) != first)
            continue;
        std::size_t j = 1;
        while (j < foldedNeedle.size() && asciiLower(text[i + j]) == foldedNeedle[j])
            ++j;
        if (j == foldedNeedle.size())
            return true;
    }
    return false;
}

} // namespace Sorrelby::TextFolding
