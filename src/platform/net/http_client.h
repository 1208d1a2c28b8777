#pragma once
// The game's HTTP client: requests run on one worker thread (libcurl's multi
// interface); each request's promise is settled on the main thread, in the
// frame's settle step (Engine::frame step 5), so handlers never race the
// game.
//
// Every request is HTTPS with verification on (peer certificate and host
// name), trusting the system's roots plus, when given, the roots in
// `caFile`. The time limit covers the whole request (connect, TLS, send,
// receive), so a server that drips its answer is cut off too. An answer
// body over `maxResponseBytes` is abandoned as a failure. Nothing is
// retried.
//
// Outcome of a request:
// - no answer (refused, time-out, TLS failure, too large): rejected with a
//   NetError whose status is 0;
// - an answer with status 400 or more: rejected with a NetError carrying the
//   status;
// - any other answer: resolved with the HttpResponse (status and body); the
//   caller decides what a status below 400 other than 200 means.
//
// Requests still in flight when the client is destroyed are abandoned: their
// promises never settle, the worker stops at once and nothing leaks.
//
// Only HTTPS is spoken and redirects are not followed (a 3xx answer is
// resolved like any other status below 400). The worker thread starts with
// the first request. A CA file that cannot be read fails every request with
// an error naming the file.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/engine_system.h"
#include "platform/net/promise.h"

namespace ot {

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                      // sent when not empty, or always for POST
    std::chrono::milliseconds timeout{0};  // the whole request; 0: the client's default
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

struct HttpClientOptions {
    std::string caFile;  // extra trusted roots (PEM); empty: system roots only
    std::chrono::milliseconds timeout{10000};
    std::size_t maxResponseBytes = 1024 * 1024;
};

class HttpClient : public EngineSystem {
public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a request at once and returns its promise. Call on the main
    // thread.
    Promise<HttpResponse> send(HttpRequest request);

    // Requests started and not yet settled. Main thread.
    [[nodiscard]] std::size_t inFlight() const;

    // Runs the handlers of every finished request (the frame's settle step).
    void settle() override;

    [[nodiscard]] const HttpClientOptions& options() const { return options_; }

    // `text` percent-encoded as one URL path segment: everything but
    // unreserved characters (A-Z a-z 0-9 - . _ ~) is escaped, so "/" and a
    // space stay inside the segment ("a b/c" -> "a%20b%2Fc"). The segments
    // "." and ".." are escaped whole ("%2E", "%2E%2E") and requests are sent
    // with their path exactly as given, so they are never taken for a step
    // up the path.
    static std::string escapePathSegment(std::string_view text);

    struct Impl;

private:
    HttpClientOptions options_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot
