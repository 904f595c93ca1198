#pragma once
// One HTTPS GET with a whole-request time limit and a redirect limit.
#include <chrono>
#include <expected>
#include <stop_token>
#include <string>

namespace qv {

struct HttpRequest {
    std::string url;
    std::string user_agent;
    std::chrono::milliseconds timeout{10000};  // for the whole exchange, redirects included
    long max_redirects = 100;
    // A PEM bundle of further trusted roots; the system's roots stay trusted.
    std::string extra_ca_file;
    // Once stop is requested the exchange is abandoned as a failure.
    std::stop_token stop;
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

// libcurl: https only (redirects too), server certificate and host name checked.
class CurlHttpFetch final : public HttpFetch {
public:
    CurlHttpFetch();
    std::expected<HttpResponse, std::string> get(const HttpRequest& request) override;
};

}  // namespace qv
