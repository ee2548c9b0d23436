#pragma once
#include "DeviceCore/plist/Date.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace DeviceCore {

using Bytes = std::vector<std::uint8_t>;

class Plist;
struct PlistEntry;

// A dictionary key: immutable text. Short keys are held inline; a longer one is one counted block that
// copies share, so that a decoder makes each long key text once however many dictionaries use it.
class PlistKey {
public:
    static constexpr std::size_t inlineCapacity = 22;

    PlistKey() noexcept = default;
    PlistKey(std::string_view text) { assign(text); }
    PlistKey(const std::string& text) : PlistKey(std::string_view(text)) {}
    PlistKey(const char* text) : PlistKey(std::string_view(text)) {}
    PlistKey(const PlistKey& other) noexcept : m_length(other.m_length)
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        if (m_length == sharedTag)
            block()->references.fetch_add(1, std::memory_order_relaxed);
    }
    PlistKey(PlistKey&& other) noexcept : m_length(other.m_length)
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.m_length = 0;
    }
    PlistKey& operator=(const PlistKey& other) noexcept
    {
        PlistKey copy(other);
        return *this = std::move(copy);
    }
    PlistKey& operator=(PlistKey&& other) noexcept
    {
        if (this != &other) {
            release();
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
            m_length = other.m_length;
            other.m_length = 0;
        }
        return *this;
    }
    ~PlistKey() { release(); }

    std::string_view view() const noexcept
    {
        if (m_length != sharedTag)
            return {m_bytes, m_length};
        const Shared* shared = block();
        return {shared->text(), shared->size};
    }
    std::string str() const { return std::string(view()); }
    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return m_length == 0; }
    const char* data() const noexcept { return view().data(); }
    // Whether the text lives in a shared block rather than inline.
    bool isShared() const noexcept { return m_length == sharedTag; }
    // The heap bytes a key of `length` bytes takes (0 when inline), for callers that budget memory.
    static constexpr std::size_t sharedBlockSize(std::size_t length) noexcept
    {
        return length <= inlineCapacity ? 0 : sizeof(Shared) + length;
    }

    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    friend bool operator==(const PlistKey& a, const PlistKey& b) noexcept
    {
        return (a.isShared() && b.isShared() && a.block() == b.block()) || a.view() == b.view();
    }
    friend bool operator==(const PlistKey& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const PlistKey& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const PlistKey& a, const char* b) noexcept { return a.view() == b; }
    friend auto operator<=>(const PlistKey& a, const PlistKey& b) noexcept { return a.view() <=> b.view(); }
    friend auto operator<=>(const PlistKey& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend auto operator<=>(const PlistKey& a, const std::string& b) noexcept { return a.view() <=> std::string_view(b); }
    friend auto operator<=>(const PlistKey& a, const char* b) noexcept { return a.view() <=> std::string_view(b); }

private:
    static constexpr std::uint8_t sharedTag = 0xFF;
    struct Shared {
        std::atomic<std::size_t> references;
        std::size_t size;
        const char* text() const noexcept { return reinterpret_cast<const char*>(this + 1); }
        char* text() noexcept { return reinterpret_cast<char*>(this + 1); }
    };

    Shared* block() const noexcept
    {
        Shared* shared;
        std::memcpy(&shared, m_bytes, sizeof shared);
        return shared;
    }
    void assign(std::string_view text);
    void release() noexcept
    {
        if (m_length == sharedTag)
            releaseShared();
    }
    void releaseShared() noexcept;

    alignas(8) char m_bytes[inlineCapacity + 1] = {};
    std::uint8_t m_length = 0; // the inline length, or sharedTag
};

std::ostream& operator<<(std::ostream& stream, const PlistKey& key);

