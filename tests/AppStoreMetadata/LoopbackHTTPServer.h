#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace AppStoreMetadata::Testing {

// A scripted HTTP/1.1 server on 127.0.0.1 (the kernel picks the port). Every request is recorded as it
// arrived; each is answered by the next scripted reply, or by the fallback reply once the script is used up.
class LoopbackHTTPServer {
public:
    struct Reply {
        enum class Mode {
            respond, // status line, Content-Length, Connection: close, body
            stall,   // read the request and answer nothing until the client goes away
            close,   // read the request and close the connection without a byte
        };
        Mode mode = Mode::respond;
        int status = 200;
        std::string body;

        static Reply json(std::string body, int status = 200) { return {Mode::respond, status, std::move(body)}; }
        static Reply withStatus(int status, std::string body = {}) { return {Mode::respond, status, std::move(body)}; }
        static Reply stalling() { return {Mode::stall, 0, {}}; }
        static Reply closing() { return {Mode::close, 0, {}}; }
    };

    struct Request {
        std::string method;
        std::string target; // path and query, exactly as sent
        std::string version;
        std::vector<std::pair<std::string, std::string>> headers; // in the order sent

        std::optional<std::string> header(const std::string& name) const; // case-insensitive name
        std::string query() const;                                        // after "?"
    };

    LoopbackHTTPServer();
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string url(const std::string& path = "/lookup") const;

    void script(Reply reply);
    void setFallback(Reply reply);

    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    // True once at least `count` requests have arrived.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

private:
    void acceptLoop();
    void serve(int client);
    bool waitUntilClosedOrStopping(int client);

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<Reply> m_script;
    Reply m_fallback = Reply::json(R"({"resultCount":0,"results":[]})");
    std::vector<Request> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

} // namespace AppStoreMetadata::Testing
