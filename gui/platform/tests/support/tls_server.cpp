#include "tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Runs a command with its output sent to /dev/null, and throws when it does not exit with status
// 0, naming the openssl subcommand in args[1].
void run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("openssl failed: " + args[1]);
}

// A CA, and a server certificate for 127.0.0.1 signed by it.
void make_certificates(const fs::path& d) {
    const auto p = [&](const char* name) { return (d / name).string(); };
    // The IP subjectAltName lets a client that checks host names accept the certificate for
    // 127.0.0.1.
    std::ofstream(d / "server.ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                       "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Quorvantis Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"});
    run({"openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
         "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile", p("server.ext")});
}

bool read_request(SSL* ssl, std::string& head) {
    char buffer[1024];
    // Only the head is read, up to the blank line or about 64 KiB, and any request body stays
    // unread. A closed connection or a failed read gives false.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) return false;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

std::string header_value(const std::string& head, const std::string& name) {
    // Matching starts after each CRLF, so the request line is never taken for a header. Names are
    // case-sensitive, and leading spaces of the value are skipped. For "GET /
    // HTTP/1.1\r\nUser-Agent: qv\r\n\r\n" this gives "qv", and an absent header gives an empty
    // string.
    std::size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        if (head.compare(pos, name.size() + 1, name + ":") == 0) {
            std::size_t start = pos + name.size() + 1;
            while (start < head.size() && head[start] == ' ') ++start;
            return head.substr(start, head.find("\r\n", start) - start);
        }
    }
    return {};
}

}  // namespace

TlsServer::TlsServer(const fs::path& folder, std::map<std::string, Route> routes) : routes_(std::move(routes)) {
    // A client that hangs up mid-answer (one refusing an oversized body) must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    make_certificates(folder);
    ca_file_ = folder / "ca.pem";
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, (folder / "server.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, (folder / "server.key").c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("could not load the test certificate");
    }
    ctx_ = ctx;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
    // back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(stop_pipe_) != 0) {
        throw std::runtime_error("could not listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

TlsServer::~TlsServer() {
    ::write(stop_pipe_[1], "x", 1);
    // The stop byte wakes serve and any stalled answer. The thread is joined before the
    // descriptors it polls are closed.
    thread_.join();
    ::close(listener_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<ReceivedRequest> TlsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TlsServer::set_route(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
}

void TlsServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Stop takes precedence over a waiting connection. The stop byte is never read, so every
        // later poll on the pipe sees it too.
        if (fds[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        handle(client);
        ::close(client);
    }
}

void TlsServer::handle(int client) {
    timeval limit{5, 0};  // a client that stops talking never blocks the server for long
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, client);
    std::string head;
    if (SSL_accept(ssl) == 1 && read_request(ssl, head)) {
        const std::size_t sp1 = head.find(' ');
        const std::size_t sp2 = head.find(' ', sp1 + 1);
        // The request line is split at its first two spaces, so "GET /x HTTP/1.1" gives method GET
        // and path /x.
        ReceivedRequest request{head.substr(0, sp1), head.substr(sp1 + 1, sp2 - sp1 - 1), header_value(head, "User-Agent")};
        Route route{404, "not found", {}, false};
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            // The route is copied under the lock, so a set_route from the test during the answer
            // does not change it.
            if (auto it = routes_.find(request.path); it != routes_.end()) route = it->second;
        }
        // A stalled route never answers and holds the connection until the server is destroyed.
        if (route.stall) {
            pollfd stop{stop_pipe_[0], POLLIN, 0};
            ::poll(&stop, 1, -1);
        } else {
            std::string response = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nContent-Type: application/json\r\n"
                                   "Connection: close\r\n";
            // Without Content-Length, the body ends only when the connection closes.
            if (!route.unsized) response += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
            if (!route.location.empty()) response += "Location: " + route.location + "\r\n";
            response += "\r\n" + route.body;
            SSL_write(ssl, response.data(), static_cast<int>(response.size()));
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
}

}  // namespace qv::test
