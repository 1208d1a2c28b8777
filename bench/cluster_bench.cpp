// The leaderboard server grown to three processes: three overtake-leaderboard
// processes on one PostgreSQL database behind server/deploy/nginx.conf (nginx
// passing TLS through, each new connection to the next server in turn),
// against one process on the same kind of database behind the same nginx.
// The clients always go through nginx, so that the two differ only in the
// number of servers.
//
//   BM_ClusterQueries/servers:N: GET of the top five and a random stored
//     player's rank (the leaderboard screen's request); queries per second.
//   BM_ClusterPosts/servers:N: posts of new players' distances, each
//     acknowledged only once it is durable; posts per second. Then every
//     posted player's rank is asked of each server directly and checked
//     against the rank the posts themselves give: wrong_ranks counts the
//     answers that differ (or never came), and must be 0.
//   BM_ClusterScaling: queries_ratio and posts_ratio, three processes' rate
//     over one process's, from the runs above in the same invocation.
//
// Where everything runs, pinned, in the order of the CPUs the benchmark was
// started on (all of them by default; at least 13):
//   the first 6: the servers, 2 each (the single process on the first 2);
//   the next 4: PostgreSQL (the postmaster and every backend it starts);
//   the next 2: nginx (as many worker processes);
//   the rest: the client threads (and the rank check's).
// OVERTAKE_CLUSTER_LAYOUT (below) changes the counts.
// Each group's CPUs' busy share over a run (from /proc/stat, so it includes
// whatever else the machine runs there) is reported as servers_busy,
// postgres_busy, nginx_busy and clients_busy, to tell which one limits.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "online/leaderboard_records.h"
#include "server_load.h"
#include "support/server_process.h"
#include "support/temp_postgres.h"
#include "support/test_nginx.h"
#include "support/test_tls.h"

namespace {

namespace fs = std::filesystem;
using namespace ot::bench;

constexpr int kRows = 100'000;   // loaded before the runs
constexpr int kQueries = 48000;  // per run, shared out among the clients
constexpr int kPosts = 24000;
constexpr Load kLoad{96, 0};  // keep-alive connections through nginx, each asking as fast as answered
constexpr int kCheckThreads = 12;

// The CPUs of each part, cut from the ones the benchmark started on:
// `perServer` for each server, then `postgres`, then `nginx`, the rest for
// the clients. OVERTAKE_CLUSTER_LAYOUT=PER_SERVER,POSTGRES,NGINX sets the
// three counts (default 2,4,2), to see which part limits.
struct Layout {
    int perServer = 2;
    int postgresCount = 4;
    int nginxCount = 2;
    std::array<cpu_set_t, 3> servers{};
    cpu_set_t postgres{};
    cpu_set_t nginx{};
    cpu_set_t clients{};
    std::string problem;  // why there is no layout, if there is none

    Layout() {
        if (const char* counts = std::getenv("OVERTAKE_CLUSTER_LAYOUT");
            counts && std::sscanf(counts, "%d,%d,%d", &perServer, &postgresCount, &nginxCount) != 3) {
            problem = "OVERTAKE_CLUSTER_LAYOUT is not PER_SERVER,POSTGRES,NGINX";
            return;
        }
        cpu_set_t mine;
        CPU_ZERO(&mine);
        sched_getaffinity(0, sizeof mine, &mine);
        std::vector<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &mine)) cpus.push_back(cpu);
        const int needed = 3 * perServer + postgresCount + nginxCount + 1;
        if (perServer < 1 || postgresCount < 1 || nginxCount < 1 || static_cast<int>(cpus.size()) < needed) {
            problem =
                "needs at least " + std::to_string(needed) + " CPUs, has " + std::to_string(cpus.size());
            return;
        }
        std::size_t next = 0;
        const auto take = [&](cpu_set_t& set, std::size_t count) {
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < count && next < cpus.size(); ++i) CPU_SET(cpus[next++], &set);
        };
        for (cpu_set_t& server : servers) take(server, static_cast<std::size_t>(perServer));
        take(postgres, static_cast<std::size_t>(postgresCount));
        take(nginx, static_cast<std::size_t>(nginxCount));
        take(clients, cpus.size() - next);
    }
};

const Layout& layout() {
    static const Layout cpus;
    return cpus;
}

std::string listOf(const cpu_set_t& set) {
    std::string text;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            if (!text.empty()) text += ',';
            text += std::to_string(cpu);
        }
    return text;
}

