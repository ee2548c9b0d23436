#include "AppStoreMetadata/LookupResponse.h"
#include "AppStoreMetadata/StoreLookupError.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace AppStoreMetadata;

// An answer of the App Store lookup service as the input. It decodes into listings keyed by their own
// bundle identifiers, or fails as a malformed answer; each listing stores as JSON and reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::map<std::string, StoreListing> listings;
    try {
        listings = LookupResponse::parse(std::string_view(reinterpret_cast<const char*>(data), size), "US");
    } catch (const StoreLookupError& error) {
        Fuzz::check(error.kind() == StoreLookupError::Kind::malformedResponse);
        return 0;
    }
    for (const auto& [bundleID, listing] : listings) {
        Fuzz::check(bundleID == listing.bundleID && listing.storefront == "US");
        Fuzz::check(!listing.iconURL || listing.iconURL->starts_with("http"));
        (void)listing.summary();
        (void)listing.isFree();
        Fuzz::checkJSONRoundTrip(listing);
    }
    return 0;
}
