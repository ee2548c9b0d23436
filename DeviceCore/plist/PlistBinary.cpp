/*
 * Converts between a Plist tree and the "bplist00" layout: header, objects, offset table, 32-byte
 * trailer. Decoding checks the trailer first, then follows references from the top object, finding
 * each object through the offset table and charging its decoded size against a budget. Encoding
 * takes two passes: flatten numbers the objects and records their references, then write emits
 * them in that order, because the width of a reference depends on the final object count. Reader
 * and writer both keep state for a single document, so each call to encode or decode makes a new
 * one.
 */
#include "DeviceCore/plist/PlistCodec.h"

#include "DeviceCore/plist/PlistCodecDetail.h"
#include "DeviceCore/plist/UTF8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

namespace DeviceCore {

namespace {

using PlistDetail::heapBlock;
using PlistDetail::maximumDepth;
using PlistDetail::stringHeap;

constexpr std::size_t headerSize = 8;
constexpr std::size_t trailerSize = 32;
// The array also holds a terminating NUL, so comparing and copying go by headerSize, not sizeof.
constexpr char magic[] = "bplist00";

// What the reader's own index costs per distinct key text: the map node, its bucket, the key's slot and its
// stamp (the map's copy of a long text is charged apart).
constexpr std::uint64_t keyIndexCost = 64 + 8 + sizeof(PlistKey) + sizeof(std::uint32_t);
// What a dictionary builder's index costs per entry (it makes one only for large dictionaries).
constexpr std::uint64_t builderIndexCost = 64;

// ---- reading ----

class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes)
    {
        // Must come first: the subtraction and the trailer reads below rely on it.
        if (bytes.size() < headerSize + trailerSize)
            throw PlistError("truncated binary plist");
        if (std::memcmp(bytes.data(), magic, headerSize) != 0)
            throw PlistError("not a binary plist");
        const std::size_t trailer = bytes.size() - trailerSize;
        m_offsetSize = bytes[trailer + 6];
        m_refSize = bytes[trailer + 7];
        m_objectCount = readUnsigned(trailer + 8, 8);
        m_topObject = readUnsigned(trailer + 16, 8);
        m_tableOffset = readUnsigned(trailer + 24, 8);
        // Checked before m_offsetSize is used as a divisor below, and because readUnsigned shifts
        // correctly only for widths 1 to 8.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            throw PlistError("invalid binary plist trailer");
        if (m_objectCount == 0 || m_topObject >= m_objectCount)
            throw PlistError("invalid binary plist trailer");
        // Dividing avoids a product that a huge object count could wrap. With the trailer at 68,
        // the table at 48 and 2-byte offsets, at most (68 - 48) / 2 = 10 objects pass. This also
        // keeps the allocation of m_active no larger than the input.
        if (m_tableOffset < headerSize || m_tableOffset > trailer ||
            m_objectCount > (trailer - m_tableOffset) / m_offsetSize)
            throw PlistError("invalid binary plist offset table");
        m_active.assign(m_objectCount, 0);
        m_budget = PlistDetail::binaryBudget(bytes.size());
    }

    Plist decode()
    {
        charge(sizeof(Plist));
        return object(m_topObject, 0);
    }

private:
    // A big-endian number of `size` bytes (1 to 8). Everything read lies before the 32-byte trailer or is
    // one of its fields, so eight bytes can always be loaded: no branch on the width.
    std::uint64_t readUnsigned(std::uint64_t at, unsigned size) const
    {
        // Loads eight bytes, then drops those past the number. For size 2 and bytes 01 02, the
        // swap puts 0x0102 in the top 16 bits and the shift by 48 leaves 0x0102. The swap presumes
        // a little-endian host.
        std::uint64_t value;
        std::memcpy(&value, m_bytes.data() + at, 8);
        value = __builtin_bswap64(value);
        return size == 8 ? value : value >> (64 - 8 * size);
    }

