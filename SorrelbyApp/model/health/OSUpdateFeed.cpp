/*
 * Downloads the release catalogue, reads it into a list of releases and judges from that list
 * whether a device's version is behind. The body that fetch() gets goes to fromJSON(), latest()
 * picks the highest version listed for a model, and OSUpdateStatus::of() compares that pick with
 * the device's own version. Failed downloads and unusable bodies come back as an empty optional,
 * which of() turns into the unknown status. Both the pick and the status rest on compare(), so a
 * change there changes both.
 */
#include "SorrelbyApp/model/health/OSUpdateFeed.h"

#include "SorrelbyApp/model/text/VersionText.h"

#include "AppStoreMetadata/LookupResponse.h"
#include "DeviceCore/models/JSONCoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Sorrelby {

const std::string& OSUpdateFeed::url()
{
    static const std::string address = "https://gdmf.apple.com/v2/pmv";
    return address;
}

std::optional<OSUpdateFeed> OSUpdateFeed::fetch(const AppStoreMetadata::StoreHTTPClient& client,
                                                const std::string& address, std::stop_token stop,
                                                DeviceCore::Date fetched)
{
    AppStoreMetadata::HTTPResponse response;
    // An exception of whatever type from the download ends as no feed, so the caller can't tell a
    // failed download from an unusable body.
    try {
        response = client.getLimited(address, stop, maximumBytes);
    } catch (...) {
        return std::nullopt;
    }
    if (response.status != 200)
        return std::nullopt;
    return fromJSON(response.body, fetched);
}

std::optional<DeviceCore::Date> OSUpdateFeed::parsePostingDate(std::string_view text)
{
    // The length is tested first, which keeps the reads at positions 4 and 7 within the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9'))
            return std::nullopt;
    // The strict date-time reader checks the calendar day.
    return DeviceCore::Date::parseISO8601(std::string(text) + "T00:00:00Z");
}

std::optional<OSUpdateFeed> OSUpdateFeed::fromJSON(std::string_view json, DeviceCore::Date fetched)
{
    if (DeviceCore::JSONCoding::nestsDeeperThan(json, maximumNesting))
        return std::nullopt;
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!document.is_object())
        return std::nullopt;
    const auto sets = document.find("PublicAssetSets");
    if (sets == document.end() || !sets->is_object())
        return std::nullopt;
    const auto list = sets->find("iOS");
    if (list == sets->end() || !list->is_array())
        return std::nullopt;

    OSUpdateFeed feed;
    feed.fetched = fetched;
    for (const nlohmann::json& element : *list) {
        // An element that isn't an object refuses the whole catalogue, while an object without a
        // usable version or device list is only skipped.
        if (!element.is_object())
            return std::nullopt;
        const auto version = element.find("ProductVersion");
        const auto devices = element.find("SupportedDevices");
        if (version == element.end() || !version->is_string() || devices == element.end() || !devices->is_array())
            continue;
        Release release;
        // One device that isn't a string drops the whole release, so no release is kept with part
        // of its device list.
        bool allStrings = true;
        for (const nlohmann::json& device : *devices) {
            if (!device.is_string()) {
                allStrings = false;
                break;
            }
            release.devices.insert(device.get<std::string>());
        }
        if (!allStrings)
            continue;
        release.version = version->get<std::string>();
        // The build and the posting day are extras: when one is missing or of the wrong type, the
        // release still counts. A date that doesn't parse leaves `posted` empty.
        if (const auto build = element.find("Build"); build != element.end() && build->is_string())
            release.build = build->get<std::string>();
        if (const auto posted = element.find("PostingDate"); posted != element.end() && posted->is_string())
            release.posted = parsePostingDate(posted->get<std::string>());
        feed.releases.push_back(std::move(release));
    }
    if (feed.releases.empty())
        return std::nullopt;
    return feed;
}

std::optional<OSUpdateFeed::Release> OSUpdateFeed::latest(const std::string& productType) const
{
    const Release* pick = nullptr;
    for (const Release& release : releases) {
        if (!release.devices.contains(productType))
            continue;
        // Only a strictly higher version replaces the pick: with 17.0 listed before 17.0.0 the two
        // compare equal and 17.0 stays.
        if (!pick || compare(pick->version, release.version) < 0)
            pick = &release;
    }
    if (!pick)
        return std::nullopt;
    return *pick;
}

namespace {

// A piece that parseDecimal() gives no number for counts 0 instead of failing the whole
// comparison.
std::vector<std::int64_t> versionParts(std::string_view text)
{
    std::vector<std::int64_t> parts;
    for (const std::string_view part : VersionText::nonEmptyPieces(text, '.'))
        parts.push_back(AppStoreMetadata::LookupResponse::parseDecimal(part).value_or(0));
    return parts;
}

} // namespace

int OSUpdateFeed::compare(std::string_view first, std::string_view second)
{
    const std::vector<std::int64_t> a = versionParts(first);
    const std::vector<std::int64_t> b = versionParts(second);
    // The parts are compared as numbers, the shorter list filled up with zeros. 17.10 is above
    // 17.9 because 10 > 9; 17.4 against 17.4.1 compares 0 with 1 in the third place and gives -1.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::int64_t x = i < a.size() ? a[i] : 0;
        const std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

OSUpdateStatus OSUpdateStatus::of(const std::optional<std::string>& productType,
                                  const std::optional<std::string>& version, const std::optional<OSUpdateFeed>& feed)
{
    if (!productType || !version || !feed)
        return unknown();
    const std::optional<OSUpdateFeed::Release> newest = feed->latest(*productType);
    // A model that no release lists is unknown, not up to date.
    if (!newest)
        return unknown();
    // A device ahead of the catalogue is up to date too: with 18.0 as the newest release and 18.1
    // on the device, compare() gives -1. The status then carries the device's own version, not the
    // listed one.
    if (OSUpdateFeed::compare(newest->version, *version) <= 0)
        return upToDate(*version);
    return available(*version, newest->version, newest->posted);
}

} // namespace Sorrelby
