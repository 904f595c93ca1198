/*
 * Fetches an https address into memory with libcurl. get sets up one easy handle per call,
 * append_body collects the body up to the request's byte limit, and stop_requested lets the
 * request's stop token cancel the exchange. An extra CA file is joined to the system bundle and
 * handed to libcurl as an in-memory blob. An oversized body and a transport error come back as
 * text, while any HTTP status counts as a response.
 */
#include "platform/linux/http_fetch_curl.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace qv {
namespace {

struct Body {
    std::string bytes;
    std::size_t limit = 0;
    bool too_large = false;
};

// Returning less than was given makes libcurl abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * count;
    // bytes.size() never passes limit, so the subtraction cannot wrap. With limit 10 and 8 bytes
    // held, a 3-byte chunk exceeds the 2 left, so it sets too_large and returns 0.
    if (n > body->limit - body->bytes.size()) {
        body->too_large = true;
        return 0;
    }
    body->bytes.append(data, n);
    return n;
}

std::string too_large_text(std::size_t limit) {
    return "the answer is larger than " + std::to_string(limit) + " bytes";
}

// Called by curl while the exchange goes on (at least about once a second);
// non-zero abandons it.
int stop_requested(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const StopToken*>(user)->stop_requested() ? 1 : 0;
}

std::expected<std::string, std::string> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (!in || !(bytes << in.rdbuf())) {
        return std::unexpected("could not read CA file " + path);
    }
    return bytes.str();
}

// CURLOPT_CAINFO would replace the system bundle; the blob holds both instead.
std::expected<std::string, std::string> system_and_extra_roots(CURL* curl, const std::string& extra_file) {
    auto extra = read_whole(extra_file);
    if (!extra) {
        // An unreadable extra file fails the whole request, while an unreadable system bundle only
        // leaves the extra roots.
        return extra;
    }
    std::string bundle;
    char* system_bundle = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &system_bundle) == CURLE_OK && system_bundle) {
        if (auto system = read_whole(system_bundle)) {
            bundle = std::move(*system);
            bundle += '\n';
        }
    }
    return bundle + *extra;
}

}  // namespace

CurlHttpFetch::CurlHttpFetch() {
    static std::once_flag once;
    // curl_global_init runs once per process, however many fetchers are made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::expected<HttpResponse, std::string> CurlHttpFetch::get(const HttpRequest& request) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        return std::unexpected(std::string("could not create an HTTP client"));
    }
    CURL* h = curl.get();
    HttpResponse response;
    Body body;
    body.limit = request.max_body_bytes;
    char error_text[CURL_ERROR_SIZE] = {};
    // It is declared outside the branch because CURL_BLOB_NOCOPY makes libcurl read these bytes
    // during curl_easy_perform, so they must outlive that call.
    std::string roots;
    if (!request.extra_ca_file.empty()) {
        auto bundle = system_and_extra_roots(h, request.extra_ca_file);
        if (!bundle) {
            return std::unexpected(bundle.error());
        }
        roots = std::move(*bundle);
        curl_blob blob{roots.data(), roots.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    // No signals are used for timeouts, since the fetcher may be used from several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    // Refused before any of the body arrives when the server announces its length.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &stop_requested);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request.stop);
    // The transfer-info callback is called only when progress reporting is switched on.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(h);
    // This is checked before the curl code, because a write aborted by append_body shows up as a
    // write error and should be reported as an oversized answer instead.
    if (body.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(too_large_text(request.max_body_bytes));
    }
    if (code != CURLE_OK) {
        return std::unexpected(std::string(error_text[0] ? error_text : curl_easy_strerror(code)));
    }
    // Because redirects are followed, this is the status of the last answer.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(body.bytes);
    return response;
}

}  // namespace qv
