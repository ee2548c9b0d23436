/*
 * Opens Unix-domain or IPv4 listening sockets and accepts connections on a thread of their own. A
 * factory binds the socket and hands it to an Acceptor, whose thread polls both the socket and a
 * wake pipe; stop() uses the pipe to end the thread before closing the descriptors. A small helper
 * class provides a temporary folder with a socket path in it.
 */
#include "tools/devicesim/SimSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace DeviceSim {

namespace {
// Reads errno, so no call that could change it may come between the failure and this.
[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}
} // namespace

Acceptor::Acceptor(int descriptor, Handler onAccept, std::string unlinkPath)
    : m_descriptor(descriptor), m_onAccept(std::move(onAccept)), m_unlinkPath(std::move(unlinkPath))
{
    if (::pipe2(m_wake, O_CLOEXEC) < 0)
        fail("pipe");
    // Asking the socket for its address gives the real port when port 0 was requested. A Unix
    // socket leaves m_port at 0.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        address.ss_family == AF_INET)
        m_port = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    // Started last, because run() uses the descriptors set up above.
    m_thread = std::thread([this] { run(); });
}

Acceptor::~Acceptor()
{
    stop();
}

std::unique_ptr<Acceptor> Acceptor::unixSocket(const std::string& path, Handler onAccept)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the field is refused too, since the copy below includes the terminating
    // zero.
    if (path.size() >= sizeof address.sun_path)
        throw std::system_error(ENAMETOOLONG, std::generic_category(), "socket path");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket");
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 || ::listen(fd, 64) < 0) {
        // close() may overwrite errno, so the cause is saved and put back for fail().
        const int error = errno;
        ::close(fd);
        errno = error;
        fail("bind");
    }
    return std::unique_ptr<Acceptor>(new Acceptor(fd, std::move(onAccept), path));
}

std::unique_ptr<Acceptor> Acceptor::tcp(const std::string& host, std::uint16_t port, Handler onAccept)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw std::system_error(EINVAL, std::generic_category(), "address");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket");
    // Allows binding again to a port whose old connections are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 || ::listen(fd, 64) < 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        fail("bind");
    }
    return std::unique_ptr<Acceptor>(new Acceptor(fd, std::move(onAccept), {}));
}

void Acceptor::run()
{
    for (;;) {
        pollfd fds[2] = {{m_descriptor, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is checked first, so stopping wins over a connection that is already
        // pending.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // stop() sets the flag before it writes to the pipe, so a connection accepted in between
        // is closed and not handed on.
        if (m_stopped) {
            ::close(client);
            return;
        }
        m_onAccept(std::make_shared<DeviceCore::SocketStream>(client));
    }
}

// Only the first call does the work. The thread is joined before the descriptors close, so run()
// never polls a closed one. It must not be called from the handler, which runs on the very thread
// joined here.
void Acceptor::stop()
{
    if (m_stopped.exchange(true))
        return;
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(m_wake[1], &byte, 1);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_descriptor);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    if (!m_unlinkPath.empty())
        ::unlink(m_unlinkPath.c_str());
}

TemporarySocketPath::TemporarySocketPath()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sorrelby-sim-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        fail("mkdtemp");
    // mkdtemp replaces the X's in place, so pattern now holds the real folder name.
    m_folder = pattern;
    m_path = m_folder + "/usbmuxd";
}

TemporarySocketPath::~TemporarySocketPath()
{
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal does not throw from the
    // destructor.
    std::filesystem::remove_all(m_folder, ignored);
}

} // namespace DeviceSim
