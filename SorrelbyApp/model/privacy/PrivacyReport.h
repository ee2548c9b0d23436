#pragma once
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorrelby {

// The summary of one imported App Privacy Report of one device.
struct PrivacyReport {
    // One kind of access by one app.
    struct Use {
        std::string category;
        std::int64_t count = 0;
        double seconds = 0;
        std::optional<DeviceCore::Date> last;
        bool operator==(const Use&) const = default;
    };

    // One contacted domain of one app.
    struct Domain {
        std::string name;
        std::int64_t hits = 0;
        bool flagged = false;
        bool byApp = false;
        std::optional<std::string> owner;
        bool operator==(const Domain&) const = default;
    };

    // What one app did during the period.
    struct AppActivity {
        std::vector<Use> uses;
        std::vector<Domain> domains;

        std::int64_t totalUses() const;
        // The domains both flagged and contacted by the app itself, in list order.
        std::vector<Domain> flaggedDomains() const;
        // The first use of exactly that category.
        std::optional<Use> use(const std::string& category) const;

        bool operator==(const AppActivity&) const = default;
    };

    // Why a file could not be imported.
    class ImportError : public std::exception {
    public:
        enum class Case { notAReport };

        static ImportError notAReport() { return ImportError(Case::notAReport); }

        Case kind() const { return m_case; }
        // The sentence shown as the failure's message.
        std::string errorDescription() const;
        const char* what() const noexcept override;

        bool operator==(const ImportError& other) const { return m_case == other.m_case; }

    private:
        explicit ImportError(Case value) : m_case(value) {}
        Case m_case;
    };

    DeviceCore::Date importedAt;
    std::optional<DeviceCore::Date> from;
    std::optional<DeviceCore::Date> to;
    std::map<std::string, AppActivity> apps; // by bundle identifier

    // Records nest two deep (an access's "accessor"); a line nested deeper than this is no record. It is
    // skipped as soon as the reader gets there, so that a deep line costs no more memory than a flat one.
    static constexpr int maximumNesting = 16;
    // Reads the export (one JSON object per line; "access" and "networkActivity" records, every other line
    // skipped, a broken or too deeply nested one included) into its summary. Throws
    // ImportError::notAReport() when no record is recognised, and nothing else.
    static PrivacyReport parse(std::string_view bytes, DeviceCore::Date importedAt);
    // Of the report's apps not starting "com.apple.": how many are in `installed`, and how many there are.
    struct Match {
        int matched = 0;
        int total = 0;
        bool operator==(const Match&) const = default;
    };
    Match match(const std::set<std::string>& installed) const;
    // A time of the export: the internet date-time form, with or without a fraction of a second, its zone
    // "Z" or an offset such as "+05:30"; none for anything else and for fields out of range.
    static std::optional<DeviceCore::Date> readTime(std::string_view text);

    // The readable name of an access category ("media library"; "bluetoothSharing" as "bluetooth sharing").
    static std::string title(const std::string& category);
    // Each use as its name and "once", "twice" or "<n> times", joined with ", ".
    static std::string usesText(const std::vector<Use>& uses);

    bool operator==(const PrivacyReport&) const = default;
};

// The stored form ("privacy-report.json"): the field names as keys, ISO-8601 dates, optional fields left
// out; a missing or wrongly typed required key fails the whole decode, unknown keys are ignored.
void to_json(nlohmann::json& json, const PrivacyReport::Use& use);
void from_json(const nlohmann::json& json, PrivacyReport::Use& use);
void to_json(nlohmann::json& json, const PrivacyReport::Domain& domain);
void from_json(const nlohmann::json& json, PrivacyReport::Domain& domain);
void to_json(nlohmann::json& json, const PrivacyReport::AppActivity& activity);
void from_json(const nlohmann::json& json, PrivacyReport::AppActivity& activity);
void to_json(nlohmann::json& json, const PrivacyReport& report);
void from_json(const nlohmann::json& json, PrivacyReport& report);

} // namespace Sorrelby
