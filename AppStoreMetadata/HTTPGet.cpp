/*
 * Runs one blocking GET on an easy handle and a multi handle of its own, so parallel calls share
 * no transfer state. Body bytes travel from libcurl through receive into a Transfer on the stack
 * of httpGet, which moves them into the outcome only after a successful end. The multi interface
 * matters because its poll can be woken from another thread, and that is how a stop request ends a
 * transfer early. Errors while setting options are thrown, while results of the transfer come back
 * as outcomes. The locals of httpGet are destroyed in reverse order, so their order of declaration
 * is part of the design.
 */
#include "AppStoreMetadata/HTTPGet.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

namespace AppStoreMetadata {

namespace {

void initialiseCurl()
{
    // If the lambda throws, the flag stays unset and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl could not be initialised");
    });
}

struct Transfer {
    std::size_t maximumBody = 0;
    std::string body;
    bool tooLarge = false;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    // The stored body never exceeds the limit, so the subtraction cannot wrap, while a sum could
    // overflow with a huge limit. With a limit of 10 and 8 bytes stored, a chunk of 2 fits and a
    // chunk of 3 is refused.
    if (length > transfer.maximumBody - transfer.body.size()) {
        transfer.tooLarge = true;
        // Any count other than the chunk's length makes libcurl end the transfer with a write
        // error; tooLarge tells httpGet the real cause.
        return 0;
    }
    transfer.body.append(data, length);
    return length;
}

// Worker threads of a pool are detached: one may still be ending when the process exits, after a checked
// build's leak check has looked. What OpenSSL keeps for the thread (its random generators, its error
// queue) therefore goes when the transfer ends rather than when the thread does.
struct ThreadStateRelease {
    ThreadStateRelease() = default;
    ThreadStateRelease(const ThreadStateRelease&) = delete;
    ThreadStateRelease& operator=(const ThreadStateRelease&) = delete;
    ~ThreadStateRelease() { OPENSSL_thread_stop(); }
};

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

HTTPGetOutcome failure(std::string description)
{
    HTTPGetOutcome outcome;
    outcome.kind = HTTPGetOutcome::Kind::failed;
    outcome.description = std::move(description);
    return outcome;
}

HTTPGetOutcome cancelled()
{
    HTTPGetOutcome outcome;
    outcome.kind = HTTPGetOutcome::Kind::cancelled;
    return outcome;
}

} // namespace

HTTPGetOutcome httpGet(const HTTPGetRequest& request, std::stop_token stop)
{
    // Declared first, so it runs after libcurl has let go of its TLS objects.
    const ThreadStateRelease release;
    initialiseCurl();
    if (stop.stop_requested())
        return cancelled();

    // Declared before the handles: libcurl may use the error buffer until the easy handle is cleaned up.
    Transfer transfer;
    transfer.maximumBody = request.maximumBody;
    // An empty first byte later means that libcurl left no detailed message.
    char errorText[CURL_ERROR_SIZE] = {};
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        throw std::bad_alloc();
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const std::string& line : request.headers) {
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (!appended)
            throw std::bad_alloc();
        // The old head is still part of the appended list, so it is released first; a plain reset
        // would free it. When appending fails, the guard still owns the old list.
        headers.release();
        headers.reset(appended);
    }

    CURL* handle = easy.get();
    check(curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()));
    check(curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L));
    if (headers)
        check(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()));
    check(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, request.schemes.c_str()));
    check(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, request.schemes.c_str()));
    check(curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L));
    check(curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L));
    check(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
    check(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!request.certificateAuthorities.empty())
        check(curl_easy_setopt(handle, CURLOPT_CAINFO, request.certificateAuthorities.c_str()));
    // Without this libcurl may use signals for timeouts, which is unsafe in a program with several
    // threads.
    check(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L));
    check(curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L));
    // Rounding up keeps a tiny timeout from becoming 0, which libcurl reads as no limit: 0.0004
    // seconds gives 1 millisecond. NaN and infinity also mean no limit.
    const double milliseconds =
        std::isfinite(request.timeout) && request.timeout > 0 ? std::ceil(request.timeout * 1000) : 0;
    // The cap of 2e9 milliseconds, about 23 days, fits even a 32-bit long.
    check(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::fmin(milliseconds, 2e9))));
    check(curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receive));
    check(curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer));
    check(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText));

    if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK)
        return failure("libcurl: the transfer could not be started");

    // A stop request wakes the poll at once, so a transfer in flight ends without waiting for the network.
    std::atomic<bool> stopped = false;
    CURLM* multiHandle = multi.get();
    // If the stop was already requested, the callback runs right here and the loop below is never
    // entered. Its destructor waits for a running callback, so it must be declared after the multi
    // handle it wakes.
    std::stop_callback onStop(stop, [&] {
        stopped = true;
        curl_multi_wakeup(multiHandle);
    });

    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished && !stopped) {
        int running = 0;
        const CURLMcode code = curl_multi_perform(multiHandle, &running);
        if (code != CURLM_OK) {
            curl_multi_remove_handle(multiHandle, handle);
            return failure(curl_multi_strerror(code));
        }
        int queued = 0;
        // The result is copied out because the message is no longer valid once the easy handle is
        // removed.
        while (CURLMsg* message = curl_multi_info_read(multiHandle, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished || stopped)
            break;
        // Returns early on network activity or a wakeup. A wakeup sent just before the call is
        // remembered, so a stop between the check above and this line is not lost.
        curl_multi_poll(multiHandle, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(multiHandle, handle);

    // A transfer that finished keeps its result even if a stop arrived at the same moment.
    if (!finished || result == CURLE_ABORTED_BY_CALLBACK)
        return cancelled();
    if (result == CURLE_OUT_OF_MEMORY)
        throw std::bad_alloc();
    // Tested before the general result, which would only report a write error here.
    if (transfer.tooLarge)
        return failure("the answer is larger than " + std::to_string(request.maximumBody) + " bytes");
    if (result != CURLE_OK)
        return failure(errorText[0] ? errorText : curl_easy_strerror(result));

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    HTTPGetOutcome outcome;
    outcome.kind = HTTPGetOutcome::Kind::answered;
    outcome.status = static_cast<int>(status);
    outcome.body = std::move(transfer.body);
    return outcome;
}

} // namespace AppStoreMetadata
