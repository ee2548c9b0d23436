#pragma once
#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

namespace AppStoreMetadata {

// One GET over libcurl, shared by every HTTP client of the program: no cache, no connection reuse,
// TLS peers and host names always verified, redirects followed only to the allowed schemes.
struct HTTPGetRequest {
    std::string url;
    std::vector<std::string> headers; // whole header lines, "Name: value"
    std::string schemes = "https";    // allowed for the request and for every redirect, comma-separated
    double timeout = 30;              // seconds for the whole transfer; 0 or less: no limit
    std::size_t maximumBody = 4 * 1024 * 1024;
    std::string certificateAuthorities; // a PEM file trusted instead of the system's; empty: the system's
};

struct HTTPGetOutcome {
    enum class Kind {
        answered,  // an answer arrived, whatever its status
        failed,    // no answer: the transport failed, a scheme was refused or the body was too large
        cancelled, // the stop token was requested before or during the transfer
    };
    Kind kind = Kind::failed;
    int status = 0;          // the HTTP status of `answered`
    std::string body;        // the body of `answered`
    std::string description; // what went wrong, for `failed`
};

// Blocks until the transfer ends. Throws only when libcurl cannot be set up (std::bad_alloc when out of
// memory); every outcome of the transfer itself comes back as a value. Safe on several threads at once;
// the calling thread keeps none of OpenSSL's per-thread state afterwards.
HTTPGetOutcome httpGet(const HTTPGetRequest& request, std::stop_token stop);

} // namespace AppStoreMetadata
