#pragma once
#include "AppStoreMetadata/StoreHTTPClient.h"
#include "DeviceCore/plist/Date.h"

#include <cstddef>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Sorrelby {

// The platform vendor's public catalogue of OS releases, as far as it is read: the "iOS" list, which
// holds the iPhone and iPad releases alike.
struct OSUpdateFeed {
    struct Release {
        std::string version;
        std::string build;                    // empty when the catalogue gives none
        std::optional<DeviceCore::Date> posted; // the posting day at 00:00 UTC
        std::set<std::string> devices;        // product types, matched exactly
        bool operator==(const Release&) const = default;
    };

    std::vector<Release> releases; // never empty
    DeviceCore::Date fetched;

    // The catalogue's address when the user defaults name none.
    static const std::string& url();
    // A feed is refreshed once it is this old; a `fetched` in the future is fresh.
    static constexpr double freshSeconds = 12 * 60 * 60;
    // Outside input: deeper bodies are refused before they are parsed.
    static constexpr int maximumNesting = 256;
    // A larger body ends the download and gives no feed. The real catalogue is under 200 KB (a few dozen
    // releases over all the vendor's systems, each listing at most some hundred models), so this leaves
    // years of growth while the parse of the largest body allowed stays within some tens of megabytes.
    static constexpr std::size_t maximumBytes = 1024 * 1024;

    // Blocking: one GET of `address` through `client`; none for a transport failure, a body over
    // `maximumBytes`, a status other than 200 or a body without a usable release.
    static std::optional<OSUpdateFeed> fetch(const AppStoreMetadata::StoreHTTPClient& client,
                                             const std::string& address, std::stop_token stop,
                                             DeviceCore::Date fetched);
    static std::optional<OSUpdateFeed> fromJSON(std::string_view json, DeviceCore::Date fetched);
    // Strictly "YYYY-MM-DD" of a real day, at 00:00 UTC.
    static std::optional<DeviceCore::Date> parsePostingDate(std::string_view text);

    // The newest release offered for `productType`; of equal versions the first listed.
    std::optional<Release> latest(const std::string& productType) const;
    // -1, 0 or 1: the versions compared part by part, a missing or unreadable part counting 0.
    static int compare(std::string_view first, std::string_view second);

    bool operator==(const OSUpdateFeed&) const = default;
};

// Whether a device runs the newest release listed for its model.
class OSUpdateStatus {
public:
    struct UpToDate {
        std::string version;
        bool operator==(const UpToDate&) const = default;
    };
    struct Available {
        std::string current;
        std::string latest;
        std::optional<DeviceCore::Date> posted;
        bool operator==(const Available&) const = default;
    };

    static OSUpdateStatus unknown() { return OSUpdateStatus(std::monostate{}); }
    static OSUpdateStatus upToDate(std::string version) { return OSUpdateStatus(UpToDate{std::move(version)}); }
    static OSUpdateStatus available(std::string current, std::string latest, std::optional<DeviceCore::Date> posted)
    {
        return OSUpdateStatus(Available{std::move(current), std::move(latest), posted});
    }

    static OSUpdateStatus of(const std::optional<std::string>& productType, const std::optional<std::string>& version,
                             const std::optional<OSUpdateFeed>& feed);

    bool isUnknown() const { return std::holds_alternative<std::monostate>(m_value); }
    const UpToDate* upToDateValue() const { return std::get_if<UpToDate>(&m_value); }
    const Available* availableValue() const { return std::get_if<Available>(&m_value); }

    bool operator==(const OSUpdateStatus&) const = default;

private:
    using Value = std::variant<std::monostate, UpToDate, Available>;
    explicit OSUpdateStatus(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

} // namespace Sorrelby
