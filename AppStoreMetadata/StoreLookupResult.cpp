#include "AppStoreMetadata/StoreLookupResult.h"

#include <functional>

namespace AppStoreMetadata {

std::optional<StoreListing> StoreLookupResult::listing() const
{
    if (const auto* listing = std::get_if<StoreListing>(&m_value))
        return *listing;
    return std::nullopt;
}

std::string StoreLookupResult::displayLabel() const
{
    switch (kind()) {
    case Kind::listed: return std::get<StoreListing>(m_value).name;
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
    std::size_t payload = 0;
    if (const auto* listing = std::get_if<StoreListing>(&result.m_value))
        payload = std::hash<StoreListing>{}(*listing);
    else if (const auto* error = std::get_if<StoreLookupError>(&result.m_value))
        payload = std::hash<StoreLookupError>{}(*error);
    seed ^= payload + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