// A property-list dictionary: string keys, unique, in insertion order. Equality ignores order.
class PlistDictionary {
public:
    PlistDictionary() = default;
    PlistDictionary(std::initializer_list<PlistEntry> entries);
    // Declared here and defaulted below PlistEntry, which must be complete to copy, move or destroy.
    PlistDictionary(const PlistDictionary& other);
    PlistDictionary(PlistDictionary&& other) noexcept;
    PlistDictionary& operator=(const PlistDictionary& other);
    PlistDictionary& operator=(PlistDictionary&& other) noexcept;
    ~PlistDictionary();

    std::size_t size() const;
    bool empty() const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    const Plist* find(std::string_view key) const;
    Plist* find(std::string_view key);
    // Sets the value of `key`, keeping its place when present, appending otherwise.
    void set(PlistKey key, Plist value);
    // Appends without looking for an existing key; the caller knows the key is new. The value is made in
    // place from `value` (a Plist or anything a Plist is made from).
    template <typename Key, typename Value> void appendUnchecked(Key&& key, Value&& value);
    bool erase(std::string_view key);
    // The value of `key`, inserted as an empty string when absent (like std::map).
    Plist& operator[](std::string_view key);

    std::vector<PlistEntry>::const_iterator begin() const;
    std::vector<PlistEntry>::const_iterator end() const;
    std::vector<PlistEntry>::iterator begin();
    std::vector<PlistEntry>::iterator end();
    const std::vector<PlistEntry>& entries() const { return m_entries; }
    void reserve(std::size_t count);

    bool operator==(const PlistDictionary& other) const;

private:
    std::vector<PlistEntry> m_entries;
};

using PlistArray = std::vector<Plist>;

// An integer above the signed 64-bit range; smaller values are always kept as std::int64_t.
struct PlistUnsigned {
    std::uint64_t value = 0;
    bool operator==(const PlistUnsigned&) const = default;
};

// One property-list value: string (UTF-8), integer, real, Boolean, date, data, array or dictionary.
class Plist {
public:
    enum class Type { String, Integer, Real, Boolean, Date, Data, Array, Dictionary };

    Plist() : m_value(std::string()) {}
    Plist(std::string value) : m_value(std::move(value)) {}
    Plist(std::string_view value) : m_value(std::string(value)) {}
    Plist(const char* value) : m_value(std::string(value)) {}
    Plist(bool value) : m_value(value) {}
    Plist(int value) : m_value(static_cast<std::int64_t>(value)) {}
    Plist(long value) : m_value(static_cast<std::int64_t>(value)) {}
    Plist(long long value) : m_value(static_cast<std::int64_t>(value)) {}
    Plist(unsigned value) : m_value(static_cast<std::int64_t>(value)) {}
    Plist(unsigned long value) { setUnsigned(value); }
    Plist(unsigned long long value) { setUnsigned(value); }
    Plist(double value) : m_value(value) {}
    Plist(Date value) : m_value(value) {}
    Plist(Bytes value) : m_value(std::move(value)) {}
    Plist(PlistArray value) : m_value(std::move(value)) {}
    Plist(PlistDictionary value) : m_value(std::move(value)) {}

    Type type() const;

