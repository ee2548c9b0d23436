#pragma once
#include "DeviceCore/plist/Plist.h"
#include "DeviceCore/transport/ByteCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

// The device's file protocol (AFC): constants and the packet header, shared by the client and the
// simulated device. Every packet is a 40-byte header of unsigned 64-bit little-endian fields (magic,
// entire length, this length, packet number, operation) followed by its data.
namespace DeviceCore::AFCProtocol {

inline constexpr std::string_view magic = "CFA6LPAA";
inline constexpr std::size_t headerLength = 40;

namespace Offset {
inline constexpr std::size_t magic = 0;
inline constexpr std::size_t entireLength = 8;
inline constexpr std::size_t thisLength = 16;
inline constexpr std::size_t packetNumber = 24;
inline constexpr std::size_t operation = 32;
} // namespace Offset

enum class Operation : std::uint64_t {
    status = 1,
    data = 2,
    readDirectory = 3,
    removePath = 8,
    getFileInfo = 10,
    fileOpen = 13,
    fileRead = 15,
    fileClose = 20,
    removePathAndContents = 34,
};

// The operation with this code, or none for a code the protocol does not name here.
inline std::optional<Operation> operationFromCode(std::uint64_t code)
{
    switch (code) {
    case 1: case 2: case 3: case 8: case 10: case 13: case 15: case 20: case 34:
        return static_cast<Operation>(code);
    default:
        return std::nullopt;
    }
}

inline constexpr std::uint64_t code(Operation operation)
{
    return static_cast<std::uint64_t>(operation);
}

// Status codes of a status packet.
namespace Status {
inline constexpr std::uint64_t success = 0;
inline constexpr std::uint64_t unknownError = 1;
inline constexpr std::uint64_t noResources = 4;
inline constexpr std::uint64_t permissionDenied = 7;
inline constexpr std::uint64_t objectNotFound = 8;
inline constexpr std::uint64_t isDirectory = 9;
inline constexpr std::uint64_t notPermitted = 10;
inline constexpr std::uint64_t noSpaceLeft = 17;
} // namespace Status

// The open mode the client uses: read only.
inline constexpr std::uint64_t readOnlyMode = 1;

// File-information keys and the file types under "st_ifmt".
namespace InfoKey {
inline constexpr std::string_view size = "st_size";
inline constexpr std::string_view modified = "st_mtime";
inline constexpr std::string_view type = "st_ifmt";
} // namespace InfoKey
namespace FileType {
inline constexpr std::string_view regular = "S_IFREG";
inline constexpr std::string_view directory = "S_IFDIR";
inline constexpr std::string_view symlink = "S_IFLNK";
} // namespace FileType

// Writes the 40-byte header of a packet carrying `dataLength` bytes at `out`, in one piece: this length
// equals the entire length.
inline void storeHeader(std::uint8_t* out, std::uint64_t operation, std::uint64_t packetNumber,
                        std::uint64_t dataLength)
{
    for (std::size_t i = 0; i < magic.size(); ++i)
        out[i] = static_cast<std::uint8_t>(magic[i]);
    ByteCodec::storeUInt64LE(out + Offset::entireLength, headerLength + dataLength);
    ByteCodec::storeUInt64LE(out + Offset::thisLength, headerLength + dataLength);
    ByteCodec::storeUInt64LE(out + Offset::packetNumber, packetNumber);
    ByteCodec::storeUInt64LE(out + Offset::operation, operation);
}

inline Bytes header(std::uint64_t operation, std::uint64_t packetNumber, std::uint64_t dataLength)
{
    Bytes bytes(headerLength);
    storeHeader(bytes.data(), operation, packetNumber, dataLength);
    return bytes;
}

// The header followed by the data.
inline Bytes packet(std::uint64_t operation, std::uint64_t packetNumber, std::span<const std::uint8_t> data)
{
    Bytes bytes(headerLength + data.size());
    storeHeader(bytes.data(), operation, packetNumber, data.size());
    if (!data.empty())
        std::memcpy(bytes.data() + headerLength, data.data(), data.size());
    return bytes;
}

inline bool hasMagic(std::span<const std::uint8_t> header)
{
    if (header.size() < magic.size())
        return false;
    for (std::size_t i = 0; i < magic.size(); ++i) {
        if (header[i] != static_cast<std::uint8_t>(magic[i]))
            return false;
    }
    return true;
}

} // namespace DeviceCore::AFCProtocol
