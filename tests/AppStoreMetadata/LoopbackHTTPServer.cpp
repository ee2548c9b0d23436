/*
 * Runs a small HTTP server for tests on one accepting thread plus one thread per connection. Each
 * connection thread reads a request head, records it, takes the next reply under m_mutex and plays
 * it out. Nothing is ever written to the m_wake pipe: closing its write end makes the read end
 * report a hang-up, which ends the polls in all threads at shutdown.
 */
#include "LoopbackHTTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <strings.h>

namespace AppStoreMetadata::Testing {

namespace {

// libcurl honours the proxy variables; a proxy must never see or answer the loopback requests.
const bool proxiesCleared = [] {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        unsetenv(name);
    return true;
}();

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished client into
// an error return instead of a SIGPIPE that would end the test process; the remaining bytes are
// then dropped.
void sendAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

std::string reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

std::optional<std::string> LoopbackHTTPServer::Request::header(const std::string& name) const
{
    // The first match in the order sent wins. A header that is present but empty gives an empty
    // string, an absent one gives nullopt.
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return std::nullopt;
}

std::string LoopbackHTTPServer::Request::query() const
{
    // Only the first question mark splits: "/lookup?a=b?c" gives "a=b?c".
    const std::size_t question = target.find('?');
    return question == std::string::npos ? std::string() : target.substr(question + 1);
}

LoopbackHTTPServer::LoopbackHTTPServer()
{
    (void)proxiesCleared;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port; getsockname below reads back which one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    m_port = ntohs(address.sin_port);
    // Started last, because the loop uses the listener and the pipe at once. The socket is already
    // listening, so a client can connect as soon as the constructor returns.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackHTTPServer::~LoopbackHTTPServer()
{
    // Closing the write end wakes every poll on the read end, in the acceptor and in stalled connections.
    ::close(m_wake[1]);
    // The acceptor goes first because it is the thread that appends to m_connections, which must
    // not grow while it is walked. The remaining descriptors are closed only after every thread
    // using them has ended.
    m_acceptor.join();
    for (auto& connection : m_connections)
        connection.join();
    ::close(m_wake[0]);
    ::close(m_listener);
}

std::string LoopbackHTTPServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHTTPServer::script(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(reply));
}

void LoopbackHTTPServer::setFallback(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(reply);
}

std::vector<LoopbackHTTPServer::Request> LoopbackHTTPServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t LoopbackHTTPServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

bool LoopbackHTTPServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before waiting, so requests that arrived earlier count, and a
    // timeout returns false if there are still too few. Requests are recorded before their reply
    // is sent, so true does not mean answered.
    return m_changed.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

void LoopbackHTTPServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Checked before accepting, so shutdown wins over a connection that is waiting.
        if (fds[1].revents)
            return;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // The new thread owns the client descriptor; serve closes it on each way out.
        m_connections.emplace_back([this, client] { serve(client); });
    }
}

// Closing by the client makes its socket readable, and so do further bytes; either ends the wait,
// as does shutdown. The result is true in all these cases and does not tell them apart.
bool LoopbackHTTPServer::waitUntilClosedOrStopping(int client)
{
    pollfd fds[2] = {{client, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
    }
    return true;
}

void LoopbackHTTPServer::serve(int client)
{
    std::string head;
    char buffer[4096];
    // A request may arrive in pieces that split the blank line, so the search covers everything
    // received so far.
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd fds[2] = {{client, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents) {
            ::close(client);
            return;
        }
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        // The client left or failed before the head was complete; such a request is not recorded.
        if (n <= 0) {
            ::close(client);
            return;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // Drops the blank line and whatever followed it. The last header then has no line end, which
    // is what stops the header loop.
    head.erase(head.find("\r\n\r\n"));

    Request request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    // For "GET /lookup?id=1 HTTP/1.1" the spaces are at 3 and 16, so the target is the 12
    // characters from position 4.
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, second - first - 1);
    request.version = line.substr(second + 1);
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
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
        // Recording and choosing share one lock, so the order of m_requests matches the order in
        // which scripted replies are handed out.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
        if (m_script.empty()) {
            reply = m_fallback;
        } else {
            reply = std::move(m_script.front());
            m_script.pop_front();
        }
    }
    m_changed.notify_all();

    switch (reply.mode) {
    case Reply::Mode::respond:
        sendAll(client, "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                            "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + reply.body);
        ::shutdown(client, SHUT_WR);
        // The descriptor stays open after the sending side is shut, giving the client the chance
        // to read the reply and close first.
        waitUntilClosedOrStopping(client);
        break;
    case Reply::Mode::stall:
        waitUntilClosedOrStopping(client);
        break;
    case Reply::Mode::close:
        break;
    }
    ::close(client);
}

} // namespace AppStoreMetadata::Testing
