#pragma once
// A real PostgreSQL server for tests and benchmarks: a fresh cluster in a
// temporary folder, reachable only through a Unix socket in that folder.
// initdb and postgres refuse to run as root, so as root they run as the
// "postgres" user (runuser); otherwise as the current user.

#include <filesystem>
#include <string>
#include <vector>

namespace ot::test {

class TempPostgres {
public:
    // Makes and starts the cluster (about two seconds). Throws
    // std::runtime_error with the tools' output when that fails.
    TempPostgres();
    // Stops the server (fast shutdown) and removes its folder.
    ~TempPostgres();
    TempPostgres(const TempPostgres&) = delete;
    TempPostgres& operator=(const TempPostgres&) = delete;

    // postgresql:///DATABASE?host=SOCKET_DIR&user=USER
    [[nodiscard]] std::string url(const std::string& database = "postgres") const;
    // A new empty database; returns its URL.
    [[nodiscard]] std::string createDatabase();

    // The postmaster's process id (every backend is a child of it); -1 when
    // the server does not run.
    [[nodiscard]] int serverPid() const;

    // For tests of a database that goes away and comes back. Throw on
    // failure.
    void stop();
    void start();
    // For tests of a database that hangs: SIGSTOP to the server and every
    // process it started, SIGCONT to the same. stop() and the destructor
    // resume a paused server first.
    void pause();
    void resume();

private:
    void runTool(const std::string& tool, const std::string& arguments) const;

    std::filesystem::path dir_;
    std::filesystem::path binDir_;
    std::string user_;
    bool asRoot_ = false;
    bool running_ = false;
    std::vector<int> paused_;
    int databases_ = 0;
};

}  // namespace ot::test
