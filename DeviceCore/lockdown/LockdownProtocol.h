#pragma once
#include <cstdint>

// The lockdown protocol (port 62078; frames of a 4-byte big-endian length and a property list), shared by
// the client and the simulated device.
namespace DeviceCore::LockdownProtocol {

constexpr std::uint16_t port = 62078;
constexpr const char* channelName = "lockdown";
constexpr const char* label = "Sorrelby";
constexpr const char* lockdownType = "com.apple.mobile.lockdown";

namespace Key {
constexpr const char* request = "Request";
constexpr const char* label = "Label";
constexpr const char* type = "Type";
constexpr const char* domain = "Domain";
constexpr const char* key = "Key";
constexpr const char* value = "Value";
constexpr const char* error = "Error";
constexpr const char* hostID = "HostID";
constexpr const char* systemBUID = "SystemBUID";
constexpr const char* sessionID = "SessionID";
constexpr const char* enableSessionSSL = "EnableSessionSSL";
constexpr const char* service = "Service";
constexpr const char* port = "Port";
constexpr const char* enableServiceSSL = "EnableServiceSSL";
} // namespace Key

namespace Request {
constexpr const char* queryType = "QueryType";
constexpr const char* getValue = "GetValue";
constexpr const char* startSession = "StartSession";
constexpr const char* stopSession = "StopSession";
constexpr const char* startService = "StartService";
} // namespace Request

namespace ErrorCode {
constexpr const char* passwordProtected = "PasswordProtected";
constexpr const char* invalidHostID = "InvalidHostID";
constexpr const char* invalidPairRecord = "InvalidPairRecord";
constexpr const char* missingPairRecord = "MissingPairRecord";
constexpr const char* userDeniedPairing = "UserDeniedPairing";
constexpr const char* pairingDialogResponsePending = "PairingDialogResponsePending";
constexpr const char* noPort = "NoPort"; // made by the client for a reply without a usable port
constexpr const char* missingValue = "MissingValue";
constexpr const char* sessionInactive = "SessionInactive";
constexpr const char* invalidService = "InvalidService";
constexpr const char* invalidRequest = "InvalidRequest";
} // namespace ErrorCode

} // namespace DeviceCore::LockdownProtocol
