#include "LoopbackHTTPSServer.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Sorrelby::Testing {

namespace {

void addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // Adding copies the extension, so this function still owns its own and frees it; -1 appends at
    // the end.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

std::string reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

// One connection, with or without TLS.
struct Connection {
    int fd = -1;
    SSL* ssl = nullptr;

    int read(char* buffer, int size) const
    {
        return ssl ? SSL_read(ssl, buffer, size) : static_cast<int>(::recv(fd, buffer, static_cast<std::size_t>(size), 0));
    }
    bool writeAll(const std::string& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // Chunks of at most 1 MiB keep the length within the int that SSL_write takes; a short
            // write just moves `done` on by what went out.
            const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
            const int n = ssl ? SSL_write(ssl, bytes.data() + done, chunk)
                              : static_cast<int>(::send(fd, bytes.data() + done, static_cast<std::size_t>(chunk), MSG_NOSIGNAL));
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
};

} // namespace

LoopbackHTTPSServer::LoopbackHTTPSServer(std::string folder, Security security) : m_security(security)
{
    // libcurl honours the proxy variables; a proxy must never see the loopback requests. A client that
    // gives up mid-reply must not end the test process.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        unsetenv(name);
    // The TLS path depends on this, as only the plain path can pass MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);

    if (security == Security::tls)
        makeCertificate(folder);

    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so bind picks a free one and getsockname reads it back.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    m_port = ntohs(address.sin_port);
    // Started last, because the loop uses the listener, the pipe and, through its connections, the
    // TLS context.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

void LoopbackHTTPSServer::makeCertificate(const std::string& folder)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The value 2 means X.509 version 3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from a minute ago to an hour ahead, so a client checking at once is already inside the
    // period.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    // Clients match an IP address against this extension.
    addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
    // Signing comes after every field and extension is set, since the signature covers them.
    X509_sign(certificate, key, EVP_sha256());

    m_certificateFile = folder + "/loopback-ca.pem";
    FILE* file = std::fopen(m_certificateFile.c_str(), "w");
    if (!file || PEM_write_X509(file, certificate) != 1)
        throw std::runtime_error("loopback server: cannot write the certificate");
    // Closing flushes the file before the constructor returns and a client loads it.
    std::fclose(file);

    m_context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(m_context, certificate);
    SSL_CTX_use_PrivateKey(m_context, key);
    // The context holds its own references to the certificate and the key.
    X509_free(certificate);
    EVP_PKEY_free(key);
}

LoopbackHTTPSServer::~LoopbackHTTPSServer()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a held reply cannot test the flag and then miss the
        // notification.
        m_stopping = true;
    }
    m_changed.notify_all();
    // Closing the write end wakes every poll on the read end, in the acceptor and in stalled connections.
    ::close(m_wake[1]);
    // Only the acceptor adds to `m_connections`, so once it has ended the list can be walked
    // without a lock.
    m_acceptor.join();
    for (auto& connection : m_connections)
        connection.join();
    ::close(m_wake[0]);
    ::close(m_listener);
    if (m_context)
        SSL_CTX_free(m_context);
}

std::string LoopbackHTTPSServer::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHTTPSServer::script(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(reply));
}

void LoopbackHTTPSServer::setFallback(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(reply);
}

void LoopbackHTTPSServer::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

std::vector<LoopbackHTTPSServer::Request> LoopbackHTTPSServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool LoopbackHTTPSServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // Requests are recorded before they are answered, so true says nothing about the reply having
    // gone out. On timeout the result is the condition's last value.
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

std::size_t LoopbackHTTPSServer::finishedConnections() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void LoopbackHTTPSServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Any event counts, since closing the write end reports a hang-up rather than data.
        // Checked before accepting, so stopping wins over a waiting client.
        if (fds[1].revents)
            return;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        m_connections.emplace_back([this, client] { serve(client); });
    }
}

void LoopbackHTTPSServer::waitUntilClosedOrStopping(int client)
{
    pollfd fds[2] = {{client, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // Repeats only when poll itself fails, for example when a signal interrupts it.
    while (::poll(fds, 2, -1) < 0) {
    }
}

void LoopbackHTTPSServer::serve(int client)
{
    // A client that never finishes its handshake or request must not hold the server past the test.
    timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    Connection connection{client, nullptr};
    if (m_security == Security::tls) {
        connection.ssl = SSL_new(m_context);
        SSL_set_fd(connection.ssl, client);
    }
    std::string head;
    bool complete = false;
    if (!connection.ssl || SSL_accept(connection.ssl) == 1) {
        char buffer[4096];
        // The whole head is searched each time because the blank line may be split between two
        // reads.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int n = connection.read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        complete = head.find("\r\n\r\n") != std::string::npos;
    }
    if (complete) {
        // Cutting here drops any body bytes too, and leaves the last header without a line end,
        // which ends the loop below.
        head.erase(head.find("\r\n\r\n"));
        Request request;
        std::size_t lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const std::size_t first = line.find(' ');
        const std::size_t second = line.find(' ', first + 1);
        request.method = line.substr(0, first);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // 4, "/a".
        request.target = line.substr(first + 1, second - first - 1);
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            // With "GET / HTTP/1.1\r\nHost: a" the first line ends at 14, the field starts at 16,
            // and no further line end is found, so this pass is the last.
            lineEnd = head.find("\r\n", start);
            const std::string field = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = field.find(':');
            std::string value = colon == std::string::npos ? std::string() : field.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            request.headers.emplace_back(field.substr(0, colon), value);
        }

        Reply reply;
        {
            // Recording and taking the reply under one lock keeps the nth recorded request paired
            // with the nth scripted reply.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(std::move(request));
            if (m_script.empty()) {
                reply = m_fallback;
            } else {
                reply = std::move(m_script.front());
                m_script.pop_front();
            }
        }
        // Announced before answering, so a test can wait for a request whose reply is held or
        // stalled.
        m_changed.notify_all();

        bool answer = reply.mode == Reply::Mode::respond;
        if (reply.mode == Reply::Mode::hold) {
            std::unique_lock lock(m_mutex);
            // Passes straight through if `release()` came earlier, as the flag is not reset.
            m_changed.wait(lock, [&] { return m_released || m_stopping; });
            answer = !m_stopping;
        }
        if (answer) {
            std::string message = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
            for (const auto& [field, value] : reply.headers)
                message += field + ": " + value + "\r\n";
            message += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            if (connection.writeAll(message + reply.body)) {
                // Ends the sending side in order: a TLS close notice, or a plain end of stream.
                if (connection.ssl)
                    SSL_shutdown(connection.ssl);
                else
                    ::shutdown(client, SHUT_WR);
            }
        } else {
            // Reached by stalled replies, and by held ones when the server stops.
            waitUntilClosedOrStopping(client);
        }
    }
    if (connection.ssl)
        SSL_free(connection.ssl);
    ::close(client);
    {
        std::lock_guard lock(m_mutex);
        // Counted after the socket is closed, and also for connections whose handshake or request
        // failed.
        ++m_finished;
    }
    m_changed.notify_all();
}

} // namespace Sorrelby::Testing