    // Compares before subtracting, since the unsigned budget would wrap. Nothing is refunded: a
    // string or container reached through several references pays each time it is decoded as a
    // value, which is what bounds expansion through sharing.
    void charge(std::uint64_t cost)
    {
        if (cost > m_budget)
            throw PlistError("binary plist expands beyond its budget");
        m_budget -= cost;
    }

    // Needs index < m_objectCount, which keeps the read inside the table. The result always points
    // at a byte before the table, so callers may read the marker there without another check.
    std::uint64_t offsetOf(std::uint64_t index) const
    {
        const std::uint64_t offset = readUnsigned(m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (offset < headerSize || offset >= m_tableOffset)
            throw PlistError("binary plist object offset out of range");
        return offset;
    }

    // `at` must lie in content that counted has already checked. The result can index m_active and
    // m_keySlots directly.
    std::uint64_t reference(std::uint64_t at) const
    {
        const std::uint64_t ref = readUnsigned(at, m_refSize);
        if (ref >= m_objectCount)
            throw PlistError("binary plist object reference out of range");
        return ref;
    }

    // The element count of the object at `offset` and where its content starts; the content of
    // `count` items of `unit` bytes must lie before the offset table.
    std::pair<std::uint64_t, std::uint64_t> counted(std::uint64_t offset, std::uint64_t unit) const
    {
        // A low nibble of 15 means that an integer object with the real count follows. For 5F 10
        // 14 at offset 100, the marker at 101 gives a 1-byte count, so count is 20 and start
        // becomes 103.
        std::uint64_t count = m_bytes[offset] & 0x0F;
        std::uint64_t start = offset + 1;
        if (count == 0x0F) {
            if (start >= m_tableOffset)
                throw PlistError("truncated binary plist object");
            const std::uint8_t marker = m_bytes[start];
            if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
                throw PlistError("invalid binary plist count");
            const unsigned size = 1u << (marker & 0x0F);
            if (size > m_tableOffset - start - 1)
                throw PlistError("truncated binary plist object");
            count = readUnsigned(start + 1, size);
            if (size == 8 && (count >> 63) != 0)
                throw PlistError("invalid binary plist count");
            start += 1 + size;
        }
        // Dividing keeps count * unit from wrapping: with 10 bytes left and a unit of 2, a count
        // of 5 passes and 6 is refused. Callers then read the content without further bounds
        // checks.
        if (start > m_tableOffset || count > (m_tableOffset - start) / unit)
            throw PlistError("truncated binary plist object");
        return {count, start};
    }

    // ORs all bytes together, eight at a time, so that one test at the end tells whether any has
    // its top bit set. Pure ASCII is copied as it is; anything else goes through sanitizeUTF8.
    std::string asciiString(std::uint64_t offset)
    {
        const auto [count, start] = counted(offset, 1);
        charge(stringHeap(count));
        const auto* p = reinterpret_cast<const char*>(m_bytes.data() + start);
        std::uint64_t high = 0, i = 0;
        for (; i + 8 <= count; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            high |= word;
        }
        for (; i < count; ++i)
            high |= static_cast<unsigned char>(p[i]);
        if (high & 0x8080808080808080ull) {
            // Each bad byte becomes three, and the text may grow past its reserve once.
            charge(stringHeap(3 * count + 16) - stringHeap(count));
            return sanitizeUTF8(std::string_view(p, count));
        }
        return std::string(p, count);
    }

    std::string utf16String(std::uint64_t offset)
    {
        const auto [count, start] = counted(offset, 2);
        // Three bytes per unit is the worst case: a single unit needs at most three, and a
        // surrogate pair needs four for two units. The text therefore never outgrows its reserve
        // or the amount charged.
        charge(stringHeap(count * 3));
        std::string text;
        text.reserve(count * 3);
        const std::uint8_t* p = m_bytes.data() + start;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t unit = (std::uint32_t(p[2 * i]) << 8) | p[2 * i + 1];
            // A low half is met here only when no high half came before it, as a proper pair is
            // consumed whole below.
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                throw PlistError("unpaired surrogate in binary plist string");
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (i + 1 >= count)
                    throw PlistError("unpaired surrogate in binary plist string");
                const std::uint32_t low = (std::uint32_t(p[2 * i + 2]) << 8) | p[2 * i + 3];
                if (low < 0xDC00 || low > 0xDFFF)
                    throw PlistError("unpaired surrogate in binary plist string");
                // Joins ten bits from each half. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                // Skips the low half, which the next turn would otherwise refuse as unpaired.
                ++i;
            }
            appendUTF8(text, unit);
        }
        return text;
    }

    // Keys repeat in every dictionary of a kind: each key object is decoded once, and equal key texts share
    // one number, so that repeated keys in a dictionary are found without comparing texts.
    std::uint32_t keyNumber(std::uint64_t index)
    {
        // Made when the first key is read, so a plist without any keys does not pay for it. It is
        // never resized afterwards, which keeps the `slot` reference below valid.
        if (m_keySlots.empty()) {
            charge(heapBlock(m_objectCount * sizeof(std::uint32_t)));
            m_keySlots.assign(m_objectCount, 0);
        }
        std::uint32_t& slot = m_keySlots[index];
        if (slot != 0)
            return slot - 1;
        const std::uint64_t offset = offsetOf(index);
        std::string text;
        switch (m_bytes[offset] >> 4) {
        case 0x5: text = asciiString(offset); break;
        case 0x6: text = utf16String(offset); break;
        default: throw PlistError("binary plist dictionary key is not a string");
        }
        // The new number is the current size of m_keys, so the text must be appended there before
        // another key is numbered. If "a" and "b" have numbers 0 and 1, a second object with the
        // text "a" gets 0 again, and its slot stores 1.
        const auto [it, inserted] = m_keyNumbers.try_emplace(std::move(text), static_cast<std::uint32_t>(m_keys.size()));
        if (inserted) {
            // The index's own copy of the text, and the one key every dictionary's entry shares.
            charge(keyIndexCost + stringHeap(it->first.size()) + PlistDetail::keyHeap(it->first.size()));
            m_keys.emplace_back(it->first);
            m_keyStamps.push_back(0);
        }
        slot = it->second + 1;
        return it->second;
    }

    // The content is `count` key references followed by `count` value references: with count 3,
    // start 50 and 2-byte references, keys lie at 50, 52, 54 and values begin at 56. All keys are
    // read before any value, which decides between the plain append and the slower builder.
    PlistDictionary dictionary(std::uint64_t count, std::uint64_t start, int depth)
    {
        charge(heapBlock(count * sizeof(PlistEntry))); // before the entries are made
        const std::uint64_t values = start + count * m_refSize;
        // Look for a repeated key first: the values' own dictionaries use the stamps too.
        if (++m_stamp == 0) {
            // Once the counter wraps, old stamps could match new ones and report false repeats.
            // Restarting at 1 keeps 0 for keys that no dictionary has stamped yet.
            std::fill(m_keyStamps.begin(), m_keyStamps.end(), 0);
            m_stamp = 1;
        }
        // The key numbers wait on a stack shared with the dictionaries inside: each reads its own range.
        const std::size_t first = m_keyNumberStack.size();
        // Cuts the stack back on return and on a throw alike. Inner dictionaries push above this
        // range and remove their own part, so first + i stays right; a pointer into the stack
        // would not, as their pushes may move it.
        struct Pop {
            std::vector<std::uint32_t>& stack;
            std::size_t size;
            ~Pop() { stack.resize(size); }
        } pop{m_keyNumberStack, first};
        bool repeated = false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t number = keyNumber(reference(start + i * m_refSize));
            // A stamp equal to m_stamp can only come from an earlier entry of this same
            // dictionary, because no value has been read since the stamp was taken.
            repeated = repeated || m_keyStamps[number] == m_stamp;
            m_keyStamps[number] = m_stamp;
            m_keyNumberStack.push_back(number);
        }
        // The append path further down does not look for duplicates and would keep both entries,
        // so repeated keys need the builder.
        if (repeated) {
            if (count > PlistDetail::linearKeySearchLimit)
                charge(count * builderIndexCost);
            PlistDetail::DictionaryBuilder builder(count);
            for (std::uint64_t i = 0; i < count; ++i) {
                PlistKey name = m_keys[m_keyNumberStack[first + i]]; // before the value adds keys
                builder.add(std::move(name), object(reference(values + i * m_refSize), depth + 1));
            }
            return builder.finish();
        }
        PlistDictionary dictionary;
        // The keys are known to be distinct here, which is what makes appendUnchecked correct.
        dictionary.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            // A copy (no allocation): reading the value may add keys, which moves the others.
            PlistKey name = m_keys[m_keyNumberStack[first + i]];
            object(reference(values + i * m_refSize), depth + 1, ToDictionary{dictionary, name});
        }
        return dictionary;
    }

    // `size` comes from the marker's low nibble and may be as large as 32768, so the room is
    // checked first and then only 4 and 8 are accepted. As the offset lies before the table, the
    // subtraction cannot wrap.
    double realAt(std::uint64_t offset, unsigned size) const
    {
        if (size > m_tableOffset - offset - 1)
            throw PlistError("truncated binary plist object");
        if (size == 4)
            return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(readUnsigned(offset + 1, 4))));
        if (size == 8)
            return std::bit_cast<double>(readUnsigned(offset + 1, 8));
        throw PlistError("invalid binary plist real");
    }

    // Widths of 1, 2 and 4 bytes are unsigned, while 8 bytes are signed: a single FF is 255, but
    // eight of them are -1.
    Plist integerAt(std::uint64_t offset, unsigned sizeExponent) const
    {
        if (sizeExponent > 4)
            throw PlistError("invalid binary plist integer");
        const unsigned size = 1u << sizeExponent;
        if (size > m_tableOffset - offset - 1)
            throw PlistError("truncated binary plist object");
        if (size <= 4)
            return Plist(static_cast<long long>(readUnsigned(offset + 1, size)));
        if (size == 8)
            return Plist(static_cast<long long>(readUnsigned(offset + 1, 8)));
        // 16 bytes, signed: the high half is all zero (0 .. 2^64-1) or all one (a negative 64-bit value).
        const std::uint64_t high = readUnsigned(offset + 1, 8);
        const std::uint64_t low = readUnsigned(offset + 9, 8);
        if (high == 0)
            return Plist(static_cast<unsigned long long>(low));
        // The low half's top bit must agree with the sign. All ones above a low half of 0 would be
        // -2^64, which no 64-bit type holds, so it is refused.
        if (high == ~0ull && (low >> 63) != 0)
            return Plist(static_cast<long long>(low));
        throw PlistError("binary plist integer out of range");
    }

    // Where a read value goes: made in place as the next array element, dictionary entry or the result.
    struct ToArray {
        PlistArray& array;
        template <typename V> void operator()(V&& value) const { array.emplace_back(std::forward<V>(value)); }
    };
    // The key is moved out, so one ToDictionary serves a single value. It is called only after the
    // value has been read completely, so no reference to an entry is held while nested objects are
    // decoded.
    struct ToDictionary {
        PlistDictionary& dictionary;
        PlistKey& key;
        template <typename V> void operator()(V&& value) const
        {
            dictionary.appendUnchecked(std::move(key), std::forward<V>(value));
        }
    };
    struct ToResult {
        Plist& result;
        template <typename V> void operator()(V&& value) const { result = Plist(std::forward<V>(value)); }
    };

    Plist object(std::uint64_t index, int depth)
    {
        Plist result;
        object(index, depth, ToResult{result});
        return result;
    }

    // Reads object `index` and hands what a Plist is made of to `put`, so that containers make their
    // elements in place.
    template <typename Put> void object(std::uint64_t index, int depth, const Put& put)
    {
        // The top object has depth 0, so maximumDepth itself is still accepted. The limit bounds
        // the recursion of long chains that have no cycle, which Guard would not notice.
        if (depth > maximumDepth)
            throw PlistError("nesting too deep");
        const std::uint64_t offset = offsetOf(index);
        const std::uint8_t marker = m_bytes[offset];
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08)
                return put(false);
            if (marker == 0x09)
                return put(true);
            break;
        case 0x1: return put(integerAt(offset, marker & 0x0F));
        // The low nibble is an exponent: 0x22 is a 4-byte float and 0x23 an 8-byte double.
        case 0x2: return put(realAt(offset, 1u << (marker & 0x0F)));
        case 0x3:
            if (marker == 0x33)
                return put(Date{realAt(offset, 8)});
            break;
        case 0x4: {
            const auto [count, start] = counted(offset, 1);
            charge(heapBlock(count));
            const std::uint8_t* p = m_bytes.data() + start;
            return put(Bytes(p, p + count));
        }
        case 0x5: return put(asciiString(offset));
        case 0x6: return put(utf16String(offset));
        case 0xA: {
            const auto [count, start] = counted(offset, m_refSize);
            // Held until the finished array has been handed over. One array referenced twice side
            // by side is fine, since its mark is cleared after the first reading; only a reference
            // from within itself fails.
            Guard guard(*this, index);
            charge(heapBlock(count * sizeof(Plist))); // before the slots are made
            PlistArray array;
            array.reserve(count);
            for (std::uint64_t i = 0; i < count; ++i)
                object(reference(start + i * m_refSize), depth + 1, ToArray{array});
            return put(std::move(array));
        }
        case 0xD: {
            // An entry takes two references, one for the key and one for the value, hence the
            // doubled unit.
            const auto [count, start] = counted(offset, 2 * std::uint64_t(m_refSize));
            Guard guard(*this, index);
            return put(dictionary(count, start, depth));
        }
        default:
            break;
        }
        throw PlistError("unsupported binary plist object");
    }

    // Marks a container as being read, so that a reference back to it is seen as a cycle.
    struct Guard {
        // Throws before setting the mark. The destructor of a guard that failed to construct does
        // not run, so the mark stays with the outer guard that owns it.
        Guard(BinaryReader& reader, std::uint64_t index) : reader(reader), index(index)
        {
            if (reader.m_active[index])
                throw PlistError("binary plist reference cycle");
            reader.m_active[index] = 1;
        }
        ~Guard() { reader.m_active[index] = 0; }
        BinaryReader& reader;
        std::uint64_t index;
    };

    std::span<const std::uint8_t> m_bytes;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_tableOffset = 0;
    // What is left to spend; it only goes down.
    std::uint64_t m_budget = 0;
    std::vector<std::uint8_t> m_active;
    std::vector<std::uint32_t> m_keySlots; // per object: 1 + its key number, 0 when not read as a key
    std::unordered_map<std::string, std::uint32_t> m_keyNumbers;
    std::vector<PlistKey> m_keys;              // by key number
    std::vector<std::uint32_t> m_keyStamps;    // by key number: the dictionary that last used it
    std::vector<std::uint32_t> m_keyNumberStack; // the key numbers of the dictionaries being read
    std::uint32_t m_stamp = 0;
};

