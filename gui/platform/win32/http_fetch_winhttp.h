#pragma once
// The HTTPS GET on WinHTTP.
#include <string>

#include "platform/http_fetch.h"

namespace qv::win32 {

// A WinHTTP or system error code in words, then " (os error <code>)": for
// WinHTTP's codes the text winhttp.dll carries, else words of this program's
// own (Wine's winhttp.dll carries none); for other codes the system's text.
std::string winhttp_error_text(unsigned long code);

// https only (redirects too: never down to http), the server's certificate and
// host name always checked, the request's User-Agent, its redirect limit, its
// cap on the body (a longer answer is refused, never kept) and its time limit
// for the whole exchange. The system checks the certificate; with further
// trusted roots the fetch checks each answering server's chain itself, against
// the system's roots and those (server_trust.h).
class WinHttpFetch final : public HttpFetch {
public:
    std::expected<HttpResponse, std::string> get(const HttpRequest& request) override;
};

}  // namespace qv::win32
