// The WinHTTP fetch against small local servers: refusals, error texts, the time
// limit, a stop, a server that does not speak TLS, and a real HTTPS server. The
// last (openssl s_server, with a test CA made for the run) is started by
// https_server.sh, which runs this program twice: once with the CA unknown (and
// trusted only through a PEM file of further roots), once for the suite that
// adds it to the Root store of the Wine prefix.
// winsock2.h before anything that brings in windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/stop.h"
#include "core/threads.h"
#include "platform/win32/http_fetch_winhttp.h"
#include "platform/win32/server_trust.h"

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
            thread_ = Thread([this, answer] {
                const SOCKET client = ::accept(socket_, nullptr, nullptr);
                if (client == INVALID_SOCKET) return;
                contacted_ = true;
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
    std::string url(const char* scheme = "https") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/releases/update.json";
    }
    // Whether a client connected to be answered.
    bool contacted() const { return contacted_; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::atomic<bool> contacted_ = false;
    Thread thread_;
};

HttpRequest request_for(std::string url, std::chrono::milliseconds timeout = 5000ms) {
    HttpRequest request;
    request.url = std::move(url);
    request.user_agent = "Quorvantis/0.2.0";
    request.timeout = timeout;
    return request;
}

TEST(WinHttpFetch, RefusesWhatIsNotHttpsOrHasNoReadableRoots) {
    WinHttpFetch fetch;
    auto plain = fetch.get(request_for("http://127.0.0.1:1/releases/update.json"));
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), "only https addresses are fetched");
    EXPECT_FALSE(fetch.get(request_for("not a url")));

    // A file of further roots that cannot be used fails the fetch before any connection.
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string no_roots = folder + "\\qv-no-roots.pem";
    const std::string broken = folder + "\\qv-broken-root.pem";
    std::ofstream(no_roots) << "# nothing here\n";
    std::ofstream(broken) << "-----BEGIN CERTIFICATE-----\nnot base64 at all!\n-----END CERTIFICATE-----\n";
    const std::pair<std::string, std::string> cases[] = {
        {folder + "\\qv-missing.pem", "could not read CA file " + folder + "\\qv-missing.pem"},
        {no_roots, "no certificate in CA file " + no_roots},
        {broken, "an invalid certificate in CA file " + broken},
    };
    for (const auto& [file, error] : cases) {
        auto request = request_for("https://127.0.0.1:1/");
        request.extra_ca_file = file;
        const auto result = fetch.get(request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error);
    }
    std::filesystem::remove(no_roots);
    std::filesystem::remove(broken);
}

// The cause in words first, the number after it: from winhttp.dll where it has
// the text, else the fetch's own words (Wine's winhttp.dll has none).
TEST(WinHttpFetch, ErrorsReadInWords) {
    for (const DWORD code : {ERROR_WINHTTP_TIMEOUT, ERROR_WINHTTP_NAME_NOT_RESOLVED, ERROR_WINHTTP_CANNOT_CONNECT,
                             ERROR_WINHTTP_SECURE_CHANNEL_ERROR, ERROR_WINHTTP_SECURE_FAILURE,
                             ERROR_WINHTTP_REDIRECT_FAILED}) {
        const std::string text = winhttp_error_text(code);
        SCOPED_TRACE(text);
        EXPECT_TRUE(text.ends_with(" (os error " + std::to_string(code) + ")"));
        EXPECT_FALSE(text.starts_with("WinHTTP error"));
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(text.front())));
    }
    EXPECT_EQ(winhttp_error_text(ERROR_WINHTTP_CANNOT_CONNECT).find("\r"), std::string::npos);
}

