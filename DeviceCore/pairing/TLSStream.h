#pragma once
#include "DeviceCore/pairing/TLSIdentity.h"
#include "DeviceCore/transport/ByteStream.h"

#include <memory>
#include <optional>

struct ssl_ctx_st;

namespace DeviceCore {

// TLS 1.2 over any ByteStream, driven by OpenSSL through a BIO that reads and writes the inner
// stream; itself a ByteStream. Read timeouts pass to the inner stream; a socket failure under TLS is
// thrown as the socket's own error; a fatal TLS error leaves the stream dead (later reads and writes
// fail as a closed connection). shutdown() only shuts the inner stream down, so it is safe from
// another thread; close() releases the TLS state (without a close_notify) and closes the inner stream.
class TLSStream final : public ByteStream {
public:
    enum class Role { client, server };

    // The client handshake: TLS 1.2 exactly, presenting `identity`; the peer's leaf certificate must
    // equal `expectedPeerCertificate` byte for byte. Without an expected certificate it fails before
    // any byte is sent. Errors read "TLS: ...".
    static std::shared_ptr<TLSStream> connect(std::shared_ptr<ByteStream> inner, const TLSIdentity& identity,
                                              const std::optional<Bytes>& expectedPeerCertificate);

    // A handshake in either role with a context the caller configured (the simulated device's server).
    // With `expectedPeer` the peer must present exactly that certificate.
    TLSStream(std::shared_ptr<ByteStream> inner, ssl_ctx_st* context, Role role,
              std::optional<Bytes> expectedPeer);
    ~TLSStream() override;
    TLSStream(const TLSStream&) = delete;
    TLSStream& operator=(const TLSStream&) = delete;

    Bytes read(std::size_t count) override;
    void write(std::span<const std::uint8_t> bytes) override;
    void setReadTimeout(double seconds) override;
    void shutdown() noexcept override;
    void close() noexcept override;

    // The DER of the certificate the peer presented (empty when none).
    Bytes peerCertificateDER() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace DeviceCore
