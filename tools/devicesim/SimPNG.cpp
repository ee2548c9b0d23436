/*
 * Writes small PNG images without an image or compression library. The pixel rows are built in
 * memory, wrapped in a zlib stream of stored blocks, and framed as chunks that each end in a
 * checksum. A second function hashes text into a colour, which gives repeatable colours for
 * gradients.
 */
#include "tools/devicesim/SimPNG.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace DeviceSim::SimPNG {

namespace {

// Entry n is the checksum state after shifting the eight bits of n through the CRC-32 polynomial,
// so appendChunk() can take a byte at a time.
const std::array<std::uint32_t, 256>& crcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> values{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
        return values;
    }();
    return table;
}

// Most significant byte first: 0x01020304 is appended as 01 02 03 04.
void appendBE32(DeviceCore::Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendChunk(DeviceCore::Bytes& out, const char type[4], const DeviceCore::Bytes& data)
{
    appendBE32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers type and data but not the length, so it starts from here.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t index = start; index < out.size(); ++index)
        crc = crcTable()[(crc ^ out[index]) & 0xFF] ^ (crc >> 8);
    appendBE32(out, crc ^ 0xFFFFFFFFu);
}

// A zlib stream of stored deflate blocks.
DeviceCore::Bytes zlibStored(const DeviceCore::Bytes& raw)
{
    // A stored block has a 16-bit length. 70000 bytes become a block of 65535 with flag 0 and a
    // last one of 4465 with flag 1; empty input still gets one final block.
    constexpr std::size_t maximumBlock = 65535;
    DeviceCore::Bytes out{0x78, 0x01};
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min(maximumBlock, raw.size() - offset);
        const bool last = offset + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length & 0xFF));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        // The length is followed by its complement: a length of 5 is written 05 00 FA FF.
        out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
        out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                   raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    // Adler-32 of the uncompressed bytes. For the single byte 1 both sums are 2, giving 00 02 00
    // 02.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    appendBE32(out, (b << 16) | a);
    return out;
}

// Computed in int, so falling values work: from 200 to 100 at step 1 of 4 gives 175. Zero steps,
// as in an image one row high, divide by 1 and give the start value.
std::uint8_t mix(std::uint8_t from, std::uint8_t to, int step, int steps)
{
    return static_cast<std::uint8_t>(from + (static_cast<int>(to) - from) * step / std::max(1, steps));
}

} // namespace

DeviceCore::Bytes gradient(int width, int height, Colour top, Colour bottom)
{
    width = std::max(1, width);
    height = std::max(1, height);
    DeviceCore::Bytes raw;
    // A row is one filter byte and three bytes a pixel, so 2 by 2 pixels need 14 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        const std::uint8_t r = mix(top.red, bottom.red, y, height - 1);
        const std::uint8_t g = mix(top.green, bottom.green, y, height - 1);
        const std::uint8_t b = mix(top.blue, bottom.blue, y, height - 1);
        for (int x = 0; x < width; ++x) {
            raw.push_back(r);
            raw.push_back(g);
            raw.push_back(b);
        }
    }
    DeviceCore::Bytes header;
    appendBE32(header, static_cast<std::uint32_t>(width));
    appendBE32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter method, no interlace

    DeviceCore::Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlibStored(raw));
    appendChunk(png, "IEND", {});
    return png;
}

Colour colourFor(std::string_view text)
{
    // The multiplication wraps at 32 bits by design. Each channel takes seven bits of the hash and
    // adds 64, so it lies between 64 and 191.
    std::uint32_t hash = 2166136261u;
    for (char c : text)
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    // Bright enough to be seen on a dark or a light Home Screen.
    return Colour{static_cast<std::uint8_t>(64 + (hash & 0x7F)), static_cast<std::uint8_t>(64 + ((hash >> 8) & 0x7F)),
                  static_cast<std::uint8_t>(64 + ((hash >> 16) & 0x7F))};
}

} // namespace DeviceSim::SimPNG