// ---- writing ----

unsigned widthFor(std::uint64_t value)
{
    // Results are powers of two, which putInteger relies on to derive its size exponent. 255 takes
    // 1 byte, 256 takes 2 and 65536 takes 4.
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFFull) return 4;
    return 8;
}

// Folds the high bits into the low ones. Small whole-number doubles differ only in their upper
// bits and would crowd into few buckets if a table used the low bits unmixed.
struct BitsHash {
    std::size_t operator()(std::uint64_t value) const noexcept
    {
        value ^= value >> 33;
        value *= 0xff51afd7ed558ccdull;
        value ^= value >> 33;
        return static_cast<std::size_t>(value);
    }
};

// Good for one encode: the tables are not cleared and the output is moved out. Objects and map
// keys point into the tree being encoded, so it must stay alive and unchanged until encode
// returns.
class BinaryWriter {
public:
    Bytes encode(const Plist& root)
    {
        // Flattening the root first gives it number 0, the top object that the trailer names.
        flatten(root, 0);
        // The width must hold the highest number, not the count: 256 objects end at 255 and need 1
        // byte, 257 need 2. There is always at least the root, so the subtraction cannot wrap.
        m_refSize = widthFor(m_objects.size() - 1);
        m_out.reserve(64 + m_objects.size() * 16);
        m_out.insert(m_out.end(), magic, magic + headerSize);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(m_objects.size());
        for (const Object& object : m_objects) {
            offsets.push_back(m_out.size());
            write(object);
        }
        const std::uint64_t tableOffset = m_out.size();
        // Offsets grow with each object, so the last one is the largest and sets the width for
        // all.
        const unsigned offsetSize = widthFor(offsets.back());
        for (const std::uint64_t offset : offsets)
            putUnsigned(offset, offsetSize);
        // The trailer: 6 zero bytes, 2 widths and three 8-byte numbers make the 32 bytes that the
        // reader expects.
        m_out.insert(m_out.end(), 6, 0);
        m_out.push_back(static_cast<std::uint8_t>(offsetSize));
        m_out.push_back(static_cast<std::uint8_t>(m_refSize));
        putUnsigned(m_objects.size(), 8);
        putUnsigned(0, 8);
        putUnsigned(tableOffset, 8);
        return std::move(m_out);
    }

private:
    enum class Kind : std::uint8_t { Value, Key };
    struct Object {
        Kind kind;
        const Plist* value;     // for Kind::Value
        std::string_view key;   // for Kind::Key
        std::uint64_t refs;     // containers: where their references start in m_refs
    };

