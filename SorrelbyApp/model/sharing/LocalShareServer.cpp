#include "SorrelbyApp/model/sharing/LocalShareServer.h"

#include "SorrelbyApp/model/sharing/ShareAddress.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cctype>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Sorrelby {

namespace {

const QByteArray notFound = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const QByteArray badRequest = "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// 128 bits from the system's generator as 22 base64url characters.
QByteArray newToken()
{
    QByteArray bits(16, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bits.data()),
                                         reinterpret_cast<quint32*>(bits.data() + bits.size()));
    return bits.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The request target with its percent-escapes decoded; none for a malformed escape.
std::optional<QByteArray> decodedTarget(const QByteArray& target)
{
    QByteArray decoded;
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            decoded += target[i];
            continue;
        }
        if (i + 2 >= target.size() || !std::isxdigit(static_cast<unsigned char>(target[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(target[i + 2])))
            return std::nullopt;
        decoded += static_cast<char>(QByteArray::fromHex(target.mid(i + 1, 2)).at(0));
        i += 2;
    }
    return decoded;
}

} // namespace

// A connection reads its request through a Qt socket and, from the reply on, is its own descriptor: a Qt
// socket reads on its own and closes whole at the end of the peer's stream, dropping a reply still going
// out, and a client may well end its half right after its request.
struct LocalShareServer::Connection {
    enum class Phase { reading, writing, draining };
    QTcpSocket* socket = nullptr; // while reading
    int descriptor = -1;          // from the reply on
    QSocketNotifier* writable = nullptr;
    QSocketNotifier* readable = nullptr;
    QTimer* timer = nullptr; // the current phase's limit
    QByteArray head;
    Phase phase = Phase::reading;
    QByteArray message; // the reply
    qint64 sent = 0;
    bool counts = false; // the page, a visit once written whole
};

LocalShareServer::LocalShareServer(AddressProvider address, Limits limits, QObject* parent)
    : QObject(parent), m_address(std::move(address)), m_limits(limits)
{
}

LocalShareServer::~LocalShareServer()
{
    // Nothing outlives the server: the listener and every socket close with it.
    const QSignalBlocker blocker(this);
    stop();
}

LocalShareServer::AddressProvider LocalShareServer::defaultAddress() { return ShareAddress::localIPv4Address; }

void LocalShareServer::setURL(std::optional<std::string> url)
{
    if (m_url != url) {
        m_url = std::move(url);
        Q_EMIT urlChanged();
    }
}

void LocalShareServer::setError(std::optional<std::string> error)
{
    if (m_error != error) {
        m_error = std::move(error);
        Q_EMIT errorChanged();
    }
}

void LocalShareServer::setListener(QTcpServer* listener)
{
    const bool was = isRunning();
    m_listener = listener;
    if (was != isRunning())
        Q_EMIT isRunningChanged();
}

void LocalShareServer::start(const std::string& html, const std::string& fileName)
{
    stop();
    ++m_run;
    setError(std::nullopt);
    if (m_hits != 0) {
        m_hits = 0;
        Q_EMIT hitsChanged();
    }
    const std::optional<std::string> address = m_address ? m_address() : std::nullopt;
    if (!address) {
        setError(noAddress);
        return;
    }
    const QByteArray page = QByteArray::fromStdString(html);
    m_reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
              QByteArray::number(page.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page;
    const QByteArray token = newToken();
    m_target = "/" + token + "/" + QByteArray::fromStdString(fileName);

    auto* listener = new QTcpServer(this);
    // Only the address in the code: never every address of this computer.
    if (!listener->listen(QHostAddress(QString::fromStdString(*address)), 0)) {
        setError("Couldn't start sharing: " + listener->errorString().toStdString());
        delete listener;
        return;
    }
    const std::uint64_t run = m_run;
    connect(listener, &QTcpServer::newConnection, this, [this, run] {
        if (run == m_run)
            accept();
    });
    connect(listener, &QTcpServer::acceptError, this, [this, run, listener] {
        if (run != m_run || listener != m_listener)
            return;
        setError("Couldn't start sharing: " + listener->errorString().toStdString());
        listener->close();
        listener->deleteLater();
        setListener(nullptr);
    });
    setListener(listener);
    setURL("http://" + *address + ":" + std::to_string(listener->serverPort()) + "/" + token.toStdString() + "/" +
           ShareAddress::encodedPath(fileName));
}

void LocalShareServer::stop()
{
    ++m_run;
    if (m_listener) {
        QTcpServer* listener = m_listener;
        listener->disconnect(this);
        listener->close();
        delete listener;
        setListener(nullptr);
    }
    while (!m_connections.empty())
        close(m_connections.front());
    setURL(std::nullopt);
}

void LocalShareServer::accept()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(this);
        makeRoom();
        if (static_cast<int>(m_connections.size()) >= m_limits.connections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Connection& connection = m_connections.emplace_back();
        Connection* held = &connection; // a list's element stays where it is until it is erased
        connection.socket = socket;
        connection.timer = new QTimer(this);
        connection.timer->setSingleShot(true);
        // A phase not done in time (a head not complete, a reply not taken) ends the connection.
        connect(connection.timer, &QTimer::timeout, this, [this, held] { close(*held); });
        connection.timer->start(m_limits.receive);
        connect(socket, &QTcpSocket::readyRead, this, [this, held] { readHead(*held); });
        connect(socket, &QTcpSocket::disconnected, this, [this, held] { close(*held); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, held] { close(*held); });
        if (socket->bytesAvailable() > 0)
            readHead(connection);
    }
}

