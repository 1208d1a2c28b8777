#pragma once
// The leaderboard server's log: one line per event, with a UTC time stamp,
// to stderr (or to a sink a test installs). Safe from any thread.
//
// Nothing secret goes in: a player id is written only as playerTag(id), and
// database addresses without their password.

#include <functional>
#include <string>

namespace ot::server {

enum class LogLevel { Info, Warning, Error };

void logLine(LogLevel level, const std::string& message);
inline void logInfo(const std::string& message) { logLine(LogLevel::Info, message); }
inline void logWarning(const std::string& message) { logLine(LogLevel::Warning, message); }
inline void logError(const std::string& message) { logLine(LogLevel::Error, message); }

// Replaces where lines go (the full line, without the newline); an empty
// function restores stderr.
void setLogSink(std::function<void(const std::string& line)> sink);

// A short stable tag for a player id, for log lines: "id#" and 8 hex digits
// of a hash. The same id always gives the same tag; the id cannot be read
// back from it.
[[nodiscard]] std::string playerTag(const std::string& playerId);

}  // namespace ot::server
