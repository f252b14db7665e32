#pragma once
// A small HTTPS server on 127.0.0.1 for the usage event's tests. It makes a
// throw-away certificate authority and a server certificate signed by it at
// start, listens on a free port, and records what arrives on its own thread.
// It never connects anywhere itself.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ReceivedRequest {
    std::string method, path, version;  // from the request line
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
    std::string body;                   // exactly Content-Length bytes

    // The first header of that name (case-insensitive); empty if none.
    std::string header(const std::string& name) const;
};

enum class ServerMode {
    Answer,  // TLS, read one request, answer 200 with a short body
    Silent,  // accept the connection and never send a byte
    Plain,   // no TLS: keep the first line the client sends (a proxy's view)
};

class LocalHttpsServer {
public:
    // `certificateNames` is the server certificate's subjectAltName value,
    // e.g. "IP:127.0.0.1" or "DNS:elsewhere.test".
    explicit LocalHttpsServer(ServerMode mode, const std::string& certificateNames = "IP:127.0.0.1");
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    int port() const { return port_; }
    // A PEM file holding the authority that signed the server's certificate.
    const std::string& caFile() const { return caFile_; }

    // Wait up to 20 s until `n` connections were accepted / handled to their
    // end (a request read, the client gone without one, or a plain line kept).
    bool waitForConnections(size_t n);
    bool waitForFinished(size_t n);

    std::vector<ReceivedRequest> requests();
    // Connections the client closed, in the handshake or after it, without a request.
    size_t connectionsWithoutRequest();
    std::vector<std::string> plainLines();
    // True while every connection accepted so far is still open from the client's side.
    bool clientsStillConnected();

    // Closes the listening socket and every held connection.
    void stop();

private:
    void serve();
    void handle(int fd);

    ServerMode mode_;
    int listenFd_ = -1;
    int port_ = 0;
    std::string caFile_;
    void* ctx_ = nullptr;  // SSL_CTX
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    size_t accepted_ = 0, finished_ = 0, withoutRequest_ = 0;
    std::vector<int> held_;
    std::vector<ReceivedRequest> requests_;
    std::vector<std::string> plainLines_;
};
