/*
 * Turns a store listing into JSON and back, hashes it, and derives its teaser text and
 * free-of-charge flag. Reading is stricter than writing: from_json checks types, web addresses and
 * dates and throws on the first bad one, while to_json writes the fields as they stand. The JSON
 * pair and the hash each spell out the field list by hand, so a new field has to be added in all
 * three places to survive a round trip and count in the hash. Nothing here keeps state between
 * calls.
 */
#include "AppStoreMetadata/StoreListing.h"

#include "AppStoreMetadata/StoreText.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/plist/UTF8.h"

#include <functional>

namespace AppStoreMetadata {

namespace JC = DeviceCore::JSONCoding;

// Counts in characters, not bytes, so a cut does not split a multi-byte character. The ellipsis
// comes on top of the limit, so a shortened result can hold limit + 1 characters. Returns an empty
// string when no line has text.
std::string summarize(const std::string& description, std::size_t limit)
{
    // The views below point into this local copy, so it has to outlive them; what is returned is a
    // new string.
    const std::string text = DeviceCore::sanitizeUTF8(description);
    // Lines end at line feeds (a carriage return right before one belongs to the break);
    // a lone carriage return does not end a line.
    std::string_view rest(text);
    std::string_view line;
    bool found = false;
    while (!rest.empty() && !found) {
        const std::size_t end = rest.find('\n');
        std::string_view piece = rest.substr(0, end);
        // After the last line there is no break to skip, so the rest becomes empty and ends the
        // loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (end != std::string_view::npos && !piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        line = StoreText::trimHorizontalSpace(piece);
        found = !line.empty();
    }
    if (!found)
        return {};
    // Holds one offset more than there are characters, the last being the end of the line, so
    // size() - 1 is the character count.
    const auto boundaries = StoreText::characterBoundaries(line);
    if (boundaries.size() - 1 <= limit)
        return std::string(line);
    std::size_t keep = boundaries[limit];
    // Walks back from the limit to the nearest space and cuts before it. With "one two three" and
    // limit 5 the fallback cut is offset 5; character 4 is 'w', character 3 is the space, so keep
    // becomes 3 and the result is "one" plus the ellipsis. Without a space the text is cut at the
    // limit itself.
    for (std::size_t i = limit; i > 0; --i) {
        if (boundaries[i] - boundaries[i - 1] == 1 && line[boundaries[i - 1]] == ' ') {
            keep = boundaries[i - 1];
            break;
        }
    }
    return std::string(line.substr(0, keep)) + "\u2026";
}

std::string StoreListing::summary() const { return summarize(description, summaryLimit); }

std::optional<bool> StoreListing::isFree() const
{
    if (!price)
        return std::nullopt;
    return *price == 0;
}

void to_json(nlohmann::json& json, const StoreListing& l)
{
    // Starts from a fresh object, so keys already in json do not survive, such as those of
    // optionals that are absent now.
    json = nlohmann::json::object();
    json["bundleID"] = l.bundleID;
    json["trackID"] = l.trackID;
    json["name"] = l.name;
    JC::putOptional(json, "sellerName", l.sellerName);
    json["description"] = l.description;
    JC::putOptional(json, "primaryGenre", l.primaryGenre);
    // Written even when empty, as [], because from_json insists on an array.
    json["genres"] = l.genres;
    JC::putOptional(json, "iconURL", l.iconURL);
    JC::putOptional(json, "price", l.price);
    JC::putOptional(json, "formattedPrice", l.formattedPrice);
    JC::putOptional(json, "currency", l.currency);
    json["storefront"] = l.storefront;
    JC::putOptional(json, "version", l.version);
    JC::putOptional(json, "storeURL", l.storeURL);
    JC::putOptional(json, "averageRating", l.averageRating);
    JC::putOptional(json, "ratingCount", l.ratingCount);
    JC::putOptional(json, "fileSizeBytes", l.fileSizeBytes);
    JC::putOptional(json, "minimumOSVersion", l.minimumOSVersion);
    JC::putOptional(json, "contentRating", l.contentRating);
    JC::putOptionalISODate(json, "releaseDate", l.releaseDate);
    JC::putOptionalISODate(json, "currentVersionReleaseDate", l.currentVersionReleaseDate);
}

namespace {

// Keeps the rule that stored addresses are http or https: an absent value passes through, while a
// present one that fails the check throws with its key in the message.
std::optional<std::string> optionalURL(const nlohmann::json& json, std::string_view key)
{
    auto text = JC::optionalString(json, key);
    if (text && !StoreText::isWebURL(*text))
        throw DeviceCore::JSONDecodingError(std::string(key) + ": expected an http or https address");
    return text;
}

// Keeps absent and unreadable apart: no text gives no value, but text that does not parse throws
// instead of silently losing the date.
std::optional<DeviceCore::Date> optionalDate(const nlohmann::json& json, std::string_view key)
{
    const auto text = JC::optionalString(json, key);
    if (!text)
        return std::nullopt;
    const auto date = StoreText::parseInternetDate(*text);
    if (!date)
        throw DeviceCore::JSONDecodingError(std::string(key) + ": expected an ISO-8601 date");
    return date;
}

} // namespace

void from_json(const nlohmann::json& json, StoreListing& l)
{
    // The fields are gathered in a local value and moved into l only at the end, so a throw
    // halfway leaves the caller's listing as it was.
    StoreListing read;
    read.bundleID = JC::requireString(json, "bundleID");
    read.trackID = JC::requireInteger(json, "trackID");
    read.name = JC::requireString(json, "name");
    read.sellerName = JC::optionalString(json, "sellerName");
    read.description = JC::requireString(json, "description");
    read.primaryGenre = JC::optionalString(json, "primaryGenre");
    const auto& genres = JC::member(json, "genres");
    if (!genres.is_array())
        throw DeviceCore::JSONDecodingError("genres: expected an array");
    for (const auto& genre : genres)
        read.genres.push_back(JC::string(genre, "genres"));
    read.iconURL = optionalURL(json, "iconURL");
    read.price = JC::optionalNumber(json, "price");
    read.formattedPrice = JC::optionalString(json, "formattedPrice");
    read.currency = JC::optionalString(json, "currency");
    read.storefront = JC::requireString(json, "storefront");
    read.version = JC::optionalString(json, "version");
    read.storeURL = optionalURL(json, "storeURL");
    read.averageRating = JC::optionalNumber(json, "averageRating");
    read.ratingCount = JC::optionalInteger(json, "ratingCount");
    read.fileSizeBytes = JC::optionalInteger(json, "fileSizeBytes");
    read.minimumOSVersion = JC::optionalString(json, "minimumOSVersion");
    read.contentRating = JC::optionalString(json, "contentRating");
    read.releaseDate = optionalDate(json, "releaseDate");
    read.currentVersionReleaseDate = optionalDate(json, "currentVersionReleaseDate");
    l = std::move(read);
}

} // namespace AppStoreMetadata

