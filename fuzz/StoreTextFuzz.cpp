/*
 * Runs the input through the store's text helpers and checks properties that must hold for any
 * text, with no expected outputs stored. Character boundaries come first, since the count and the
 * cuts are checked against them. Splitting, cutting and trimming see only the sanitized copy,
 * while the address, date and letter case checks take both the raw bytes and that copy.
 */
#include "AppStoreMetadata/StoreText.h"
#include "DeviceCore/plist/UTF8.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace AppStoreMetadata;

// Any text through the store's text rules: characters, cuts, trimming, addresses, dates and letter case.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string text = DeviceCore::sanitizeUTF8(raw);

    const auto boundaries = StoreText::characterBoundaries(text);
    // Empty text still has the single boundary 0, which makes its character count 0 below.
    Fuzz::check(!boundaries.empty() && boundaries.front() == 0 && boundaries.back() == text.size());
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        Fuzz::check(boundaries[i - 1] < boundaries[i]);
        const std::size_t length = boundaries[i] - boundaries[i - 1];
        (void)StoreText::isLetterOrNumber(std::string_view(text).substr(boundaries[i - 1], length));
    }
    const std::size_t count = StoreText::characterCount(text);
    Fuzz::check(count == boundaries.size() - 1);
    // Ten ASCII letters give the limits 0, 1, 3, 5 and 11; the last exceeds the count, so that cut
    // must be the whole text.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, size % 7, count / 2, count + 1}) {
        const std::string cut = StoreText::firstCharacters(text, limit);
        Fuzz::check(text.starts_with(cut) && StoreText::characterCount(cut) == std::min(limit, count));
    }

    const std::string_view trimmed = StoreText::trimHorizontalSpace(text);
    // The result is a view into text, not a copy, so both its ends must lie within that buffer.
    Fuzz::check(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size());
    Fuzz::check(StoreText::trimHorizontalSpace(trimmed) == trimmed);

    for (const std::string_view candidate : {raw, std::string_view(text)}) {
        if (StoreText::isWebURL(candidate)) {
            const std::string lower = StoreText::asciiLowercased(candidate.substr(0, 8));
            Fuzz::check(lower.starts_with("http://") || lower.starts_with("https://"));
        }
        if (const auto date = StoreText::parseInternetDate(candidate)) {
            static const double first = DeviceCore::Date::parseISO8601("0001-01-01T00:00:00Z")->secondsSince2001;
            static const double last = DeviceCore::Date::parseISO8601("9999-12-31T23:59:59Z")->secondsSince2001;
            // Reading back is required only for the years 1 to 9999; a date outside them is parsed
            // but not compared.
            if (date->secondsSince2001 >= first && date->secondsSince2001 <= last)
                Fuzz::check(StoreText::parseInternetDate(date->iso8601()) == date);
        }
        const std::string upper = StoreText::asciiUppercased(candidate);
        Fuzz::check(upper.size() == candidate.size() &&
                    StoreText::asciiLowercased(upper) == StoreText::asciiLowercased(candidate));
    }
    return 0;
}
