#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace Sorrelby {

// The one way byte counts are worded, the same in every locale. Decimal units (1 KB = 1,000 bytes),
// only KB, MB and GB:
// - 0 reads "Zero KB";
// - below 999,500 bytes: whole kilobytes ("12 KB", "999 KB"), at least "1 KB", so that a few bytes never
//   read as nothing;
// - below 999,950,000 bytes: megabytes with one decimal ("1 MB", "1.5 MB", "999.9 MB");
// - from there on: gigabytes with two decimals ("1 GB", "1.25 GB", "1,234.5 GB");
// rounded half away from zero, trailing zero decimals left out, "." before decimals, "," between groups
// of thousands, one space before the unit; a negative count reads as its amount after "-".
class ByteCountFormatter {
public:
    std::string string(std::int64_t bytes) const;
};

namespace ByteText {

// The formatter every view shares, made once on first use (safe from any thread).
const ByteCountFormatter& formatter();
// "n/a" for an absent count, else the shared formatter's text.
std::string string(std::optional<std::int64_t> bytes);

} // namespace ByteText

namespace UsageText {

// Time on screen: "0m" for 0; "<1m" for any other count under a minute (negative ones too); whole minutes
// ("59m") under an hour; then "1h 0m", "2h 5m". Remainders are cut, never rounded.
std::string duration(std::int64_t seconds);

} // namespace UsageText
} // namespace Sorrelby
