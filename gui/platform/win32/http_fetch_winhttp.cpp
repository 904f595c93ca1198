#include "http_fetch_winhttp.h"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "core/native_text.h"
#include "core/stop.h"
#include "server_trust.h"

namespace qv::win32 {

namespace {

// Words for the codes a fetch meets, where winhttp.dll has none (Wine's carries no message texts).
std::string_view own_words(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT: return "The operation timed out";
        case ERROR_WINHTTP_INTERNAL_ERROR: return "An internal error occurred in WinHTTP";
        case ERROR_WINHTTP_INVALID_URL: return "The URL is invalid";
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "The URL does not use a recognized scheme";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "The server name or address could not be resolved";
        case ERROR_WINHTTP_OPERATION_CANCELLED: return "The operation was canceled";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "A connection with the server could not be established";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "The connection with the server was reset or terminated";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "The server's certificate has expired or is not yet valid";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "The server's certificate does not match its host name";
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: return "The server asks for a client certificate";
        case ERROR_WINHTTP_SECURE_INVALID_CA:
            return "The server's certificate was issued by an authority that is not trusted";
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
            return "The revocation of the server's certificate could not be checked";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "The server's response is invalid or unrecognized";
        case ERROR_WINHTTP_REDIRECT_FAILED: return "The redirect failed (too many redirects, or one to another scheme)";
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "An error occurred in the secure channel (TLS) with the server";
        case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT:
        case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
        case ERROR_WINHTTP_AUTODETECTION_FAILED: return "The proxy settings could not be found or used";
        case ERROR_WINHTTP_SECURE_INVALID_CERT: return "The server's certificate is invalid";
        case ERROR_WINHTTP_SECURE_CERT_REVOKED: return "The server's certificate has been revoked";
        case ERROR_WINHTTP_SECURE_FAILURE: return "The server's certificate could not be verified";
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: return "The server's certificate is not meant for a server";
        case ERROR_WINHTTP_HEADER_COUNT_EXCEEDED:
        case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW: return "The server's response headers are too large";
        default: return {};
    }
}

// The text FormatMessageW finds for `code` in `module` (the system's when null); empty when none.
std::string message_text(HMODULE module, DWORD code) {
    wchar_t buffer[512];
    const DWORD source = module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
    const DWORD length =
        FormatMessageW(source | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK, module, code, 0, buffer,
                       static_cast<DWORD>(std::size(buffer)), nullptr);
    std::string message = length == 0 ? std::string() : os::to_utf8_lossy(std::wstring(buffer, length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

std::string winhttp_error_text(unsigned long code) {
    std::string words;
    if (code >= WINHTTP_ERROR_BASE && code < WINHTTP_ERROR_BASE + 1000) {  // the Internet error codes
        words = message_text(GetModuleHandleW(L"winhttp.dll"), code);
        if (words.empty()) words = own_words(code);
    }
    if (words.empty()) words = message_text(nullptr, code);
    if (words.empty()) words = "WinHTTP error";
    return words + " (os error " + std::to_string(code) + ")";
}

namespace {

// A session or connection handle, closed when it goes out of scope.
class Internet {
public:
    explicit Internet(HINTERNET handle) : handle_(handle) {}
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;
    ~Internet() {
        if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    }
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_;
};

using Result = std::expected<HttpResponse, std::string>;

Result failure(DWORD code) { return std::unexpected(winhttp_error_text(code)); }

// The host of an absolute URL; empty for any other text.
std::wstring host_of(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || parts.lpszHostName == nullptr)
        return {};
    return std::wstring(parts.lpszHostName, parts.dwHostNameLength);
}

// One exchange in WinHTTP's asynchronous mode: each call returns at once and
// WinHTTP reports its end to on_status on a thread of WinHTTP's own. The
// fetch waits for the exchange's end, its time limit or a stop; on the last
// two it closes the request, the documented way to cancel one in flight,
// and returns: no thread of ours is left to finish it. The state is shared
// with WinHTTP until its closing notice for the request, which may come
// after the fetch has returned.
struct Exchange {
    // Held around every call on the request, which therefore never comes
    // after its close; recursive, as WinHTTP may report inside a call.
    std::recursive_mutex mutex;
    HINTERNET request = nullptr;
    bool closed = false;
    bool done = false;
    Result result = std::unexpected(std::string());
    HttpResponse response;
    std::size_t max_body_bytes = 0;
    char buffer[16384];
    // What the fetch waits on: set after `result`, under a mutex of its own
    // that the wait holds instead of the recursive one.
    std::mutex ended_mutex;
    std::condition_variable ended_changed;
    bool ended = false;

    void finish(Result outcome) {
        result = std::move(outcome);
        done = true;
        {
            const std::lock_guard lock(ended_mutex);
            ended = true;
        }
        ended_changed.notify_all();
    }
    void read_next() {
        if (!WinHttpReadData(request, buffer, sizeof buffer, nullptr)) finish(failure(GetLastError()));
    }

    // With further trusted roots WinHTTP lets an unknown root pass, so the fetch checks
    // each server itself, as `host` (the host of the hop under way): at the notice that
    // the request is about to be sent, after the handshake and before any byte of the
    // request goes out, on every hop. `checked`: the hop's server has passed. A hop that
    // reaches its answer unchecked (no TLS yet at that notice: a proxy's tunnel) has its
    // server checked then, before the answer is acted on.
    std::shared_ptr<const ExtraRoots> extra_roots;
    std::wstring host;
    bool checked = false;

    // The server's certificate checked; when it is not yet there (no TLS on the
    // connection yet) and `may_wait`, nothing is done. A refusal ends the exchange.
    void check_server(bool may_wait) {
        PCCERT_CONTEXT certificate = nullptr;
        DWORD size = sizeof certificate;
        if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) ||
            certificate == nullptr) {
            const DWORD error = GetLastError();
            if (!(may_wait && error == ERROR_WINHTTP_INCORRECT_HANDLE_STATE)) end(failure(error));
            return;
        }
        const OpResult trusted = check_server_trust(certificate, host, *extra_roots);
        CertFreeCertificateContext(certificate);
        if (trusted) checked = true;
        else end(std::unexpected(trusted.error()));
    }
    // Whether an answer may be acted on: its server checked, now if not before.
    bool answer_trusted() {
        if (extra_roots && !checked) check_server(false);
        return !done;
    }
    // Finishes with `outcome` and closes the request at once, the documented way to end one
    // in flight: at the sending-request notice, before the request goes out (Wine's WinHTTP
    // sends it all the same, and reads no answer).
    void end(Result outcome) {
        finish(std::move(outcome));
        WinHttpCloseHandle(std::exchange(request, nullptr));
    }
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    if (context == 0) return;  // the session's and the connection's notices
    auto* held = reinterpret_cast<std::shared_ptr<Exchange>*>(context);
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete held;  // WinHTTP's last word on the request
        return;
    }
    Exchange& exchange = **held;
    std::lock_guard lock(exchange.mutex);
    if (exchange.closed || exchange.done) return;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
            if (!WinHttpReceiveResponse(exchange.request, nullptr)) exchange.finish(failure(GetLastError()));
            break;
        case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
            if (exchange.extra_roots) exchange.check_server(true);
            break;
        case WINHTTP_CALLBACK_STATUS_REDIRECT:
            if (exchange.answer_trusted()) {
                const auto* location = static_cast<const wchar_t*>(info);
                const std::wstring next = host_of(std::wstring(location, wcsnlen(location, length)));
                if (!next.empty()) exchange.host = next;  // else a path on the same server
                exchange.checked = false;
            }
            break;
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: {
            if (!exchange.answer_trusted()) break;
            DWORD code = 0;
            DWORD size = sizeof code;
            if (!WinHttpQueryHeaders(exchange.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
                exchange.finish(failure(GetLastError()));
                break;
            }
            exchange.response.status = static_cast<long>(code);
            exchange.read_next();
            break;
        }
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            if (length == 0) {
                exchange.finish(std::move(exchange.response));
            } else if (length > exchange.max_body_bytes - exchange.response.body.size()) {
                exchange.finish(std::unexpected("the answer is larger than " +
                                                std::to_string(exchange.max_body_bytes) + " bytes"));
            } else {
                exchange.response.body.append(exchange.buffer, length);
                exchange.read_next();
            }
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            exchange.finish(failure(static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError));
            break;
        default:
            break;
    }
}

// Sends the request and waits for its end, its time limit or its stop.
// `context` is what WinHTTP hands to on_status with each notice.
Result send_and_wait(Exchange& exchange, const HttpRequest& request, DWORD_PTR context) {
    {
        const std::lock_guard calls(exchange.mutex);
        const HINTERNET handle = exchange.request;
        // Both take on the request handle; a refusal must not leave WinHTTP's own defaults in force.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
        DWORD redirects = static_cast<DWORD>(request.max_redirects);
        if (!WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy) ||
            !WinHttpSetOption(handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects))
            return failure(GetLastError());
        if (!WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context))
            return exchange.done ? std::move(exchange.result) : failure(GetLastError());  // a refusal's own words
    }
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    bool ended = false;
    {
        std::unique_lock lock(exchange.ended_mutex);
        ended = qv::wait_until(exchange.ended_changed, lock, request.stop, deadline, [&] { return exchange.ended; });
    }
    if (ended) {
        const std::lock_guard calls(exchange.mutex);
        return std::move(exchange.result);
    }
    return std::unexpected(request.stop.stop_requested() ? "the request was cancelled" : "the request timed out");
}

}  // namespace