    bool isString() const { return std::holds_alternative<std::string>(m_value); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_value) || std::holds_alternative<PlistUnsigned>(m_value); }
    bool isReal() const { return std::holds_alternative<double>(m_value); }
    bool isNumber() const { return isInteger() || isReal(); } // a Boolean is never a number
    bool isBoolean() const { return std::holds_alternative<bool>(m_value); }
    bool isDate() const { return std::holds_alternative<Date>(m_value); }
    bool isData() const { return std::holds_alternative<Bytes>(m_value); }
    bool isArray() const { return std::holds_alternative<PlistArray>(m_value); }
    bool isDictionary() const { return std::holds_alternative<PlistDictionary>(m_value); }
    // True for an integer above the signed 64-bit range.
    bool isUnsignedInteger() const { return std::holds_alternative<PlistUnsigned>(m_value); }

    // Typed views: null when the value is of another type.
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    std::string* string() { return std::get_if<std::string>(&m_value); }
    const bool* boolean() const { return std::get_if<bool>(&m_value); }
    const Date* date() const { return std::get_if<Date>(&m_value); }
    const Bytes* data() const { return std::get_if<Bytes>(&m_value); }
    const PlistArray* array() const { return std::get_if<PlistArray>(&m_value); }
    PlistArray* array() { return std::get_if<PlistArray>(&m_value); }
    const PlistDictionary* dictionary() const { return std::get_if<PlistDictionary>(&m_value); }
    PlistDictionary* dictionary() { return std::get_if<PlistDictionary>(&m_value); }

    // The exact integer, when this is an integer in the signed range.
    std::optional<std::int64_t> integer() const;
    // The integer as unsigned, when this is a non-negative integer.
    std::optional<std::uint64_t> unsignedInteger() const;
    // The real value of a real, or of an integer converted.
    std::optional<double> real() const;
    // "As Int64": an integer in range, or a finite real truncated toward zero when it fits; otherwise none.
    std::optional<std::int64_t> asInt64() const;

    // Dictionary member lookup; null when this is not a dictionary or the key is absent.
    const Plist* get(std::string_view key) const;
    Plist* get(std::string_view key);

    bool operator==(const Plist& other) const { return m_value == other.m_value; }

private:
    template <typename T> void setUnsigned(T value)
    {
        if (value > static_cast<T>(INT64_MAX))
            m_value = PlistUnsigned{static_cast<std::uint64_t>(value)};
        else
            m_value = static_cast<std::int64_t>(value);
    }

    std::variant<std::string, std::int64_t, PlistUnsigned, double, bool, Date, Bytes, PlistArray, PlistDictionary>
        m_value;
};

struct PlistEntry {
    PlistKey key;
    Plist value;
    bool operator==(const PlistEntry&) const = default;
};

inline Plist::Type Plist::type() const
{
    switch (m_value.index()) {
    case 0: return Type::String;
    case 1:
    case 2: return Type::Integer;
    case 3: return Type::Real;
    case 4: return Type::Boolean;
    case 5: return Type::Date;
    case 6: return Type::Data;
    case 7: return Type::Array;
    default: return Type::Dictionary;
    }
}

// Defined here, where PlistEntry is complete (clang insists).
inline PlistDictionary::PlistDictionary(const PlistDictionary&) = default;
inline PlistDictionary::PlistDictionary(PlistDictionary&&) noexcept = default;
inline PlistDictionary& PlistDictionary::operator=(const PlistDictionary&) = default;
inline PlistDictionary& PlistDictionary::operator=(PlistDictionary&&) noexcept = default;
inline PlistDictionary::~PlistDictionary() = default;
inline std::size_t PlistDictionary::size() const { return m_entries.size(); }
inline bool PlistDictionary::empty() const { return m_entries.empty(); }
inline void PlistDictionary::reserve(std::size_t count) { m_entries.reserve(count); }
inline std::vector<PlistEntry>::const_iterator PlistDictionary::begin() const { return m_entries.begin(); }
inline std::vector<PlistEntry>::const_iterator PlistDictionary::end() const { return m_entries.end(); }
inline std::vector<PlistEntry>::iterator PlistDictionary::begin() { return m_entries.begin(); }
inline std::vector<PlistEntry>::iterator PlistDictionary::end() { return m_entries.end(); }

template <typename Key, typename Value> void PlistDictionary::appendUnchecked(Key&& key, Value&& value)
{
#if defined(__cpp_aggregate_paren_init)
    m_entries.emplace_back(std::forward<Key>(key), std::forward<Value>(value)); // no intermediate moves
#else
    m_entries.push_back(PlistEntry{PlistKey(std::forward<Key>(key)), Plist(std::forward<Value>(value))});
#endif
}


// The one error of the property-list codecs; what() is a short lower-case description.
class PlistError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace DeviceCore