// Runs `make` on the calling thread moved to `cpus` for the while, so that
// the processes it starts (and theirs) keep those CPUs.
template <class Make>
auto startedOn(const cpu_set_t& cpus, Make make) {
    cpu_set_t before;
    pthread_getaffinity_np(pthread_self(), sizeof before, &before);
    pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus);
    struct Back {
        cpu_set_t& to;
        ~Back() { pthread_setaffinity_np(pthread_self(), sizeof to, &to); }
    } back{before};
    return make();
}

// Busy and total time of every CPU so far, from /proc/stat.
struct CpuTimes {
    std::map<int, std::pair<double, double>> busyTotal;

    static CpuTimes now() {
        CpuTimes times;
        std::ifstream stat("/proc/stat");
        std::string line;
        while (std::getline(stat, line)) {
            if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] == ' ') continue;
            std::istringstream fields(line.substr(3));
            int cpu = 0;
            fields >> cpu;
            double value = 0.0, total = 0.0, idle = 0.0;
            for (int n = 0; fields >> value; ++n) {
                total += value;
                if (n == 3 || n == 4) idle += value;  // idle, iowait
                if (n == 7) break;                    // guest time is already in user
            }
            times.busyTotal[cpu] = {total - idle, total};
        }
        return times;
    }
    // The busy share of `set` between `before` and this.
    [[nodiscard]] double busySince(const CpuTimes& before, const cpu_set_t& set) const {
        double busy = 0.0, total = 0.0;
        for (const auto& [cpu, now] : busyTotal) {
            if (!CPU_ISSET(cpu, &set)) continue;
            const auto then = before.busyTotal.find(cpu);
            if (then == before.busyTotal.end()) continue;
            busy += now.first - then->second.first;
            total += now.second - then->second.second;
        }
        return total > 0.0 ? busy / total : 0.0;
    }
};

ot::test::TempPostgres& postgres() {
    static ot::test::TempPostgres cluster =
        startedOn(layout().postgres, [] { return ot::test::TempPostgres(); });
    return cluster;
}

// `servers` overtake-leaderboard processes on one freshly loaded PostgreSQL
// database, and nginx in front of them.
class Cluster {
public:
    explicit Cluster(int servers) : count_(servers) {
        dir_ = fs::temp_directory_path() /
               ("overtake-cluster-bench-" + std::to_string(::getpid()) + "-" + std::to_string(servers));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ca_ = std::make_unique<ot::test::TestCa>(dir_, "bench");
        const ot::test::TlsFiles tls = ca_->issue("server");
        const std::string db = postgres().createDatabase();
        loaded_ = loadCrowd(db, kRows);
        std::array<int, 3> ports{};
        for (int i = 0; i < servers; ++i) {
            const std::string name = "server" + std::to_string(i);
            // No request limits: behind nginx every client comes from
            // nginx's address, and the clients measure throughput. The
            // metrics each on a free port of their own.
            processes_.push_back(startedOn(layout().servers[static_cast<std::size_t>(i)], [&] {
                return std::make_unique<ot::test::ServerProcess>(
                    std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", db, "--secret-file",
                                             (dir_ / "tags.secret").string(), "--cert", tls.cert.string(),
                                             "--key", tls.key.string(), "--post-rate", "0", "--rename-rate",
                                             "0", "--query-rate", "0", "--metrics-listen", "127.0.0.1:0"},
                    dir_ / (name + ".log"));
            }));
            ports[static_cast<std::size_t>(i)] = processes_.back()->waitUntilListening();
            if (ports[static_cast<std::size_t>(i)] < 0)
                throw std::runtime_error("a server did not start: " + processes_.back()->log());
            direct_.push_back(ports[static_cast<std::size_t>(i)]);
        }
        // One process stands for all three of nginx's servers.
        for (int i = servers; i < 3; ++i) ports[static_cast<std::size_t>(i)] = ports[0];
        nginx_ = startedOn(layout().nginx, [&] {
            return std::make_unique<ot::test::TestNginx>(dir_, ports, layout().nginxCount);
        });
    }
    ~Cluster() {
        nginx_.reset();
        for (auto& process : processes_) {
            process->signal(SIGTERM);
            process->waitForExit();
        }
        fs::remove_all(dir_);
    }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    [[nodiscard]] Target throughNginx() const {
        Target target{nginx_->port(), caFile(), {}, &layout().clients};
        for (const auto& process : processes_) target.servers.push_back(process->pid());
        return target;
    }
    [[nodiscard]] pid_t nginxPid() const { return nginx_->pid(); }
    [[nodiscard]] const std::vector<int>& directPorts() const { return direct_; }
    [[nodiscard]] std::string caFile() const { return ca_->caFile().string(); }
    [[nodiscard]] const std::vector<float>& loaded() const { return loaded_; }
    // The servers' CPUs, together.
    [[nodiscard]] cpu_set_t serverCpus() const {
        cpu_set_t all;
        CPU_ZERO(&all);
        for (int i = 0; i < count_; ++i) CPU_OR(&all, &all, &layout().servers[static_cast<std::size_t>(i)]);
        return all;
    }

