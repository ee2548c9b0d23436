#pragma once
#include "DeviceCore/plist/Plist.h"

#include <utility>

namespace DeviceCore {

// The client certificate and private key a TLS handshake presents. The key is DER (PKCS#8 or
// PKCS#1 RSA); it is a secret: never record, log or show it.
struct TLSIdentity {
    Bytes certificateDER;
    Bytes privateKey;

    TLSIdentity() = default;
    TLSIdentity(Bytes certificateDER, Bytes privateKey)
        : certificateDER(std::move(certificateDER)), privateKey(std::move(privateKey))
    {
    }

    bool operator==(const TLSIdentity&) const = default;
};

} // namespace DeviceCore