namespace {
// The right-hand side uses the old seed, so the order of calls matters. A zero value still changes
// the seed: from 0 it becomes the constant.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Mixes in the presence flag before the value, so an absent price takes one step and a price of 0
// takes two, which keeps them apart even where 0 hashes to zero.
template <typename T> void combineOptional(std::size_t& seed, const std::optional<T>& value)
{
    combine(seed, value.has_value());
    if (value)
        combine(seed, std::hash<T>{}(*value));
}
} // namespace

// Has to agree with the defaulted operator==: equal listings must give equal hashes, so nothing
// that equality ignores may be mixed in.
std::size_t std::hash<AppStoreMetadata::StoreListing>::operator()(const AppStoreMetadata::StoreListing& l) const noexcept
{
    std::size_t seed = 0;
    const std::hash<std::string> text;
    combine(seed, text(l.bundleID));
    combine(seed, std::hash<std::int64_t>{}(l.trackID));
    combine(seed, text(l.name));
    combineOptional(seed, l.sellerName);
    combine(seed, text(l.description));
    combineOptional(seed, l.primaryGenre);
    // The count goes in first to mark where the variable-length list ends and the next fields
    // begin.
    combine(seed, l.genres.size());
    for (const auto& genre : l.genres)
        combine(seed, text(genre));
    combineOptional(seed, l.iconURL);
    combineOptional(seed, l.price);
    combineOptional(seed, l.formattedPrice);
    combineOptional(seed, l.currency);
    combine(seed, text(l.storefront));
    combineOptional(seed, l.version);
    combineOptional(seed, l.storeURL);
    combineOptional(seed, l.averageRating);
    combineOptional(seed, l.ratingCount);
    combineOptional(seed, l.fileSizeBytes);
    combineOptional(seed, l.minimumOSVersion);
    combineOptional(seed, l.contentRating);
    // Reduces a date to its secondsSince2001, which std::hash can take, and passes an absent date
    // on as absent.
    const auto date = [&](const std::optional<DeviceCore::Date>& d) {
        combineOptional(seed, d ? std::optional(d->secondsSince2001) : std::nullopt);
    };
    date(l.releaseDate);
    date(l.currentVersionReleaseDate);
    return seed;
}