private:
    int count_;
    fs::path dir_;
    std::unique_ptr<ot::test::TestCa> ca_;
    std::vector<float> loaded_;
    std::vector<std::unique_ptr<ot::test::ServerProcess>> processes_;
    std::vector<int> direct_;
    std::unique_ptr<ot::test::TestNginx> nginx_;
};

// One cluster at a time: the one asked for last, queried first and then
// posted to, so that every query sees exactly the rows loaded.
Cluster& clusterOf(int servers) {
    static std::unique_ptr<Cluster> cluster;
    static int count = 0;
    if (!cluster || count != servers) {
        cluster.reset();
        cluster = std::make_unique<Cluster>(servers);
        count = servers;
    }
    return *cluster;
}

// Rates measured so far in this invocation, by "queries/N" and "posts/N".
std::map<std::string, double>& rates() {
    static std::map<std::string, double> measured;
    return measured;
}

// Runs `run` (which returns how many requests it made, warming up
// included) on the cluster's clients and reports what every part's CPUs
// were doing meanwhile, and the CPU time PostgreSQL, nginx and this process
// (the clients) spent per request: unlike the busy shares, those do not
// count what else runs on the machine.
template <class Run>
void measured(benchmark::State& state, const Cluster& cluster, Run run) {
    const auto clientsMs = [] {
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
        return ms(self.ru_utime) + ms(self.ru_stime);
    };
    const CpuTimes before = CpuTimes::now();
    const double postgresBefore = familyCpuMs(postgres().serverPid());
    const double nginxBefore = familyCpuMs(cluster.nginxPid());
    const double clientsBefore = clientsMs();
    const double requests = std::max(1, run());
    const CpuTimes after = CpuTimes::now();
    state.counters["postgres_cpu_ms_per_req"] =
        (familyCpuMs(postgres().serverPid()) - postgresBefore) / requests;
    state.counters["nginx_cpu_ms_per_req"] = (familyCpuMs(cluster.nginxPid()) - nginxBefore) / requests;
    state.counters["client_cpu_ms_per_req"] = (clientsMs() - clientsBefore) / requests;
    state.counters["servers_busy"] = after.busySince(before, cluster.serverCpus());
    state.counters["postgres_busy"] = after.busySince(before, layout().postgres);
    state.counters["nginx_busy"] = after.busySince(before, layout().nginx);
    state.counters["clients_busy"] = after.busySince(before, layout().clients);
}

// One measured run of `total` requests through nginx: its figures as the
// benchmark's counters ("<what>_per_s"), its rate kept for the scaling
// figure under "<what>/<servers>".
template <class Request>
void hammerThroughNginx(benchmark::State& state, const Cluster& cluster, int total, Request request,
                        const std::string& what, int servers) {
    double wall = 0.0, cpu = 0.0;
    Latencies l;
    measured(state, cluster, [&] {
        l = hammer(cluster.throughNginx(), kLoad, total, request, wall, cpu);
        return static_cast<int>(l.ms.size()) + kLoad.clients * kWarmUpRequests;
    });
    state.SetIterationTime(wall);
    report(state, l, wall, cpu, (what + "_per_s").c_str());
    rates()[what + "/" + std::to_string(servers)] = static_cast<double>(l.ms.size()) / wall;
}

void BM_ClusterQueries(benchmark::State& state, int servers) {
    if (!layout().problem.empty()) return state.SkipWithError(layout().problem.c_str());
    if (!ot::test::TestNginx::available())
        return state.SkipWithError("no nginx here (tools/setup installs nginx)");
    Cluster& cluster = clusterOf(servers);
    auto query = [](httplib::SSLClient& client, std::mt19937& random, int, int) {
        std::uniform_int_distribution<int> anyone(0, kRows - 1);
        const auto res =
            client.Get(std::string("/api/leaderboards/") + kLocation + "/5/" + playerId(anyone(random)));
        return res && res->status == 200 && res->body.find("\"playerRank\":0") == std::string::npos;
    };
    for (auto _ : state) hammerThroughNginx(state, cluster, kQueries, query, "queries", servers);
}

// A posted player and its distance, kept when the post was acknowledged.
struct Posted {
    std::string id;
    float score;
};

