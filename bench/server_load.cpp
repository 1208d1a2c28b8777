/*
 * Fills a leaderboard store with a repeatable crowd, and supplies what a load run needs around its
 * requests: client connections, CPU readings from /proc and the final counters. The store is
 * loaded before requests that look up loaded players, because both sides build the same ids from a
 * row number. The load loop in the header opens one client per thread and reads CPU time before
 * and after the run, so only the difference counts. It returns the latencies sorted, which the
 * percentiles and the maximum here rely on.
 */
#include "server_load.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "leaderboard_store.h"
#include "online/leaderboard_records.h"

namespace ot::bench {

std::string playerId(int n) {
    // Zero-padded to eight digits: 42 becomes bench-00000042.
    char id[32];
    std::snprintf(id, sizeof id, "bench-%08d", n);
    return id;
}

std::vector<float> loadCrowd(const std::string& db, int rows) {
    std::string error;
    ot::server::StoreOptions options;
    options.timeoutMs = 10 * 60 * 1000;  // a million rows in one transaction, not a request
    auto store = ot::server::openLeaderboardStore(db, options, error);
    if (!store) throw std::runtime_error(error);
    // The fixed seed gives the same distances on each load of the same size.
    std::mt19937 random(42);
    std::gamma_distribution<float> km(1.5f, 3.0f);
    // A million rows to a transaction: ten million take a minute or so.
    constexpr int kChunk = 1'000'000;
    std::vector<ot::PlayerScoreDTO> batch;
    std::vector<float> scores;
    batch.reserve(static_cast<std::size_t>(std::min(rows, kChunk)));
    scores.reserve(static_cast<std::size_t>(rows));
    for (int n = 0; n < rows; ++n) {
        // Twenty steps to a kilometre: 3.27 becomes 65.4, rounds to 65 and is stored as 3.25.
        const float score = std::round(km(random) * 20.0f) / 20.0f;  // whole waypoint steps
        batch.push_back({playerId(n), "Player" + std::to_string(n % 100000000), kLocation, score});
        scores.push_back(score);
        // The second test flushes the last, possibly partial, batch; with zero rows nothing is
        // loaded.
        if (static_cast<int>(batch.size()) == kChunk || n + 1 == rows) {
            const ot::server::StoreStatus status = store->bulkLoad(batch);
            if (!status.ok()) throw std::runtime_error("bulk load failed: " + status.error);
            batch.clear();
        }
    }
    return scores;
}

double cpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold spaces or parentheses, so fields are counted
    // from the last one. A process that has gone leaves the text empty and counts as 0.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    // Fields 14 and 15 of the line (utime, stime); the first read here is field 3.
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n >= 14) ticks += std::stod(field);
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double familyCpuMs(pid_t pid) {
    double ms = cpuMs(pid);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        // The parent's pid follows the state letter. Only direct children are added, not
        // grandchildren.
        if (fields >> state >> parent && parent == pid) ms += cpuMs(std::stoi(name));
    }
    return ms;
}

std::unique_ptr<httplib::SSLClient> clientOf(int port, const std::string& caFile) {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    client->set_ca_cert_path(caFile.c_str());
    client->enable_server_certificate_verification(true);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_connection_timeout(10, 0);
    client->set_read_timeout(10, 0);
    return client;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    // Nearest rank: for five values, p 0.50 gives 2.5, cut to index 2, the middle one.
    const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

void report(benchmark::State& state, const Latencies& l, double wallSeconds, double serverCpuMs,
            const char* rateName) {
    state.counters["server_cpu_ms_per_req"] =
        l.ms.empty() ? 0.0 : serverCpuMs / static_cast<double>(l.ms.size());
    state.counters["p50_ms"] = percentile(l.ms, 0.50);
    state.counters["p99_ms"] = percentile(l.ms, 0.99);
    state.counters["max_ms"] = l.ms.empty() ? 0.0 : l.ms.back();
    // Failed requests also have a latency entry, so they count in this rate.
    state.counters[rateName] = static_cast<double>(l.ms.size()) / wallSeconds;
    state.counters["failed"] = l.failures;
}

}  // namespace ot::bench