TEST(WinHttpFetch, ConnectionRefusedIsAnError) {
    LocalServer nobody({}, false);
    const auto result = WinHttpFetch().get(request_for(nobody.url()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), winhttp_error_text(ERROR_WINHTTP_CANNOT_CONNECT));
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

// Counts the threads start_thread makes while it lives that are still running.
class RunningThreads {
public:
    RunningThreads()
        : previous_(replace_thread_starter([running = running_, this](ThreadBody body) -> IoResult<Thread> {
              ++*running;
              auto started = previous_([running, body = std::move(body)](StopToken stop) {
                  body(std::move(stop));
                  --*running;
              });
              if (!started) --*running;
              return started;
          })) {}
    ~RunningThreads() { replace_thread_starter(std::move(previous_)); }
    RunningThreads(const RunningThreads&) = delete;
    RunningThreads& operator=(const RunningThreads&) = delete;
    int count() const { return running_->load(); }

private:
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
    ThreadStarter previous_;
};

// A stop ends the request at once, and leaves no thread of ours behind in
// WinHTTP: the window's close waits for none.
TEST(WinHttpFetch, StopEndsTheRequest) {
    LocalServer silent;
    RunningThreads threads;
    StopSource stop;
    auto request = request_for(silent.url(), 30000ms);
    request.stop = stop.get_token();
    Thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto result = WinHttpFetch().get(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the request was cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(threads.count(), 0) << "a thread of the fetch outlived it";
}

// ---- against the HTTPS server of https_server.sh ------------------------------

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The server answers GET /<name> with the file <name> of its folder, sent as it
// stands: status line, headers and body. It closes the connection after each.
class HttpsServer {
public:
    HttpsServer() : port_(environment("QV_TEST_HTTPS_PORT")), folder_(environment("QV_TEST_HTTPS_ROOT")) {}
    bool present() const { return !port_.empty() && !folder_.empty(); }
    std::string url(const std::string& name) const { return "https://127.0.0.1:" + port_ + "/" + name; }

    void answer(const std::string& name, const std::string& response) const {
        std::ofstream(folder_ + "\\" + name, std::ios::binary) << response;
    }
    // With Content-Length when `sized`, else chunked: either way the body's end is marked.
    void answer_ok(const std::string& name, const std::string& body, bool sized = true) const {
        std::ostringstream chunk;
        chunk << std::hex << body.size() << "\r\n" << body << "\r\n0\r\n\r\n";
        answer(name, "HTTP/1.1 200 OK\r\nConnection: close\r\n" +
                         (sized ? "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body
                                : "Transfer-Encoding: chunked\r\n\r\n" + chunk.str()));
    }
    void answer_redirect(const std::string& name, const std::string& location) const {
        answer(name,
               "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }

private:
    std::string port_;
    std::string folder_;
};

// The server's exchanges are local: only a hang reaches this.
constexpr auto SERVER_TIMEOUT = 60000ms;

class WinHttpFetchServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.present()) GTEST_SKIP() << "needs the HTTPS server that https_server.sh starts";
    }
    HttpsServer server;
};

using WinHttpFetchUntrusted = WinHttpFetchServer;

TEST_F(WinHttpFetchUntrusted, CertificateOfAnUnknownAuthorityIsRefused) {
    server.answer_ok("untrusted", "{}");
    const auto result = WinHttpFetch().get(request_for(server.url("untrusted"), SERVER_TIMEOUT));
    ASSERT_FALSE(result) << "status " << result->status;
    // The channel's failure (as Wine reports it), the system's verdict on the chain, or the bad CA itself.
    const bool refused = result.error().ends_with("(os error 12157)") || result.error().ends_with("(os error 12175)") ||
                         result.error().ends_with("(os error 12045)");
    EXPECT_TRUE(refused) << result.error();
}

// Further roots from a PEM file: the test CA trusted that way for this fetch
// alone, a root of the same name and another key never.
using WinHttpFetchExtraRoots = WinHttpFetchServer;

TEST_F(WinHttpFetchExtraRoots, TheCaOfTheFileIsTrustedAndNoOther) {
    server.answer_ok("with_roots", R"({"version":"0.3.0"})");
    server.answer_redirect("hop_with_roots", server.url("with_roots"));
    struct Case {
        const char* name;
        std::string file;
        const char* page;
        bool trusted;
    };
    const Case cases[] = {
        {"test_ca", environment("QV_TEST_HTTPS_CA_PEM"), "with_roots", true},
        {"test_ca_after_redirect", environment("QV_TEST_HTTPS_CA_PEM"), "hop_with_roots", true},
        {"impostor", environment("QV_TEST_HTTPS_IMPOSTOR_PEM"), "with_roots", false},
        {"impostor_then_redirect", environment("QV_TEST_HTTPS_IMPOSTOR_PEM"), "hop_with_roots", false},
        // A server of the impostor's redirects to the trusted one: the redirect itself is refused.
        {"redirect_from_an_untrusted_server", environment("QV_TEST_HTTPS_CA_PEM"), "impostor:hop_with_roots", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = c.page;
        const std::string url = page.starts_with("impostor:")
                                    ? "https://127.0.0.1:" + environment("QV_TEST_HTTPS_IMPOSTOR_PORT") + "/" +
                                          page.substr(std::string_view("impostor:").size())
                                    : server.url(page);
        auto request = request_for(url, SERVER_TIMEOUT);
        request.extra_ca_file = c.file;
        const auto result = WinHttpFetch().get(request);
        if (c.trusted) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->status, 200);
            EXPECT_EQ(result->body, R"({"version":"0.3.0"})");
        } else {
            ASSERT_FALSE(result) << "status " << result->status;
            EXPECT_TRUE(result.error().starts_with("the server's certificate is not trusted: ")) << result.error();
        }
    }
    // Without the file the test CA stays unknown.
    EXPECT_FALSE(WinHttpFetch().get(request_for(server.url("with_roots"), SERVER_TIMEOUT)));
}

