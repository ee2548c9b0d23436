#pragma once
#include <optional>
#include <string>

namespace Sorrelby::Masking {

// "Not reported" for no value or an empty one; otherwise four bullets and a space followed by the last
// four characters as a reader counts them (the whole value when it is shorter).
std::string mask(const std::optional<std::string>& value);

} // namespace Sorrelby::Masking
