/*
 * Implements a blocking byte stream on a Unix-domain or TCP socket. The connect functions open the
 * descriptor and hand it to a stream, which owns it from then on. Each read or write enters
 * through acquire and leaves through release, which count the users under the mutex. That count
 * lets close run on another thread: with a user inside it only shuts the socket down, and the last
 * release closes the descriptor. Bytes received by a read that then fails are kept in m_pending
 * for the next read.
 */
#include "DeviceCore/transport/SocketStream.h"

#include "DeviceCore/transport/ByteCodec.h"
#include "DeviceCore/transport/SocketAddress.h"
#include "DeviceCore/transport/SocketError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace DeviceCore {

namespace {

int pollMilliseconds(double seconds)
{
    // Written as a negation so that NaN also lands here; poll takes -1 as no limit.
    if (!(seconds > 0))
        return -1;
    // Rounded up, so that 0.0004 seconds becomes 1 ms and not 0, which would make poll return
    // without waiting.
    const double ms = std::ceil(seconds * 1000.0);
    return ms > 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

// Converts BSD-layout address bytes to a native socket address with `port` put in.
bool nativeAddress(std::span<const std::uint8_t> bytes, std::uint16_t port, sockaddr_storage& out, socklen_t& length,
                   std::string& text)
{
    // After this step both layouts carry the family in byte 1, which the checks below rely on.
    const Bytes address = SocketAddress::normalized(bytes);
    std::memset(&out, 0, sizeof out);
    char buffer[INET6_ADDRSTRLEN] = {};
    if (address.size() >= 8 && address[1] == SocketAddress::familyIPv4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        std::memcpy(&v4->sin_addr, address.data() + 4, 4);
        length = sizeof(sockaddr_in);
        inet_ntop(AF_INET, &v4->sin_addr, buffer, sizeof buffer);
        text = std::string(buffer) + ":" + std::to_string(port);
        return true;
    }
    if (address.size() >= 24 && address[1] == SocketAddress::familyIPv6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        std::memcpy(&v6->sin6_addr, address.data() + 8, 16);
        // Shorter input has no scope identifier; the field then stays 0 from the memset.
        if (address.size() >= 28)
            v6->sin6_scope_id = ByteCodec::loadUInt32LE(address.data() + 24);
        length = sizeof(sockaddr_in6);
        inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof buffer);
        // Made from one literal-free start: g++ 12 warns falsely about `"[" + std::string(...)` when optimising.
        std::string bracketed(1, '[');
        // The brackets keep the port apart from the colons inside the address.
        bracketed.append(buffer).append("]:").append(std::to_string(port));
        text = std::move(bracketed);
        return true;
    }
    return false;
}

} // namespace

SocketStream::SocketStream(int descriptor) : m_descriptor(descriptor) {}

SocketStream::~SocketStream()
{
    close();
}

std::shared_ptr<SocketStream> SocketStream::connectUnix(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit as well, so a path exactly as long as the array is refused.
    if (path.size() >= sizeof address.sun_path)
        throw SocketError::connectFailed(SocketError::Target::usbmux, path, ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw SocketError::connectFailed(SocketError::Target::usbmux, path, errno);
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        throw SocketError::connectFailed(SocketError::Target::usbmux, path, error);
    }
    return std::make_shared<SocketStream>(fd);
}

std::shared_ptr<SocketStream> SocketStream::connectTCP(std::span<const std::uint8_t> bytes, std::uint16_t port,
                                                       double timeoutSeconds)
{
    sockaddr_storage address;
    socklen_t length = 0;
    std::string text;
    if (!nativeAddress(bytes, port, address, length, text))
        throw SocketError::connectFailed(SocketError::Target::tcp, "an address of unknown family", EAFNOSUPPORT);
    // Non-blocking, so that connect returns at once and poll can bound the wait.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw SocketError::connectFailed(SocketError::Target::tcp, text, errno);
    // Takes the error by value, so errno is read before close can change it, and returns the
    // exception for the caller to throw.
    auto fail = [&](int error) {
        ::close(fd);
        return SocketError::connectFailed(SocketError::Target::tcp, text, error);
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) < 0) {
        if (errno != EINPROGRESS)
            throw fail(errno);
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, pollMilliseconds(timeoutSeconds));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            throw fail(errno);
        if (ready == 0)
            throw fail(ETIMEDOUT);
        // Poll reports that the attempt has ended, not that it succeeded; the outcome is in
        // SO_ERROR.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
            throw fail(errno);
        if (error != 0)
            throw fail(error);
    }
    // Back to blocking mode, because write expects send to wait for buffer space. Reads ask for
    // non-blocking behaviour on each call.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_shared<SocketStream>(fd);
}

