#pragma once
// A real HTTPS server inside the test process (cpp-httplib), on 127.0.0.1
// and a free port, serving the routes a test registers.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "support/test_tls.h"

namespace ot::test {

class TestHttpsServer {
public:
    // Bound to 127.0.0.1 on a free port; connections wait until start().
    // Throws when the certificate cannot be loaded or no port is free.
    explicit TestHttpsServer(const TlsFiles& files);
    // Lets every held handler go, then stops and joins the server.
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    // Routes are registered here before start().
    [[nodiscard]] httplib::SSLServer& http() { return server_; }
    void start();

    [[nodiscard]] int port() const { return port_; }
    // "https://127.0.0.1:PORT" + path.
    [[nodiscard]] std::string url(const std::string& path = "/") const;

    // For a handler that never answers: blocks until the server is torn
    // down, or for at most `limit`. Returns true when torn down.
    bool holdUntilStopped(std::chrono::milliseconds limit = std::chrono::minutes(5));
    [[nodiscard]] bool stopping() const;

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
};

// A loopback port that nothing listens on: connecting is refused.
int refusedPort();

}  // namespace ot::test
