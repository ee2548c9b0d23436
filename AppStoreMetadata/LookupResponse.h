#pragma once
#include "AppStoreMetadata/StoreListing.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AppStoreMetadata {

// One answer of the App Store lookup service, decoded strictly: a value of the wrong JSON type anywhere
// rejects the whole answer.
struct LookupResponse {
    struct Result {
        std::optional<std::string> bundleId;
        std::optional<std::int64_t> trackId;
        std::optional<std::string> trackName;
        std::optional<std::string> sellerName;
        std::optional<std::string> description;
        std::optional<std::string> primaryGenreName;
        std::optional<std::vector<std::string>> genres;
        std::optional<std::string> artworkUrl512;
        std::optional<std::string> artworkUrl100;
        std::optional<std::string> artworkUrl60;
        std::optional<double> price;
        std::optional<std::string> formattedPrice;
        std::optional<std::string> currency;
        std::optional<std::string> version;
        std::optional<std::string> trackViewUrl;
        std::optional<double> averageUserRating;
        std::optional<std::int64_t> userRatingCount;
        std::optional<std::string> fileSizeBytes;
        std::optional<std::string> minimumOsVersion;
        std::optional<std::string> contentAdvisoryRating;
        std::optional<std::string> releaseDate;
        std::optional<std::string> currentVersionReleaseDate;
        std::optional<std::string> kind;

        // The listing this result describes in `storefront`, or none when it lacks an identifying key.
        std::optional<StoreListing> listing(const std::string& storefront) const;
    };

    std::int64_t resultCount = 0;
    std::vector<Result> results;

    // Decodes one answer body and keys its usable software results by bundle identifier, exactly as the
    // service spells it; the first usable result for an identifier wins. Throws
    // StoreLookupError::malformedResponse when the document does not decode.
    static std::map<std::string, StoreListing> parse(std::string_view body, const std::string& storefront);

    // "fileSizeBytes": an optional sign and ASCII digits, within 64 bits; anything else gives none.
    static std::optional<std::int64_t> parseDecimal(std::string_view text);

    // A deeper answer is malformed: real ones nest a few levels, and every level costs the decoder memory.
    static constexpr int maximumNesting = 256;
};

} // namespace AppStoreMetadata
