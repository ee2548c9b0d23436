/*
 * Builds a PairRecord from a property list, bringing certificates and key to DER whichever form
 * they arrive in. Each item is fetched as bytes, parsed as PEM or DER, checked, then encoded again
 * from the parsed object. fromPlist stops at the first problem with a PairRecordError, and the
 * OpenSSL objects sit in smart pointers so that a throw releases them.
 */
#include "DeviceCore/pairing/PairRecord.h"

#include "DeviceCore/pairing/PairRecordKeys.h"

#include <memory>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace DeviceCore {

namespace {

// One deleter with an overload per OpenSSL type serves all three pointer aliases.
struct Free {
    void operator()(X509* x) const { X509_free(x); }
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(BIO* b) const { BIO_free(b); }
};
using X509Ptr = std::unique_ptr<X509, Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using BIOPtr = std::unique_ptr<BIO, Free>;

// Returns a copy of a data value, or the characters of a string value as bytes. Any other type
// counts as missing.
std::optional<Bytes> material(const PlistDictionary& plist, const char* key)
{
    const Plist* value = plist.find(key);
    if (!value)
        return std::nullopt;
    if (const Bytes* data = value->data())
        return *data;
    if (const std::string* text = value->string())
        return Bytes(text->begin(), text->end());
    return std::nullopt;
}

// Looks for the marker anywhere, so text in front of the PEM block does not make it pass for DER.
bool isPEM(const Bytes& bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()).find("-----BEGIN") !=
           std::string_view::npos;
}

X509Ptr readCertificate(const Bytes& bytes)
{
    X509Ptr certificate;
    if (isPEM(bytes)) {
        BIOPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
        certificate.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    } else {
        // d2i_X509 advances the pointer it is given, so it gets a separate one. A failed parse
        // returns null, which the caller must check.
        const unsigned char* p = bytes.data();
        certificate.reset(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    }
    // A failed parse leaves entries in this thread's OpenSSL error queue, which a later
    // SSL_get_error would take for its own failure.
    ERR_clear_error();
    return certificate;
}

Bytes certificateDER(X509* certificate)
{
    // Passing a null pointer makes OpenSSL allocate the buffer, which must be released with its
    // own free function after the copy.
    unsigned char* out = nullptr;
    const int length = i2d_X509(certificate, &out);
    if (length <= 0)
        return {};
    Bytes der(out, out + length);
    OPENSSL_free(out);
    return der;
}

KeyPtr readKey(const Bytes& bytes)
{
    KeyPtr key;
    if (isPEM(bytes)) {
        BIOPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
        // A key with a passphrase is not usable here: never prompt.
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
    } else {
        const unsigned char* p = bytes.data();
        key.reset(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(bytes.size())));
    }
    ERR_clear_error();
    return key;
}

Bytes keyDER(EVP_PKEY* key)
{
    unsigned char* out = nullptr;
    const int length = i2d_PrivateKey(key, &out);
    if (length <= 0)
        return {};
    Bytes der(out, out + length);
    // Wipes the temporary buffer before releasing it, because it holds the private key.
    OPENSSL_clear_free(out, static_cast<std::size_t>(length));
    return der;
}

std::string requiredString(const PlistDictionary& plist, const char* key)
{
    const Plist* value = plist.find(key);
    if (!value || !value->string())
        throw PairRecordError(std::string("no ") + key);
    return *value->string();
}

} // namespace

PairRecord PairRecord::fromPlist(const PlistDictionary& plist)
{
    PairRecord record;
    record.hostID = requiredString(plist, PairRecordKeys::hostID);
    record.systemBUID = requiredString(plist, PairRecordKeys::systemBUID);

    const auto hostCertificate = material(plist, PairRecordKeys::hostCertificate);
    if (!hostCertificate)
        throw PairRecordError("no host certificate");
    X509Ptr certificate = readCertificate(*hostCertificate);
    if (!certificate)
        throw PairRecordError("unreadable host certificate");
    record.hostCertificateDER = certificateDER(certificate.get());

    const auto hostKey = material(plist, PairRecordKeys::hostPrivateKey);
    if (!hostKey)
        throw PairRecordError("no host private key");
    KeyPtr key = readKey(*hostKey);
    if (!key)
        throw PairRecordError("unreadable host private key");
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        throw PairRecordError("the host key is not an RSA key");
    // Compares the certificate's public key with the one in the private key, so a mismatched pair
    // fails here and not during a handshake.
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        throw PairRecordError("the host key does not belong to the host certificate");
    }
    record.hostPrivateKey = keyDER(key.get());

    // A record without a device certificate is accepted, but TLSStream::connect refuses to start
    // without one to expect.
    if (const auto device = material(plist, PairRecordKeys::deviceCertificate)) {
        X509Ptr deviceCertificate = readCertificate(*device);
        if (!deviceCertificate)
            throw PairRecordError("unreadable device certificate");
        record.deviceCertificateDER = certificateDER(deviceCertificate.get());
    }
    return record;
}

} // namespace DeviceCore
