#pragma once
// The leaderboard's HTTP(S) front: serves LeaderboardApi with a thread per
// open connection (see ServerOptions::threads and maxConnections), one
// request at a time per connection.
//
// Limits: every request is read by the server itself before the HTTP
// library sees it, holding at most one request's limits at a time. A head
// over 16 KB or over 100 header lines is answered 431; a declared body over
// 4096 bytes 400 before it is read, a chunked or length-less one 413 once
// it passes 4096 bytes; two readings of a body's length (differing
// Content-Lengths, Transfer-Encoding beside Content-Length, an encoding
// other than chunked) 400. A refusal closes the connection. Requests sent
// back to back on a connection are answered in order. Idle keep-alive
// connections close after 5 s, and a client that stops sending or reading
// is cut off after 5 s. The API's answer to a request
// over its limit (a 429) carries a Retry-After header; a request's client
// address is the peer's IP address.

#include <memory>
#include <string>

#include "leaderboard_api.h"
#include "server_options.h"

namespace ot::server {

class AccessLog;
class ServerMetrics;

class LeaderboardHttpServer {
public:
    // `api` outlives the server, and so do `accessLog` (no access log
    // when null; see access_log.h) and `metrics` (none when null; see
    // metrics.h), which count every request.
    LeaderboardHttpServer(const LeaderboardApi& api, const ServerOptions& options, AccessLog* accessLog = nullptr,
                          ServerMetrics* metrics = nullptr);
    ~LeaderboardHttpServer();
    LeaderboardHttpServer(const LeaderboardHttpServer&) = delete;
    LeaderboardHttpServer& operator=(const LeaderboardHttpServer&) = delete;

    // Loads the certificate and key (HTTPS) and binds the address; false
    // with `error` saying why (unreadable or mismatched files, address in
    // use, ...).
    bool bind(std::string& error);
    // The bound port (after bind; the real one when 0 was asked for).
    [[nodiscard]] int port() const;
    // "https://HOST:PORT/PREFIX" (http:// with --insecure-http).
    [[nodiscard]] std::string baseAddress() const;

    // Serves until stop(); returns once the requests in flight are answered
    // (connections still open 5 s after the stop are cut off).
    // False when serving ended for another reason.
    bool run();
    // Asks run() to end; from any thread, also before run() has started.
    void stop();

    // Reads the certificate and key files again (HTTPS, after bind): new
    // connections get the new certificate, open ones keep theirs. Files
    // that cannot be used leave the one in use, and the log says why: false.
    bool reloadCertificate();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot::server
