#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace Sorrelby::Testing {

// An HTTPS/1.1 server on 127.0.0.1 with a certificate for that address made when it starts, written to
// `certificateFile()` so a client can trust it as its only authority (or, made `plain`, the same over
// HTTP without TLS). Each request is answered by the next scripted reply, or by the fallback once the
// script is used up.
class LoopbackHTTPSServer {
public:
    struct Reply {
        enum class Mode {
            respond, // status line, the extra headers, Content-Length, Connection: close, body
            stall,   // read the request and answer nothing until the client goes away
            hold,    // answer as `respond`, but only once `release()` is called
        };
        Mode mode = Mode::respond;
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;

        static Reply ok(std::string body) { return {Mode::respond, 200, std::move(body), {}}; }
        static Reply withStatus(int status, std::string body = {}) { return {Mode::respond, status, std::move(body), {}}; }
        static Reply redirect(std::string location) { return {Mode::respond, 302, {}, {{"Location", std::move(location)}}}; }
        static Reply stalling() { return {Mode::stall, 0, {}, {}}; }
        static Reply held(Reply reply)
        {
            reply.mode = Mode::hold;
            return reply;
        }
    };

    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers; // in the order sent
    };

    enum class Security { tls, plain };

    explicit LoopbackHTTPSServer(std::string folder, Security security = Security::tls);
    ~LoopbackHTTPSServer();
    LoopbackHTTPSServer(const LoopbackHTTPSServer&) = delete;
    LoopbackHTTPSServer& operator=(const LoopbackHTTPSServer&) = delete;

    std::string url(const std::string& path = "/appcast.xml") const;
    std::uint16_t port() const { return m_port; }
    const std::string& certificateFile() const { return m_certificateFile; }

    void script(Reply reply);
    void setFallback(Reply reply);
    // Lets every held reply go out, now and later.
    void release();

    std::vector<Request> requests() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
    // How many connections have ended, the client's side closed or the reply sent.
    std::size_t finishedConnections() const;

private:
    void makeCertificate(const std::string& folder);
    void acceptLoop();
    void serve(int client);
    void waitUntilClosedOrStopping(int client);

    Security m_security;
    std::string m_certificateFile;
    SSL_CTX* m_context = nullptr;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<Reply> m_script;
    Reply m_fallback = Reply::withStatus(404);
    bool m_released = false;
    bool m_stopping = false;
    std::size_t m_finished = 0;
    std::vector<Request> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

} // namespace Sorrelby::Testing
