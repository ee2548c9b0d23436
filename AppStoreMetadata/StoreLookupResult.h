#pragma once
#include "AppStoreMetadata/StoreListing.h"
#include "AppStoreMetadata/StoreLookupError.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace AppStoreMetadata {

// The outcome of looking up one bundle identifier: a listing, no listing, or a failure.
class StoreLookupResult {
public:
    enum class Kind { listed, notListed, unavailable };

    static StoreLookupResult listed(StoreListing listing) { return StoreLookupResult(std::move(listing)); }
    static StoreLookupResult notListed() { return StoreLookupResult(NotListed{}); }
    static StoreLookupResult unavailable(StoreLookupError error) { return StoreLookupResult(std::move(error)); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    // The listing of `listed`; no value otherwise.
    std::optional<StoreListing> listing() const;
    // The listing of `listed` without a copy; null otherwise.
    const StoreListing* listingIfListed() const { return std::get_if<StoreListing>(&m_value); }
    // The error of `unavailable`; null otherwise.
    const StoreLookupError* error() const { return std::get_if<StoreLookupError>(&m_value); }
    // The listing's name, "No store listing", or the error's guidance.
    std::string displayLabel() const;

    bool operator==(const StoreLookupResult&) const = default;

private:
    struct NotListed {
        bool operator==(const NotListed&) const = default;
    };
    template <typename T> explicit StoreLookupResult(T value) : m_value(std::move(value)) {}

    std::variant<StoreListing, NotListed, StoreLookupError> m_value;
    friend struct std::hash<StoreLookupResult>;
};

} // namespace AppStoreMetadata

template <> struct std::hash<AppStoreMetadata::StoreLookupResult> {
    std::size_t operator()(const AppStoreMetadata::StoreLookupResult& result) const noexcept;
};
