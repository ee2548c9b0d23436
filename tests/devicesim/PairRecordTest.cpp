/*
 * Checks how a property list dictionary becomes a PairRecord: which encodings of the certificates
 * and the key are accepted, and which message each kind of damage gives. Both tests start from the
 * record the shared SimPKI makes, copy it and change entries in the copy. The OpenSSL helpers
 * write the PEM keys those copies need.
 */
#include "DeviceCore/pairing/PairRecord.h"

#include "DeviceCore/pairing/PairRecordKeys.h"
#include "tools/devicesim/SimPKI.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

using namespace DeviceCore;
using DeviceSim::SimPKI;
namespace K = PairRecordKeys;

namespace {

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The host key as PKCS#8 PEM ("PRIVATE KEY").
std::string pkcs8PEM(const Bytes& keyDER)
{
    // d2i_AutoPrivateKey moves the pointer it is given past the bytes it reads, so it works on
    // this copy.
    const unsigned char* p = keyDER.data();
    EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(keyDER.size()));
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key goes out unencrypted. This call writes PKCS#8 whatever
    // form the key was read from.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The data pointer belongs to the BIO, so the text has to be copied out before BIO_free.
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return text;
}

// A new P-256 key on each call. It is a well-formed private key of the wrong kind, so the reader
// gets past parsing and has to fail on the key type.
std::string ecKeyPEM()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return text;
}

} // namespace

TEST(PairRecordTest, ReadsPEMAndDERInDataOrStrings)
{
    const SimPKI& pki = SimPKI::shared();
    const PlistDictionary pem = pki.pairRecord("HOST", "BUID");
    // The record holds DER, so each accepted encoding below must come out as these same bytes.
    const PairRecord expected{"HOST", "BUID", pki.host.certificateDER, pki.host.keyDER, pki.device.certificateDER};
    EXPECT_EQ(PairRecord::fromPlist(pem), expected);
    EXPECT_EQ(PairRecord::fromPlist(pem).identity(), TLSIdentity(pki.host.certificateDER, pki.host.keyDER));

    PlistDictionary der = pem;
    der.set(K::hostCertificate, Plist(pki.host.certificateDER));
    der.set(K::hostPrivateKey, Plist(pki.host.keyDER));
    der.set(K::deviceCertificate, Plist(pki.device.certificateDER));
    EXPECT_EQ(PairRecord::fromPlist(der), expected);

    // Here the values are plist strings and not data, and the key is in its PKCS#8 form; it must
    // still equal keyDER.
    PlistDictionary strings = pem;
    strings.set(K::hostCertificate, Plist(pki.host.certificatePEM));
    strings.set(K::hostPrivateKey, Plist(pkcs8PEM(pki.host.keyDER)));
    EXPECT_EQ(PairRecord::fromPlist(strings), expected);

    // A missing device certificate is allowed and gives nullopt. One that is present but
    // unreadable is an error, as the last case of the next test shows.
    PlistDictionary noDevice = pem;
    noDevice.erase(K::deviceCertificate);
    EXPECT_EQ(PairRecord::fromPlist(noDevice).deviceCertificateDER, std::nullopt);
}

TEST(PairRecordTest, MalformedRecordsFail)
{
    const SimPKI& pki = SimPKI::shared();
    const PlistDictionary good = pki.pairRecord("HOST", "BUID");
    struct Case {
        const char* key;
        std::optional<Plist> value; // none: removed
        const char* message;
    };
    // Each case spoils one entry of an otherwise good record, so the message can come from that
    // entry alone.
    const Case cases[] = {
        {K::hostID, std::nullopt, "malformed pair record: no HostID"},
        {K::hostID, Plist(5), "malformed pair record: no HostID"},
        {K::systemBUID, std::nullopt, "malformed pair record: no SystemBUID"},
        {K::hostCertificate, std::nullopt, "malformed pair record: no host certificate"},
        {K::hostCertificate, Plist(bytesOf("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n")),
         "malformed pair record: unreadable host certificate"},
        {K::hostCertificate, Plist(Bytes{0x30, 0x03, 1, 2, 3}), "malformed pair record: unreadable host certificate"},
        {K::hostPrivateKey, std::nullopt, "malformed pair record: no host private key"},
        {K::hostPrivateKey, Plist(Bytes{1, 2, 3}), "malformed pair record: unreadable host private key"},
        {K::hostPrivateKey, Plist(bytesOf(ecKeyPEM())), "malformed pair record: the host key is not an RSA key"},
        {K::hostPrivateKey, Plist(bytesOf(pki.device.keyPEM)),
         "malformed pair record: the host key does not belong to the host certificate"},
        {K::deviceCertificate, Plist(Bytes{9, 9}), "malformed pair record: unreadable device certificate"},
    };
    for (const auto& c : cases) {
        PlistDictionary record = good;
        if (c.value)
            record.set(c.key, *c.value);
        else
            record.erase(c.key);
        // A record that is accepted reaches ADD_FAILURE, which lets the loop go on to the other
        // cases. An exception of another type is not caught here and fails the test.
        try {
            PairRecord::fromPlist(record);
            ADD_FAILURE() << c.message;
        } catch (const PairRecordError& error) {
            // STREQ compares the text; EXPECT_EQ on two char pointers would compare addresses.
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}
