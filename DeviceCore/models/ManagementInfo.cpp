/*
 * Builds one record of management facts from raw property-list replies, derives a managed verdict
 * from it, and moves it to and from JSON. Reading replies is tolerant: PlistReading turns a
 * missing or mistyped value into an absent optional. Reading JSON is strict: the JSONCoding
 * readers throw on a missing required member or a wrong type. Absent facts stay absent on both
 * paths, and isManaged depends on that, because an empty profile list and an unread one lead to
 * different answers.
 */
#include "DeviceCore/models/ManagementInfo.h"

#include "DeviceCore/models/DeviceKeys.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/models/PlistReading.h"

namespace DeviceCore {

namespace {

namespace Key = DeviceKeys::Management;

// The name falls back to the identifier when the metadata is null, lacks a name or holds an empty
// one, so the name is empty only if the identifier is.
ManagementInfo::Profile profileFrom(std::string id, const PlistDictionary* metadata)
{
    ManagementInfo::Profile profile;
    profile.id = std::move(id);
    if (metadata) {
        if (auto name = PlistReading::string(*metadata, Key::profileName); name && !name->empty())
            profile.name = std::move(*name);
        profile.organization = PlistReading::string(*metadata, Key::profileOrganization);
    }
    if (profile.name.empty())
        profile.name = profile.id;
    return profile;
}

// The profiles in the device's order: the ordered identifiers when given, else the metadata's own order.
std::optional<std::vector<ManagementInfo::Profile>> profilesFrom(const PlistDictionary& reply)
{
    const PlistDictionary* metadata = PlistReading::dictionary(reply, Key::profileMetadata);
    const auto metadataOf = [&](const std::string& id) {
        return metadata ? PlistReading::dictionary(*metadata, id) : nullptr;
    };
    std::vector<ManagementInfo::Profile> profiles;
    // The order list decides which profiles appear: an identifier without metadata still yields a
    // profile, while metadata for an unlisted identifier is left out.
    if (auto order = PlistReading::strings(reply, Key::profileOrder)) {
        for (auto& id : *order)
            profiles.push_back(profileFrom(id, metadataOf(id)));
        return profiles;
    }
    // With neither an order list nor metadata the result is absent, meaning not read; an empty
    // order list gives an empty vector instead, meaning no profiles.
    if (!metadata)
        return std::nullopt;
    for (const auto& entry : *metadata)
        profiles.push_back(profileFrom(entry.key, entry.value.dictionary()));
    return profiles;
}

} // namespace

ManagementInfo ManagementInfo::fromReplies(const PlistDictionary& restriction, const PlistDictionary* profileList,
                                           const PlistDictionary* cloudConfiguration, Date fetchedAt)
{
    ManagementInfo info;
    info.fetchedAt = fetchedAt;
    info.appDeletionBlocked = PlistReading::boolean(restriction, Key::appDeletionBlocked);
    info.appInstallBlocked = PlistReading::boolean(restriction, Key::appInstallBlocked);
    if (profileList)
        info.profiles = profilesFrom(*profileList);
    if (cloudConfiguration) {
        // The supervision flag is looked up in the nested dictionary when there is one, else in
        // the reply itself.
        const PlistDictionary* configuration = PlistReading::dictionary(*cloudConfiguration, Key::cloudConfiguration);
        info.isSupervised = PlistReading::boolean(configuration ? *configuration : *cloudConfiguration, Key::isSupervised);
    }
    return info;
}

std::optional<bool> ManagementInfo::isManaged() const
{
    // An absent optional compares unequal to true, so unknown supervision does not count as
    // supervised.
    if (isSupervised == true || (profiles && !profiles->empty()))
        return true;
    // Tests that supervision is known, not that it is on: a true value has already returned above.
    // An empty list with unknown supervision therefore gives no answer rather than false.
    if (profiles && profiles->empty() && isSupervised)
        return false;
    return std::nullopt;
}

void to_json(nlohmann::json& json, const ManagementInfo::Profile& profile)
{
    json = nlohmann::json{{"id", profile.id}, {"name", profile.name}};
    JSONCoding::putOptional(json, "organization", profile.organization);
}

void from_json(const nlohmann::json& json, ManagementInfo::Profile& profile)
{
    using namespace JSONCoding;
    profile.id = requireString(json, "id");
    profile.name = requireString(json, "name");
    profile.organization = optionalString(json, "organization");
}

void to_json(nlohmann::json& json, const ManagementInfo& info)
{
    using JSONCoding::putOptional;
    json = nlohmann::json::object();
    json["fetchedAt"] = info.fetchedAt.iso8601();
    putOptional(json, "appDeletionBlocked", info.appDeletionBlocked);
    putOptional(json, "appInstallBlocked", info.appInstallBlocked);
    putOptional(json, "profiles", info.profiles);
    putOptional(json, "isSupervised", info.isSupervised);
}

void from_json(const nlohmann::json& json, ManagementInfo& info)
{
    using namespace JSONCoding;
    info.fetchedAt = requireISODate(json, "fetchedAt");
    info.appDeletionBlocked = optionalBoolean(json, "appDeletionBlocked");
    info.appInstallBlocked = optionalBoolean(json, "appInstallBlocked");
    // The else branch matters when decoding into a record already in use, whose old profiles would
    // otherwise survive.
    if (const auto* profiles = optionalMember(json, "profiles"))
        info.profiles = records<ManagementInfo::Profile>(*profiles, "profiles");
    else
        info.profiles.reset();
    info.isSupervised = optionalBoolean(json, "isSupervised");
}

} // namespace DeviceCore
