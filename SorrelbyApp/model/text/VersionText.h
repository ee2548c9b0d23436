#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Sorrelby {

// Dotted version numbers such as "1.10" or "17.5.1", compared number by number.
namespace VersionText {

enum class Order { ascending, same, descending };

// The numbers of a version: spaces and tabs trimmed at both ends, then every piece between dots must be
// ASCII digits that fit a signed 64-bit integer. Nothing when any piece fails ("1..2", "1.", "", "1.2b").
std::optional<std::vector<std::int64_t>> parts(std::string_view text);

// ascending when `first` is the lower version; a missing number counts as 0, so "2" and "2.0.0" are the
// same. Nothing when either text is no version.
std::optional<Order> compare(std::string_view first, std::string_view second);

// The pieces of `text` between the separators, empty ones left out ("17..1" gives "17" and "1").
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator);

} // namespace VersionText
} // namespace Sorrelby
