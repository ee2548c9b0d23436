/*
 * Keeps the remembered record of a device: merges newly seen addresses into it, converts it to and
 * from JSON, and hashes it. The date form is a parameter of `toJSON` and `fromJSON`, and the
 * document does not record which was used, so reader and writer must agree on it. The free
 * `to_json` and `from_json` fix it to ISO-8601.
 */
#include "DeviceCore/models/DeviceIdentity.h"

#include "DeviceCore/models/DeviceInfo.h"
#include "DeviceCore/models/JSONCoding.h"

#include <algorithm>

namespace DeviceCore {

std::string DeviceIdentity::family() const { return deviceFamily(deviceClass, productType); }

// With earlier addresses A, B, C, new ones D, B and a limit of 3, the list becomes D, B, A, and C
// is cut. Afterwards `addresses` holds a list, possibly an empty one, even if it was absent
// before.
void DeviceIdentity::noteAddresses(const std::vector<std::string>& newAddresses,
                                   const std::optional<std::string>& newHostName, int limit)
{
    std::vector<std::string> result;
    for (const auto& address : newAddresses) {
        if (!address.empty())
            result.push_back(address);
    }
    if (addresses) {
        for (const auto& address : *addresses) {
            if (std::find(result.begin(), result.end(), address) == result.end())
                result.push_back(address);
        }
    }
    // A negative limit is raised to 0 before the cast; -1 cast directly would become a huge
    // unsigned number and cut nothing.
    const auto keep = static_cast<std::size_t>(std::max(limit, 0));
    // Only shrinks: resizing a shorter list would pad it with empty strings.
    if (result.size() > keep)
        result.resize(keep);
    addresses = std::move(result);
    if (newHostName && !newHostName->empty())
        hostName = newHostName;
}

nlohmann::json DeviceIdentity::toJSON(JSONDateForm form) const
{
    nlohmann::json json = nlohmann::json::object();
    json["udid"] = udid;
    json["name"] = name;
    json["productType"] = productType;
    JSONCoding::putOptional(json, "deviceClass", deviceClass);
    if (lastSeen) {
        if (form == JSONDateForm::iso8601)
            json["lastSeen"] = lastSeen->iso8601();
        else
            json["lastSeen"] = lastSeen->secondsSince2001;
    }
    JSONCoding::putOptional(json, "addresses", addresses);
    JSONCoding::putOptional(json, "hostName", hostName);
    return json;
}

DeviceIdentity DeviceIdentity::fromJSON(const nlohmann::json& json, JSONDateForm form)
{
    using namespace JSONCoding;
    DeviceIdentity identity;
    identity.udid = requireString(json, "udid");
    identity.name = requireString(json, "name");
    identity.productType = requireString(json, "productType");
    identity.deviceClass = optionalString(json, "deviceClass");
    if (const auto* value = optionalMember(json, "lastSeen"))
        identity.lastSeen = form == JSONDateForm::iso8601 ? isoDate(*value, "lastSeen") : referenceDate(*value, "lastSeen");
    identity.addresses = optionalStrings(json, "addresses");
    identity.hostName = optionalString(json, "hostName");
    return identity;
}

void to_json(nlohmann::json& json, const DeviceIdentity& identity) { json = identity.toJSON(JSONDateForm::iso8601); }

void from_json(const nlohmann::json& json, DeviceIdentity& identity)
{
    // The assignment happens after `fromJSON` has returned, so a decoding error leaves `identity`
    // as it was.
    identity = DeviceIdentity::fromJSON(json, JSONDateForm::iso8601);
}

} // namespace DeviceCore

namespace {
void combine(std::size_t& seed, std::size_t value)
{
    // The shifts make the outcome depend on the order of the calls, and the constant makes a zero
    // value still change a zero seed.
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}
template <typename T> std::size_t hashOptional(const std::optional<T>& value)
{
    // Adding 1 keeps a present value that hashes to 0 apart from an absent one.
    return value ? std::hash<T>()(*value) + 1 : 0;
}
} // namespace

// Covers the same members as the defaulted `==`; a member left out of `==` must leave here too, or
// equal identities could hash differently.
std::size_t std::hash<DeviceCore::DeviceIdentity>::operator()(const DeviceCore::DeviceIdentity& identity) const noexcept
{
    std::size_t seed = std::hash<std::string>()(identity.udid);
    combine(seed, std::hash<std::string>()(identity.name));
    combine(seed, std::hash<std::string>()(identity.productType));
    combine(seed, hashOptional(identity.deviceClass));
    combine(seed, identity.lastSeen ? std::hash<double>()(identity.lastSeen->secondsSince2001) + 1 : 0);
    if (identity.addresses) {
        // The size goes in first, so an empty list (1 is mixed in) differs from an absent one
        // (nothing is mixed in).
        combine(seed, identity.addresses->size() + 1);
        for (const auto& address : *identity.addresses)
            combine(seed, std::hash<std::string>()(address));
    }
    combine(seed, hashOptional(identity.hostName));
    return seed;
}