std::expected<HttpResponse, std::string> WinHttpFetch::get(const HttpRequest& request) {
    std::shared_ptr<const ExtraRoots> extra_roots;
    if (!request.extra_ca_file.empty()) {
        auto read = read_extra_roots(request.extra_ca_file);
        if (!read) return std::unexpected(read.error());
        extra_roots = std::move(*read);
    }
    const std::wstring url = os::from_utf8(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return std::unexpected(winhttp_error_text(GetLastError()));
    if (parts.nScheme != INTERNET_SCHEME_HTTPS) return std::unexpected("only https addresses are fetched");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    Internet session(WinHttpOpen(os::from_utf8(request.user_agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session) return failure(GetLastError());
    const int limit = static_cast<int>(request.timeout.count());
    WinHttpSetTimeouts(session.get(), limit, limit, limit, limit);
    // The handles made from the session report to on_status too.
    if (WinHttpSetStatusCallback(session.get(), on_status,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                                     WINHTTP_CALLBACK_FLAG_REDIRECT | WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return failure(GetLastError());
    const Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return failure(GetLastError());
    const HINTERNET handle = WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (handle == nullptr) return failure(GetLastError());

    auto exchange = std::make_shared<Exchange>();
    exchange->request = handle;
    exchange->max_body_bytes = request.max_body_bytes;
    if (extra_roots) {
        // WinHTTP still checks the host name and the dates; the chain's root is checked by
        // the exchange against the system's roots and the further ones.
        DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        if (!WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags)) {
            const DWORD error = GetLastError();
            WinHttpCloseHandle(handle);
            return failure(error);
        }
        exchange->extra_roots = std::move(extra_roots);
        exchange->host = host;
    }
    // WinHTTP's share of the exchange, given back at the request's closing notice.
    auto* held = new std::shared_ptr<Exchange>(exchange);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(held);
    Result result = std::unexpected(std::string());
    if (WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
        result = send_and_wait(*exchange, request, context);
    } else {
        result = failure(GetLastError());
        delete held;  // no notice will name it
    }
    HINTERNET open = nullptr;  // null when a notice has closed it already
    {
        std::lock_guard lock(exchange->mutex);
        exchange->closed = true;
        open = std::exchange(exchange->request, nullptr);
    }
    // Ends what is in flight; whatever WinHTTP still reports finds the exchange closed.
    if (open != nullptr) WinHttpCloseHandle(open);
    return result;
}

}  // namespace qv::win32
