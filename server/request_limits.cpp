/*
 * Refuses clients that ask too often. take finds the kind's Buckets, which refills the key's
 * bucket for the time passed and either spends a token or returns the wait; a refusal then goes to
 * noteRefusal, which counts it and from time to time has logSummary write the new ones. Each
 * Buckets has its own lock, apart from summaryMutex_, which guards the summary's state.
 */
#include "request_limits.h"

#include <algorithm>
#include <cmath>

#include "server_log.h"

namespace ot::server {

namespace {

constexpr double kSummaryEvery = 10;  // seconds

// The enum's order must match the order of buckets_ in the constructor and of the counts in
// logSummary.
std::size_t index(LimitKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

RequestLimits::RequestLimits(const LimitSettings& settings, Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      start_(clock_()),
      buckets_{Buckets(settings.postsPerAddress, settings.maxTracked),
               Buckets(settings.renamesPerPlayer, settings.maxTracked),
               Buckets(settings.queriesPerAddress, settings.maxTracked)},
      lastSummary_(-kSummaryEvery) {}

double RequestLimits::now() const { return std::chrono::duration<double>(clock_() - start_).count(); }

std::int64_t RequestLimits::take(LimitKind kind, const std::string& key) {
    const double t = now();
    const std::int64_t wait = buckets_[index(kind)].take(key, t);
    if (wait > 0) noteRefusal(kind, t);
    return wait;
}

std::uint64_t RequestLimits::refused(LimitKind kind) const { return refused_[index(kind)].load(); }

std::size_t RequestLimits::tracked(LimitKind kind) const { return buckets_[index(kind)].size(); }

void RequestLimits::noteRefusal(LimitKind kind, double t) {
    ++refused_[index(kind)];
    {
        // Released before logSummary, which locks the same mutex. lastSummary_ starts at -10, so
        // the first refusal is logged at once.
        std::lock_guard lock(summaryMutex_);
        if (t - lastSummary_ < kSummaryEvery) return;
        lastSummary_ = t;
    }
    logSummary();
}

void RequestLimits::logSummary() {
    std::uint64_t fresh[3];
    {
        std::lock_guard lock(summaryMutex_);
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint64_t total = refused_[i].load();
            fresh[i] = total - summed_[i];
            summed_[i] = total;
        }
    }
    if (fresh[0] + fresh[1] + fresh[2] == 0) return;
    logWarning("refused over the limits: " + std::to_string(fresh[0]) + " post(s) from one address, " +
               std::to_string(fresh[1]) + " rename(s) of one player, " + std::to_string(fresh[2]) +
               " leaderboard quer(ies) from one address");
}

// With 5 a second and a burst of 10, 0.5 tokens grow to 10.5 in 2 s and are cut to 10.
double RequestLimits::Buckets::tokensAt(const Bucket& b, double now) const {
    return std::min<double>(limit_.burst, b.tokens + (now - b.at) * limit_.perSecond);
}

std::int64_t RequestLimits::Buckets::take(const std::string& key, double now) {
    if (limit_.perSecond <= 0) return 0;
    std::lock_guard lock(mutex_);
    auto found = buckets_.find(key);
    if (found == buckets_.end()) {
        makeRoom(now);
        byAge_.push_back(key);
        found = buckets_.emplace(key, Bucket{static_cast<double>(limit_.burst), now, std::prev(byAge_.end())})
                    .first;
    }
    Bucket& b = found->second;
    // Moves the list node without copying it, so b.age stays valid. Refused requests count as seen
    // too.
    byAge_.splice(byAge_.end(), byAge_, b.age);
    b.tokens = tokensAt(b, now);
    b.at = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    // At 0.25 tokens a second, a bucket holding 0.5 needs (1 - 0.5) / 0.25 = 2 s.
    const double wait = std::ceil((1 - b.tokens) / limit_.perSecond);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(wait));
}

std::size_t RequestLimits::Buckets::size() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

// Under the lock, before a new key goes in.
void RequestLimits::Buckets::makeRoom(double now) {
    if (buckets_.size() < maxTracked_) return;
    // Stops at the first bucket not yet full, even if newer ones are.
    while (!byAge_.empty()) {
        const auto oldest = buckets_.find(byAge_.front());
        if (tokensAt(oldest->second, now) < limit_.burst) break;
        buckets_.erase(oldest);
        byAge_.pop_front();
    }
    if (buckets_.size() < maxTracked_) return;
    buckets_.erase(byAge_.front());
    byAge_.pop_front();
}

}  // namespace ot::server
