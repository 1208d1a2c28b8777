/*
 * Stores log lines behind one mutex and copies them to stderr as the echo flags allow. A read
 * mark, the index of the first line not yet taken, lets takeNew hand out each kept line once,
 * while the other readers leave it alone.
 */
#include "platform/engine/log.h"

#include <algorithm>
#include <cstdio>

#include "platform/text/utf8.h"

namespace ot {

void Log::write(LogLevel level, std::string_view message) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMaxKept) {
        const std::size_t dropped = kMaxKept / 2;
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(dropped));
        // The mark moves with the lines: at 15000 it becomes 5000 after 10000 go. At 4000 it
        // becomes 0, and the dropped unread lines are never handed out.
        readMark_ = readMark_ > dropped ? readMark_ - dropped : 0;
    }
    entries_.push_back({level, std::string(message)});
    if (echo_ && (level == LogLevel::Warning || echoInfo_)) {
        const std::string shown = utf8::visible(message);
        std::fprintf(stderr, "[%s] %.*s\n", level == LogLevel::Info ? "info" : "warning",
                     static_cast<int>(shown.size()), shown.data());
    }
}

std::vector<LogEntry> Log::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<LogEntry> Log::takeNew() {
    std::lock_guard lock(mutex_);
    std::vector<LogEntry> out(entries_.begin() + static_cast<std::ptrdiff_t>(readMark_), entries_.end());
    readMark_ = entries_.size();
    return out;
}

// Takes no lock itself: count() does, and the mutex is not recursive.
bool Log::contains(std::string_view message) const { return count(message) > 0; }

int Log::count(std::string_view message) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [&](const LogEntry& e) { return e.message == message; }));
}

void Log::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    readMark_ = 0;
}

}  // namespace ot
