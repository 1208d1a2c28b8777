#pragma once
// The leaderboard server under faults, each scenario against a real
// overtake-leaderboard process on loopback (plain HTTP), driven by real
// clients. Shared by the server's tests (short runs) and the
// overtake-server-faults tool (tools/server-faults, longer runs that print
// the figures).
//
// Every scenario checks correctness, not speed: every post the server
// acknowledged is on the board afterwards, failures are clear 503 answers,
// the server recovers without a restart. Durations below are how long the
// load runs, never limits on how fast the server must be.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ot::test {

class TempPostgres;

struct FaultReport {
    std::string name;
    // What was measured, in run order: ("posts acknowledged", "1234"), ...
    std::vector<std::pair<std::string, std::string>> figures;
    // What went wrong; empty when the scenario passed.
    std::vector<std::string> failures;
    // Set when the scenario could not run here (and why); it then has no
    // failures.
    std::string skipped;

    [[nodiscard]] bool passed() const { return failures.empty(); }
    void figure(const std::string& label, const std::string& value) { figures.emplace_back(label, value); }
    void figure(const std::string& label, long long value) { figure(label, std::to_string(value)); }
    void fail(const std::string& what) { failures.push_back(what); }
    // The report as text: a heading line, then one indented line per figure
    // and per failure.
    [[nodiscard]] std::string text() const;
};

// PostgreSQL stopped in the middle of a stream of posts from `clients`
// connections, kept down for `downSeconds`, and started again: while it is
// down every post is answered 503 and /healthz says 503; once it is back
// posts are stored again by the same server process.
FaultReport postgresRestart(const std::filesystem::path& dir, TempPostgres& postgres, int clients,
                            double downSeconds);

// PostgreSQL hung (every process of it stopped with SIGSTOP) under a stream
// of posts from `clients` connections for `hungSeconds`, then resumed, with
// the server's database deadline at 2 s: /healthz and a post are answered
// 503 within their deadlines (plus slack), no post is acknowledged while it
// hangs, and once it resumes the same server stores posts again and every
// acknowledged post is on the board. The cluster is resumed however the
// scenario ends.
FaultReport postgresHung(const std::filesystem::path& dir, TempPostgres& postgres, int clients,
                         double hungSeconds);

// A SQLite database on a file system of `diskMegabytes` that fills up:
// posts are answered 503 while nothing can be written, reads still answer,
// and once space is freed posts are stored again without a restart. Needs a
// tmpfs mount (root); skipped where mounting is refused.
FaultReport sqliteFullDisk(const std::filesystem::path& dir, int diskMegabytes);

// `slowConnections` clients that open a connection and then hold it (half
// trickle a request header a byte a second, half send nothing), for
// `seconds`, while one ordinary client posts and reads: the ordinary client
// gets every answer.
FaultReport slowClients(const std::filesystem::path& dir, int slowConnections, double seconds);

// `clients` concurrent clients, each on its own keep-alive connection, post
// and read their own rows on one location for `seconds` against the store
// at `db`: every answer is 200, every read shows the client's best so far
// with a rank consistent with the top rows, and at the end every player's
// rank is the one its acknowledged bests give.
FaultReport concurrentClients(const std::filesystem::path& dir, const std::string& db,
                              const std::string& storeName, int clients, double seconds);

}  // namespace ot::test
