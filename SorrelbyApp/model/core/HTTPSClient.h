#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace Sorrelby {

// Why a fetch brought no body.
class HTTPSError final : public std::runtime_error {
public:
    enum class Kind { notHTTPS, transport, status, cancelled };

    HTTPSError(Kind kind, const std::string& description, int status = 0)
        : std::runtime_error(description), m_kind(kind), m_status(status)
    {
    }
    Kind kind() const { return m_kind; }
    int status() const { return m_status; } // the HTTP status of `status`; 0 otherwise

private:
    Kind m_kind;
    int m_status;
};

// The application's own web client: one GET without extra headers, https only (redirects too), peers
// verified, a time limit for the whole transfer, a cap on the body, and anything but a 2xx answer fails.
class HTTPSClient {
public:
    struct Options {
        double timeout = 30;                       // seconds
        std::size_t maximumBody = 4 * 1024 * 1024; // bytes; a larger body fails the fetch
        QString certificateAuthorities;            // a PEM file trusted instead of the system's (tests)
    };

    // An absolute https address with a host; nothing for anything else.
    static std::optional<QUrl> parseURL(const QString& text);
    static bool isHTTPS(const QUrl& url);

    // Blocks until the body is read. Throws HTTPSError.
    static QByteArray get(const QUrl& url, const Options& options, std::stop_token stop);

    // The same on a worker thread, resuming the awaiting coroutine on its own thread; a stop request
    // ends a transfer in flight.
    static QCoro::Task<QByteArray> fetch(QUrl url, Options options, std::stop_token stop);
};

} // namespace Sorrelby