// The check itself, on the server's certificate: the name and the root, each alone.
TEST_F(WinHttpFetchExtraRoots, ServerCheckWantsTheRootAndTheName) {
    const auto server_certificate = read_extra_roots(environment("QV_TEST_HTTPS_SERVER_PEM"));
    const auto test_ca = read_extra_roots(environment("QV_TEST_HTTPS_CA_PEM"));
    const auto impostor = read_extra_roots(environment("QV_TEST_HTTPS_IMPOSTOR_PEM"));
    ASSERT_TRUE(server_certificate && test_ca && impostor);
    PCCERT_CONTEXT leaf = CertEnumCertificatesInStore((*server_certificate)->store(), nullptr);
    ASSERT_NE(leaf, nullptr);
    struct Case {
        const char* name;
        const ExtraRoots& roots;
        const wchar_t* host;
        bool trusted;
    };
    const Case cases[] = {
        {"root_and_name", **test_ca, L"127.0.0.1", true},
        {"other_name", **test_ca, L"127.0.0.2", false},
        {"impostor_root", **impostor, L"127.0.0.1", false},
        {"leaf_as_its_own_root", **server_certificate, L"127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpResult checked = check_server_trust(leaf, c.host, c.roots);
        EXPECT_EQ(checked.has_value(), c.trusted) << (checked ? "" : checked.error());
    }
    CertFreeCertificateContext(leaf);
}

// Chains that end in the test CA of the file and have one fault besides: each is
// refused for that fault, never for its root.
TEST_F(WinHttpFetchExtraRoots, RefusalOfAChainOfTheFileNamesItsFault) {
    const auto test_ca = read_extra_roots(environment("QV_TEST_HTTPS_CA_PEM"));
    ASSERT_TRUE(test_ca);
    const std::pair<const char*, const char*> cases[] = {
        {"expired", "a certificate of its chain has expired or is not yet valid"},
        {"client_only", "it is not meant for a server"},
        {"issuer_not_ca", "an issuer in its chain is not a CA"},
        {"name_constraints", "its names break the name constraints of a CA in its chain"},
    };
    for (const auto& [fault, reason] : cases) {
        SCOPED_TRACE(fault);
        // The server's certificate and its issuer, where one stands between it and the test CA.
        const auto chain = read_extra_roots(environment("QV_TEST_HTTPS_CHAINS") + "\\" + fault + ".pem");
        ASSERT_TRUE(chain) << chain.error();
        PCCERT_CONTEXT leaf = CertFindCertificateInStore((*chain)->store(), X509_ASN_ENCODING, 0,
                                                         CERT_FIND_SUBJECT_STR_W, L"127.0.0.1", nullptr);
        ASSERT_NE(leaf, nullptr);
        const OpResult checked = check_server_trust(leaf, L"127.0.0.1", **test_ca);
        CertFreeCertificateContext(leaf);
        ASSERT_FALSE(checked);
        EXPECT_TRUE(checked.error().starts_with(std::string("the server's certificate is not trusted: ") + reason))
            << checked.error();
    }
}

// Servers that never answer, with the impostor's certificate: refused at once, asked
// first or after a redirect from a trusted server, as a server's certificate is checked
// before the request is sent. A check of the answer would wait for the time limit instead.
// (Wine's WinHTTP sends a request closed at that point all the same: what the servers
// receive shows nothing under Wine.)
TEST_F(WinHttpFetchExtraRoots, ServerIsRefusedBeforeTheRequestIsSent) {
    std::istringstream ports(environment("QV_TEST_HTTPS_SILENT_PORTS"));
    std::string first;
    std::string second;
    ports >> first >> second;
    server.answer_redirect("to_a_silent_server", "https://127.0.0.1:" + second + "/after_redirect");
    for (const std::string& url : {"https://127.0.0.1:" + first + "/first", server.url("to_a_silent_server")}) {
        SCOPED_TRACE(url);
        auto request = request_for(url, SERVER_TIMEOUT);
        request.extra_ca_file = environment("QV_TEST_HTTPS_CA_PEM");
        const auto result = WinHttpFetch().get(request);
        ASSERT_FALSE(result) << "status " << result->status;
        EXPECT_TRUE(result.error().starts_with("the server's certificate is not trusted: its chain does not end in"))
            << result.error();
    }
}

// The Root store of the current user as its registry key holds it (a removal
// made through the system store's wider view does not last under Wine).
HCERTSTORE open_user_root() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
}

