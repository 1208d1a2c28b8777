#pragma once
// The leaderboard server's own figures for a scraper (Prometheus), in the
// text exposition format 0.0.4 on a listener of their own (see
// MetricsListener): plain HTTP, on a loopback address only.
//
//   overtake_leaderboard_requests_total{route,status}      counter
//   overtake_leaderboard_request_duration_seconds          histogram
//   overtake_leaderboard_open_connections                  gauge
//   overtake_leaderboard_limited_requests_total{limit}     counter (post, rename, query)
//   overtake_leaderboard_store_errors_total{kind}          counter (timeout, failure)
//   overtake_leaderboard_rows{location}                    gauge
//   overtake_leaderboard_rows_read_ok                      gauge (1, or 0 when the last read failed)
//
// A request is counted once its answer is sent (or its refusal, for the
// head and body limits: 431, 413, 400), under the shape of its route
// (never its ids) and its status; its duration runs from its first byte to
// its answer, as in the access log. Counting costs a few relaxed atomic
// additions. The rows per location are read from the store when a scrape
// asks, at most once every kRowsEvery; a scrape while another one reads
// them, or after a read that failed, shows the last rows read.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "leaderboard_api.h"
#include "leaderboard_store.h"
#include "request_limits.h"

namespace ot::server {

class ServerMetrics {
public:
    static constexpr auto kRowsEvery = std::chrono::seconds(5);

    // `prefix` names the routes (see routePattern); `limits` (none when
    // null) outlives the metrics.
    ServerMetrics(std::string prefix, const RequestLimits* limits);

    // Where the rows per location are read from; it outlives the metrics.
    void readRowsFrom(LeaderboardStore& store) { rowsStore_ = &store; }

    // From any thread.
    void countRequest(ApiRoute route, int status, std::chrono::microseconds took);
    void countStoreError(const StoreStatus& status);
    void connectionOpened() { openConnections_.fetch_add(1, std::memory_order_relaxed); }
    void connectionClosed() { openConnections_.fetch_sub(1, std::memory_order_relaxed); }

    // The exposition text.
    [[nodiscard]] std::string render();

private:
    static constexpr int kLowestStatus = 100;
    static constexpr int kStatuses = 500;  // 100 to 599
    static constexpr std::size_t kBuckets = 13;

    void refreshRows();

    const std::string prefix_;
    const RequestLimits* limits_;
    LeaderboardStore* rowsStore_ = nullptr;

    std::array<std::array<std::atomic<std::uint64_t>, kStatuses>, kApiRoutes> requests_{};
    // Per bucket (not cumulative), the last one past the largest bound.
    std::array<std::atomic<std::uint64_t>, kBuckets + 1> durations_{};
    std::atomic<std::uint64_t> durationMicros_{0};
    std::atomic<std::int64_t> openConnections_{0};
    std::atomic<std::uint64_t> storeTimeouts_{0};
    std::atomic<std::uint64_t> storeFailures_{0};

    std::mutex refreshing_;  // held by the scrape that reads the rows
    std::mutex rowsMutex_;   // guards what follows
    std::vector<LocationRows> rows_;
    bool rowsReadOk_ = true;
    std::chrono::steady_clock::time_point rowsReadAt_{};  // the last try
    bool rowsTried_ = false;
};

// The store every request goes through, counting its failures in
// `metrics` (both outlive it).
class CountedStore final : public LeaderboardStore {
public:
    CountedStore(LeaderboardStore& store, ServerMetrics& metrics) : store_(store), metrics_(metrics) {}

    [[nodiscard]] std::string describe() const override { return store_.describe(); }
    StoreStatus post(const PlayerScoreDTO& score) override { return counted(store_.post(score)); }
    StoreStatus rename(const std::string& playerId, const std::string& playerName) override {
        return counted(store_.rename(playerId, playerName));
    }
    StoreStatus leaderboard(const std::string& levelName, int limit, const std::string& playerId,
                            GetLeaderboardResponse& out) override {
        return counted(store_.leaderboard(levelName, limit, playerId, out));
    }
    StoreStatus ping() override { return counted(store_.ping()); }
    StoreStatus locationRows(std::vector<LocationRows>& out) override { return counted(store_.locationRows(out)); }
    StoreStatus bulkLoad(const std::vector<PlayerScoreDTO>& rows) override { return counted(store_.bulkLoad(rows)); }

private:
    StoreStatus counted(StoreStatus status) {
        if (!status.ok()) metrics_.countStoreError(status);
        return status;
    }

    LeaderboardStore& store_;
    ServerMetrics& metrics_;
};

// GET /metrics in plain HTTP on its own address; every other path is 404.
// Two threads serve it.
class MetricsListener {
public:
    explicit MetricsListener(ServerMetrics& metrics);
    ~MetricsListener();
    MetricsListener(const MetricsListener&) = delete;
    MetricsListener& operator=(const MetricsListener&) = delete;

    // Binds HOST:PORT (0: a free port); false with `error` saying why.
    bool bind(const std::string& host, int port, std::string& error);
    // "http://HOST:PORT/metrics" (after bind).
    [[nodiscard]] std::string address() const;
    // Serves on a thread of its own until stop() (or the destructor).
    void start();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot::server
