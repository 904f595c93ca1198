#pragma once
// The HTTPS GET on WinHTTP.
#include "platform/http_fetch.h"

namespace qv::win32 {

// https only (redirects too: never down to http), the server's certificate and
// host name always checked by the system, the request's User-Agent, its
// redirect limit, its cap on the body (a longer answer is refused, never
// kept) and its time limit for the whole exchange. Further trusted
// roots are not supported here: a request that names some fails.
class WinHttpFetch final : public HttpFetch {
public:
    std::expected<HttpResponse, std::string> get(const HttpRequest& request) override;
};

}  // namespace qv::win32
