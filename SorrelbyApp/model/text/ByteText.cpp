#include "SorrelbyApp/model/text/ByteText.h"

#include <limits>

namespace Sorrelby {

namespace {

// "1,234" for 1234.
std::string grouped(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// `amount` scaled by 10^-decimals, with its trailing zero decimals left out.
std::string decimal(std::uint64_t amount, int decimals)
{
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    std::string text = grouped(amount / scale);
    std::uint64_t fraction = amount % scale;
    int width = decimals;
    while (width > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --width;
    }
    if (width > 0) {
        std::string digits = std::to_string(fraction);
        text += "." + std::string(static_cast<std::size_t>(width) - digits.size(), '0') + digits;
    }
    return text;
}

// `bytes` in units of `unit`, rounded half up to `decimals` places, as an integer of the last place.
std::uint64_t rounded(std::uint64_t bytes, std::uint64_t unit, int decimals)
{
    std::uint64_t step = unit;
    for (int i = 0; i < decimals; ++i)
        step /= 10;
    return bytes / step + (bytes % step >= (step + 1) / 2 ? 1 : 0);
}

std::string magnitude(std::uint64_t bytes)
{
    if (bytes == 0)
        return "Zero KB";
    if (bytes < 999'500)
        return decimal(std::max<std::uint64_t>(1, rounded(bytes, 1'000, 0)), 0) + " KB";
    if (bytes < 999'950'000)
        return decimal(rounded(bytes, 1'000'000, 1), 1) + " MB";
    return decimal(rounded(bytes, 1'000'000'000, 2), 2) + " GB";
}

} // namespace

std::string ByteCountFormatter::string(std::int64_t bytes) const
{
    if (bytes >= 0)
        return magnitude(static_cast<std::uint64_t>(bytes));
    // The amount of the smallest count has no positive int64.
    const std::uint64_t amount = static_cast<std::uint64_t>(-(bytes + 1)) + 1;
    return "-" + magnitude(amount);
}

namespace ByteText {

const ByteCountFormatter& formatter()
{
    static const ByteCountFormatter shared;
    return shared;
}

std::string string(std::optional<std::int64_t> bytes) { return bytes ? formatter().string(*bytes) : "n/a"; }

} // namespace ByteText

namespace UsageText {

std::string duration(std::int64_t seconds)
{
    if (seconds == 0)
        return "0m";
    if (seconds < 60)
        return "<1m";
    if (seconds < 3'600)
        return std::to_string(seconds / 60) + "m";
    return std::to_string(seconds / 3'600) + "h " + std::to_string(seconds % 3'600 / 60) + "m";
}

} // namespace UsageText
} // namespace Sorrelby
