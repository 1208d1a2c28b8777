/*
 * Writes log lines one at a time. logLine builds the whole line first, then under one mutex gives
 * it to the installed sink or, with none, to stderr; setLogSink takes the same mutex, so a sink is
 * not swapped in the middle of a line. playerTag stands apart and shortens an id for such lines.
 */
#include "server_log.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/engine/fnv1a.h"

namespace ot::server {

namespace {

// Made on first use, so code running before main can log too.
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& logSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

std::string timeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return buffer;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

}  // namespace

void logLine(LogLevel level, const std::string& message) {
    const std::string line = timeStamp() + " " + levelName(level) + ": " + message;
    std::lock_guard lock(logMutex());
    if (logSink()) {
        // Runs under the lock, which is not recursive: a sink must not call logLine or setLogSink.
        logSink()(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void setLogSink(std::function<void(const std::string& line)> sink) {
    std::lock_guard lock(logMutex());
    logSink() = std::move(sink);
}

std::string playerTag(const std::string& playerId) {
    // A tag to follow one player through the log, not a secret hash.
    const std::uint64_t h = fnv1a::hash64(playerId);
    char buffer[16];
    // Folds the 64-bit hash by XOR: 0x0000000100000003 gives 1 ^ 3 = 2, written id#00000002.
    std::snprintf(buffer, sizeof buffer, "id#%08x", static_cast<unsigned>((h >> 32) ^ (h & 0xffffffffu)));
    return buffer;
}

}  // namespace ot::server
