#pragma once
// What the App Privacy Report's fuzz targets hold of the export's reader and of the stored report, shared
// with the unit test that replays their seeds and findings. Each returns the rule an input breaks, or
// nothing.
#include "SorrelbyApp/model/privacy/PrivacyReport.h"

#include "DeviceCore/models/JSONCoding.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace PrivacyFuzz {

// A report that decodes encodes, decodes and encodes again to the very same text.
inline std::optional<std::string> roundTripProblem(const Sorrelby::PrivacyReport& report)
{
    const std::string text = nlohmann::json(report).dump();
    Sorrelby::PrivacyReport again;
    try {
        again = nlohmann::json::parse(text).get<Sorrelby::PrivacyReport>();
    } catch (const std::exception&) {
        return "an encoded report does not decode";
    }
    if (nlohmann::json(again).dump() != text)
        return "a decoded report encodes to other text";
    return std::nullopt;
}

inline std::optional<std::string> parseProblem(std::string_view bytes)
{
    using Sorrelby::PrivacyReport;
    const DeviceCore::Date importedAt{736000000.5};
    PrivacyReport report;
    try {
        report = PrivacyReport::parse(bytes, importedAt);
    } catch (const PrivacyReport::ImportError& error) {
        if (!(error == PrivacyReport::ImportError::notAReport()))
            return "another import error";
        return std::nullopt;
    } catch (...) {
        return "an exception other than notAReport";
    }
    if (report.importedAt != importedAt)
        return "importedAt is not the argument";
    if (report.from.has_value() != report.to.has_value() || (report.from && *report.from > *report.to))
        return "from is after to";
    for (const auto& [bundleID, activity] : report.apps) {
        if (activity.uses.empty() && activity.domains.empty())
            return "an app without uses and domains";
        for (std::size_t i = 0; i < activity.uses.size(); ++i) {
            const PrivacyReport::Use& use = activity.uses[i];
            if (use.count < 1)
                return "a use counted less than once";
            if (!(use.seconds >= 0))
                return "a use of negative seconds";
            if (i > 0) {
                const PrivacyReport::Use& before = activity.uses[i - 1];
                if (before.count < use.count || (before.count == use.count && !(before.category < use.category)))
                    return "uses out of order";
            }
        }
        for (std::size_t i = 1; i < activity.domains.size(); ++i) {
            const PrivacyReport::Domain& before = activity.domains[i - 1];
            const PrivacyReport::Domain& domain = activity.domains[i];
            if (before.hits < domain.hits || (before.hits == domain.hits && before.name > domain.name))
                return "domains out of order";
        }
        for (const PrivacyReport::Domain& domain : activity.domains)
            if (domain.owner && domain.owner->empty())
                return "an empty owner";
    }
    return roundTripProblem(report);
}

// The stored form as the health store reads it: a document that decodes round-trips.
inline std::optional<std::string> storedProblem(std::string_view bytes)
{
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    Sorrelby::PrivacyReport report;
    try {
        report = DeviceCore::JSONCoding::record<Sorrelby::PrivacyReport>(json, "privacy-report.json");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return roundTripProblem(report);
}

} // namespace PrivacyFuzz
