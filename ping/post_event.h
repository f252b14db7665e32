#pragma once
// ping/post_event: one HTTPS POST through libcurl, synchronous, on the calling
// thread (the usage thread in the program). Owns nothing between calls.
#include <string>

// Where the event goes. The program always uses the build's host on port 443
// and the system's trusted certificates.
struct UsageEndpoint {
    std::string host;    // empty: nothing is sent
    int port = 443;
    std::string caFile;  // tests only: a PEM file of extra trusted authorities
};

// Posts `body` as JSON to https://host:port/path. Certificate and host name
// are always checked; proxies come from the usual environment variables.
// Name resolution, connecting and the TLS handshake get 10 s; sending and
// receiving give up after 10 s without progress. Every failure is silent and
// the answer is never read.
void postEvent(const UsageEndpoint& endpoint, const std::string& path, const std::string& body,
               const std::string& userAgent);
