#pragma once
// One HTTPS GET with a whole-request time limit and a redirect limit.
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

#include "core/stop.h"

namespace qv {

// The most of an answer's body that is kept; a longer one ends the transfer.
inline constexpr std::size_t HTTP_MAX_BODY_BYTES = 1024 * 1024;

struct HttpRequest {
    std::string url;
    std::string user_agent;
    std::chrono::milliseconds timeout{10000};  // for the whole exchange, redirects included
    long max_redirects = 100;
    std::size_t max_body_bytes = HTTP_MAX_BODY_BYTES;
    // A PEM bundle of further trusted roots; the system's roots stay trusted.
    std::string extra_ca_file;
    // Once stop is requested the exchange is abandoned as a failure.
    StopToken stop;
};

struct HttpResponse {
    long status = 0;  // of the last response, after redirects
    std::string body;
};

// Safe to call from several threads at once.
class HttpFetch {
public:
    virtual ~HttpFetch() = default;
    // The error is the client's description of what went wrong.
    virtual std::expected<HttpResponse, std::string> get(const HttpRequest& request) = 0;
};

}  // namespace qv
