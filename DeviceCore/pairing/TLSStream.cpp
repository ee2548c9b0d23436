/*
 * Runs TLS 1.2 over another ByteStream by giving OpenSSL a custom BIO whose callbacks read and
 * write that inner stream. connect prepares the client's context and identity, and the constructor
 * completes the handshake, so a constructed stream is ready for use. The peer is accepted only if
 * its certificate equals the expected one byte for byte. Inner stream exceptions are stored by the
 * callbacks and rethrown by fail once OpenSSL has returned. read and write register as users, so
 * that close can leave freeing the TLS state to the last one out.
 */
#include "DeviceCore/pairing/TLSStream.h"

#include "DeviceCore/pairing/TLSError.h"
#include "DeviceCore/transport/SocketError.h"

#include <climits>
#include <exception>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace DeviceCore {

namespace {

// The devices' certificates may use small keys or old digests; trust comes from pinning the exact
// certificate, not from the chain, so the security level is lowered on purpose.
constexpr int securityLevel = 0;
constexpr const char* cipherList = "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384:AES128-GCM-SHA256:"
                                   "AES256-GCM-SHA384:ECDHE-RSA-AES128-SHA:AES128-SHA256:AES256-SHA256:"
                                   "AES128-SHA:AES256-SHA";

// Gives empty bytes for a null certificate or a failed encoding, so callers need no separate null
// check.
Bytes derOf(X509* certificate)
{
    if (!certificate)
        return {};
    unsigned char* out = nullptr;
    const int length = i2d_X509(certificate, &out);
    if (length <= 0)
        return {};
    Bytes der(out, out + length);
    OPENSSL_free(out);
    return der;
}

// Takes the newest entry and then empties the thread's error queue, so that a later call does not
// report this failure again.
std::string lastErrorText()
{
    const unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    if (error == 0)
        return "unexpected failure";
    if (ERR_GET_LIB(error) == ERR_LIB_SSL && ERR_GET_REASON(error) == SSL_R_DECRYPTION_FAILED_OR_BAD_RECORD_MAC)
        return "record decryption failed";
    if (const char* reason = ERR_reason_error_string(error))
        return reason;
    return "error " + std::to_string(error);
}

// The process-wide slot under which each SSL object stores its Impl; the static is initialised
// once even when threads race here.
int streamIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

} // namespace

// The mutex covers the bookkeeping at the start and end of a call, not the SSL calls themselves,
// so shutdown and close need not wait for a blocked read.
struct TLSStream::Impl {
    std::shared_ptr<ByteStream> inner;
    SSL* ssl = nullptr;
    // Exceptions must not travel through OpenSSL's C code, so the callbacks park them here until
    // fail takes them out.
    std::exception_ptr ioError;
    std::optional<Bytes> expectedPeer;
    // Set by verify, so that the constructor can name a wrong certificate instead of reporting a
    // general handshake failure.
    bool mismatch = false;
    // Decrypted bytes from a read that failed before it had its full count; the next read starts
    // with them.
    Bytes pending;

    std::mutex mutex;
    // Calls now inside read or write; the SSL object must not be freed while this is above zero.
    int users = 0;
    bool closed = false;
    // Set after a failure the TLS state cannot recover from. A read timeout does not set it.
    bool dead = false;
    bool shut = false;

    // Does not lock, because close and the Release guards call it with the mutex already held.
    void free() noexcept
    {
        if (ssl) {
            SSL_free(ssl); // frees the BIO as well
            ssl = nullptr;
        }
        inner->close();
    }

    static BIO_METHOD* method();

    static int bioRead(BIO* bio, char* buffer, int length)
    {
        auto* self = static_cast<Impl*>(BIO_get_data(bio));
        // Clears a retry flag left by an earlier timeout, which would otherwise make a fatal
        // failure look temporary.
        BIO_clear_retry_flags(bio);
        if (length <= 0)
            return 0;
        try {
            const Bytes bytes = self->inner->read(static_cast<std::size_t>(length));
            std::copy(bytes.begin(), bytes.end(), buffer);
            return length;
        } catch (const SocketError& error) {
            self->ioError = std::current_exception();
            if (error.kind() == SocketError::Kind::timedOut)
                BIO_set_retry_read(bio); // not fatal for the TLS state: the read is tried again later
            return -1;
        } catch (...) {
            self->ioError = std::current_exception();
            return -1;
        }
    }

    static int bioWrite(BIO* bio, const char* buffer, int length)
    {
        auto* self = static_cast<Impl*>(BIO_get_data(bio));
        BIO_clear_retry_flags(bio);
        try {
            self->inner->write(std::span(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(length)));
            return length;
        } catch (...) {
            self->ioError = std::current_exception();
            return -1;
        }
    }

    static long bioControl(BIO*, int command, long, void*)
    {
        // OpenSSL flushes during the handshake and treats failure as an error. Writes go straight
        // to the inner stream, so there is nothing to do but report success.
        return command == BIO_CTRL_FLUSH ? 1 : 0;
    }

