#pragma once
// Shared by the codecs only; not part of the library's interface.
#include "DeviceCore/plist/Plist.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace DeviceCore::PlistDetail {

// The XML decoder's two ways. The quick one reads the plain documents devices send in one pass, and has no
// value for anything it is not sure of; the careful one (pugixml) reads every document and names every error.
std::optional<Plist> decodeXMLQuickly(std::string_view text);
Plist decodeXMLCarefully(std::string_view text);

// Deeper nesting than this is refused on read and on write, so recursion stays bounded.
constexpr int maximumDepth = 512;
// Dictionaries up to this size look for a repeated key by scanning; larger ones use an index.
constexpr std::size_t linearKeySearchLimit = 16;

// What a decoded binary value may cost at most, in bytes of memory, for an input of `size` bytes. Shared
// references can make a small input decode into a huge tree: a small input gets a small allowance with a
// generous factor (so that a bomb is refused within a megabyte or two), a large one the factor that the
// densest real content needs.
constexpr std::uint64_t binaryBudget(std::uint64_t size)
{
    constexpr std::uint64_t mebibyte = 1024 * 1024;
    const std::uint64_t small = 1 * mebibyte + 64 * size;
    const std::uint64_t large = 64 * mebibyte + 8 * size;
    return small < large ? small : large;
}

// The memory one heap block of `size` bytes takes, the allocator's header and alignment included.
constexpr std::uint64_t heapBlock(std::uint64_t size)
{
    if (size == 0)
        return 0;
    const std::uint64_t block = (size + 8 + 15) & ~std::uint64_t(15);
    return block < 32 ? 32 : block;
}

// What a string of `length` bytes holds on the heap beyond its own object (short ones live inside it).
constexpr std::uint64_t stringHeap(std::uint64_t length)
{
    return length < sizeof(std::string) / 2 ? 0 : heapBlock(length + 1);
}

// What a dictionary key of `length` bytes holds on the heap (short ones live inside it; copies share a long one).
constexpr std::uint64_t keyHeap(std::uint64_t length)
{
    return heapBlock(PlistKey::sharedBlockSize(length));
}

// Collects a dictionary as it is read. A repeated key keeps its first place and takes the last value.
class DictionaryBuilder {
public:
    explicit DictionaryBuilder(std::size_t expected) { m_dictionary.reserve(expected); }

    void add(PlistKey key, Plist value)
    {
        const auto& entries = m_dictionary.entries();
        if (entries.size() < linearKeySearchLimit) {
            for (auto& entry : m_dictionary) {
                if (entry.key == key) {
                    entry.value = std::move(value);
                    return;
                }
            }
        } else {
            if (m_index.empty())
                rebuildIndex();
            if (auto found = m_index.find(key.view()); found != m_index.end()) {
                (m_dictionary.begin() + static_cast<std::ptrdiff_t>(found->second))->value = std::move(value);
                return;
            }
        }
        const std::size_t capacity = entries.capacity();
        m_dictionary.appendUnchecked(std::move(key), std::move(value));
        if (!m_index.empty()) {
            // The index views the keys in place; a reallocation moves short keys, so look again.
            if (entries.capacity() != capacity)
                rebuildIndex();
            else
                m_index.emplace(entries.back().key.view(), entries.size() - 1);
        }
    }

    PlistDictionary finish() { return std::move(m_dictionary); }

private:
    void rebuildIndex()
    {
        m_index.clear();
        const auto& entries = m_dictionary.entries();
        m_index.reserve(entries.size() * 2);
        for (std::size_t i = 0; i < entries.size(); ++i)
            m_index.emplace(entries[i].key.view(), i);
    }

    PlistDictionary m_dictionary;
    std::unordered_map<std::string_view, std::size_t> m_index;
};

} // namespace DeviceCore::PlistDetail
