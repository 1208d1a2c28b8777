// The leaderboard server under load: the real overtake-leaderboard process
// on loopback HTTPS, many clients at once on keep-alive connections, on a
// store already holding 10 thousand or a million rows on one location, with
// SQLite and PostgreSQL side by side.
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
#include <fcntl.h>
#include <httplib.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard_store.h"
#include "online/leaderboard_records.h"
#include "support/temp_postgres.h"
#include "support/test_tls.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum Backend : int { kSqlite = 0, kPostgres = 1 };

// How the clients ask: `clients` keep-alive connections at once, each
// sending its next request as soon as the last is answered (rate 0: the
// most the server can take), or all together at `rate` requests a second,
// each request on its own schedule (an open load: a request's latency runs
// from the moment it was due, so a server falling behind shows it).
struct Load {
    int clients;
    int rate;
};
constexpr Load kLoads[] = {{8, 0}, {64, 0}, {64, 2000}};
constexpr int kQueries = 16000;  // per run, shared out among the clients
constexpr int kPosts = 8000;
const char* const kLocation = "Spring";  // every stored row is on it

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
    // Moves the calling thread to the clients' CPUs, when there are any.
    void placeClient() const {
        if (clientCount > 0) pthread_setaffinity_np(pthread_self(), sizeof clients, &clients);
    }
};

const CpuSplit& cpus() {
    static const CpuSplit split;
    return split;
}

std::string playerId(int n) {
    char id[32];
    std::snprintf(id, sizeof id, "bench-%08d", n);
    return id;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
        load(db);
        // No request limits: the clients measure throughput from one address.
        // The metrics on a free port, so that benchmarks may run side by side.
        start({"--listen", "127.0.0.1:0", "--db", db, "--secret-file", (dir_ / "tags.secret").string(), "--cert",
               tls.cert.string(), "--key", tls.key.string(), "--post-rate", "0", "--rename-rate", "0",
               "--query-rate", "0", "--metrics-listen", "127.0.0.1:0"});
    }
    ~LoadedServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }
    LoadedServer(const LoadedServer&) = delete;
    LoadedServer& operator=(const LoadedServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // CPU time the server process has used so far (user + system), in
    // milliseconds; the database's own processes (PostgreSQL) not included.
    [[nodiscard]] double cpuMs() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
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
    [[nodiscard]] int rows() const { return rows_; }
    [[nodiscard]] std::string caFile() const { return ca_->caFile().string(); }

private:
    // Distances of a plausible crowd: most runs short, a few long.
    void load(const std::string& db) {
        std::string error;
        ot::server::StoreOptions options;
        options.timeoutMs = 10 * 60 * 1000;  // a million rows in one transaction, not a request
        auto store = ot::server::openLeaderboardStore(db, options, error);
        if (!store) throw std::runtime_error(error);
        std::mt19937 random(42);
        std::gamma_distribution<float> km(1.5f, 3.0f);
        std::vector<ot::PlayerScoreDTO> batch;
        batch.reserve(static_cast<std::size_t>(rows_));
        for (int n = 0; n < rows_; ++n) {
            const float score = std::round(km(random) * 20.0f) / 20.0f;  // whole waypoint steps
            batch.push_back({playerId(n), "Player" + std::to_string(n % 100000000), kLocation, score});
        }
        const ot::server::StoreStatus status = store->bulkLoad(batch);
        if (!status.ok()) throw std::runtime_error("bulk load failed: " + status.error);
    }

    void start(std::vector<std::string> args) {
        args.insert(args.begin(), OVERTAKE_LEADERBOARD_BINARY);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path log = dir_ / "server.log";
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out);
        static const std::regex line("listening on https://[^ ]*:([0-9]+)/");
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            std::smatch match;
            const std::string text = readAll(log);
            if (std::regex_search(text, match, line)) {
                port_ = std::stoi(match[1]);
                return;
            }
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        throw std::runtime_error("the server did not start: " + readAll(log));
    }

    fs::path dir_;
    int rows_;
    std::unique_ptr<ot::test::TestCa> ca_;
    pid_t pid_ = -1;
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

std::unique_ptr<httplib::SSLClient> clientOf(const LoadedServer& server) {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
    client->set_ca_cert_path(server.caFile().c_str());
    client->enable_server_certificate_verification(true);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_connection_timeout(10, 0);
    client->set_read_timeout(10, 0);
    return client;
}

struct Latencies {
    std::vector<double> ms;
    int failures = 0;
};

// Runs `total` requests on `clients` connections at once (after a few on
// each to warm the connection up) and returns every request's latency.
// `request(client, random, thread, i)` makes request i (negative while
// warming up) of one thread and says whether it was answered as it should.
template <class Request>
Latencies hammer(const LoadedServer& server, Load load, int total, Request request, double& wallSeconds,
                 double& serverCpuMs) {
    const int clients = load.clients;
    const int perClient = total / clients;
    // Paced: each client's requests are `every` apart, the clients' spread
    // evenly over one such gap.
    const auto every = load.rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(double(clients) / load.rate))
                                     : Clock::duration::zero();
    std::vector<Latencies> each(static_cast<std::size_t>(clients));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    Clock::time_point start;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            cpus().placeClient();
            auto client = clientOf(server);
            std::mt19937 random(static_cast<unsigned>(1000 + t));
            for (int i = 0; i < 20; ++i) request(*client, random, t, -1 - i);
            ++ready;
            while (!go) std::this_thread::yield();
            Latencies& mine = each[static_cast<std::size_t>(t)];
            mine.ms.reserve(static_cast<std::size_t>(perClient));
            const auto first = start + every * t / clients;
            for (int i = 0; i < perClient; ++i) {
                auto begin = Clock::now();
                if (load.rate > 0) {
                    begin = first + every * i;
                    std::this_thread::sleep_until(begin);
                }
                const bool ok = request(*client, random, t, i);
                mine.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                if (!ok) ++mine.failures;
            }
        });
    }
    while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double cpuBefore = server.cpuMs();
    start = Clock::now() + std::chrono::milliseconds(1);
    go = true;
    for (auto& thread : threads) thread.join();
    wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    serverCpuMs = server.cpuMs() - cpuBefore;
    Latencies all;
    for (auto& l : each) {
        all.ms.insert(all.ms.end(), l.ms.begin(), l.ms.end());
        all.failures += l.failures;
    }
    std::sort(all.ms.begin(), all.ms.end());
    return all;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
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
    state.counters[rateName] = static_cast<double>(l.ms.size()) / wallSeconds;
    state.counters["failed"] = l.failures;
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
        const Latencies l = hammer(server, load, kQueries, query, wall, cpu);
        state.SetIterationTime(wall);
        report(state, l, wall, cpu, "queries_per_s");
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
        const Latencies l = hammer(server, load, kPosts, post, wall, cpu);
        state.SetIterationTime(wall);
        report(state, l, wall, cpu, "posts_per_s");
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
    for (int rows : {10'000, 1'000'000})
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
