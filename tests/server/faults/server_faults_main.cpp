// overtake-server-faults: the leaderboard server under faults, at full
// length, with the figures printed (tools/server-faults runs it).
//
//   overtake-server-faults [--clients N] [--seconds S] [--slow N]
//
// --clients: concurrent clients of the load runs (default 200); --seconds:
// how long each load run lasts (default 20); --slow: slow connections held
// against the server (default 64). Exits 1 when a scenario failed.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "server/faults/server_faults.h"
#include "support/temp_postgres.h"

namespace {

// Takes `i` by reference and moves it onto the value, so the caller's loop does not read the
// number as a flag: with `--slow 10` at i = 1 it returns 10 and leaves i at 2, and the loop goes
// on at 3. A missing or non-numeric value throws, which main turns into the usage text.
int numberAfter(int& i, int argc, char** argv) {
    if (i + 1 >= argc) throw std::invalid_argument(std::string(argv[i]) + " needs a number");
    return std::stoi(argv[++i]);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ot::test;
    int clients = 200;
    int seconds = 20;
    int slow = 64;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string flag = argv[i];
            if (flag == "--clients") {
                clients = numberAfter(i, argc, argv);
            } else if (flag == "--seconds") {
                seconds = numberAfter(i, argc, argv);
            } else if (flag == "--slow") {
                slow = numberAfter(i, argc, argv);
            } else {
                throw std::invalid_argument("unknown argument " + flag);
            }
        }
        // Checked after the loop, so it covers the final values; a repeated flag keeps its last
        // number.
        if (clients < 1 || seconds < 1 || slow < 1)
            throw std::invalid_argument("the numbers must be positive");
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "overtake-server-faults: %s\nusage: overtake-server-faults [--clients N] [--seconds S] "
                     "[--slow N]\n",
                     e.what());
        // 2 means a bad command line, distinct from the 1 of a failed scenario.
        return 2;
    }

    // The process id keeps simultaneous runs apart; a leftover directory under a reused id is
    // cleared first.
    const auto dir =
        std::filesystem::temp_directory_path() / ("overtake-server-faults-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    int failed = 0;
    const auto show = [&](const FaultReport& report) {
        std::fputs(report.text().c_str(), stdout);
        // Flushed so each report appears when its scenario ends, even into a pipe. A skipped
        // scenario has no failures and is not counted as failed.
        std::fflush(stdout);
        if (!report.passed()) ++failed;
    };
    try {
        // Scoped to the try block, so it is destroyed before `dir` is removed, also after an
        // exception.
        TempPostgres postgres;
        show(postgresRestart(dir, postgres, 8, 3.0));
        show(postgresHung(dir, postgres, 8, 5.0));
        show(sqliteFullDisk(dir, 2));
        show(sqliteFullDisk(dir, 16));
        show(slowClients(dir, slow, seconds));
        std::filesystem::create_directories(dir / "sqlite");
        show(concurrentClients(dir / "sqlite", (dir / "sqlite" / "leaderboard.db").string(), "SQLite",
                               clients, seconds));
        std::filesystem::create_directories(dir / "postgres");
        show(concurrentClients(dir / "postgres", postgres.createDatabase(), "PostgreSQL", clients, seconds));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "overtake-server-faults: %s\n", e.what());
        // An exception skips the remaining scenarios, and the nonzero value makes the run exit 1.
        failed = 1;
    }
    std::filesystem::remove_all(dir);
    // The success format has no conversion, so printf ignores the extra argument.
    std::printf(failed ? "%d scenario(s) FAILED\n" : "every scenario passed\n", failed);
    return failed ? 1 : 0;
}
