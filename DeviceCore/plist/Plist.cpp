/*
 * Implements the storage behind property-list values: key text held inline or in a counted block,
 * dictionaries as a vector searched from the front, and typed reads of the value variant.
 * Inserting through set or operator[] looks the key up first, which keeps keys unique, and
 * dictionary equality relies on that. Reads that do not match the held type give null or no value
 * instead of throwing.
 */
#include "DeviceCore/plist/Plist.h"

#include <cmath>
#include <new>
#include <ostream>

namespace DeviceCore {

// Expects a key that holds no block, since an old block pointer would be overwritten without being
// released.
void PlistKey::assign(std::string_view text)
{
    if (text.size() <= inlineCapacity) {
        if (!text.empty()) // an empty view may hold no pointer, which memcpy must not be given
            std::memcpy(m_bytes, text.data(), text.size());
        m_length = static_cast<std::uint8_t>(text.size());
        return;
    }
    // One allocation holds the header and, right after it, the text with no terminating zero. The
    // tag is set last, so a failed allocation never leaves a key claiming a block.
    auto* shared = static_cast<Shared*>(::operator new(sizeof(Shared) + text.size()));
    new (shared) Shared{{1}, text.size()};
    std::memcpy(shared->text(), text.data(), text.size());
    std::memcpy(m_bytes, &shared, sizeof shared);
    m_length = sharedTag;
}

void PlistKey::releaseShared() noexcept
{
    Shared* shared = block();
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder.
    // Acquire-release ordering makes the other holders' use of the block happen before it is
    // freed.
    if (shared->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        shared->~Shared();
        ::operator delete(shared);
    }
}

std::ostream& operator<<(std::ostream& stream, const PlistKey& key) { return stream << key.view(); }

PlistDictionary::PlistDictionary(std::initializer_list<PlistEntry> entries)
{
    m_entries.reserve(entries.size());
    // Through set, a repeated key keeps its first place and takes its last value: a=1, b=2, a=3
    // gives a=3, b=2.
    for (const auto& entry : entries)
        set(entry.key, entry.value);
}

const Plist* PlistDictionary::find(std::string_view key) const
{
    for (const auto& entry : m_entries)
        if (entry.key == key)
            return &entry.value;
    return nullptr;
}

Plist* PlistDictionary::find(std::string_view key)
{
    for (auto& entry : m_entries)
        if (entry.key == key)
            return &entry.value;
    return nullptr;
}

void PlistDictionary::set(PlistKey key, Plist value)
{
    if (Plist* existing = find(key))
        *existing = std::move(value);
    else
        m_entries.push_back(PlistEntry{std::move(key), std::move(value)});
}

bool PlistDictionary::erase(std::string_view key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key == key) {
            m_entries.erase(it);
            // The loop must stop here, as the erase invalidated its iterator.
            return true;
        }
    }
    return false;
}

Plist& PlistDictionary::operator[](std::string_view key)
{
    if (Plist* existing = find(key))
        return *existing;
    // Appending may move the entries, which invalidates references and pointers obtained earlier
    // from this operator or find.
    m_entries.push_back(PlistEntry{PlistKey(key), Plist()});
    return m_entries.back().value;
}

bool PlistDictionary::operator==(const PlistDictionary& other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    // Same order is the common case; fall back to lookups otherwise.
    bool sameOrder = true;
    for (std::size_t i = 0; i < m_entries.size() && sameOrder; ++i)
        sameOrder = m_entries[i].key == other.m_entries[i].key;
    if (sameOrder) {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (!(m_entries[i].value == other.m_entries[i].value))
                return false;
        return true;
    }
    // With equal sizes and unique keys, finding every entry in the other dictionary is enough, so
    // no reverse pass is needed.
    for (const auto& entry : m_entries) {
        const Plist* theirs = other.find(entry.key);
        if (!theirs || !(*theirs == entry.value))
            return false;
    }
    return true;
}

std::optional<std::int64_t> Plist::integer() const
{
    if (const auto* value = std::get_if<std::int64_t>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<std::uint64_t> Plist::unsignedInteger() const
{
    if (const auto* value = std::get_if<std::int64_t>(&m_value))
        return *value >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*value)) : std::nullopt;
    if (const auto* value = std::get_if<PlistUnsigned>(&m_value))
        return value->value;
    return std::nullopt;
}

// Integers beyond 2^53 in magnitude may be rounded: 2^53 + 1 reads as 2^53.
std::optional<double> Plist::real() const
{
    if (const auto* value = std::get_if<double>(&m_value))
        return *value;
    if (const auto* value = std::get_if<std::int64_t>(&m_value))
        return static_cast<double>(*value);
    if (const auto* value = std::get_if<PlistUnsigned>(&m_value))
        return static_cast<double>(value->value);
    return std::nullopt;
}

std::optional<std::int64_t> Plist::asInt64() const
{
    if (const auto* value = std::get_if<std::int64_t>(&m_value))
        return *value;
    if (const auto* value = std::get_if<double>(&m_value)) {
        // NaN must be refused here, because both range comparisons below are false for it and the
        // cast would be undefined.
        if (!std::isfinite(*value))
            return std::nullopt;
        const double truncated = std::trunc(*value);
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(truncated);
    }
    // A PlistUnsigned also ends here, as its value lies above the signed range.
    return std::nullopt;
}

const Plist* Plist::get(std::string_view key) const
{
    const auto* dict = dictionary();
    return dict ? dict->find(key) : nullptr;
}

Plist* Plist::get(std::string_view key)
{
    auto* dict = dictionary();
    return dict ? dict->find(key) : nullptr;
}

} // namespace DeviceCore
