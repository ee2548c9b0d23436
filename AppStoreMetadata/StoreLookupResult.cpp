/*
 * Derives from a lookup outcome a copy of its listing, a label to display and a hash. These work
 * from the variant that holds the outcome. Its alternatives must stay in the order of the Kind
 * enumerators, because kind() is a cast of the variant's index; reordering one without the other
 * would send displayLabel() to the wrong case.
 */
#include "AppStoreMetadata/StoreLookupResult.h"

#include <functional>

namespace AppStoreMetadata {

std::optional<StoreListing> StoreLookupResult::listing() const
{
    if (const StoreListing* listing = listingIfListed())
        return *listing;
    return std::nullopt;
}

bool StoreLookupResult::operator==(const StoreLookupResult& other) const
{
    const StoreListing* mine = listingIfListed();
    const StoreListing* theirs = other.listingIfListed();
    if (mine || theirs)
        return mine == theirs || (mine && theirs && *mine == *theirs);
    return m_value == other.m_value;
}

std::string StoreLookupResult::displayLabel() const
{
    switch (kind()) {
    case Kind::listed: return listingIfListed()->name;
    case Kind::notListed: return "No store listing";
    case Kind::unavailable: return std::get<StoreLookupError>(m_value).guidance();
    }
    return {};
}

} // namespace AppStoreMetadata

std::size_t std::hash<AppStoreMetadata::StoreLookupResult>::operator()(
    const AppStoreMetadata::StoreLookupResult& result) const noexcept
{
    using namespace AppStoreMetadata;
    std::size_t seed = result.m_value.index();
    // Stays 0 for the not-listed outcome, which carries no data; the index in the seed still sets
    // it apart.
    std::size_t payload = 0;
    if (const StoreListing* listing = result.listingIfListed())
        payload = std::hash<StoreListing>{}(*listing);
    else if (const auto* error = std::get_if<StoreLookupError>(&result.m_value))
        payload = std::hash<StoreLookupError>{}(*error);
    seed ^= payload + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
