#pragma once
#include "DeviceCore/transport/SocketStream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace DeviceSim {

// A listening socket with its own accept thread; each accepted connection goes to `onAccept` (on the
// accept thread: hand it to a thread of your own). stop() wakes and joins the thread.
class Acceptor {
public:
    using Handler = std::function<void(std::shared_ptr<DeviceCore::SocketStream>)>;

    ~Acceptor();

    // A Unix-domain listener at `path` (an existing socket file there is replaced).
    static std::unique_ptr<Acceptor> unixSocket(const std::string& path, Handler onAccept);
    // A TCP listener on an IPv4 address ("127.0.0.2") and port (0 picks one). Throws std::system_error.
    static std::unique_ptr<Acceptor> tcp(const std::string& address, std::uint16_t port, Handler onAccept);

    std::uint16_t port() const { return m_port; }
    void stop();

private:
    Acceptor(int descriptor, Handler onAccept, std::string unlinkPath);
    void run();

    int m_descriptor;
    int m_wake[2] = {-1, -1};
    Handler m_onAccept;
    std::string m_unlinkPath;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopped{false};
};

// A fresh private folder under the system's temporary folder and a socket path inside it; the folder
// is removed by the destructor.
class TemporarySocketPath {
public:
    TemporarySocketPath();
    ~TemporarySocketPath();
    TemporarySocketPath(const TemporarySocketPath&) = delete;
    TemporarySocketPath& operator=(const TemporarySocketPath&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

} // namespace DeviceSim
