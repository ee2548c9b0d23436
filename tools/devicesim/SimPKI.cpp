/*
 * Generates RSA keys and X.509 certificates with OpenSSL and packs them into pair records. One
 * helper makes each identity, either self-signed or signed by an issuer, and encodes it as DER and
 * PEM. The shared set is built on first use and then stays the same for the life of the process,
 * so a pair record's host and device certificates chain to the root stored beside them.
 */
#include "tools/devicesim/SimPKI.h"

#include "DeviceCore/pairing/PairRecordKeys.h"

#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace DeviceSim {

using namespace DeviceCore;

namespace {

// One deleter with an overload for each OpenSSL type, so unique_ptr frees these objects also when
// make() throws.
struct Free {
    void operator()(X509* x) const { X509_free(x); }
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(BIO* b) const { BIO_free(b); }
};

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text has to be copied before the BIO is
    // freed.
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// Keeps the live OpenSSL objects beside the encoded identity, because an issuer's certificate and
// key are needed to sign others. Callers that only want the encoded form let the objects go.
struct Made {
    SimIdentity identity;
    std::unique_ptr<X509, Free> certificate;
    std::unique_ptr<EVP_PKEY, Free> key;
};

// With a null issuer the certificate is signed by its own key and names itself as issuer.
Made make(const std::string& commonName, long serial, const Made* issuer)
{
    Made made;
    made.key.reset(EVP_RSA_gen(2048));
    made.certificate.reset(X509_new());
    if (!made.key || !made.certificate)
        throw std::runtime_error("cannot generate a certificate");
    X509* x = made.certificate.get();
    // The version field counts from zero, so 2 means X.509 version 3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Starting an hour in the past tolerates a verifier whose clock runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 10L * 365 * 24 * 3600);
    X509_set_pubkey(x, made.key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->certificate.get()) : name);
    if (!X509_sign(x, issuer ? issuer->key.get() : made.key.get(), EVP_sha256()))
        throw std::runtime_error("cannot sign a certificate");

    unsigned char* out = nullptr;
    int length = i2d_X509(x, &out);
    made.identity.certificateDER.assign(out, out + length);
    OPENSSL_free(out);
    // i2d allocates a buffer only when the pointer is null; left as it was, the second call would
    // write into memory already freed.
    out = nullptr;
    length = i2d_PrivateKey(made.key.get(), &out);
    made.identity.keyDER.assign(out, out + length);
    OPENSSL_clear_free(out, static_cast<std::size_t>(length));

    std::unique_ptr<BIO, Free> pem(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(pem.get(), x);
    made.identity.certificatePEM = bioText(pem.get());
    // A new BIO is needed, or the key's text would follow the certificate's.
    pem.reset(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey_traditional(pem.get(), made.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    made.identity.keyPEM = bioText(pem.get());
    return made;
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

const SimPKI& SimPKI::shared()
{
    // The language runs a static local's initialiser once even when threads race here. The serial
    // numbers 1 to 4 differ because all four certificates carry the same issuer name.
    static const SimPKI pki = [] {
        SimPKI result;
        const Made root = make("Sorrelby Simulated Root", 1, nullptr);
        result.root = root.identity;
        result.host = make("Sorrelby Simulated Host", 2, &root).identity;
        result.device = make("Sorrelby Simulated Device", 3, &root).identity;
        result.otherDevice = make("Sorrelby Simulated Device", 4, &root).identity;
        return result;
    }();
    return pki;
}

SimIdentity SimPKI::makeSelfSigned(const std::string& commonName)
{
    return make(commonName, 99, nullptr).identity;
}

PlistDictionary SimPKI::pairRecord(const std::string& hostID, const std::string& systemBUID) const
{
    namespace K = PairRecordKeys;
    return PlistDictionary{
        {K::deviceCertificate, Plist(bytesOf(device.certificatePEM))},
        {K::escrowBag, Plist(Bytes(32, 0x5a))},
        {K::hostCertificate, Plist(bytesOf(host.certificatePEM))},
        {K::hostID, Plist(hostID)},
        {K::hostPrivateKey, Plist(bytesOf(host.keyPEM))},
        {K::rootCertificate, Plist(bytesOf(root.certificatePEM))},
        {K::rootPrivateKey, Plist(bytesOf(root.keyPEM))},
        {K::systemBUID, Plist(systemBUID)},
        {K::wifiMACAddress, Plist("02:00:00:5e:10:01")},
    };
}

} // namespace DeviceSim