void LocalShareServer::makeRoom()
{
    if (static_cast<int>(m_connections.size()) < m_limits.connections)
        return;
    // The one that has waited longest for its request goes; failing that, the oldest that has its whole
    // reply, so that answered clients holding their connections open can't shut the phone out either.
    for (const Connection::Phase phase : {Connection::Phase::reading, Connection::Phase::draining})
        for (Connection& connection : m_connections)
            if (connection.phase == phase) {
                close(connection);
                return;
            }
}

void LocalShareServer::readHead(Connection& connection)
{
    if (connection.phase != Connection::Phase::reading)
        return;
    connection.head += connection.socket->read(m_limits.headBytes + 1 - connection.head.size());
    qsizetype end = connection.head.indexOf("\r\n\r\n");
    if (end < 0 || end + 4 > m_limits.headBytes) {
        if (connection.head.size() > m_limits.headBytes)
            reply(connection, badRequest, false);
        return;
    }
    const QByteArray requestLine = connection.head.left(connection.head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    bool good = false;
    if (parts.size() == 3 && parts[0] == "GET" && parts[2].startsWith("HTTP/") && !parts[1].contains('?') &&
        !parts[1].contains('#'))
        good = decodedTarget(parts[1]) == m_target;
    reply(connection, good ? m_reply : notFound, good);
}

void LocalShareServer::reply(Connection& connection, const QByteArray& message, bool counts)
{
    connection.phase = Connection::Phase::writing;
    connection.head.clear();
    connection.message = message;
    connection.counts = counts;
    connection.timer->start(m_limits.send);
    // The connection's own descriptor takes the Qt socket's place before that socket can meet the end of the
    // peer's stream. Closed on exec like Qt's own, so that no program started meanwhile holds the connection.
    QTcpSocket* socket = std::exchange(connection.socket, nullptr);
    connection.descriptor = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (connection.descriptor < 0) {
        close(connection);
        return;
    }
    Connection* held = &connection;
    connection.writable = new QSocketNotifier(connection.descriptor, QSocketNotifier::Write, this);
    connect(connection.writable, &QSocketNotifier::activated, this, [this, held] { writeMore(*held); });
    writeMore(connection);
}

void LocalShareServer::writeMore(Connection& connection)
{
    while (connection.sent < connection.message.size()) {
        const ssize_t written =
            ::send(connection.descriptor, connection.message.constData() + connection.sent,
                   static_cast<std::size_t>(connection.message.size() - connection.sent), MSG_NOSIGNAL);
        if (written > 0)
            connection.sent += written;
        else if (written < 0 && errno == EINTR)
            continue;
        else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // on when the system has room again
        else {
            close(connection); // the peer reset the connection: the page was not taken
            return;
        }
    }
    finishWriting(connection);
}

void LocalShareServer::finishWriting(Connection& connection)
{
    // Every byte is out: close our half and drain the peer's, so that closing never resets a reply the
    // phone has not read yet.
    connection.phase = Connection::Phase::draining;
    connection.writable->setEnabled(false);
    connection.timer->start(m_limits.drain);
    ::shutdown(connection.descriptor, SHUT_WR);
    Connection* held = &connection;
    connection.readable = new QSocketNotifier(connection.descriptor, QSocketNotifier::Read, this);
    connect(connection.readable, &QSocketNotifier::activated, this, [this, held] { drain(*held); });
    if (connection.counts) {
        ++m_hits;
        Q_EMIT hitsChanged(); // last: a watcher may stop the server
    }
}

void LocalShareServer::drain(Connection& connection)
{
    char discarded[16 * 1024]; // only the head is ever read
    for (int i = 0; i < 64; ++i) {
        const ssize_t read = ::recv(connection.descriptor, discarded, sizeof discarded, 0);
        if (read > 0 || (read < 0 && errno == EINTR))
            continue;
        if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        close(connection); // the peer's end, or an error: all is done
        return;
    }
}

void LocalShareServer::close(Connection& connection)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (&*it != &connection)
            continue;
        if (connection.socket) {
            connection.socket->disconnect(this);
            connection.socket->abort();
            connection.socket->deleteLater();
        }
        connection.timer->stop();
        connection.timer->deleteLater();
        for (QSocketNotifier* notifier : {connection.writable, connection.readable})
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        if (connection.descriptor >= 0)
            ::close(connection.descriptor);
        m_connections.erase(it);
        return;
    }
}

} // namespace Sorrelby
