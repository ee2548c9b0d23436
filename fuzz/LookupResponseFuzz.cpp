#include "AppStoreMetadata/LookupResponse.h"
#include "AppStoreMetadata/StoreLookupError.h"
#include "AppStoreMetadata/StoreText.h"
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
        // Addresses are kept only when they are web addresses (the scheme in any letter case).
        Fuzz::check(!listing.iconURL || StoreText::isWebURL(*listing.iconURL));
        Fuzz::check(!listing.storeURL || StoreText::isWebURL(*listing.storeURL));
        (void)listing.summary();
        (void)listing.isFree();
        Fuzz::checkJSONRoundTrip(listing);
    }
    return 0;
}
