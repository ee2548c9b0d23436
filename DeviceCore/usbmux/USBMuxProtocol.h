#pragma once
#include <cstdint>
#include <string>

// The usbmuxd wire protocol, shared by the client and the simulated multiplexer.
namespace DeviceCore::USBMuxProtocol {

// Header: four little-endian 32-bit words (total length including the header, version, message kind, tag),
// then an XML property-list dictionary.
constexpr std::uint32_t headerSize = 16;
constexpr std::uint32_t maximumMessage = 64 * 1024 * 1024; // total lengths must stay below this
constexpr std::uint32_t version = 1;
constexpr std::uint32_t messageKindPlist = 8;

constexpr std::uint16_t lockdownPort = 62078;

namespace Key {
constexpr const char* messageType = "MessageType";
constexpr const char* clientVersionString = "ClientVersionString";
constexpr const char* progName = "ProgName";
constexpr const char* libUSBMuxVersion = "kLibUSBMuxVersion";
constexpr const char* number = "Number";
constexpr const char* deviceList = "DeviceList";
constexpr const char* deviceID = "DeviceID";
constexpr const char* properties = "Properties";
constexpr const char* serialNumber = "SerialNumber";
constexpr const char* connectionType = "ConnectionType";
constexpr const char* productID = "ProductID";
constexpr const char* locationID = "LocationID";
constexpr const char* networkAddress = "NetworkAddress";
constexpr const char* escapedFullServiceName = "EscapedFullServiceName";
constexpr const char* interfaceIndex = "InterfaceIndex";
constexpr const char* portNumber = "PortNumber";
constexpr const char* pairRecordID = "PairRecordID";
constexpr const char* pairRecordData = "PairRecordData";
} // namespace Key

namespace MessageType {
constexpr const char* listDevices = "ListDevices";
constexpr const char* listen = "Listen";
constexpr const char* connect = "Connect";
constexpr const char* readPairRecord = "ReadPairRecord";
constexpr const char* result = "Result";
constexpr const char* attached = "Attached";
constexpr const char* detached = "Detached";
constexpr const char* paired = "Paired";
} // namespace MessageType

constexpr const char* progName = "Sorrelby";
constexpr const char* clientVersionString = "Sorrelby " SORRELBY_VERSION; // the project's version, set by the build
constexpr std::int64_t libUSBMuxVersion = 3;

namespace Result {
constexpr std::int64_t ok = 0;
constexpr std::int64_t badCommand = 1;
constexpr std::int64_t badDevice = 2;
constexpr std::int64_t connectionRefused = 3;
constexpr std::int64_t badVersion = 6;
} // namespace Result

// "success", "bad command", ... or "unknown".
inline std::string resultMeaning(std::int64_t number)
{
    switch (number) {
    case Result::ok: return "success";
    case Result::badCommand: return "bad command";
    case Result::badDevice: return "bad device";
    case Result::connectionRefused: return "connection refused";
    case Result::badVersion: return "bad version";
    default: return "unknown";
    }
}

} // namespace DeviceCore::USBMuxProtocol