// Asks every server directly for every posted player's rank and counts the
// answers that differ from the rank the rows give (1 + the rows with a
// strictly greater best), or that did not come.
int wrongRanks(const Cluster& cluster, const std::vector<Posted>& posted) {
    std::vector<float> all = cluster.loaded();
    for (const Posted& p : posted) all.push_back(p.score);
    std::sort(all.begin(), all.end(), std::greater<>());
    const auto rankOf = [&all](float score) {
        return 1 + static_cast<int>(std::lower_bound(all.begin(), all.end(), score, std::greater<>()) -
                                    all.begin());
    };
    std::atomic<std::size_t> next{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kCheckThreads; ++t)
        threads.emplace_back([&] {
            pthread_setaffinity_np(pthread_self(), sizeof layout().clients, &layout().clients);
            std::vector<std::unique_ptr<httplib::SSLClient>> servers;
            for (const int port : cluster.directPorts()) servers.push_back(clientOf(port, cluster.caFile()));
            for (std::size_t i = next++; i < posted.size(); i = next++) {
                const int expected = rankOf(posted[i].score);
                for (auto& server : servers) {
                    const auto res =
                        server->Get(std::string("/api/leaderboards/") + kLocation + "/5/" + posted[i].id);
                    ot::GetLeaderboardResponse answer;
                    std::string error;
                    if (!res || res->status != 200 || !ot::fromJson(res->body, answer, error) ||
                        answer.playerRank != expected)
                        ++wrong;
                }
            }
        });
    for (auto& thread : threads) thread.join();
    return wrong;
}

void BM_ClusterPosts(benchmark::State& state, int servers) {
    if (!layout().problem.empty()) return state.SkipWithError(layout().problem.c_str());
    if (!ot::test::TestNginx::available())
        return state.SkipWithError("no nginx here (tools/setup installs nginx)");
    Cluster& cluster = clusterOf(servers);
    static std::atomic<int> run{0};
    const std::string prefix = "post-" + std::to_string(run++) + "-";
    std::vector<std::vector<Posted>> acknowledged(static_cast<std::size_t>(kLoad.clients));
    // Every post is a new player's first: a new row on the big location, at
    // a distance in eighths of a kilometre, which float and the database's
    // number hold exactly, so that its rank has one right answer.
    auto post = [&](httplib::SSLClient& client, std::mt19937& random, int thread, int i) {
        std::gamma_distribution<float> km(1.5f, 3.0f);
        const Posted p{prefix + std::to_string(thread) + "-" + std::to_string(i + 100),
                       std::round(km(random) * 8.0f) / 8.0f};
        const auto res = client.Post("/api/leaderboards/",
                                     ot::toJson(ot::PlayerScoreDTO{p.id, "Poster", kLocation, p.score}),
                                     "application/json");
        const bool ok = res && res->status == 200;
        if (ok) acknowledged[static_cast<std::size_t>(thread)].push_back(p);
        return ok;
    };
    for (auto _ : state) hammerThroughNginx(state, cluster, kPosts, post, "posts", servers);
    std::vector<Posted> all;
    for (const auto& mine : acknowledged) all.insert(all.end(), mine.begin(), mine.end());
    state.counters["wrong_ranks"] = wrongRanks(cluster, all);
}

void BM_ClusterScaling(benchmark::State& state) {
    const auto ratio = [](const std::string& what) {
        const auto one = rates().find(what + "/1"), three = rates().find(what + "/3");
        return one == rates().end() || three == rates().end() || one->second <= 0.0
                   ? 0.0
                   : three->second / one->second;
    };
    for (auto _ : state) {
        state.counters["queries_ratio"] = ratio("queries");
        state.counters["posts_ratio"] = ratio("posts");
    }
    if (rates().empty()) state.SkipWithError("run with BM_ClusterQueries and BM_ClusterPosts of both sizes");
}

const bool kRegistered = [] {
    const Layout& cpus = layout();
    if (cpus.problem.empty()) {
        benchmark::AddCustomContext(
            "cluster_server_cpus",
            listOf(cpus.servers[0]) + " | " + listOf(cpus.servers[1]) + " | " + listOf(cpus.servers[2]));
        benchmark::AddCustomContext("cluster_postgres_cpus", listOf(cpus.postgres));
        benchmark::AddCustomContext("cluster_nginx_cpus", listOf(cpus.nginx));
        benchmark::AddCustomContext("cluster_client_cpus", listOf(cpus.clients));
    }
    for (const int servers : {1, 3})
        for (auto [what, run] : {std::pair{"BM_ClusterQueries", &BM_ClusterQueries},
                                 std::pair{"BM_ClusterPosts", &BM_ClusterPosts}})
            benchmark::RegisterBenchmark((what + std::string("/servers:") + std::to_string(servers)).c_str(),
                                         run, servers)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ClusterScaling", BM_ClusterScaling)->Iterations(1);
    return true;
}();

}  // namespace
