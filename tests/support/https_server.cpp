/*
 * Runs a real TLS endpoint inside the test process. The constructor makes the keys and
 * certificates, writes the authority to a PEM file, opens the listening socket and starts one
 * thread, which accepts connections and handles them one at a time according to the mode. That
 * thread records results and counters under `lock_` and signals `changed_`; the test's thread
 * waits on those counters and then reads copies of the records. Stopping joins the thread before
 * any socket is closed, and the TLS context is freed only after that.
 */
#include "tests/support/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "tests/support/paths.h"

// Returns a copy, so the result outlives the request. An absent header and one with an empty value
// look the same to the caller.
std::string ReceivedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return std::string();
}

using Extensions = std::vector<std::pair<int, std::string>>;

// A certificate for `key`, signed by `issuerKey` (itself when there is no issuer).
static X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                             const Extensions& extensions) {
    // Shared by all servers in the process, so no two certificates made here carry the same serial
    // number.
    static std::atomic<long> serial{1};
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Valid from an hour ago until a day from now, so a small clock difference does not reject it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                               -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // The "hash" and "keyid" extension values are worked out from these certificates. The public
    // key must therefore be set already, and an issuer must already carry its subject key
    // identifier.
    X509V3_set_ctx(&v3, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.c_str());
        if (!ext) throw std::runtime_error("bad certificate extension " + value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (!X509_sign(cert, issuer ? issuerKey : key, EVP_sha256())) throw std::runtime_error("X509_sign failed");
    return cert;
}

// Throws when a step it checks fails. The thread starts last, since it reads `ctx_` and
// `listenFd_` without taking the lock.
LocalHttpsServer::LocalHttpsServer(ServerMode mode, const std::string& certificateNames) : mode_(mode) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test

    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!caKey || !key) throw std::runtime_error("key generation failed");
    X509* ca = makeCertificate(caKey, "Usage test authority", nullptr, nullptr,
                               {{NID_basic_constraints, "critical,CA:TRUE"},
                                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                {NID_subject_key_identifier, "hash"}});
    X509* leaf = makeCertificate(key, "usage test server", ca, caKey,
                                 {{NID_basic_constraints, "critical,CA:FALSE"},
                                  {NID_key_usage, "critical,digitalSignature"},
                                  {NID_ext_key_usage, "serverAuth"},
                                  {NID_subject_key_identifier, "hash"},
                                  {NID_authority_key_identifier, "keyid:always"},
                                  {NID_subject_alt_name, certificateNames}});

    static std::atomic<int> count{0};
    // Process id plus a counter keeps files apart when test programs run in parallel or one test
    // starts several servers.
    caFile_ = buildPath("test-tmp/usage-ca-" + std::to_string(getpid()) + "-" + std::to_string(count++) + ".pem");
    std::filesystem::create_directories(buildPath("test-tmp"));
    FILE* f = std::fopen(caFile_.c_str(), "wb");
    if (!f || !PEM_write_X509(f, ca)) throw std::runtime_error("cannot write " + caFile_);
    std::fclose(f);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate(ctx, leaf) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1)
        throw std::runtime_error("SSL_CTX set-up failed");
    ctx_ = ctx;
    // The context holds its own references to the leaf and its key, so these can go. The
    // authority's key is not needed after signing and is never written out.
    X509_free(leaf);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);

    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it was.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The thread must have ended before the context it uses for handshakes is freed.
LocalHttpsServer::~LocalHttpsServer() {
    stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    std::remove(caFile_.c_str());
}

// Can be called again, as the destructor does after an explicit stop: the thread is then no longer
// joinable, the descriptor is -1 and the held list is empty.
void LocalHttpsServer::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    // Joined without the lock, because the thread takes it to see `stopping_` and to record
    // results. Closing the listening socket only afterwards keeps the loop from polling a closed
    // descriptor.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    for (int fd : held_) close(fd);
    held_.clear();
}

void LocalHttpsServer::serve() {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stopping_) return;
        }
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms timeout bounds how long an idle server takes to notice `stopping_`.
        if (poll(&p, 1, 50) <= 0) continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        timeval limit{10, 0};  // a client that stalls cannot hold the server forever
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++accepted_;
        }
        // Signalled before handling, so a test can wait for a connection that is accepted but not
        // finished.
        changed_.notify_all();
        handle(fd);
        changed_.notify_all();
    }
}

