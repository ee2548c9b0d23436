#pragma once
#include "DeviceCore/plist/Plist.h"

#include <string>

namespace DeviceSim {

// A certificate and its RSA key, as DER and PEM.
struct SimIdentity {
    DeviceCore::Bytes certificateDER;
    DeviceCore::Bytes keyDER;
    std::string certificatePEM;
    std::string keyPEM; // the traditional "RSA PRIVATE KEY" form
};

// Certificates generated once per process when a simulator first needs them; no key is stored anywhere.
// root signs host, device and otherDevice; otherDevice is what a device with the wrong certificate shows.
struct SimPKI {
    SimIdentity root;
    SimIdentity host;
    SimIdentity device;
    SimIdentity otherDevice;

    static const SimPKI& shared();
    // A fresh self-signed identity (for tests that need an unrelated certificate).
    static SimIdentity makeSelfSigned(const std::string& commonName);

    // A pair record of the shared identities, with PEM certificates and keys in data values.
    DeviceCore::PlistDictionary pairRecord(const std::string& hostID, const std::string& systemBUID) const;
};

} // namespace DeviceSim
