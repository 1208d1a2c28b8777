// overtake-leaderboard: the leaderboard server the game's online client
// talks to. See serverUsage() for the command line and README.md beside
// this file for running one.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "access_log.h"
#include "http_server.h"
#include "leaderboard_api.h"
#include "leaderboard_store.h"
#include "metrics.h"
#include "overtake_version.h"
#include "public_tags.h"
#include "server_log.h"
#include "server_options.h"
#include "sqlite_store.h"

namespace {

using namespace ot::server;

// Watches for SIGTERM and SIGINT (blocked in every thread, so they queue
// here) and asks the server to stop on the first one; SIGHUP reopens the
// access log and reloads the certificate and key.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        // With the default action, a write to a connection the client has closed would end the
        // whole process; ignored, the write fails with EPIPE and only that connection is affected.
        std::signal(SIGPIPE, SIG_IGN);
    }

    // To be called once: assigning over a std::thread that is still joinable ends the process.
    void watch(LeaderboardHttpServer& server, AccessLog& accessLog) {
        thread_ = std::thread([this, &server, &accessLog] {
            // 100,000,000 ns, 0.1 s: the wait wakes this often to look at done_, so the
            // destructor's join is not held up by a signal that never comes.
            const timespec tick{0, 100'000'000};
            while (!done_) {
                // Returns -1 when the tick passes without a signal; that matches no case below,
                // and the loop goes round to test done_ again.
                const int signal = sigtimedwait(&set_, nullptr, &tick);
                if (signal == SIGHUP) {
                    accessLog.reopen();
                    server.reloadCertificate();
                }
                if (signal != SIGTERM && signal != SIGINT) continue;
                logInfo(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                        ": finishing the requests in flight");
                // The thread ends after this, so a second SIGTERM stays blocked and does not cut
                // the shutdown short.
                server.stop();
                return;
            }
        });
    }

    ~StopSignals() {
        done_ = true;
        // Not joinable when main returned before watch(), as for --help. A running thread has to
        // be joined, since destroying a joinable std::thread calls std::terminate.
        if (thread_.joinable()) thread_.join();
    }

private:
    sigset_t set_{};
    std::thread thread_;
    // Atomic because the destroying thread writes it while the watcher reads it.
    std::atomic<bool> done_{false};
};

