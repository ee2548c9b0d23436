/*
 * Converts unsigned integers of 16, 32 and 64 bits to and from bytes by shifting, so the result
 * does not depend on the host's byte order or on pointer alignment. The 64-bit loads are built
 * from two 32-bit ones, and the append functions grow the buffer and then call the matching store
 * on its new tail. Nothing here checks a pointer or a length.
 */
#pragma once
#include "DeviceCore/plist/Plist.h"

#include <cstdint>
#include <span>

namespace DeviceCore::ByteCodec {

// Fixed-width unsigned integers in either byte order. Loads read from the first bytes of `bytes`;
// the caller checks the length.

inline std::uint16_t loadUInt16BE(const std::uint8_t* p)
{
    // The bytes 0x12 0x34 give 0x1234; the shift is done in int, hence the cast back.
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t loadUInt32BE(const std::uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a byte of 0x80 or more shifted by 24
    // would reach the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint64_t loadUInt64BE(const std::uint8_t* p)
{
    return (std::uint64_t{loadUInt32BE(p)} << 32) | loadUInt32BE(p + 4);
}
inline std::uint16_t loadUInt16LE(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t loadUInt32LE(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t loadUInt64LE(const std::uint8_t* p)
{
    // The low half comes first in this order, so the word at p + 4 is the one shifted up.
    return std::uint64_t{loadUInt32LE(p)} | (std::uint64_t{loadUInt32LE(p + 4)} << 32);
}

inline void storeUInt16BE(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void storeUInt32BE(std::uint8_t* p, std::uint32_t v)
{
    // The shifts run 24, 16, 8, 0, so the highest byte lands at p[0]; the cast keeps the low 8
    // bits of each.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
inline void storeUInt64BE(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}
inline void storeUInt16LE(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void storeUInt32LE(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void storeUInt64LE(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void appendUInt16BE(Bytes& out, std::uint16_t v)
{
    // The tail pointer is taken after the resize, which may move the buffer.
    out.resize(out.size() + 2);
    storeUInt16BE(out.data() + out.size() - 2, v);
}
inline void appendUInt32BE(Bytes& out, std::uint32_t v)
{
    out.resize(out.size() + 4);
    storeUInt32BE(out.data() + out.size() - 4, v);
}
inline void appendUInt64BE(Bytes& out, std::uint64_t v)
{
    out.resize(out.size() + 8);
    storeUInt64BE(out.data() + out.size() - 8, v);
}
inline void appendUInt16LE(Bytes& out, std::uint16_t v)
{
    out.resize(out.size() + 2);
    storeUInt16LE(out.data() + out.size() - 2, v);
}
inline void appendUInt32LE(Bytes& out, std::uint32_t v)
{
    out.resize(out.size() + 4);
    storeUInt32LE(out.data() + out.size() - 4, v);
}
inline void appendUInt64LE(Bytes& out, std::uint64_t v)
{
    out.resize(out.size() + 8);
    storeUInt64LE(out.data() + out.size() - 8, v);
}

// The 16-bit value with its two bytes exchanged (host <-> network order of a port on this platform).
constexpr std::uint16_t swapUInt16(std::uint16_t v)
{
    // 0x1234 becomes 0x12 | 0x123400 = 0x123412 in int, and the cast drops the upper bits to leave
    // 0x3412.
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

} // namespace DeviceCore::ByteCodec
