#pragma once
// How often one client may ask: a token bucket per client address for score
// posts and renames (both POST) and for leaderboard queries, and one per
// player id for renames. A bucket holds up to `burst` requests and refills
// at `perSecond`; a request finding it empty is refused with the whole
// seconds until the next one would pass (at least 1). Safe from many threads.
//
// Memory stays bounded: each limit tracks at most `maxTracked` keys. A new
// key beyond that first drops the least recently seen buckets that have
// refilled (forgetting them changes nothing), then, under a flood of keys,
// the least recently seen one, which gets a full bucket again when it
// comes back.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ot::server {

struct RateLimit {
    double perSecond = 0;  // 0: no limit
    int burst = 1;         // requests let through at once from a full bucket
};

struct LimitSettings {
    RateLimit postsPerAddress{5, 10};
    RateLimit renamesPerPlayer{1.0 / 60, 2};
    RateLimit queriesPerAddress{20, 40};
    std::size_t maxTracked = 50'000;  // keys per limit
};

enum class LimitKind { PostPerAddress, RenamePerPlayer, QueryPerAddress };

class RequestLimits {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `clock` defaults to the steady clock; a test gives its own.
    explicit RequestLimits(const LimitSettings& settings, Clock clock = {});

    // 0 when the request may go ahead (and is counted against `key`'s
    // bucket), otherwise the seconds to wait before asking again. A refusal
    // is counted, and summed up in the log at most every 10 s.
    [[nodiscard]] std::int64_t take(LimitKind kind, const std::string& key);

    // Requests refused by `kind` since the start.
    [[nodiscard]] std::uint64_t refused(LimitKind kind) const;
    // Keys `kind` tracks now (never more than maxTracked).
    [[nodiscard]] std::size_t tracked(LimitKind kind) const;

    // Logs the refusals not yet summed up (when the server stops).
    void logSummary();

private:
    class Buckets {
    public:
        Buckets(RateLimit limit, std::size_t maxTracked)
            : limit_(limit), maxTracked_(maxTracked > 0 ? maxTracked : 1) {}
        std::int64_t take(const std::string& key, double now);
        [[nodiscard]] std::size_t size() const;

    private:
        struct Bucket {
            double tokens = 0;
            double at = 0;  // seconds on the clock of the last refill
            std::list<std::string>::iterator age;
        };
        [[nodiscard]] double tokensAt(const Bucket& b, double now) const;
        void makeRoom(double now);

        const RateLimit limit_;
        const std::size_t maxTracked_;
        mutable std::mutex mutex_;
        std::unordered_map<std::string, Bucket> buckets_;
        std::list<std::string> byAge_;  // least recently seen first
    };

    [[nodiscard]] double now() const;
    void noteRefusal(LimitKind kind, double now);

    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    Buckets buckets_[3];
    std::atomic<std::uint64_t> refused_[3] = {};
    std::mutex summaryMutex_;
    std::uint64_t summed_[3] = {};
    double lastSummary_ = 0;
};

}  // namespace ot::server