// overtake-leaderboard backup --db FILE --to FILE: 0 when the copy is
// made, 1 when it failed, 2 for a wrong command line.
int backupCommand(const std::vector<std::string>& args) {
    std::string db;
    std::string to;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string* value = args[i] == "--db" ? &db : args[i] == "--to" ? &to : nullptr;
        // Refuses an unknown word, an option with nothing after it, and an option given twice (its
        // string is already filled). With "--db a --to b", i = 0 stores "a" and steps over it, so
        // the next round sees "--to".
        if (!value || i + 1 == args.size() || !value->empty()) {
            std::fprintf(stderr,
                         "overtake-leaderboard backup: %s\nUsage: overtake-leaderboard backup --db FILE --to FILE\n",
                         value ? ("give " + args[i] + " one FILE").c_str() : ("unknown argument " + args[i]).c_str());
            return 2;
        }
        *value = args[++i];
    }
    // Also catches an empty value: --db "" passes the loop but leaves db empty.
    if (db.empty() || to.empty()) {
        std::fputs("overtake-leaderboard backup: needs --db FILE and --to FILE\n", stderr);
        return 2;
    }
    if (isPostgresLocation(db)) {
        std::fputs("overtake-leaderboard backup: copies a SQLite file; back up PostgreSQL with pg_dump\n", stderr);
        return 2;
    }
    std::string error;
    if (!backupSqliteDatabase(db, to, error)) {
        std::fprintf(stderr, "overtake-leaderboard backup: %s\n", error.c_str());
        return 1;
    }
    std::printf("overtake-leaderboard backup: copied %s to %s\n", db.c_str(), to.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that all of them inherit the mask.
    StopSignals signals;

    // Only the first argument selects the backup, and it is looked at before the server's options
    // are parsed, so the --db after it goes to backupCommand.
    if (argc > 1 && std::string(argv[1]) == "backup")
        return backupCommand(std::vector<std::string>(argv + 2, argv + argc));
    const ParsedOptions parsed = parseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.outcome == ParsedOptions::Outcome::Help) {
        std::fputs(serverUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.outcome == ParsedOptions::Outcome::Version) {
        std::printf("overtake-leaderboard %s\n", kOvertakeVersion);
        return 0;
    }
    if (parsed.outcome == ParsedOptions::Outcome::Error) {
        std::fprintf(stderr, "overtake-leaderboard: %s\nRun overtake-leaderboard --help for the options.\n",
                     parsed.error.c_str());
        return 2;
    }
    const ServerOptions& options = parsed.options;
    std::string error;
    const std::string secretFile = secretFilePath(options, error);
    // An empty path means failure, with the reason in error; nothing has been opened yet.
    if (secretFile.empty()) {
        std::fprintf(stderr, "overtake-leaderboard: %s\n", error.c_str());
        return 2;
    }

    StoreOptions storeOptions;
    // 4 threads get 4 connections, 32 threads get 8.
    storeOptions.connections = std::min(options.threads, 8);
    // One option sets both deadlines: 3 s becomes 3000 ms for a PostgreSQL operation and for
    // SQLite's wait on a lock.
    storeOptions.timeoutMs = options.dbTimeoutSeconds * 1000;
    storeOptions.busyTimeoutMs = storeOptions.timeoutMs;
    std::unique_ptr<LeaderboardStore> store = openLeaderboardStore(options.db, storeOptions, error);
    if (!store) {
        logError(error);
        return 1;
    }
    RequestLimits limits(options.limits);
    bool made = false;
    const std::optional<std::string> secret = loadSecret(secretFile, made, error);
    if (!secret) {
        logError(error);
        return 1;
    }
    if (made) logInfo("made a new secret for the public tags in " + secretFile);
    ServerMetrics metrics(options.prefix, &limits);
    CountedStore counted(*store, metrics);
    // The wrapper is built from the metrics and the metrics read rows through the wrapper, so this
    // second link can only be set once both exist.
    metrics.readRowsFrom(counted);
    const LeaderboardApi api(counted, options.prefix, PublicTags(*secret), &limits);
    AccessLog accessLog;
    // No path means no log: enabled() is then what decides whether the server gets a null pointer
    // below.
    if (!options.accessLog.empty() && !accessLog.open(options.accessLog, error)) {
        logError(error);
        return 1;
    }
    LeaderboardHttpServer server(api, options, accessLog.enabled() ? &accessLog : nullptr, &metrics);
    if (!server.bind(error)) {
        logError(error);
        return 1;
    }
    // Built even with the metrics off; never bound or started, its stop() finds no thread and
    // returns.
    MetricsListener metricsListener(metrics);
    if (options.metrics && !metricsListener.bind(options.metricsHost, options.metricsPort, error)) {
        logError(error);
        return 1;
    }
    logInfo("listening on " + server.baseAddress() + " with " + std::to_string(options.threads) +
            " threads ready, up to " + std::to_string(std::max(options.threads, options.maxConnections)) +
            " connections; store: " + store->describe());
    if (options.metrics) {
        logInfo("serving the metrics on " + metricsListener.address() + " (plain HTTP)");
        metricsListener.start();
    }
    // Started after every step that can fail. A SIGTERM sent during startup has stayed pending and
    // is taken now.
    signals.watch(server, accessLog);
    const bool stopped = server.run();
    // Before store.reset(): a scrape can query the store through counted, which refers to *store,
    // so no scrape may still be running when it closes.
    metricsListener.stop();
    limits.logSummary();
    store.reset();
    if (!stopped) {
        logError("the server stopped serving unexpectedly");
        return 1;
    }
    logInfo("stopped; the database is closed");
    return 0;
}
