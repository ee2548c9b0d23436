/*
 * Turns the JSON body of a store lookup into listings keyed by bundle identifier. parse gives the
 * body to decodeResponse, which checks the nesting, builds the JSON tree and has decodeResult read
 * each element; Result::listing then converts each software result. Strictness differs between the
 * two stages: a value of the wrong JSON type rejects the whole answer, while a string that is no
 * usable address, date or size only leaves its own field unset. Decoding errors leave parse as one
 * kind of StoreLookupError, whichever step raised them.
 */
#include "AppStoreMetadata/LookupResponse.h"

#include "AppStoreMetadata/StoreLookupError.h"
#include "AppStoreMetadata/StoreText.h"
#include "DeviceCore/models/JSONCoding.h"
#include "DeviceCore/plist/UTF8.h"

#include <limits>

namespace AppStoreMetadata {

namespace JC = DeviceCore::JSONCoding;

namespace {

// Bounds, in characters, how much of a decoding error's text is passed on.
constexpr std::size_t descriptionLimit = 200;

// The argument where is the path of this element, and each helper below puts it before the error
// of a bad member. A price of the wrong type in the third result is thus reported with a text that
// starts with "results[2].".
LookupResponse::Result decodeResult(const nlohmann::json& json, const std::string& where)
{
    if (!json.is_object())
        throw DeviceCore::JSONDecodingError(where + ": expected an object");
    const auto text = [&](const char* key) {
        try {
            return JC::optionalString(json, key);
        } catch (const DeviceCore::JSONDecodingError& error) {
            throw DeviceCore::JSONDecodingError(where + "." + error.what());
        }
    };
    const auto integer = [&](const char* key) {
        try {
            return JC::optionalInteger(json, key);
        } catch (const DeviceCore::JSONDecodingError& error) {
            throw DeviceCore::JSONDecodingError(where + "." + error.what());
        }
    };
    const auto number = [&](const char* key) {
        try {
            return JC::optionalNumber(json, key);
        } catch (const DeviceCore::JSONDecodingError& error) {
            throw DeviceCore::JSONDecodingError(where + "." + error.what());
        }
    };

    LookupResponse::Result result;
    result.bundleId = text("bundleId");
    result.trackId = integer("trackId");
    result.trackName = text("trackName");
    result.sellerName = text("sellerName");
    result.description = text("description");
    result.primaryGenreName = text("primaryGenreName");
    // Without this member genres stays unset, and listing later turns that into an empty list. A
    // single element that is not a string rejects the whole answer.
    if (const auto* genres = JC::optionalMember(json, "genres")) {
        if (!genres->is_array())
            throw DeviceCore::JSONDecodingError(where + ".genres: expected an array");
        std::vector<std::string> names;
        for (const auto& genre : *genres) {
            if (!genre.is_string())
                throw DeviceCore::JSONDecodingError(where + ".genres: expected a string");
            names.push_back(genre.get<std::string>());
        }
        result.genres = std::move(names);
    }
    result.artworkUrl512 = text("artworkUrl512");
    result.artworkUrl100 = text("artworkUrl100");
    result.artworkUrl60 = text("artworkUrl60");
    result.price = number("price");
    result.formattedPrice = text("formattedPrice");
    result.currency = text("currency");
    result.version = text("version");
    result.trackViewUrl = text("trackViewUrl");
    result.averageUserRating = number("averageUserRating");
    result.userRatingCount = integer("userRatingCount");
    result.fileSizeBytes = text("fileSizeBytes");
    result.minimumOsVersion = text("minimumOsVersion");
    result.contentAdvisoryRating = text("contentAdvisoryRating");
    result.releaseDate = text("releaseDate");
    result.currentVersionReleaseDate = text("currentVersionReleaseDate");
    result.kind = text("kind");
    return result;
}

LookupResponse decodeResponse(std::string_view body)
{
    // Must come before the parser runs: the check reads the raw text, so no tree is built for a
    // body that is nested too deep.
    if (JC::nestsDeeperThan(body, LookupResponse::maximumNesting))
        throw DeviceCore::JSONDecodingError("nested deeper than " + std::to_string(LookupResponse::maximumNesting) +
                                            " levels");
    // Throws on invalid JSON, an empty body included; parse catches it together with the decoding
    // errors.
    const nlohmann::json json = nlohmann::json::parse(body);
    if (!json.is_object())
        throw DeviceCore::JSONDecodingError("expected an object at the top level");
    LookupResponse response;
    // The count must be present, but the array alone decides how many results are read.
    response.resultCount = JC::requireInteger(json, "resultCount");
    const auto& results = JC::member(json, "results");
    if (!results.is_array())
        throw DeviceCore::JSONDecodingError("results: expected an array");
    for (std::size_t i = 0; i < results.size(); ++i)
        response.results.push_back(decodeResult(results[i], "results[" + std::to_string(i) + "]"));
    return response;
}

// Kept only when it is an absolute http or https address: anything else would later be opened or loaded.
std::optional<std::string> webURL(const std::optional<std::string>& text)
{
    if (text && StoreText::isWebURL(*text))
        return text;
    return std::nullopt;
}

// Text that cannot be read as a date gives none, just like an absent one, and the listing is kept.
std::optional<DeviceCore::Date> date(const std::optional<std::string>& text)
{
    return text ? StoreText::parseInternetDate(*text) : std::nullopt;
}

} // namespace

// Reads the digits from left to right into a value that is zero or below, and flips the sign at
// the end unless a minus was given: "42" goes through 0, -4 and -42 to 42.
std::optional<std::int64_t> LookupResponse::parseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches both an empty text and a lone sign.
    if (text.empty())
        return std::nullopt;
    // Accumulate as a negative number so that the most negative value fits.
    std::int64_t value = 0;
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. The division rounds
        // towards zero, which makes the bound exact: with -922337203685477580 accumulated, the
        // digit 8 still passes and reaches the minimum, while the digit 9 moves the bound to
        // -922337203685477579 and is refused.
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "9223372036854775808" gives none although the
    // same digits after a minus are accepted.
    if (value == minimum)
        return std::nullopt;
    return -value;
}

