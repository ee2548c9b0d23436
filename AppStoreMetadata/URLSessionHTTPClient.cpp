#include "AppStoreMetadata/URLSessionHTTPClient.h"

#include "AppStoreMetadata/StoreLookupError.h"

#include <curl/curl.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace AppStoreMetadata {

namespace {

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl could not be initialised");
    });
}

struct Transfer {
    std::string body;
    bool tooLarge = false;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    if (transfer.body.size() + length > URLSessionHTTPClient::maximumBody) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.body.append(data, length);
    return length;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void check(CURLcode code)
{
    if (code == CURLE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    if (code != CURLE_OK)
        throw std::runtime_error(std::string("libcurl: ") + curl_easy_strerror(code));
}

} // namespace

URLSessionHTTPClient::URLSessionHTTPClient(double timeout) : m_timeout(timeout) { initialiseCurl(); }

HTTPResponse URLSessionHTTPClient::get(const std::string& url, std::stop_token stop) const
{
    if (stop.stop_requested())
        throw StoreLookupError::cancelled();

    // Declared before the handles: libcurl may use the error buffer until the easy handle is cleaned up.
    Transfer transfer;
    char errorText[CURL_ERROR_SIZE] = {};
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        throw std::bad_alloc();
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Accept: application/json"));
    if (!headers)
        throw std::bad_alloc();

    CURL* handle = easy.get();
    check(curl_easy_setopt(handle, CURLOPT_URL, url.c_str()));
    check(curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L));
    check(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()));
    check(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L));
    check(curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L));
    check(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
    check(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L));
    check(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L));
    check(curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L));
    const double milliseconds = std::isfinite(m_timeout) && m_timeout > 0 ? std::ceil(m_timeout * 1000) : 0;
    check(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::fmin(milliseconds, 2e9))));
    check(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receive));
    check(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer));
    check(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText));

    if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK)
        throw std::runtime_error("libcurl: the transfer could not be started");

    // A stop request wakes the poll at once, so a transfer in flight ends without waiting for the network.
    std::atomic<bool> cancelled = false;
    CURLM* multiHandle = multi.get();
    std::stop_callback onStop(stop, [&] {
        cancelled = true;
        curl_multi_wakeup(multiHandle);
    });

    CURLcode outcome = CURLE_OK;
    bool finished = false;
    while (!finished && !cancelled) {
        int running = 0;
        const CURLMcode code = curl_multi_perform(multiHandle, &running);
        if (code != CURLM_OK) {
            curl_multi_remove_handle(multiHandle, handle);
            throw StoreLookupError::offline(curl_multi_strerror(code));
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multiHandle, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                outcome = message->data.result;
                finished = true;
            }
        }
        if (finished || cancelled)
            break;
        curl_multi_poll(multiHandle, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(multiHandle, handle);

    if (!finished)
        throw StoreLookupError::cancelled();
    if (outcome == CURLE_ABORTED_BY_CALLBACK)
        throw StoreLookupError::cancelled();
    if (outcome == CURLE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    if (outcome != CURLE_OK) {
        std::string description = errorText[0] ? errorText : curl_easy_strerror(outcome);
        if (transfer.tooLarge)
            description = "the answer is larger than " + std::to_string(maximumBody) + " bytes";
        throw StoreLookupError::offline(description);
    }

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return HTTPResponse{std::move(transfer.body), static_cast<int>(status)};
}

} // namespace AppStoreMetadata
