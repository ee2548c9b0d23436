/*
 * Drives the HTTP client over real loopback sockets. Most tests script a reply on a
 * LoopbackHTTPServer, call get and then compare the response, the thrown StoreLookupError or the
 * requests the server recorded. Failing calls go through one helper that turns the exception into
 * a value. The certificate test brings its own small TLS server, which runs on a thread and counts
 * completed handshakes.
 */
#include "AppStoreMetadata/URLSessionHTTPClient.h"

#include "AppStoreMetadata/StoreLookupError.h"
#include "LoopbackHTTPServer.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using AppStoreMetadata::StoreLookupError;
using AppStoreMetadata::URLSessionHTTPClient;
using AppStoreMetadata::Testing::LoopbackHTTPServer;
using Reply = LoopbackHTTPServer::Reply;
using namespace std::chrono_literals;

namespace {

// Returns the StoreLookupError that get throws, so a test can compare it like any value. An
// exception of another type passes through and fails the test.
StoreLookupError failure(const URLSessionHTTPClient& client, const std::string& url, std::stop_token stop = {})
{
    try {
        client.get(url, stop);
    } catch (const StoreLookupError& error) {
        return error;
    }
    ADD_FAILURE() << "no failure for " << url;
    // A value is still needed after the recorded failure. The callers expect offline or cancelled,
    // so this one can't pass for either.
    return StoreLookupError::rateLimited();
}

// A loopback port that was bound and closed again, so nothing listens there.
int closedPort()
{
    // Port 0 from the zeroed address lets the system pick a free port, and getsockname reads back
    // which one. Connecting to it after the close is refused at once instead of timing out.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is stored in network byte order, while the URL needs the host's number.
    return ntohs(address.sin_port);
}

} // namespace

TEST(URLSessionHTTPClientTest, SendsOneGETWithTheOneHeaderAndIsNeverAnsweredFromACache)
{
    LoopbackHTTPServer server;
    URLSessionHTTPClient client(5);
    const std::string url = server.url("/lookup?bundleId=a.b,c.d&country=us&limit=200");
    // The same URL twice: a client that kept responses would answer the second call itself, and
    // the server would have recorded one request.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(client.get(url, {}).status, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u); // the identical second request reached the server too
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/lookup?bundleId=a.b,c.d&country=us&limit=200");
        // Only what HTTP itself needs besides the client's one header.
        ASSERT_EQ(request.headers.size(), 2u);
        EXPECT_EQ(request.headers[0].first, "Host");
        EXPECT_EQ(request.headers[1], (std::pair<std::string, std::string>{"Accept", "application/json"}));
    }
}

TEST(URLSessionHTTPClientTest, EveryStatusComesBackWithItsBodyUnjudged)
{
    LoopbackHTTPServer server;
    URLSessionHTTPClient client(5);
    // The body is a std::string so that it can hold a zero byte. The 503 row gives its length, 10,
    // because the literal starts with one: three raw bytes and the seven characters of " binary".
    const struct {
        int status;
        std::string body;
    } cases[] = {
        {500, "<html><body>Internal error</body></html>"},
        {404, ""},
        {429, "slow down"},
        {503, std::string("\0\x01\xff binary", 10)},
        {201, R"({"resultCount":0,"results":[]})"},
    };
    for (const auto& c : cases) {
        // The reply has to be scripted before the get that is to receive it.
        server.script(Reply::withStatus(c.status, c.body));
        const auto response = client.get(server.url(), {});
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body) << c.status;
    }
}

TEST(URLSessionHTTPClientTest, TransportFailuresAreOfflineWithTheirDescription)
{
    LoopbackHTTPServer server;
    // The short limit of 0.3 seconds keeps the stalled request below from holding up the test run.
    URLSessionHTTPClient quick(0.3);

    server.script(Reply::stalling());
    const auto started = std::chrono::steady_clock::now();
    const StoreLookupError timedOut = failure(quick, server.url());
    // A loose bound: it shows that the client's own limit ended the wait without depending on
    // exact timing.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(timedOut.kind(), StoreLookupError::Kind::offline);
    EXPECT_FALSE(timedOut.text().empty());

    server.script(Reply::closing());
    const StoreLookupError closed = failure(quick, server.url());
    EXPECT_EQ(closed.kind(), StoreLookupError::Kind::offline);
    EXPECT_FALSE(closed.text().empty());

    // Third kind of failure, after a server that never answers and one that hangs up: no
    // connection is made at all.
    const StoreLookupError refused = failure(quick, "http://127.0.0.1:" + std::to_string(closedPort()) + "/lookup");
    EXPECT_EQ(refused.kind(), StoreLookupError::Kind::offline);
    EXPECT_FALSE(refused.text().empty());
    EXPECT_EQ(refused.guidance(), "Store details are unavailable because the computer is offline.");
}

TEST(URLSessionHTTPClientTest, OnlyHTTPAndHTTPSAreFetched)
{
    URLSessionHTTPClient client(1);
    // None of these needs a server, since the scheme alone has to make get fail. The failure has
    // the same kind as a lost connection.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"})
        EXPECT_EQ(failure(client, url).kind(), StoreLookupError::Kind::offline) << url;
}