PCCERT_CONTEXT find_certificate(HCERTSTORE store, const std::vector<BYTE>& der) {
    PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (wanted == nullptr) return nullptr;
    PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
    CertFreeCertificateContext(wanted);
    return found;
}

// Adds the test CA to the Root store of the current user, or removes it; true
// when the store, opened again, holds it or not as asked. Under Wine that store
// lives in the test prefix; on Windows itself the system would ask before
// adding a root, so the suite that uses it is for the Wine run. A store is
// written when it is closed with none of its certificates still held.
bool trust_test_ca(const std::vector<BYTE>& der, bool trusted) {
    if (HCERTSTORE root = open_user_root()) {
        if (trusted) {
            CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                             CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        } else if (PCCERT_CONTEXT found = find_certificate(root, der)) {
            CertDeleteCertificateFromStore(found);  // frees `found` too
        }
        CertCloseStore(root, 0);
    }
    HCERTSTORE root = open_user_root();
    if (root == nullptr) return false;
    PCCERT_CONTEXT found = find_certificate(root, der);
    const bool holds = found != nullptr;
    if (found != nullptr) CertFreeCertificateContext(found);
    CertCloseStore(root, 0);
    return holds == trusted;
}

// Only with the test CA trusted; a process keeps the roots it first looked at,
// so this suite runs in a program run of its own (https_server.sh).
class WinHttpFetchTrusted : public WinHttpFetchServer {
protected:
    static void SetUpTestSuite() {
        std::ifstream in(environment("QV_TEST_HTTPS_CA"), std::ios::binary);
        ca_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!ca_.empty()) {
            ASSERT_TRUE(trust_test_ca(ca_, true)) << GetLastError();
        }
    }
    static void TearDownTestSuite() {
        if (!ca_.empty()) {
            EXPECT_TRUE(trust_test_ca(ca_, false)) << GetLastError();
        }
    }

private:
    static inline std::vector<BYTE> ca_;
};

TEST_F(WinHttpFetchTrusted, AnswerIsRead) {
    server.answer_ok("manifest", R"({"version":"0.3.0"})");
    const auto result = WinHttpFetch().get(request_for(server.url("manifest"), SERVER_TIMEOUT));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, R"({"version":"0.3.0"})");
}

// hop<n> redirects to hop<n-1>; hop0 answers.
TEST_F(WinHttpFetchTrusted, RedirectLimitHolds) {
    const HttpRequest defaults;
    const int limit = static_cast<int>(defaults.max_redirects);
    server.answer_ok("hop0", "arrived");
    for (int hop = 1; hop <= limit + 1; ++hop)
        server.answer_redirect("hop" + std::to_string(hop), server.url("hop" + std::to_string(hop - 1)));

    const auto within = WinHttpFetch().get(request_for(server.url("hop" + std::to_string(limit)), SERVER_TIMEOUT));
    ASSERT_TRUE(within) << within.error();
    EXPECT_EQ(within->status, 200);
    EXPECT_EQ(within->body, "arrived");
    const auto beyond = WinHttpFetch().get(request_for(server.url("hop" + std::to_string(limit + 1)), SERVER_TIMEOUT));
    ASSERT_FALSE(beyond) << "status " << beyond->status;
    EXPECT_TRUE(beyond.error().ends_with("(os error 12156)")) << beyond.error();  // the redirect failed
}

TEST_F(WinHttpFetchTrusted, RedirectToPlainHttpIsNotFollowed) {
    LocalServer plain("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    server.answer_redirect("down", plain.url("http"));
    const auto result = WinHttpFetch().get(request_for(server.url("down"), SERVER_TIMEOUT));
    EXPECT_FALSE(plain.contacted());
    // WinHTTP either fails the redirect or hands back the 302 itself.
    EXPECT_FALSE(result && result->status == 200);
}

TEST_F(WinHttpFetchTrusted, BodyCapHoldsAtTheCapAndOneByteOver) {
    constexpr std::size_t CAP = 40000;  // more than one read of the fetch
    struct Row {
        const char* name;
        std::size_t size;
        bool sized;  // with Content-Length, else chunked
    };
    const Row rows[] = {
        {"sized_at_cap", CAP, true},
        {"sized_over_cap", CAP + 1, true},
        {"chunked_at_cap", CAP, false},
        {"chunked_over_cap", CAP + 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string body(row.size, 'x');
        server.answer_ok(row.name, body, row.sized);
        auto request = request_for(server.url(row.name), SERVER_TIMEOUT);
        request.max_body_bytes = CAP;
        const auto result = WinHttpFetch().get(request);
        if (row.size <= CAP) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->body, body);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "the answer is larger than 40000 bytes");
        }
    }
}

}  // namespace
}  // namespace qv::win32
