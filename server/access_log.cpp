/*
 * Turns request records into JSON lines and appends them to one stdio stream. open() chooses the
 * stream, reopen() swaps it and write() uses it, each under the same mutex; formatting shares no
 * state and runs before the lock. Until an open succeeds, records are dropped.
 */
#include "access_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/net/json_record.h"
#include "server_log.h"

namespace ot::server {

namespace {

// Negative counts become 0 and counts above 2147483647 become that, so the narrowing cannot wrap.
std::int32_t clamped(std::int64_t n) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<std::int32_t>::max()));
}

std::string isoTime(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // strftime has no milliseconds, so they are split off: 1500 ms gives second 1 and ".500".
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03dZ", buffer, static_cast<int>(ms % 1000));
    return out;
}

}  // namespace

std::string accessLine(const AccessRecord& r) {
    // The byte count is capped while still unsigned; cast first, a huge value could turn negative
    // and be logged as 0.
    return JsonRecordWriter()
        .add("time", isoTime(r.time))
        .add("client", r.client)
        .add("method", r.method)
        .add("route", r.route)
        .add("status", static_cast<std::int32_t>(r.status))
        .add("bytes", clamped(static_cast<std::int64_t>(std::min<std::uint64_t>(r.bytes, INT32_MAX))))
        .add("micros", clamped(r.micros))
        .text();
}

AccessLog::~AccessLog() {
    if (file_ && file_ != stdout) std::fclose(file_);
}

bool AccessLog::open(const std::string& where, std::string& error) {
    std::lock_guard lock(mutex_);
    if (where == "-") {
        file_ = stdout;
    } else {
        file_ = std::fopen(where.c_str(), "a");
        if (!file_) {
            error = "cannot open the access log " + where + ": " + std::strerror(errno);
            return false;
        }
    }
    // Set only on success, so enabled() stays false after a failed first open.
    where_ = where;
    return true;
}

void AccessLog::reopen() {
    std::lock_guard lock(mutex_);
    if (!file_ || file_ == stdout) return;
    std::FILE* fresh = std::fopen(where_.c_str(), "a");
    if (!fresh) {
        logWarning("cannot reopen the access log " + where_ + " (still writing to the old file): " +
                   std::strerror(errno));
        return;
    }
    // Closed only once the new file is open, so file_ stays usable throughout.
    std::fclose(file_);
    file_ = fresh;
    logInfo("reopened the access log " + where_);
}

void AccessLog::write(const AccessRecord& record) {
    const std::string line = accessLine(record) + "\n";
    std::lock_guard lock(mutex_);
    if (!file_) return;
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

}  // namespace ot::server
