#pragma once
#include "AppStoreMetadata/StoreHTTPClient.h"

#include <cstddef>

namespace AppStoreMetadata {

// The store client over libcurl: one GET per call with the single header "Accept: application/json",
// nothing cached, TLS peers always verified, http and https only, `timeout` seconds for the whole request.
class URLSessionHTTPClient final : public StoreHTTPClient {
public:
    static constexpr double defaultTimeout = 20;
    // A larger answer ends the transfer as a transport failure; a batch of 50 listings is far smaller.
    static constexpr std::size_t maximumBody = 64 * 1024 * 1024;

    explicit URLSessionHTTPClient(double timeout = defaultTimeout);

    double timeout() const { return m_timeout; }
    HTTPResponse get(const std::string& url, std::stop_token stop) const override;
    // Ends the transfer as soon as the body passes the smaller of `limit` and `maximumBody`.
    HTTPResponse getLimited(const std::string& url, std::stop_token stop, std::size_t limit) const override;

private:
    double m_timeout;
};

} // namespace AppStoreMetadata