    std::uint64_t add(Object object)
    {
        m_objects.push_back(object);
        return m_objects.size() - 1;
    }

    // Equal scalars are written once and shared; containers are written each time they occur.
    std::uint64_t stringObject(std::string_view text, Kind kind, const Plist* value)
    {
        // Keys and string values share this table, so a key "Name" and a value "Name" become one
        // object, of whichever kind came first. Both kinds are written through putString, so the
        // bytes are the same. The size passed is the number that add is about to give.
        auto [it, inserted] = m_strings.try_emplace(text, m_objects.size());
        if (inserted)
            add(Object{kind, value, text, 0});
        return it->second;
    }

    // Each type has its own table because equal bits can mean different values: integer 1 and true
    // are both 1. Comparing reals by bits keeps 0.0 and -0.0 apart and lets identical NaNs be
    // shared.
    std::uint64_t scalar(std::unordered_map<std::uint64_t, std::uint64_t, BitsHash>& table, std::uint64_t bits,
                         const Plist& value)
    {
        auto [it, inserted] = table.try_emplace(bits, m_objects.size());
        if (inserted)
            add(Object{Kind::Value, &value, {}, 0});
        return it->second;
    }

    std::uint64_t flatten(const Plist& value, int depth)
    {
        if (depth > maximumDepth)
            throw PlistError("nesting too deep");
        switch (value.type()) {
        case Plist::Type::String: return stringObject(*value.string(), Kind::Value, &value);
        case Plist::Type::Integer:
            // Signed and unsigned values are kept apart because -1 and 2^64-1 have the same 64
            // bits.
            if (auto signedValue = value.integer())
                return scalar(m_integers, static_cast<std::uint64_t>(*signedValue), value);
            return scalar(m_unsigned, *value.unsignedInteger(), value);
        case Plist::Type::Real: return scalar(m_reals, std::bit_cast<std::uint64_t>(*value.real()), value);
        case Plist::Type::Boolean: return scalar(m_booleans, *value.boolean() ? 1 : 0, value);
        case Plist::Type::Date: return scalar(m_dates, std::bit_cast<std::uint64_t>(value.date()->secondsSince2001), value);
        case Plist::Type::Data: {
            const Bytes& bytes = *value.data();
            const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // Separate from m_strings, so that data with the same bytes as a string keeps its own
            // type.
            auto [it, inserted] = m_data.try_emplace(view, m_objects.size());
            if (inserted)
                add(Object{Kind::Value, &value, {}, 0});
            return it->second;
        }
        case Plist::Type::Array: {
            const PlistArray& array = *value.array();
            const std::uint64_t refs = m_refs.size();
            // The container takes its number and its block of m_refs before its children are
            // visited. That keeps the block contiguous: an outer array of two owns slots 0 and 1,
            // and its first inner array starts at 2.
            const std::uint64_t index = add(Object{Kind::Value, &value, {}, refs});
            m_refs.resize(refs + array.size());
            // Nested calls may move m_refs. The right side of an assignment is evaluated first, so
            // the slot is looked up only after flatten returns; a reference taken beforehand could
            // dangle.
            for (std::size_t i = 0; i < array.size(); ++i)
                m_refs[refs + i] = flatten(array[i], depth + 1);
            return index;
        }
        case Plist::Type::Dictionary: {
            const PlistDictionary& dictionary = *value.dictionary();
            const std::uint64_t refs = m_refs.size();
            const std::uint64_t index = add(Object{Kind::Value, &value, {}, refs});
            const std::size_t count = dictionary.size();
            // Keys fill the first half and values the second, the order in which the format stores
            // them.
            m_refs.resize(refs + 2 * count);
            const auto& entries = dictionary.entries();
            for (std::size_t i = 0; i < count; ++i)
                m_refs[refs + i] = stringObject(entries[i].key.view(), Kind::Key, nullptr);
            for (std::size_t i = 0; i < count; ++i)
                m_refs[refs + count + i] = flatten(entries[i].value, depth + 1);
            return index;
        }
        }
        throw PlistError("unsupported value");
    }

