#pragma once
#include "platform/http_fetch.h"

namespace qv {

// libcurl: https only (redirects too), server certificate and host name checked.
class CurlHttpFetch final : public HttpFetch {
public:
    CurlHttpFetch();
    std::expected<HttpResponse, std::string> get(const HttpRequest& request) override;
};

}  // namespace qv
