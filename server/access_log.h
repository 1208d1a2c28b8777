#pragma once
// The leaderboard server's access log: one JSON line per answered or
// refused request, written whole (lines of different threads never mix),
// to standard output ("-") or appended to a file. reopen() opens the file
// again at its path, for log rotation (SIGHUP).
//
// A line: {"time":"2027-01-02T11:20:48.123Z","client":"127.0.0.1",
// "method":"GET","route":"/api/leaderboards/L/10/id#0123abcd","status":200,
// "bytes":512,"micros":840}. The route never holds a player id in the clear
// (see LeaderboardApi::logRoute); "bytes" counts what was sent, head and
// body.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace ot::server {

struct AccessRecord {
    std::chrono::system_clock::time_point time;  // when the request began
    std::string client;
    std::string method;  // "-" when the request line could not be read
    std::string route;
    int status = 0;
    std::uint64_t bytes = 0;
    std::int64_t micros = 0;
};

// The line for `record`, without its newline.
[[nodiscard]] std::string accessLine(const AccessRecord& record);

class AccessLog {
public:
    AccessLog() = default;
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // "-" for standard output, else a file path (made when absent, appended
    // to); false with `error` when it cannot be opened.
    bool open(const std::string& where, std::string& error);
    // Opens the file at its path again (after it was moved away); on a
    // failure the old file stays in use and the server log says why.
    void reopen();
    [[nodiscard]] bool enabled() const { return !where_.empty(); }
    void write(const AccessRecord& record);

private:
    std::mutex mutex_;
    std::string where_;
    std::FILE* file_ = nullptr;
};

}  // namespace ot::server
