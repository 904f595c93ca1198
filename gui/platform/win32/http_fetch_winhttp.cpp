#include "http_fetch_winhttp.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/native_text.h"
#include "core/threads.h"

namespace qv::win32 {

namespace {

std::string winhttp_error(DWORD code) {
    wchar_t buffer[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  GetModuleHandleW(L"winhttp.dll"), code, 0, buffer, 512, nullptr);
    if (length == 0)
        length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                                512, nullptr);
    std::string message = length == 0 ? "WinHTTP error" : os::to_utf8_lossy(std::wstring(buffer, length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message + " (os error " + std::to_string(code) + ")";
}

class Internet {
public:
    explicit Internet(HINTERNET handle = nullptr) : handle_(handle) {}
    Internet(const Internet&) = delete;
    Internet& operator=(const Internet&) = delete;
    ~Internet() { close(); }
    HINTERNET get() const { return handle_.load(); }
    void reset(HINTERNET handle) {
        close();
        handle_.store(handle);
    }
    explicit operator bool() const { return get() != nullptr; }
    // Safe from another thread while a call on the handle blocks: that call then fails.
    void close() {
        if (HINTERNET handle = handle_.exchange(nullptr)) WinHttpCloseHandle(handle);
    }

private:
    std::atomic<HINTERNET> handle_;
};

using Result = std::expected<HttpResponse, std::string>;

// One exchange, run on its own thread: WinHTTP's blocking calls do not always
// return when their handle is closed or a per-step timeout passes, so the
// caller waits for the whole-exchange limit or a stop itself and leaves the
// thread to finish on its own. The state is shared so it outlives the caller.
struct Exchange {
    std::mutex mutex;
    std::condition_variable_any done_changed;
    bool done = false;
    Result result = std::unexpected(std::string());
    Internet session;
    Internet connection;
    Internet request;
};

Result run_exchange(Exchange& exchange, const std::wstring& host, INTERNET_PORT port, const std::wstring& path,
                    const HttpRequest& request) {
    exchange.session.reset(WinHttpOpen(os::from_utf8(request.user_agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!exchange.session) return std::unexpected(winhttp_error(GetLastError()));
    const int limit = static_cast<int>(request.timeout.count());
    WinHttpSetTimeouts(exchange.session.get(), limit, limit, limit, limit);

    exchange.connection.reset(WinHttpConnect(exchange.session.get(), host.c_str(), port, 0));
    if (!exchange.connection) return std::unexpected(winhttp_error(GetLastError()));
    exchange.request.reset(WinHttpOpenRequest(exchange.connection.get(), L"GET", path.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    const HINTERNET handle = exchange.request.get();
    if (handle == nullptr) return std::unexpected(winhttp_error(GetLastError()));
    // Both take on the request handle; a refusal must not leave WinHTTP's own defaults in force.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    DWORD redirects = static_cast<DWORD>(request.max_redirects);
    if (!WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy) ||
        !WinHttpSetOption(handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects))
        return std::unexpected(winhttp_error(GetLastError()));
    if (!WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(handle, nullptr))
        return std::unexpected(winhttp_error(GetLastError()));
    HttpResponse response;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return std::unexpected(winhttp_error(GetLastError()));
    response.status = static_cast<long>(status);
    for (;;) {
        char buffer[16384];
        DWORD got = 0;
        if (!WinHttpReadData(handle, buffer, sizeof buffer, &got))
            return std::unexpected(winhttp_error(GetLastError()));
        if (got == 0) break;
        if (got > request.max_body_bytes - response.body.size())
            return std::unexpected("the answer is larger than " + std::to_string(request.max_body_bytes) + " bytes");
        response.body.append(buffer, got);
    }
    return response;
}

}  // namespace

std::expected<HttpResponse, std::string> WinHttpFetch::get(const HttpRequest& request) {
    if (!request.extra_ca_file.empty())
        return std::unexpected("further trusted root certificates are not supported on Windows");
    const std::wstring url = os::from_utf8(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return std::unexpected(winhttp_error(GetLastError()));
    if (parts.nScheme != INTERNET_SCHEME_HTTPS) return std::unexpected("only https addresses are fetched");
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    auto exchange = std::make_shared<Exchange>();
    auto worker = start_thread([exchange, host, port = parts.nPort, path, request](std::stop_token) {
        Result result = run_exchange(*exchange, host, port, path, request);
        std::lock_guard lock(exchange->mutex);
        exchange->result = std::move(result);
        exchange->done = true;
        exchange->done_changed.notify_all();
    });
    if (!worker) return std::unexpected(worker.error().text());
    worker->detach();

    std::unique_lock lock(exchange->mutex);
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    if (exchange->done_changed.wait_until(lock, request.stop, deadline, [&] { return exchange->done; }))
        return std::move(exchange->result);
    // Left behind: closing the request makes WinHTTP give up where it can.
    exchange->request.close();
    return std::unexpected(request.stop.stop_requested() ? "the request was cancelled" : "the request timed out");
}

}  // namespace qv::win32
