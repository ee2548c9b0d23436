#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace Sorrelby {

// What one peer may hold: connections at once, the bytes of a request head and the time to send it,
// the time to take a reply, and how long to drain what it still sends once the reply is out.
struct ShareServerLimits {
    int connections = 32;
    qint64 headBytes = 8 * 1024;
    std::chrono::milliseconds receive{10'000};
    std::chrono::milliseconds send{30'000};
    std::chrono::milliseconds drain{5'000};
};

// Hands one page to a phone on the same local network over HTTP/1.0, while its owner (a QR sheet) is open.
// It listens on the one address it puts in `url` and answers only a GET of the address's own path, which
// carries a token nobody can guess; every other request gets a short error and no page. Lives on the main
// thread.
class LocalShareServer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString url READ urlText NOTIFY urlChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(qint64 hits READ hits NOTIFY hitsChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    using Limits = ShareServerLimits;
    // The address to serve on, as numeric IPv4 text; none when there is nothing to connect to.
    using AddressProvider = std::function<std::optional<std::string>()>;

    static constexpr const char* noAddress =
        "This computer has no Wi-Fi or Ethernet address right now, so there is nothing for the phone to connect to.";

    explicit LocalShareServer(AddressProvider address = defaultAddress(), Limits limits = {},
                              QObject* parent = nullptr);
    ~LocalShareServer() override;

    static AddressProvider defaultAddress();

    // Serves `html` as `fileName` on a new port with a new token; `hits` starts at 0.
    void start(const std::string& html, const std::string& fileName);
    // Refuses new connections and closes every open one; `url` clears, `hits` and `error` stay.
    void stop();

    // "http://" + address + ":" + port + "/" + token + "/" + the encoded name; none unless serving.
    const std::optional<std::string>& url() const { return m_url; }
    const std::optional<std::string>& error() const { return m_error; }
    // The pages written whole since the last start.
    qint64 hits() const { return m_hits; }
    bool isRunning() const { return m_listener != nullptr; }

    // The sockets held now, for the limits' sake.
    int connectionCount() const { return static_cast<int>(m_connections.size()); }

    QString urlText() const { return m_url ? QString::fromStdString(*m_url) : QString(); }
    QString errorText() const { return m_error ? QString::fromStdString(*m_error) : QString(); }

Q_SIGNALS:
    void urlChanged();
    void errorChanged();
    void hitsChanged();
    void isRunningChanged();

private:
    struct Connection;

    void setURL(std::optional<std::string> url);
    void setError(std::optional<std::string> error);
    void setListener(QTcpServer* listener);
    void accept();
    void makeRoom();
    void readHead(Connection& connection);
    // `counts`: the page, a visit once written whole.
    void reply(Connection& connection, const QByteArray& message, bool counts);
    void writeMore(Connection& connection);
    void finishWriting(Connection& connection);
    void drain(Connection& connection);
    void close(Connection& connection);

    AddressProvider m_address;
    Limits m_limits;
    std::optional<std::string> m_url;
    std::optional<std::string> m_error;
    qint64 m_hits = 0;
    QTcpServer* m_listener = nullptr;
    QByteArray m_reply;  // the head and the page
    QByteArray m_target; // "/" + token + "/" + the file name, as the decoded request target must read
    std::uint64_t m_run = 0;
    std::list<Connection> m_connections; // oldest first
};

} // namespace Sorrelby
