// The WinHTTP fetch against small local servers: refusals, the time limit, a
// stop, and a server that does not speak TLS. Under Wine no certificate can be
// trusted without touching the system, so a successful exchange is not run here.
// winsock2.h before anything that brings in windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "platform/win32/http_fetch_winhttp.h"

namespace qv::win32 {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1; `answer` (when given) is sent to the first
// connection, which is then closed.
class LocalServer {
public:
    explicit LocalServer(std::string answer = {}, bool listen_at_all = true) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (!listen_at_all) {
            ::closesocket(std::exchange(socket_, INVALID_SOCKET));  // nothing there: refused
            return;
        }
        ::listen(socket_, 4);
        if (!answer.empty()) {
            thread_ = std::jthread([this, answer] {
                const SOCKET client = ::accept(socket_, nullptr, nullptr);
                if (client == INVALID_SOCKET) return;
                char buffer[4096];
                ::recv(client, buffer, sizeof buffer, 0);
                ::send(client, answer.data(), static_cast<int>(answer.size()), 0);
                ::closesocket(client);
            });
        }
    }
    ~LocalServer() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);  // ends a waiting accept
        if (thread_.joinable()) thread_.join();
        WSACleanup();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/releases/update.json"; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::jthread thread_;
};

HttpRequest request_for(std::string url, std::chrono::milliseconds timeout = 5000ms) {
    HttpRequest request;
    request.url = std::move(url);
    request.user_agent = "Quorvantis/0.2.0";
    request.timeout = timeout;
    return request;
}

TEST(WinHttpFetch, RefusesWhatIsNotHttpsOrNeedsOwnRoots) {
    WinHttpFetch fetch;
    auto plain = fetch.get(request_for("http://127.0.0.1:1/releases/update.json"));
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), "only https addresses are fetched");
    auto request = request_for("https://127.0.0.1:1/");
    request.extra_ca_file = "C:\\roots.pem";
    EXPECT_FALSE(fetch.get(request));
    EXPECT_FALSE(fetch.get(request_for("not a url")));
}

TEST(WinHttpFetch, ConnectionRefusedIsAnError) {
    LocalServer nobody({}, false);
    const auto result = WinHttpFetch().get(request_for(nobody.url()));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("(os error 12"), std::string::npos) << result.error();
}

TEST(WinHttpFetch, PlainHttpAnswerIsNoSuccess) {
    LocalServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    const auto result = WinHttpFetch().get(request_for(server.url()));
    EXPECT_FALSE(result) << "status " << result->status;
}

TEST(WinHttpFetch, TimeLimitCoversTheWholeExchange) {
    LocalServer silent;  // accepts connections (the backlog) and never answers
    const auto start = std::chrono::steady_clock::now();
    const auto result = WinHttpFetch().get(request_for(silent.url(), 300ms));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result);
    EXPECT_LT(took, 5s);
}

TEST(WinHttpFetch, StopEndsTheRequest) {
    LocalServer silent;
    std::stop_source stop;
    auto request = request_for(silent.url(), 30000ms);
    request.stop = stop.get_token();
    std::jthread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto result = WinHttpFetch().get(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the request was cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace qv::win32
