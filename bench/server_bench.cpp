// The leaderboard server under load: the real overtake-leaderboard process
// on loopback HTTPS, many clients at once on keep-alive connections, on a
// store already holding 10 thousand, a million or ten million rows on one
// location, with SQLite and PostgreSQL side by side.
//
//   BM_LeaderboardQuery: GET of the top five and a random stored player's
//     rank (the leaderboard screen's request); latency of each request.
//   BM_ScorePosts: posts of new players' distances, each acknowledged only
//     once it is durable; posts per second.
//
// The server (and PostgreSQL) keep the CPUs the benchmark was started on;
// the client threads move to the machine's other CPUs when there are any,
// so that `taskset -c 0,1 overtake-bench --benchmark_filter=Leaderboard`
// measures the server on two cores, not the clients. The context line
// "client_cpus" says which it was.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "online/leaderboard_records.h"
#include "server_load.h"
#include "support/server_process.h"
#include "support/temp_postgres.h"
#include "support/test_tls.h"

namespace {

namespace fs = std::filesystem;
using namespace ot::bench;

enum Backend : int { kSqlite = 0, kPostgres = 1 };

constexpr Load kLoads[] = {{8, 0}, {64, 0}, {64, 2000}};
constexpr int kQueries = 16000;  // per run, shared out among the clients
constexpr int kPosts = 8000;

// The CPUs the benchmark started on (the server's) and the rest (the
// clients'), once.
struct CpuSplit {
    cpu_set_t server{};
    cpu_set_t clients{};
    int serverCount = 0;
    int clientCount = 0;

