#pragma once
// Shared by the leaderboard server's benchmarks: a store loaded with a
// plausible crowd, clients hammering a server (or nginx in front of
// several) on keep-alive HTTPS connections, and the figures they report.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ot::bench {

using Clock = std::chrono::steady_clock;

inline const char* const kLocation = "Spring";  // every stored row is on it

// How the clients ask: `clients` keep-alive connections at once, each
// sending its next request as soon as the last is answered (rate 0: the
// most the server can take), or all together at `rate` requests a second,
// each request on its own schedule (an open load: a request's latency runs
// from the moment it was due, so a server falling behind shows it).
struct Load {
    int clients;
    int rate;
};

// The id of loaded player n.
std::string playerId(int n);

// Loads `rows` new players on kLocation into the store at `db` (a SQLite
// file or a PostgreSQL URL), a million to a transaction, with distances of a
// plausible crowd (most runs short, a few long; whole waypoint steps of
// 50 m); returns player n's distance at [n].
std::vector<float> loadCrowd(const std::string& db, int rows);

// CPU time process `pid` has used so far (user + system), in milliseconds.
double cpuMs(pid_t pid);
// The same for `pid` and its running children together (PostgreSQL's
// backends, nginx's workers).
double familyCpuMs(pid_t pid);

// Where the clients connect, and whose CPU time the figures count.
struct Target {
    int port = -1;
    std::string caFile;
    std::vector<pid_t> servers;
    // The CPUs the client threads move to; null: they stay where they are.
    const cpu_set_t* clientCpus = nullptr;
};

std::unique_ptr<httplib::SSLClient> clientOf(int port, const std::string& caFile);

struct Latencies {
    std::vector<double> ms;
    int failures = 0;
};

// Requests each client makes to warm its connection up before the measured ones.
inline constexpr int kWarmUpRequests = 20;

// Runs `total` requests on `load.clients` connections at once (after
// kWarmUpRequests on each) and returns every request's latency.
// `request(client, random, thread, i)` makes request i (negative while
// warming up) of one thread and says whether it was answered as it should.
template <class Request>
Latencies hammer(const Target& target, Load load, int total, Request request, double& wallSeconds,
                 double& serverCpuMs) {
    const int clients = load.clients;
    const int perClient = total / clients;
    // Paced: each client's requests are `every` apart, the clients' spread
    // evenly over one such gap.
    const auto every = load.rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(double(clients) / load.rate))
                                     : Clock::duration::zero();
    const auto serversCpuMs = [&target] {
        double ms = 0.0;
        for (const pid_t pid : target.servers) ms += cpuMs(pid);
        return ms;
    };
    std::vector<Latencies> each(static_cast<std::size_t>(clients));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    Clock::time_point start;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            if (target.clientCpus)
                pthread_setaffinity_np(pthread_self(), sizeof *target.clientCpus, target.clientCpus);
            auto client = clientOf(target.port, target.caFile);
            std::mt19937 random(static_cast<unsigned>(1000 + t));
            for (int i = 0; i < kWarmUpRequests; ++i) request(*client, random, t, -1 - i);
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
    const double cpuBefore = serversCpuMs();
    start = Clock::now() + std::chrono::milliseconds(1);
    go = true;
    for (auto& thread : threads) thread.join();
    wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    serverCpuMs = serversCpuMs() - cpuBefore;
    Latencies all;
    for (auto& l : each) {
        all.ms.insert(all.ms.end(), l.ms.begin(), l.ms.end());
        all.failures += l.failures;
    }
    std::sort(all.ms.begin(), all.ms.end());
    return all;
}

double percentile(const std::vector<double>& sorted, double p);

// The counters of one run: the servers' CPU time per request, latency
// percentiles, requests a second (as `rateName`) and failures.
void report(benchmark::State& state, const Latencies& l, double wallSeconds, double serverCpuMs,
            const char* rateName);

}  // namespace ot::bench