std::optional<StoreListing> LookupResponse::Result::listing(const std::string& storefront) const
{
    // These three fields are mandatory in a listing, so a result without one of them is unusable;
    // other absent fields stay unset or become empty.
    if (!bundleId || !trackId || !trackName)
        return std::nullopt;
    StoreListing listing;
    listing.bundleID = *bundleId;
    listing.trackID = *trackId;
    listing.name = *trackName;
    listing.sellerName = sellerName;
    listing.description = description.value_or("");
    listing.primaryGenre = primaryGenreName;
    listing.genres = genres.value_or(std::vector<std::string>{});
    // The first artwork key present decides, even when its address is unusable.
    if (artworkUrl512)
        listing.iconURL = webURL(artworkUrl512);
    else if (artworkUrl100)
        listing.iconURL = webURL(artworkUrl100);
    else if (artworkUrl60)
        listing.iconURL = webURL(artworkUrl60);
    listing.price = price;
    listing.formattedPrice = formattedPrice;
    listing.currency = currency;
    listing.storefront = storefront;
    listing.version = version;
    listing.storeURL = webURL(trackViewUrl);
    listing.averageRating = averageUserRating;
    listing.ratingCount = userRatingCount;
    listing.fileSizeBytes = fileSizeBytes ? parseDecimal(*fileSizeBytes) : std::nullopt;
    listing.minimumOSVersion = minimumOsVersion;
    listing.contentRating = contentAdvisoryRating;
    listing.releaseDate = date(releaseDate);
    listing.currentVersionReleaseDate = date(currentVersionReleaseDate);
    return listing;
}

std::map<std::string, StoreListing> LookupResponse::parse(std::string_view body, const std::string& storefront)
{
    LookupResponse response;
    try {
        response = decodeResponse(body);
    } catch (const std::exception& error) {
        // The parser's message can quote bytes of the body that are not valid UTF-8, so it is
        // repaired before it is cut by characters.
        const std::string description = DeviceCore::sanitizeUTF8(error.what());
        throw StoreLookupError::malformedResponse(StoreText::firstCharacters(description, descriptionLimit));
    }
    std::map<std::string, StoreListing> listings;
    for (const Result& result : response.results) {
        // A result without a kind passes; only a different kind is skipped.
        if (result.kind && *result.kind != "software")
            continue;
        auto listing = result.listing(storefront);
        if (!listing)
            continue;
        // An existing key is left as it is, so the first usable result wins, and one skipped above
        // does not block a later one. The key is copied from the listing before the listing itself
        // is moved.
        listings.try_emplace(listing->bundleID, std::move(*listing));
    }
    return listings;
}

} // namespace AppStoreMetadata