// Reads until the head is complete and Content-Length bytes of body follow.
template <class Read>
static bool readRequest(Read read, ReceivedRequest& out) {
    std::string data;
    size_t headEnd = std::string::npos, bodyLength = 0;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                size_t lineEnd = data.find("\r\n");
                std::string line = data.substr(0, lineEnd);
                // The first and last space split the line: in "GET / HTTP/1.1" they are at 3 and
                // 5, giving the path "/". A line with fewer than two spaces is refused.
                size_t a = line.find(' '), b = line.rfind(' ');
                if (a == std::string::npos || b == a) return false;
                out.method = line.substr(0, a);
                out.path = line.substr(a + 1, b - a - 1);
                out.version = line.substr(b + 1);
                // `headEnd` is where the last header's own line break starts, so the search for
                // `end` always succeeds. Without headers `lineEnd` equals `headEnd` and the loop
                // is skipped.
                for (size_t at = lineEnd + 2; at < headEnd;) {
                    size_t end = data.find("\r\n", at);
                    std::string h = data.substr(at, end - at);
                    size_t colon = h.find(':');
                    std::string value = colon == std::string::npos ? "" : h.substr(colon + 1);
                    value.erase(0, value.find_first_not_of(' '));
                    out.headers.emplace_back(h.substr(0, colon), value);
                    at = end + 2;
                }
                std::string length = out.header("Content-Length");
                bodyLength = length.empty() ? 0 : std::stoul(length);
            }
        }
        // The 4 is the blank line's "\r\n\r\n". Bytes beyond the body are dropped.
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + bodyLength) {
            out.body = data.substr(headEnd + 4, bodyLength);
            return true;
        }
        char buffer[4096];
        int got = read(buffer, int(sizeof buffer));
        // End of stream, an error or the receive timeout all end an incomplete request here.
        if (got <= 0) return false;
        data.append(buffer, size_t(got));
    }
}

void LocalHttpsServer::handle(int fd) {
    if (mode_ == ServerMode::Silent) {
        std::lock_guard<std::mutex> hold(lock_);
        // The descriptor stays open until stop(). Such a connection is never counted as finished,
        // so waitForFinished does not see it.
        held_.push_back(fd);
        return;
    }
    if (mode_ == ServerMode::Plain) {
        std::string line;
        // Read byte by byte up to the line feed, with a cap of 1000 characters. A client that
        // leaves at once yields an empty line, which is still recorded.
        char c;
        while (line.size() < 1000 && recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        close(fd);
        std::lock_guard<std::mutex> hold(lock_);
        plainLines_.push_back(line);
        ++finished_;
        return;
    }
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    bool shook = SSL_accept(ssl) == 1;
    ReceivedRequest request;
    // A failed handshake skips the reading and counts as a connection without a request.
    bool read = shook && readRequest([&](char* b, int n) { return SSL_read(ssl, b, n); }, request);
    if (read) {
        // Recorded before answering, so a client that has its answer finds its request here.
        {
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(request);
        }
        static const char answer[] =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 24\r\nConnection: close\r\n\r\n"
            "an answer nobody reads\r\n";
        // Minus one leaves out the string's terminating zero. The body is 22 characters plus
        // "\r\n", matching the Content-Length of 24.
        SSL_write(ssl, answer, int(sizeof answer - 1));
        SSL_shutdown(ssl);
    }
    // The error queue belongs to the thread, so errors from this connection would otherwise linger
    // into the next.
    ERR_clear_error();
    SSL_free(ssl);
    // SSL_set_fd leaves ownership of the descriptor here; SSL_free does not close it.
    close(fd);
    std::lock_guard<std::mutex> hold(lock_);
    if (!read) ++withoutRequest_;
    ++finished_;
}

// The counters only grow, so a wait that begins after the event returns at once. False means the
// 20 seconds ran out.
bool LocalHttpsServer::waitForConnections(size_t n) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return accepted_ >= n; });
}

bool LocalHttpsServer::waitForFinished(size_t n) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return finished_ >= n; });
}

std::vector<ReceivedRequest> LocalHttpsServer::requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

size_t LocalHttpsServer::connectionsWithoutRequest() {
    std::lock_guard<std::mutex> hold(lock_);
    return withoutRequest_;
}

std::vector<std::string> LocalHttpsServer::plainLines() {
    std::lock_guard<std::mutex> hold(lock_);
    return plainLines_;
}

// Looks only at held connections, so it is false when there are none, as in the other modes or
// after stop().
bool LocalHttpsServer::clientsStillConnected() {
    std::lock_guard<std::mutex> hold(lock_);
    for (int fd : held_) {
        // POLLRDHUP reports that the peer closed its sending side, without reading anything; the
        // zero timeout makes this a snapshot.
        pollfd p{fd, POLLRDHUP, 0};
        if (poll(&p, 1, 0) != 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
    }
    return !held_.empty();
}
