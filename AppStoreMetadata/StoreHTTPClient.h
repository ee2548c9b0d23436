#pragma once
#include "AppStoreMetadata/StoreLookupError.h"

#include <cstddef>
#include <stop_token>
#include <string>

namespace AppStoreMetadata {

// The body and the HTTP status of one answer, whatever the status.
struct HTTPResponse {
    std::string body; // the bytes received
    int status = 0;   // 0 when the answer was not an HTTP response

    bool operator==(const HTTPResponse&) const = default;
};

// The seam through which the lookup service fetches an address. `get` returns for every answer that
// arrives and throws only when none does: StoreLookupError::offline for a transport failure,
// StoreLookupError::cancelled when `stop` is requested meanwhile. May be called from several threads.
class StoreHTTPClient {
public:
    virtual ~StoreHTTPClient() = default;
    virtual HTTPResponse get(const std::string& url, std::stop_token stop) const = 0;
    // The same with a body limit of the caller's own: a body larger than `limit` is a transport failure.
    // A client that can end the transfer early overrides this; the default refuses the body once it came.
    virtual HTTPResponse getLimited(const std::string& url, std::stop_token stop, std::size_t limit) const
    {
        HTTPResponse response = get(url, stop);
        if (response.body.size() > limit)
            throw StoreLookupError::offline("the answer is larger than " + std::to_string(limit) + " bytes");
        return response;
    }
};

} // namespace AppStoreMetadata
