#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace DeviceCore {

// The marketing name of a product type ("iPhone15,2" -> "iPhone 14 Pro"); none for a type the table lacks.
std::optional<std::string> marketingName(std::string_view productType);

} // namespace DeviceCore