    // The library's own verdict, the first argument, is ignored: a self-signed or expired leaf
    // passes if its bytes match. OpenSSL may call this more than once for one certificate, and the
    // comparison gives the same answer each time.
    static int verify(int, X509_STORE_CTX* context)
    {
        if (X509_STORE_CTX_get_error_depth(context) != 0)
            return 1; // the chain is not what is trusted; only the leaf is compared
        auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self = static_cast<Impl*>(SSL_get_ex_data(ssl, streamIndex()));
        if (self && self->expectedPeer && derOf(X509_STORE_CTX_get_current_cert(context)) == *self->expectedPeer) {
            X509_STORE_CTX_set_error(context, X509_V_OK);
            return 1;
        }
        if (self)
            self->mismatch = true;
        return 0;
    }

    // Throws the failure of the last SSL call: a socket error as it was, else a TLS error.
    [[noreturn]] void fail(const std::string& prefix, int result)
    {
        // Must come first, since SSL_get_error looks at the error queue that the branches below
        // clear.
        const int code = SSL_get_error(ssl, result);
        if (ioError) {
            std::exception_ptr error = std::exchange(ioError, nullptr);
            ERR_clear_error();
            std::rethrow_exception(error);
        }
        // The peer ended the TLS session in an orderly way, which callers see as a closed socket.
        if (code == SSL_ERROR_ZERO_RETURN) {
            ERR_clear_error();
            throw SocketError::closed();
        }
        if (code == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
            throw SocketError::closed();
        throw TLSError(prefix + lastErrorText());
    }
};

BIO_METHOD* TLSStream::Impl::method()
{
    // Built once and kept for the life of the process, since every stream's BIO refers to it.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "byte stream");
        BIO_meth_set_read(m, &Impl::bioRead);
        BIO_meth_set_write(m, &Impl::bioWrite);
        BIO_meth_set_ctrl(m, &Impl::bioControl);
        BIO_meth_set_create(m, [](BIO* bio) {
            // OpenSSL refuses to read from or write to a BIO that is not marked as initialised.
            BIO_set_init(bio, 1);
            return 1;
        });
        return m;
    }();
    return method;
}

std::shared_ptr<TLSStream> TLSStream::connect(std::shared_ptr<ByteStream> inner, const TLSIdentity& identity,
                                              const std::optional<Bytes>& expectedPeerCertificate)
{
    if (!expectedPeerCertificate || expectedPeerCertificate->empty())
        throw TLSError("no device certificate to expect");

    struct ContextFree {
        void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
    };
    std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context)
        throw TLSError(lastErrorText());
    // Both bounds are TLS 1.2. The cipher list below governs only versions up to that one, so it
    // covers every suite that can be negotiated.
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_security_level(context.get(), securityLevel);
    SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_TICKET);
    if (SSL_CTX_set_cipher_list(context.get(), cipherList) != 1)
        throw TLSError(lastErrorText());

    const unsigned char* p = identity.certificateDER.data();
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(identity.certificateDER.size()));
    if (!certificate)
        throw TLSError("unreadable host certificate");
    const int usedCertificate = SSL_CTX_use_certificate(context.get(), certificate);
    // The context holds its own reference to the certificate, so the local one is released whether
    // or not the call succeeded. The key is handled the same way.
    X509_free(certificate);
    p = identity.privateKey.data();
    EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(identity.privateKey.size()));
    if (usedCertificate != 1 || !key) {
        EVP_PKEY_free(key);
        ERR_clear_error();
        throw TLSError("unusable host identity");
    }
    const int usedKey = SSL_CTX_use_PrivateKey(context.get(), key);
    EVP_PKEY_free(key);
    if (usedKey != 1 || SSL_CTX_check_private_key(context.get()) != 1) {
        ERR_clear_error();
        throw TLSError("unusable host identity");
    }
    // SSL_new takes its own reference to the context, so the stream outlives the smart pointer
    // here.
    return std::make_shared<TLSStream>(std::move(inner), context.get(), Role::client, expectedPeerCertificate);
}

TLSStream::TLSStream(std::shared_ptr<ByteStream> inner, ssl_ctx_st* context, Role role, std::optional<Bytes> expectedPeer)
    : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    impl.inner = std::move(inner);
    impl.expectedPeer = std::move(expectedPeer);
    impl.ssl = SSL_new(context);
    if (!impl.ssl)
        throw TLSError(lastErrorText());
    BIO* bio = BIO_new(Impl::method());
    BIO_set_data(bio, &impl);
    // The SSL object now owns the BIO; using one for both directions hands over a single
    // reference.
    SSL_set_bio(impl.ssl, bio, bio);
    // Must be set before the handshake, because verify finds the Impl through it.
    SSL_set_ex_data(impl.ssl, streamIndex(), &impl);
    if (impl.expectedPeer) {
        int mode = SSL_VERIFY_PEER;
        // A server otherwise accepts a client that sends no certificate, and verify would then not
        // run.
        if (role == Role::server)
            mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
        SSL_set_verify(impl.ssl, mode, &Impl::verify);
    }
    const int result = role == Role::client ? SSL_connect(impl.ssl) : SSL_accept(impl.ssl);
    if (result != 1) {
        try {
            // A stored I/O error takes precedence over the mismatch and is rethrown by fail.
            if (impl.mismatch && !impl.ioError) {
                ERR_clear_error();
                throw TLSError(role == Role::client ? "the device presented a different certificate"
                                                    : "the peer presented a different certificate");
            }
            impl.fail("handshake failed: ", result);
        } catch (...) {
            // The destructor does not run when a constructor throws, so the TLS state is released
            // and the inner stream closed by hand.
            impl.free();
            throw;
        }
    }
    // Checks the finished session itself, independently of the callback; a peer without a
    // certificate yields empty bytes.
    if (impl.expectedPeer && peerCertificateDER() != *impl.expectedPeer) {
        impl.free();
        throw TLSError("the device presented a different certificate");
    }
}