TEST(URLSessionHTTPClientTest, AStopEndsATransferInFlight)
{
    LoopbackHTTPServer server;
    server.script(Reply::stalling());
    URLSessionHTTPClient client(30);
    std::stop_source stop;
    // The stop is sent only after the server has seen the request, or the wait for it has run out,
    // so that it meets a transfer under way and not one that has yet to begin.
    std::thread stopper([&] {
        server.waitForRequests(1, 5s);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const StoreLookupError error = failure(client, server.url(), stop.get_token());
    const auto took = std::chrono::steady_clock::now() - started;
    // The thread refers to server and stop on this stack frame, and destroying a joinable
    // std::thread would end the process, so it is joined before the checks.
    stopper.join();
    EXPECT_EQ(error, StoreLookupError::cancelled());
    EXPECT_LT(took, 2s); // far below the 30-second limit

    // Already stopped: nothing is sent.
    EXPECT_EQ(failure(client, server.url(), stop.get_token()), StoreLookupError::cancelled());
    // Still the one request from the first call: the second get threw without reaching the server.
    EXPECT_EQ(server.requestCount(), 1u);
}

namespace {

// One-connection HTTPS server on loopback with a freshly made self-signed certificate for 127.0.0.1.
class SelfSignedServer {
public:
    SelfSignedServer()
    {
        m_key = EVP_EC_gen("P-256");
        m_cert = X509_new();
        // X.509 counts versions from zero, so 2 means version 3, the one that allows extensions
        // such as the alternative name below.
        X509_set_version(m_cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(m_cert), 1);
        // Valid from a minute ago until an hour from now, so a small clock difference can't make
        // the certificate fail for its dates.
        X509_gmtime_adj(X509_getm_notBefore(m_cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(m_cert), 3600);
        X509_set_pubkey(m_cert, m_key);
        X509_NAME* name = X509_get_subject_name(m_cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, which is what makes the certificate self-signed
        // and leaves a client no known authority to trace it to.
        X509_set_issuer_name(m_cert, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, m_cert, m_cert, nullptr, nullptr, 0);
        // The address is also given as an alternative name, where TLS clients look for an IP
        // address. The host therefore matches, and the unknown issuer is what is left to refuse.
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(m_cert, san, -1);
        X509_EXTENSION_free(san);
        // Signing comes after every field and extension is set, because the signature covers them
        // all and a later change would make it invalid.
        X509_sign(m_cert, m_key, EVP_sha256());
        m_context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_context, m_cert);
        SSL_CTX_use_PrivateKey(m_context, m_key);

        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread starts last: serve uses the context and the listener, and the port must be
        // known before url() is called.
        m_thread = std::thread([this] { serve(); });
    }
    ~SelfSignedServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // The shutdown above makes the blocked accept fail, which ends serve. Only after this join
        // may the listener be closed and the context freed, as the thread uses both until then.
        m_thread.join();
        ::close(m_listener);
        SSL_CTX_free(m_context);
        X509_free(m_cert);
        EVP_PKEY_free(m_key);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/lookup"; }
    int handshakes() const { return m_handshakes; }

private:
    // Takes connections one after another until accept fails. A handshake the client breaks off is
    // not counted and gets no reply, and the loop goes on to the next connection.
    void serve()
    {
        for (;;) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            SSL* ssl = SSL_new(m_context);
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) == 1) {
                // Counted before the reply is sent, so a client that has its answer is already in
                // the number.
                ++m_handshakes;
                std::string head;
                char buffer[1024];
                // Reads up to the blank line that ends the request head, since one SSL_read may
                // return only part of it. A closed or failed connection ends the loop too.
                while (head.find("\r\n\r\n") == std::string::npos) {
                    const int n = SSL_read(ssl, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    head.append(buffer, static_cast<std::size_t>(n));
                }
                const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nsecret!";
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(client);
        }
    }

    EVP_PKEY* m_key = nullptr;
    X509* m_cert = nullptr;
    SSL_CTX* m_context = nullptr;
    int m_listener = -1;
    int m_port = 0;
    // Atomic because the server's thread adds to it while the test's thread reads it.
    std::atomic<int> m_handshakes = 0;
    std::thread m_thread;
};

// Write callback for curl, which may call it several times for one body. Returning fewer bytes
// than it was handed would make curl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

} // namespace

TEST(URLSessionHTTPClientTest, TLSPeersAreVerified)
{
    SelfSignedServer server;
    // The server works: a client that skips verification (test code only) gets its answer.
    std::string body;
    CURL* unverified = curl_easy_init();
    curl_easy_setopt(unverified, CURLOPT_URL, server.url().c_str());
    curl_easy_setopt(unverified, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(unverified, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(unverified, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(unverified, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(unverified, CURLOPT_TIMEOUT_MS, 5000L);
    // Asserted first: without a working server the refusal checked below could have any other
    // cause.
    ASSERT_EQ(curl_easy_perform(unverified), CURLE_OK);
    curl_easy_cleanup(unverified);
    ASSERT_EQ(body, "secret!");

    // The store client refuses the unknown certificate.
    URLSessionHTTPClient client(5);
    const StoreLookupError error = failure(client, server.url());
    EXPECT_EQ(error.kind(), StoreLookupError::Kind::offline);
    EXPECT_FALSE(error.text().empty());
    // The one handshake is the unverified client's. The store client broke off during its own, so
    // SSL_accept never succeeded for it and no request was sent.
    EXPECT_EQ(server.handshakes(), 1);
}