// Counts the caller as a user and returns the descriptor. While the count is above zero close does
// not free the descriptor, so its number cannot be reused by another file under a running call.
// Each successful call needs one release.
int SocketStream::acquire(bool forWrite)
{
    std::lock_guard lock(m_mutex);
    if (m_closed || m_shutdown || m_descriptor < 0) {
        if (forWrite)
            throw SocketError::writeFailed(EPIPE);
        // A throw here happens before the count is raised, so no release is owed.
        throw SocketError::closed();
    }
    ++m_users;
    return m_descriptor;
}

void SocketStream::release() noexcept
{
    std::lock_guard lock(m_mutex);
    // Does the closing that close() put off because a user was still inside.
    if (--m_users == 0 && m_closed && m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

Bytes SocketStream::read(std::size_t count)
{
    // First, so that a stream shut down or closed fails even when kept bytes would do.
    const int fd = acquire(false);
    // Releases on every way out, exceptions included.
    struct Release {
        SocketStream* self;
        ~Release() { self->release(); }
    } guard{this};
    Bytes out;
    // m_pending is used without the mutex; this relies on one thread reading at a time.
    out.swap(m_pending);
    // With 10 bytes kept and 4 wanted, the first 4 are returned and 6 stay. A count of 0 returns
    // an empty result and keeps everything.
    if (out.size() >= count) {
        // More was kept than this read wants: hand out the front, keep the rest.
        m_pending.assign(out.begin() + static_cast<std::ptrdiff_t>(count), out.end());
        out.resize(count);
        return out;
    }
    // The bytes arrive in a buffer of their own and are appended, so that the result is never zero-filled
    // first only to be overwritten. A receive is tried before waiting: data already there needs no poll.
    std::array<std::uint8_t, 64 * 1024> chunk; // left uninitialised
    out.reserve(count);
    bool wait = false;
    while (out.size() < count) {
        if (wait) {
            pollfd p{fd, POLLIN, 0};
            // The limit applies to each wait, not to the whole read, and is loaded anew each time,
            // so a changed timeout takes effect at the next wait.
            const int ready = ::poll(&p, 1, pollMilliseconds(m_readTimeout.load()));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                const int error = errno;
                m_pending = std::move(out);
                throw SocketError::readFailed(error);
            }
            if (ready == 0) {
                m_pending = std::move(out);
                throw SocketError::timedOut();
            }
        }
        // Never asks for more than is still missing, so bytes of a following message stay in the
        // socket. For 100000 bytes the first call asks for 65536 and, if it gets them all, the
        // second for 34464.
        const ssize_t got = ::recv(fd, chunk.data(), std::min(chunk.size(), count - out.size()), MSG_DONTWAIT);
        if (got > 0) {
            out.insert(out.end(), chunk.data(), chunk.data() + got);
            wait = false;
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A signal leads to another receive at once; an empty socket leads to poll.
            wait = errno != EINTR;
            continue;
        }
        // A result of 0 means that the peer ended its side, and errno says nothing then.
        const int error = got < 0 ? errno : 0;
        m_pending = std::move(out);
        // A reset by the peer is reported in the same way as an orderly end.
        if (got == 0 || error == ECONNRESET)
            throw SocketError::closed();
        throw SocketError::readFailed(error);
    }
    return out;
}

void SocketStream::write(std::span<const std::uint8_t> bytes)
{
    const int fd = acquire(true);
    struct Release {
        SocketStream* self;
        ~Release() { self->release(); }
    } guard{this};
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by
        // default ends the process. One call may take only part of the bytes, so the loop goes on
        // from done.
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            throw SocketError::writeFailed(errno);
        }
        done += static_cast<std::size_t>(sent);
    }
}

void SocketStream::setReadTimeout(double seconds)
{
    m_readTimeout.store(seconds);
}

void SocketStream::shutdown() noexcept
{
    std::lock_guard lock(m_mutex);
    if (m_closed || m_descriptor < 0)
        return;
    // Makes later acquire calls fail, while the descriptor stays open until close.
    m_shutdown = true;
    ::shutdown(m_descriptor, SHUT_RDWR);
}

void SocketStream::close() noexcept
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    // Set before the user check: from here on acquire refuses newcomers, and the last release
    // knows that it must close.
    m_closed = true;
    if (m_descriptor < 0)
        return;
    if (m_users > 0) {
        // Wake the thread inside read or write; it releases the descriptor when it leaves.
        ::shutdown(m_descriptor, SHUT_RDWR);
        return;
    }
    ::close(m_descriptor);
    m_descriptor = -1;
}

} // namespace DeviceCore
