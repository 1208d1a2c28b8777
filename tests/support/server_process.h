#pragma once
// overtake-leaderboard run as a real process, for the server's tests and
// benchmarks.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ot::test {

// overtake-leaderboard run with `args`, its output going to `logFile`.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& args, std::filesystem::path logFile);
    // Kills it if it still runs.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits for the startup line and returns the port it names; -1 when the
    // process ended first or nothing came within `limit`.
    int waitUntilListening(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The port the metrics are served on, from the startup log; -1 when it
    // says none within `limit`. Unless the test's environment sets
    // OVERTAKE_LEADERBOARD_METRICS_LISTEN, each server takes a free port.
    [[nodiscard]] int metricsPort(std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    void signal(int signalNumber) const;
    // Whether the process has not ended yet.
    [[nodiscard]] bool running();
    // The exit code (128 + N for a signal N); -1 when it still ran after
    // `limit` (it is then killed).
    int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(30));
    [[nodiscard]] std::string log() const;
    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::filesystem::path logFile_;
    int exitCode_ = -1;
};

}  // namespace ot::test
