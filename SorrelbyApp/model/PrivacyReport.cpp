/*
 * Answers questions about an app's activity with fixed results: no uses, no flagged domains and no
 * entry for any name. The report and its nested types are written as empty JSON objects and read
 * back as defaults, so a trip through JSON keeps none of their content.
 */
#include "SorrelbyApp/model/PrivacyReport.h"

namespace Sorrelby {

std::int64_t PrivacyReport::AppActivity::totalUses() const { return 0; }
std::vector<PrivacyReport::Domain> PrivacyReport::AppActivity::flaggedDomains() const { return {}; }
std::optional<PrivacyReport::Use> PrivacyReport::AppActivity::use(const std::string&) const { return std::nullopt; }
void to_json(nlohmann::json& json, const PrivacyReport::Use&) { json = nlohmann::json::object(); }
void from_json(const nlohmann::json&, PrivacyReport::Use& use) { use = {}; }
void to_json(nlohmann::json& json, const PrivacyReport::Domain&) { json = nlohmann::json::object(); }
void from_json(const nlohmann::json&, PrivacyReport::Domain& domain) { domain = {}; }
void to_json(nlohmann::json& json, const PrivacyReport::AppActivity&) { json = nlohmann::json::object(); }
void from_json(const nlohmann::json&, PrivacyReport::AppActivity& activity) { activity = {}; }
void to_json(nlohmann::json& json, const PrivacyReport&) { json = nlohmann::json::object(); }
// The default replaces everything the report held, so reading into a report used before leaves
// nothing of it.
void from_json(const nlohmann::json&, PrivacyReport& report) { report = {}; }

} // namespace Sorrelby
