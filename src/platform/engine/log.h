#pragma once
// The debug log: information and warning lines, echoed to stderr and kept
// in memory so tests and the console can read what the game wrote. The
// copy on stderr shows a byte that is not UTF-8 as \xNN, as the console's
// dumps do (utf8::visible); the line kept holds the bytes as written. A long
// session keeps only the latest lines: past kMaxKept, the oldest half goes.
// Nothing in the log is ever shown to the player.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ot {

enum class LogLevel { Info, Warning };

struct LogEntry {
    LogLevel level;
    std::string message;
};

class Log {
public:
    static constexpr std::size_t kMaxKept = 20000;

    explicit Log(bool echoToStderr = true) : echo_(echoToStderr) {}

    void info(std::string_view message) { write(LogLevel::Info, message); }
    void warning(std::string_view message) { write(LogLevel::Warning, message); }
    void write(LogLevel level, std::string_view message);

    void setEcho(bool echo) { echo_ = echo; }
    // With echo on, false copies only warnings to stderr.
    void setEchoInfo(bool echoInfo) { echoInfo_ = echoInfo; }

    // Every line kept, oldest first.
    [[nodiscard]] std::vector<LogEntry> entries() const;
    // Lines written since the last call, oldest first.
    std::vector<LogEntry> takeNew();
    // True if some line equals `message` exactly.
    [[nodiscard]] bool contains(std::string_view message) const;
    // Number of lines equal to `message`.
    [[nodiscard]] int count(std::string_view message) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
    std::size_t readMark_ = 0;
    bool echo_;
    bool echoInfo_ = true;
};

}  // namespace ot
