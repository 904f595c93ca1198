#pragma once
// A small HTTPS server on 127.0.0.1 for tests, with a CA and a server
// certificate made by the openssl tool when the server starts.
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

struct Route {
    int status = 200;
    std::string body;
    std::string location;  // sent as Location when not empty
    bool stall = false;    // never answer (until the server stops)
    bool unsized = false;  // no Content-Length: the body ends when the connection closes
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string user_agent;
};

class TlsServer {
public:
    // Certificates are written to `folder`; `routes` maps a request path to its answer (404 otherwise).
    TlsServer(const std::filesystem::path& folder, std::map<std::string, Route> routes);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return "https://" + host() + path; }
    const std::filesystem::path& ca_file() const { return ca_file_; }
    std::vector<ReceivedRequest> requests() const;
    void set_route(const std::string& path, Route route);

private:
    void serve();
    void handle(int client);

    std::filesystem::path ca_file_;
    void* ctx_ = nullptr;  // SSL_CTX
    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

}  // namespace qv::test