TLSStream::~TLSStream()
{
    close();
}

Bytes TLSStream::peerCertificateDER() const
{
    if (!m_impl->ssl)
        return {};
    // This call adds a reference, released below; both derOf and X509_free accept null.
    X509* certificate = SSL_get1_peer_certificate(m_impl->ssl);
    Bytes der = derOf(certificate);
    X509_free(certificate);
    return der;
}

// Returns exactly count bytes or throws. If 10 are wanted, 4 are kept and 3 more arrive before a
// timeout, all 7 go back to pending and the next read continues from there.
Bytes TLSStream::read(std::size_t count)
{
    Impl& impl = *m_impl;
    {
        // Before the kept bytes: a stream shut down or closed fails even when they would do.
        std::lock_guard lock(impl.mutex);
        if (impl.closed || impl.dead || impl.shut)
            throw SocketError::closed();
        ++impl.users;
    }
    struct Release {
        Impl& impl;
        ~Release()
        {
            // Runs on return and on throw alike. If close came in meanwhile, the last user to
            // leave frees the TLS state.
            std::lock_guard lock(impl.mutex);
            if (--impl.users == 0 && impl.closed)
                impl.free();
        }
    } release{impl};
    Bytes out;
    out.swap(impl.pending);
    if (out.size() >= count) {
        // The tail is saved before the resize cuts it off: with 10 kept bytes and a count of 4, 6
        // remain.
        impl.pending.assign(out.begin() + static_cast<std::ptrdiff_t>(count), out.end());
        out.resize(count);
        return out;
    }

    std::size_t have = out.size();
    out.resize(count);
    while (have < count) {
        // SSL_read takes an int, so larger requests are split.
        const std::size_t want = std::min<std::size_t>(count - have, INT_MAX);
        const int got = SSL_read(impl.ssl, out.data() + have, static_cast<int>(want));
        if (got > 0) {
            have += static_cast<std::size_t>(got);
            continue;
        }
        out.resize(have);
        impl.pending = std::move(out);
        bool timedOut = false;
        // Only looks at the stored exception to classify it; fail below removes and throws it.
        if (impl.ioError) {
            try {
                std::rethrow_exception(impl.ioError);
            } catch (const SocketError& error) {
                timedOut = error.kind() == SocketError::Kind::timedOut;
            } catch (...) {
            }
        }
        if (!timedOut)
            impl.dead = true;
        impl.fail("", got);
    }
    return out;
}

void TLSStream::write(std::span<const std::uint8_t> bytes)
{
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.mutex);
        if (impl.closed || impl.dead || impl.shut)
            throw SocketError::writeFailed(EPIPE);
        ++impl.users;
    }
    struct Release {
        Impl& impl;
        ~Release()
        {
            std::lock_guard lock(impl.mutex);
            if (--impl.users == 0 && impl.closed)
                impl.free();
        }
    } release{impl};
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Pieces of at most 1 MiB keep the length within an int: 2.5 MiB goes out as 1, 1 and 0.5
        // MiB.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        const int written = SSL_write(impl.ssl, bytes.data() + done, static_cast<int>(chunk));
        if (written <= 0) {
            // Any write failure, a timeout included, ends the stream for reads as well, since part
            // of a record may already have been sent.
            impl.dead = true;
            impl.fail("", written);
        }
        done += static_cast<std::size_t>(written);
    }
}

void TLSStream::setReadTimeout(double seconds)
{
    m_impl->inner->setReadTimeout(seconds);
}

void TLSStream::shutdown() noexcept
{
    {
        std::lock_guard lock(m_impl->mutex);
        // Raised before the inner stream is shut down, so that later calls fail at their entry
        // check. The TLS state stays allocated until close.
        m_impl->shut = true;
    }
    m_impl->inner->shutdown();
}

// A repeated call does nothing. With no call in progress the state is freed here at once,
// otherwise by the last user.
void TLSStream::close() noexcept
{
    Impl& impl = *m_impl;
    std::lock_guard lock(impl.mutex);
    if (impl.closed)
        return;
    impl.closed = true;
    if (impl.users > 0) {
        impl.inner->shutdown(); // the thread inside read or write frees the TLS state when it leaves
        return;
    }
    impl.free();
}

} // namespace DeviceCore