    void putUnsigned(std::uint64_t value, unsigned size)
    {
        for (unsigned i = size; i-- > 0;)
            m_out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    // Negative numbers take the full 8 bytes, since shorter widths are read back as unsigned. 300
    // needs 2 bytes, whose exponent is 1, so it becomes 11 01 2C.
    void putInteger(std::int64_t value)
    {
        if (value < 0) {
            m_out.push_back(0x13);
            putUnsigned(static_cast<std::uint64_t>(value), 8);
            return;
        }
        const unsigned size = widthFor(static_cast<std::uint64_t>(value));
        m_out.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(size)));
        putUnsigned(static_cast<std::uint64_t>(value), size);
    }

    void putMarker(std::uint8_t type, std::uint64_t count)
    {
        // Counts to 14 fit in the nibble, as 15 announces a separate integer. A string of 20 ASCII
        // characters starts with 5F 10 14.
        if (count < 15) {
            m_out.push_back(static_cast<std::uint8_t>(type | count));
            return;
        }
        m_out.push_back(static_cast<std::uint8_t>(type | 0x0F));
        putInteger(static_cast<std::int64_t>(count));
    }

    void putString(std::string_view text)
    {
        bool ascii = true;
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii) {
            putMarker(0x50, text.size());
            m_out.insert(m_out.end(), text.begin(), text.end());
            return;
        }
        // The loop below trusts lead bytes and reads continuation bytes without checking the
        // length, so invalid text must be refused here.
        if (!isValidUTF8(text))
            throw PlistError("string is not valid utf-8");
        // The units are collected first because their count has to be written ahead of them. The
        // buffer is reused from string to string.
        m_units.clear();
        for (std::size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            std::uint32_t code = 0;
            std::size_t length = 1;
            if (c < 0x80)
                code = c;
            else if (c < 0xE0)
                code = c & 0x1F, length = 2;
            else if (c < 0xF0)
                code = c & 0x0F, length = 3;
            else
                code = c & 0x07, length = 4;
            for (std::size_t k = 1; k < length; ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            i += length;
            // Splits what a single unit cannot hold: 0x1F600 leaves 0xF600, whose upper bits 0x3D
            // give D83D and whose lower ten bits 0x200 give DE00.
            if (code >= 0x10000) {
                code -= 0x10000;
                m_units.push_back(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
                m_units.push_back(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
            } else {
                m_units.push_back(static_cast<std::uint16_t>(code));
            }
        }
        // The count is in 16-bit units, not bytes or characters, so a surrogate pair counts as
        // two.
        putMarker(0x60, m_units.size());
        for (const std::uint16_t unit : m_units) {
            m_out.push_back(static_cast<std::uint8_t>(unit >> 8));
            m_out.push_back(static_cast<std::uint8_t>(unit));
        }
    }

    // Does not recurse: children are objects of their own in m_objects, and a container writes
    // only the numbers that flatten recorded for it.
    void write(const Object& object)
    {
        if (object.kind == Kind::Key) {
            putString(object.key);
            return;
        }
        const Plist& value = *object.value;
        switch (value.type()) {
        case Plist::Type::String: putString(*value.string()); break;
        case Plist::Type::Integer:
            if (auto signedValue = value.integer()) {
                putInteger(*signedValue);
            } else {
                // Values above the signed range need the 16-byte form with a zero high half; in 8
                // bytes they would be read back as negative.
                m_out.push_back(0x14);
                putUnsigned(0, 8);
                putUnsigned(*value.unsignedInteger(), 8);
            }
            break;
        case Plist::Type::Real:
            m_out.push_back(0x23);
            putUnsigned(std::bit_cast<std::uint64_t>(*value.real()), 8);
            break;
        case Plist::Type::Boolean: m_out.push_back(*value.boolean() ? 0x09 : 0x08); break;
        case Plist::Type::Date:
            m_out.push_back(0x33);
            putUnsigned(std::bit_cast<std::uint64_t>(value.date()->secondsSince2001), 8);
            break;
        case Plist::Type::Data: {
            const Bytes& bytes = *value.data();
            putMarker(0x40, bytes.size());
            m_out.insert(m_out.end(), bytes.begin(), bytes.end());
            break;
        }
        case Plist::Type::Array: {
            const std::size_t count = value.array()->size();
            putMarker(0xA0, count);
            for (std::size_t i = 0; i < count; ++i)
                putUnsigned(m_refs[object.refs + i], m_refSize);
            break;
        }
        case Plist::Type::Dictionary: {
            const std::size_t count = value.dictionary()->size();
            putMarker(0xD0, count);
            // One loop is enough, as the block already holds all keys followed by all values.
            for (std::size_t i = 0; i < 2 * count; ++i)
                putUnsigned(m_refs[object.refs + i], m_refSize);
            break;
        }
        }
    }

    // The position in this vector is the object's number in the file.
    std::vector<Object> m_objects;
    // Reference blocks of all containers, each starting at its object's `refs`.
    std::vector<std::uint64_t> m_refs;
    std::unordered_map<std::string_view, std::uint64_t> m_strings;
    std::unordered_map<std::string_view, std::uint64_t> m_data;
    std::unordered_map<std::uint64_t, std::uint64_t, BitsHash> m_integers, m_unsigned, m_reals, m_booleans, m_dates;
    std::vector<std::uint16_t> m_units;
    Bytes m_out;
    unsigned m_refSize = 1;
};

} // namespace

namespace PlistBinary {

Bytes encode(const Plist& value)
{
    BinaryWriter writer;
    return writer.encode(value);
}

Plist decode(std::span<const std::uint8_t> bytes)
{
    BinaryReader reader(bytes);
    return reader.decode();
}

} // namespace PlistBinary

} // namespace DeviceCore
