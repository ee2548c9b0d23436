#include "SorrelbyApp/model/privacy/PrivacyReport.h"

#include "DeviceCore/models/JSONCoding.h"

#include <limits>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace Sorrelby {

using namespace DeviceCore::JSONCoding;

std::int64_t PrivacyReport::AppActivity::totalUses() const
{
    std::int64_t total = 0;
    for (const Use& entry : uses)
        if (__builtin_add_overflow(total, entry.count, &total))
            return entry.count > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return total;
}

std::vector<PrivacyReport::Domain> PrivacyReport::AppActivity::flaggedDomains() const
{
    std::vector<Domain> result;
    for (const Domain& domain : domains)
        if (domain.flagged && domain.byApp)
            result.push_back(domain);
    return result;
}

std::optional<PrivacyReport::Use> PrivacyReport::AppActivity::use(const std::string& category) const
{
    for (const Use& entry : uses)
        if (entry.category == category)
            return entry;
    return std::nullopt;
}

std::string PrivacyReport::title(const std::string& category)
{
    static const std::map<std::string, std::string> fixed{
        {"location", "location"},         {"camera", "camera"},
        {"microphone", "microphone"},     {"contacts", "contacts"},
        {"photos", "photos"},             {"mediaLibrary", "media library"},
        {"screenRecording", "screen recording"},
    };
    if (const auto found = fixed.find(category); found != fixed.end())
        return found->second;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(category);
    icu::UnicodeString words;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (u_isupper(c)) {
            words.append(UChar32(' '));
            words.append(u_tolower(c));
        } else {
            words.append(c);
        }
    }
    std::string result;
    words.toUTF8String(result);
    return result;
}

std::string PrivacyReport::usesText(const std::vector<Use>& uses)
{
    std::string text;
    for (const Use& entry : uses) {
        if (!text.empty())
            text += ", ";
        text += title(entry.category) + " ";
        if (entry.count == 1)
            text += "once";
        else if (entry.count == 2)
            text += "twice";
        else
            text += std::to_string(entry.count) + " times";
    }
    return text;
}

void to_json(nlohmann::json& json, const PrivacyReport::Use& use)
{
    json = nlohmann::json::object();
    json["category"] = use.category;
    json["count"] = use.count;
    json["seconds"] = use.seconds;
    putOptionalISODate(json, "last", use.last);
}

void from_json(const nlohmann::json& json, PrivacyReport::Use& use)
{
    use.category = requireString(json, "category");
    use.count = requireInteger(json, "count");
    use.seconds = requireNumber(json, "seconds");
    use.last = optionalISODate(json, "last");
}

void to_json(nlohmann::json& json, const PrivacyReport::Domain& domain)
{
    json = nlohmann::json::object();
    json["name"] = domain.name;
    json["hits"] = domain.hits;
    json["flagged"] = domain.flagged;
    json["byApp"] = domain.byApp;
    putOptional(json, "owner", domain.owner);
}

void from_json(const nlohmann::json& json, PrivacyReport::Domain& domain)
{
    domain.name = requireString(json, "name");
    domain.hits = requireInteger(json, "hits");
    domain.flagged = requireBoolean(json, "flagged");
    domain.byApp = requireBoolean(json, "byApp");
    domain.owner = optionalString(json, "owner");
}

void to_json(nlohmann::json& json, const PrivacyReport::AppActivity& activity)
{
    json = nlohmann::json::object();
    json["uses"] = activity.uses;
    json["domains"] = activity.domains;
}

void from_json(const nlohmann::json& json, PrivacyReport::AppActivity& activity)
{
    activity.uses = records<PrivacyReport::Use>(member(json, "uses"), "uses");
    activity.domains = records<PrivacyReport::Domain>(member(json, "domains"), "domains");
}

void to_json(nlohmann::json& json, const PrivacyReport& report)
{
    json = nlohmann::json::object();
    json["importedAt"] = report.importedAt.iso8601();
    putOptionalISODate(json, "from", report.from);
    putOptionalISODate(json, "to", report.to);
    nlohmann::json apps = nlohmann::json::object();
    for (const auto& [bundleID, activity] : report.apps)
        apps[bundleID] = activity;
    json["apps"] = std::move(apps);
}

void from_json(const nlohmann::json& json, PrivacyReport& report)
{
    report.importedAt = requireISODate(json, "importedAt");
    report.from = optionalISODate(json, "from");
    report.to = optionalISODate(json, "to");
    report.apps.clear();
    for (const auto& [bundleID, activity] : requireObject(json, "apps").items())
        report.apps.emplace(bundleID, record<PrivacyReport::AppActivity>(activity, "apps"));
}

} // namespace Sorrelby
