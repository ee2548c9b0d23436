/*
 * Fetches one https address and sorts what can go wrong into HTTPSError kinds. The blocking get
 * does the work; fetch runs it on a worker through attempt, which brings errors back as values to
 * be thrown again on the awaiting side.
 */
#include "SorrelbyApp/model/core/HTTPSClient.h"

#include "AppStoreMetadata/HTTPGet.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <variant>

namespace Sorrelby {

namespace {

using AppStoreMetadata::HTTPGetOutcome;

// What a worker hands back: the body, or the error to throw on the awaiting side.
using Result = std::variant<QByteArray, HTTPSError>;

// An HTTPSError keeps its kind and status; other standard exceptions are reported as transport
// errors with their own text.
Result attempt(const QUrl& url, const HTTPSClient::Options& options, std::stop_token stop)
{
    try {
        return HTTPSClient::get(url, options, stop);
    } catch (const HTTPSError& error) {
        return error;
    } catch (const std::exception& error) {
        return HTTPSError(HTTPSError::Kind::transport, error.what());
    }
}

} // namespace

std::optional<QUrl> HTTPSClient::parseURL(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    // Strict parsing alone is not enough: a relative address can be valid, but it has no scheme
    // and is refused here.
    if (!isHTTPS(url))
        return std::nullopt;
    return url;
}

bool HTTPSClient::isHTTPS(const QUrl& url) { return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty(); }

QByteArray HTTPSClient::get(const QUrl& url, const Options& options, std::stop_token stop)
{
    if (!isHTTPS(url))
        throw HTTPSError(HTTPSError::Kind::notHTTPS, "not an https address");

    AppStoreMetadata::HTTPGetRequest request;
    request.url = url.toString(QUrl::FullyEncoded).toStdString();
    request.schemes = "https";
    request.timeout = options.timeout;
    request.maximumBody = options.maximumBody;
    request.certificateAuthorities = options.certificateAuthorities.toStdString();

    HTTPGetOutcome outcome = AppStoreMetadata::httpGet(request, stop);
    switch (outcome.kind) {
    case HTTPGetOutcome::Kind::cancelled:
        throw HTTPSError(HTTPSError::Kind::cancelled, "cancelled");
    case HTTPGetOutcome::Kind::failed:
        throw HTTPSError(HTTPSError::Kind::transport, outcome.description);
    case HTTPGetOutcome::Kind::answered:
        break;
    }
    // Both ends count as success, so 200 and 299 pass while 304 and 404 throw with their number in
    // status().
    if (outcome.status < 200 || outcome.status > 299)
        throw HTTPSError(HTTPSError::Kind::status, "HTTP status " + std::to_string(outcome.status), outcome.status);
    // Copies the bytes, so the result does not depend on outcome, which ends with this call.
    return QByteArray(outcome.body.data(), static_cast<qsizetype>(outcome.body.size()));
}

QCoro::Task<QByteArray> HTTPSClient::fetch(QUrl url, Options options, std::stop_token stop)
{
    Result result = co_await QtConcurrent::run(&attempt, url, options, stop);
    // Must be checked first: std::get for the body would throw bad_variant_access if an error were
    // held.
    if (auto* error = std::get_if<HTTPSError>(&result))
        throw *error;
    co_return std::get<QByteArray>(std::move(result));
}

} // namespace Sorrelby
