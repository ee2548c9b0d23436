#pragma once
#include "DeviceCore/plist/Date.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace DeviceCore {

// How a JSON document writes its dates: ISO-8601 text in whole seconds (the files), or a number of
// seconds since 2001-01-01 with its fraction (the remembered identities in the user defaults).
enum class JSONDateForm { iso8601, secondsSince2001 };

// What the application remembers of a device between runs.
struct DeviceIdentity {
    std::string udid;
    std::string name;
    std::string productType;
    std::optional<std::string> deviceClass;
    std::optional<Date> lastSeen;
    std::optional<std::vector<std::string>> addresses; // newest first
    std::optional<std::string> hostName;

    std::string family() const;

    // The given non-empty addresses first, in their order, then the earlier addresses not yet in the list,
    // cut to `limit` entries (none for a limit of 0 or less). A non-empty host name replaces `hostName`.
    void noteAddresses(const std::vector<std::string>& newAddresses, const std::optional<std::string>& newHostName,
                       int limit);

    nlohmann::json toJSON(JSONDateForm form) const;
    // Throws JSONDecodingError when a member is missing or of the wrong type.
    static DeviceIdentity fromJSON(const nlohmann::json& json, JSONDateForm form);

    bool operator==(const DeviceIdentity&) const = default;
};

// ISO-8601 dates.
void to_json(nlohmann::json& json, const DeviceIdentity& identity);
void from_json(const nlohmann::json& json, DeviceIdentity& identity);

} // namespace DeviceCore

template <> struct std::hash<DeviceCore::DeviceIdentity> {
    std::size_t operator()(const DeviceCore::DeviceIdentity& identity) const noexcept;
};
