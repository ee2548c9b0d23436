/*
 * Builds the values that explain a failed store lookup and gives each two texts: a technical one
 * for what() and a sentence for the user. The named factories are the way in, since the
 * constructor is private, and they fill just the payload that belongs to their kind. The hash
 * covers the same three fields that equality compares.
 */
#include "AppStoreMetadata/StoreLookupError.h"

#include <functional>

namespace AppStoreMetadata {

// Composes the what() text once, here, so that what() can be noexcept and return a pointer into
// the object's own string. The switch reads m_text because the text parameter has already been
// moved from.
StoreLookupError::StoreLookupError(Kind kind, std::string text, int status)
    : m_kind(kind), m_text(std::move(text)), m_status(status)
{
    switch (m_kind) {
    case Kind::offline: m_what = "offline: " + m_text; break;
    case Kind::rateLimited: m_what = "rate limited"; break;
    case Kind::httpStatus: m_what = "http status " + std::to_string(m_status); break;
    case Kind::malformedResponse: m_what = "malformed response: " + m_text; break;
    case Kind::cancelled: m_what = "cancelled"; break;
    }
}

StoreLookupError StoreLookupError::offline(std::string description) { return {Kind::offline, std::move(description), 0}; }
StoreLookupError StoreLookupError::rateLimited() { return {Kind::rateLimited, {}, 0}; }
// Leaves the text empty, as the other factories leave the status 0. Equality and the hash look at
// both, so a stray payload would make like errors differ.
StoreLookupError StoreLookupError::httpStatus(int status) { return {Kind::httpStatus, {}, status}; }
StoreLookupError StoreLookupError::malformedResponse(std::string description)
{
    return {Kind::malformedResponse, std::move(description), 0};
}
StoreLookupError StoreLookupError::cancelled() { return {Kind::cancelled, {}, 0}; }

std::string StoreLookupError::guidance() const
{
    switch (m_kind) {
    case Kind::offline: return "Store details are unavailable because the computer is offline.";
    case Kind::rateLimited: return "Apple's store service is busy. Store details will fill in on the next scan.";
    case Kind::httpStatus: return "Apple's store service returned an error (" + std::to_string(m_status) + ").";
    case Kind::malformedResponse: return "Apple's store service sent an unexpected reply.";
    case Kind::cancelled: return "Store lookup was cancelled.";
    }
    // Reached only if m_kind holds a value outside the enumerators.
    return {};
}

} // namespace AppStoreMetadata

std::size_t std::hash<AppStoreMetadata::StoreLookupError>::operator()(
    const AppStoreMetadata::StoreLookupError& error) const noexcept
{
    std::size_t seed = static_cast<std::size_t>(error.kind());
    seed ^= std::hash<std::string>{}(error.text()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= std::hash<int>{}(error.status()) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
