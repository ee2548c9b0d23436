#pragma once
#include "SorrelbyApp/model/ModelTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

// A blocking client of the share server, run on its own thread while the test's thread runs the server.
namespace LoopbackClient {

struct Address {
    std::string host;
    int port = 0;
    std::string path; // from the first slash after the port
};

inline Address split(const std::string& url)
{
    const auto hostStart = url.find("//") + 2;
    const auto colon = url.find(':', hostStart);
    const auto slash = url.find('/', colon);
    return {url.substr(hostStart, colon - hostStart), std::stoi(url.substr(colon + 1, slash - colon - 1)),
            url.substr(slash)};
}

// A blocking client socket; -1 when the connection is refused.
inline int connectTo(const std::string& host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Everything until the server closes (or 5 s of silence).
inline std::string readAll(int fd)
{
    std::string received;
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

// Sends `request` from another thread while this one runs the server's events; the reply read to the end.
inline std::string exchange(const std::string& host, int port, const std::string& request)
{
    auto reply = std::async(std::launch::async, [&] {
        const int fd = connectTo(host, port);
        if (fd < 0)
            return std::string("(refused)");
        sendAll(fd, request);
        std::string received = readAll(fd);
        ::close(fd);
        return received;
    });
    EXPECT_TRUE(ModelTest::pumpUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10));
    return reply.get();
}

// The whole reply to one GET of `url`'s path; "(refused)" when nothing listens there.
inline std::string get(const std::string& url)
{
    const Address address = split(url);
    return exchange(address.host, address.port, "GET " + address.path + " HTTP/1.0\r\n\r\n");
}

// What follows a reply's head; empty without one.
inline std::string body(const std::string& reply)
{
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

} // namespace LoopbackClient