    CpuSplit() {
        CPU_ZERO(&server);
        CPU_ZERO(&clients);
        sched_getaffinity(0, sizeof server, &server);
        serverCount = CPU_COUNT(&server);
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        for (int cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu)
            if (!CPU_ISSET(cpu, &server)) CPU_SET(cpu, &clients);
        clientCount = CPU_COUNT(&clients);
    }
};

const CpuSplit& cpus() {
    static const CpuSplit split;
    return split;
}

ot::test::TempPostgres& postgres() {
    static ot::test::TempPostgres cluster;
    return cluster;
}

// One store loaded with `rows` rows and served by overtake-leaderboard.
class LoadedServer {
public:
    LoadedServer(Backend backend, int rows) : rows_(rows) {
        dir_ = fs::temp_directory_path() / ("overtake-server-bench-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(backend) + "-" + std::to_string(rows));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ca_ = std::make_unique<ot::test::TestCa>(dir_, "bench");
        const ot::test::TlsFiles tls = ca_->issue("server");
        const std::string db =
            backend == kSqlite ? (dir_ / "leaderboard.db").string() : postgres().createDatabase();
        const auto began = Clock::now();
        loadCrowd(db, rows);
        loadSeconds_ = std::chrono::duration<double>(Clock::now() - began).count();
        // No request limits: the clients measure throughput from one address.
        // The metrics on a free port, so that benchmarks may run side by side.
        process_ = std::make_unique<ot::test::ServerProcess>(
            std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", db, "--secret-file",
                                     (dir_ / "tags.secret").string(), "--cert", tls.cert.string(), "--key",
                                     tls.key.string(), "--post-rate", "0", "--rename-rate", "0",
                                     "--query-rate", "0", "--metrics-listen", "127.0.0.1:0"},
            dir_ / "server.log");
        port_ = process_->waitUntilListening();
        if (port_ < 0) throw std::runtime_error("the server did not start: " + process_->log());
    }
    ~LoadedServer() {
        process_->signal(SIGTERM);
        process_->waitForExit();
        fs::remove_all(dir_);
    }
    LoadedServer(const LoadedServer&) = delete;
    LoadedServer& operator=(const LoadedServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // Where the clients connect; the database's own processes (PostgreSQL)
    // are not counted in the server's CPU time.
    [[nodiscard]] Target target() const {
        return {port_,
                ca_->caFile().string(),
                {process_->pid()},
                cpus().clientCount > 0 ? &cpus().clients : nullptr};
    }
    [[nodiscard]] int rows() const { return rows_; }
    // How long loading the rows took.
    [[nodiscard]] double loadSeconds() const { return loadSeconds_; }
    [[nodiscard]] std::string caFile() const { return ca_->caFile().string(); }

private:
    fs::path dir_;
    int rows_;
    double loadSeconds_ = 0.0;
    std::unique_ptr<ot::test::TestCa> ca_;
    std::unique_ptr<ot::test::ServerProcess> process_;
    int port_ = -1;
};

// One loaded server at a time: the one asked for last.
LoadedServer& serverFor(Backend backend, int rows) {
    static std::unique_ptr<LoadedServer> server;
    static std::pair<int, int> key{-1, -1};
    if (!server || key != std::pair<int, int>{backend, rows}) {
        server.reset();
        server = std::make_unique<LoadedServer>(backend, rows);
        key = {backend, rows};
    }
    return *server;
}

void BM_LeaderboardQuery(benchmark::State& state, Backend backend, int rows, Load load) {
    LoadedServer& server = serverFor(backend, rows);
    auto query = [rows](httplib::SSLClient& client, std::mt19937& random, int, int) {
        std::uniform_int_distribution<int> anyone(0, rows - 1);
        const std::string path =
            std::string("/api/leaderboards/") + kLocation + "/5/" + playerId(anyone(random));
        const auto res = client.Get(path);
        return res && res->status == 200 && res->body.find("\"playerRank\":0") == std::string::npos;
    };
    for (auto _ : state) {
        double wall = 0.0, cpu = 0.0;
        const Latencies l = hammer(server.target(), load, kQueries, query, wall, cpu);
        state.SetIterationTime(wall);
        report(state, l, wall, cpu, "queries_per_s");
        state.counters["load_s"] = server.loadSeconds();  // of the store, before its first case
    }
}

void BM_ScorePosts(benchmark::State& state, Backend backend, int rows, Load load) {
    LoadedServer& server = serverFor(backend, rows);
    // Every post is a new player's first: a new row on the big location.
    static std::atomic<int> run{0};
    const std::string prefix = "post-" + std::to_string(run++) + "-";
    auto post = [&prefix](httplib::SSLClient& client, std::mt19937& random, int thread, int i) {
        std::gamma_distribution<float> km(1.5f, 3.0f);
        ot::PlayerScoreDTO score{prefix + std::to_string(thread) + "-" + std::to_string(i + 100), "Poster",
                                 kLocation, std::round(km(random) * 20.0f) / 20.0f};
        const auto res = client.Post("/api/leaderboards/", ot::toJson(score), "application/json");
        return res && res->status == 200;
    };
    for (auto _ : state) {
        double wall = 0.0, cpu = 0.0;
        const Latencies l = hammer(server.target(), load, kPosts, post, wall, cpu);
        state.SetIterationTime(wall);
        report(state, l, wall, cpu, "posts_per_s");
        state.counters["load_s"] = server.loadSeconds();  // of the store, before its first case
    }
}

// Each store is loaded once and first queried, then posted to, so that
// every query sees exactly the rows loaded; SQLite and PostgreSQL of one
// size follow each other.
const bool kRegistered = [] {
    const CpuSplit& split = cpus();
    benchmark::AddCustomContext("server_cpus", std::to_string(split.serverCount));
    benchmark::AddCustomContext(
        "client_cpus", split.clientCount > 0 ? std::to_string(split.clientCount) : "shared with the server");
    for (int rows : {10'000, 1'000'000, 10'000'000})
        for (int backend : {kSqlite, kPostgres}) {
            const std::string name =
                std::string(backend == kSqlite ? "SQLite" : "PostgreSQL") + "/" + std::to_string(rows);
            for (auto [what, run] : {std::pair{"BM_LeaderboardQuery/", &BM_LeaderboardQuery},
                                     std::pair{"BM_ScorePosts/", &BM_ScorePosts}})
                for (const Load load : kLoads)
                    benchmark::RegisterBenchmark(
                        (what + name + "/clients:" + std::to_string(load.clients) +
                         (load.rate > 0 ? "/rate:" + std::to_string(load.rate) : std::string()))
                            .c_str(),
                        run, static_cast<Backend>(backend), rows, load)
                        ->Iterations(1)
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

}  // namespace
