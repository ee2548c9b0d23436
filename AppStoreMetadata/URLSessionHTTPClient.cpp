/*
 * Fetches a URL by filling in one request for httpGet and turning its outcome into a response or
 * an exception. An answer is handed on with its status unjudged, so callers must check it
 * themselves; a cancelled or failed transfer is thrown as StoreLookupError.
 */
#include "AppStoreMetadata/URLSessionHTTPClient.h"

#include "AppStoreMetadata/HTTPGet.h"
#include "AppStoreMetadata/StoreLookupError.h"

#include <algorithm>

namespace AppStoreMetadata {

URLSessionHTTPClient::URLSessionHTTPClient(double timeout) : m_timeout(timeout) {}

HTTPResponse URLSessionHTTPClient::get(const std::string& url, std::stop_token stop) const
{
    return getLimited(url, stop, maximumBody);
}

HTTPResponse URLSessionHTTPClient::getLimited(const std::string& url, std::stop_token stop,
                                              std::size_t limit) const
{
    HTTPGetRequest request;
    request.url = url;
    request.headers = {"Accept: application/json"};
    request.schemes = "http,https";
    request.timeout = m_timeout;
    // A caller can lower the body limit but not raise it above maximumBody.
    request.maximumBody = std::min(limit, maximumBody);

    HTTPGetOutcome outcome = httpGet(request, stop);
    switch (outcome.kind) {
    case HTTPGetOutcome::Kind::answered:
        return HTTPResponse{std::move(outcome.body), outcome.status};
    case HTTPGetOutcome::Kind::cancelled:
        throw StoreLookupError::cancelled();
    case HTTPGetOutcome::Kind::failed:
        break;
    }
    // Reached by the failed case, whose break leaves the switch.
    throw StoreLookupError::offline(outcome.description);
}

} // namespace AppStoreMetadata
