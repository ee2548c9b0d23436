#pragma once

// Keys of the pair-record dictionary inside usbmuxd's "PairRecordData", shared with the simulated device.
namespace DeviceCore::PairRecordKeys {
constexpr const char* hostID = "HostID";
constexpr const char* systemBUID = "SystemBUID";
constexpr const char* hostCertificate = "HostCertificate";
constexpr const char* hostPrivateKey = "HostPrivateKey";
constexpr const char* deviceCertificate = "DeviceCertificate";
constexpr const char* rootCertificate = "RootCertificate";
constexpr const char* rootPrivateKey = "RootPrivateKey";
constexpr const char* wifiMACAddress = "WiFiMACAddress";
constexpr const char* escrowBag = "EscrowBag";
} // namespace DeviceCore::PairRecordKeys
