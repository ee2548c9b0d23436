/*
 * Measures, cuts, trims and classifies UTF-8 text, and checks web addresses and dates. Counting
 * and cutting share one list of byte offsets found by an ICU character iterator that is kept per
 * thread, while trimming and classifying decode single scalars by hand. Web addresses pass cheap
 * checks before libcurl's URL parser sees them, and dates with an offset are reduced to the Z
 * form, parsed, and then shifted.
 */
#include "AppStoreMetadata/StoreText.h"

#include <curl/curl.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

namespace AppStoreMetadata::StoreText {

namespace {

// Decodes one scalar at `at` of well-formed UTF-8; returns its length in bytes.
std::size_t decodeScalar(std::string_view text, std::size_t at, char32_t& scalar)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text is read as one byte whose value stands as the
    // scalar, so no read passes the end and the callers' loops still advance.
    if (at + length > text.size())
        length = 1;
    if (length == 1) {
        scalar = lead;
        return 1;
    }
    // Keeps the 7 - length payload bits of the lead byte. E2 82 AC has length 3, so the mask is
    // 0x0F and the value goes 0x2, 0x82, 0x20AC.
    char32_t value = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (byte(at + i) & 0x3F);
    scalar = value;
    return length;
}

// Length of the scalar that ends at `end`.
std::size_t lastScalarLength(std::string_view text, std::size_t end)
{
    // `end` must be above 0. The walk goes back over continuation bytes (10xxxxxx) and stops at
    // four bytes, the longest scalar in UTF-8.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
        --start;
    return end - start;
}

struct BreakIteratorDeleter {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

// One iterator per thread, because an ICU break iterator holds its current text and position. It
// is opened on the first call and reused; if opening failed, it stays null for this thread.
UBreakIterator* characterIterator()
{
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorDeleter> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* made = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorDeleter>(U_SUCCESS(status) ? made : nullptr);
    }();
    return iterator.get();
}

} // namespace

std::vector<std::size_t> characterBoundaries(std::string_view text)
{
    std::vector<std::size_t> boundaries{0};
    if (text.empty())
        return boundaries;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* iterator = characterIterator();
    if (U_SUCCESS(status) && iterator)
        ubrk_setUText(iterator, utext, &status);
    if (U_FAILURE(status) || !iterator) {
        // Without a break iterator every scalar counts as one character.
        utext_close(utext);
        for (std::size_t at = 0; at < text.size();) {
            char32_t scalar = 0;
            at += decodeScalar(text, at, scalar);
            boundaries.push_back(at);
        }
        return boundaries;
    }
    // The iterator stands at 0 once the text is set, so the first step gives the end of the first
    // character and the 0 already in the list isn't doubled. Over a UTF-8 UText the positions are
    // byte offsets.
    for (int32_t at = ubrk_next(iterator); at != UBRK_DONE; at = ubrk_next(iterator))
        boundaries.push_back(static_cast<std::size_t>(at));
    // Detach the iterator from the text before the text goes away.
    UErrorCode ignored = U_ZERO_ERROR;
    ubrk_setText(iterator, nullptr, 0, &ignored);
    utext_close(utext);
    if (boundaries.back() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

std::size_t characterCount(std::string_view text) { return characterBoundaries(text).size() - 1; }

std::string firstCharacters(std::string_view text, std::size_t limit)
{
    const auto boundaries = characterBoundaries(text);
    if (boundaries.size() - 1 <= limit)
        return std::string(text);
    // boundaries[limit] is where the first dropped character starts. For "e", a combining acute
    // and "a" the boundaries are 0, 3, 4, so a limit of 1 keeps 3 bytes.
    return std::string(text.substr(0, boundaries[limit]));
}

bool isHorizontalSpace(char32_t scalar)
{
    return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

std::string_view trimHorizontalSpace(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        char32_t scalar = 0;
        const std::size_t length = decodeScalar(text, start, scalar);
        if (!isHorizontalSpace(scalar))
            break;
        start += length;
    }
    std::size_t end = text.size();
    while (end > start) {
        const std::size_t length = lastScalarLength(text, end);
        char32_t scalar = 0;
        decodeScalar(text, end - length, scalar);
        if (!isHorizontalSpace(scalar))
            break;
        end -= length;
    }
    return text.substr(start, end - start);
}

bool isLetterOrNumber(std::string_view character)
{
    if (character.empty())
        return false;
    char32_t scalar = 0;
    decodeScalar(character, 0, scalar);
    const auto c = static_cast<UChar32>(scalar);
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWebURL(std::string_view text)
{
    const std::string lower = asciiLowercased(text.substr(0, 8));
    if (!(lower.starts_with("http://") || lower.starts_with("https://")))
        return false;
    // Refuses spaces, control bytes and NUL up front. With no NUL inside, c_str() below hands
    // libcurl the whole text.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;
    CURLU* url = curl_url();
    if (!url)
        return false;
    const std::string copy(text);
    bool accepted = curl_url_set(url, CURLUPART_URL, copy.c_str(), 0) == CURLUE_OK;
    if (accepted) {
        char* host = nullptr;
        accepted = curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
        curl_free(host);
    }
    curl_url_cleanup(url);
    return accepted;
}

std::optional<DeviceCore::Date> parseInternetDate(std::string_view text)
{
    if (text.size() == 20)
        return DeviceCore::Date::parseISO8601(text);
    if (text.size() != 25 || (text[19] != '+' && text[19] != '-') || text[22] != ':')
        return std::nullopt;
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (!digit(20) || !digit(21) || !digit(23) || !digit(24))
        return std::nullopt;
    const int hours = (text[20] - '0') * 10 + (text[21] - '0');
    const int minutes = (text[23] - '0') * 10 + (text[24] - '0');
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const auto local = DeviceCore::Date::parseISO8601(std::string(text.substr(0, 19)) + "Z");
    if (!local)
        return std::nullopt;
    // The written time is local, so UTC is that time minus the offset: 12:00:00+02:00 gives 7200
    // seconds and 10:00:00Z.
    const double offset = (hours * 3600.0 + minutes * 60.0) * (text[19] == '+' ? 1 : -1);
    return local->adding(-offset);
}

std::string asciiUppercased(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// Bytes outside A to Z stay as they are, so UTF-8 sequences survive and the length doesn't change.
std::string asciiLowercased(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

} // namespace AppStoreMetadata::StoreText
