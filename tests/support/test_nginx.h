#pragma once
// server/deploy/nginx.conf run as it stands, only its ports and paths made
// the caller's: nginx in the foreground passing TLS through to three
// leaderboard servers, for the server's tests and benchmarks.

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <string>

namespace ot::test {

class TestNginx {
public:
    // Whether nginx is installed here (tools/setup installs it).
    static bool available();

    // Writes the configuration into `dir` with `upstreams` in place of its
    // three servers' ports (one port may stand for several) and `workers`
    // worker processes, listening on a free loopback port, starts nginx and
    // waits until it accepts connections. Throws std::runtime_error with
    // nginx's error log when it does not.
    TestNginx(const std::filesystem::path& dir, const std::array<int, 3>& upstreams, int workers = 1);
    // Stops it gracefully (SIGQUIT) and waits for it.
    ~TestNginx();
    TestNginx(const TestNginx&) = delete;
    TestNginx& operator=(const TestNginx&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] std::string errorLog() const;

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = -1;
};

}  // namespace ot::test
