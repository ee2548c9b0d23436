/*
 * Reads dotted versions into numbers and compares them position by position, so 1.10 ranks above
 * 1.9. compare relies on parts to reject malformed text. nonEmptyPieces is a separate splitter;
 * its pieces are views into the caller's text and valid only as long as that is.
 */
#include "SorrelbyApp/model/text/VersionText.h"

#include <algorithm>
#include <charconv>

namespace Sorrelby::VersionText {

std::optional<std::vector<std::int64_t>> parts(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);

    std::vector<std::int64_t> numbers;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view piece = text.substr(0, dot);
        // Covers an empty text as well as a leading, doubled or trailing dot: after "1." the rest
        // is empty and fails on the next round.
        if (piece.empty())
            return std::nullopt;
        // from_chars would accept a minus sign, so digits are checked first.
        for (const char c : piece)
            if (c < '0' || c > '9')
                return std::nullopt;
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        // Digits alone can still overflow: 9223372036854775808 is one too large.
        if (error != std::errc() || end != piece.data() + piece.size())
            return std::nullopt;
        numbers.push_back(number);
        if (dot == std::string_view::npos)
            return numbers;
        text.remove_prefix(dot + 1);
    }
}

std::optional<Order> compare(std::string_view first, std::string_view second)
{
    const auto left = parts(first);
    const auto right = parts(second);
    if (!left || !right)
        return std::nullopt;
    const std::size_t length = std::max(left->size(), right->size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::int64_t a = i < left->size() ? (*left)[i] : 0;
        const std::int64_t b = i < right->size() ? (*right)[i] : 0;
        if (a != b)
            return a < b ? Order::ascending : Order::descending;
    }
    return Order::same;
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // For "17..1" start goes 0, 3, 4, 6; the empty stretch at 3 is skipped, and 6 is past the end.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace Sorrelby::VersionText
