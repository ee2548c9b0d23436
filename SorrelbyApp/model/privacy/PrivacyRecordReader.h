#pragma once
#include <nlohmann/json.hpp>

#include <string_view>

namespace Sorrelby {

// One line of the App Privacy Report as `PrivacyReport::parse` reads it: of a record only the members the
// summary reads (of its "accessor" only the "identifier"; a container where a string or a number is read
// becomes null), the rest left out while it is read, so that a line wide in what nobody reads costs no more
// memory than a short one. A discarded value for a line that does not parse, nests deeper than
// `PrivacyReport::maximumNesting` or is no object.
nlohmann::json readPrivacyRecord(std::string_view line);

} // namespace Sorrelby
