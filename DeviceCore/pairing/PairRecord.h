#pragma once
#include "DeviceCore/pairing/TLSIdentity.h"
#include "DeviceCore/plist/Plist.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace DeviceCore {

// A pair record that cannot be used; what() says what is wrong, never what the record holds.
class PairRecordError : public std::runtime_error {
public:
    explicit PairRecordError(const std::string& text) : std::runtime_error("malformed pair record: " + text) {}
};

// The host's pairing data for one device. Certificates are kept as DER, the host key as DER; the
// record's certificates and keys may come as PEM text or DER, in data or string values.
// The record holds the host's private key: never record, log or show it.
struct PairRecord {
    std::string hostID;
    std::string systemBUID;
    Bytes hostCertificateDER;
    Bytes hostPrivateKey;                      // RSA, DER
    std::optional<Bytes> deviceCertificateDER; // the only certificate a device may present in TLS

    // Fails with PairRecordError when HostID, SystemBUID, the host certificate or the host key is
    // missing or unreadable, when the key is not RSA or does not belong to the certificate, or when
    // a device certificate is present but unreadable.
    static PairRecord fromPlist(const PlistDictionary& plist);

    TLSIdentity identity() const { return TLSIdentity(hostCertificateDER, hostPrivateKey); }

    bool operator==(const PairRecord&) const = default;
};

} // namespace DeviceCore
