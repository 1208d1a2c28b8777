/*
 * Runs the leaderboard server as a process of its own and checks that it keeps its word while its
 * database stops, hangs or runs out of disk, while slow clients hold connections, and under many
 * clients at once. Each scenario starts a server, puts load on it, brings on the trouble and
 * collects figures and failures in a FaultReport. The rule behind the checks is that a 200 is a
 * promise: a post answered so must be on the board afterwards, and a post that cannot be stored
 * must get a clear 503. A failed check is noted and the scenario goes on; only a server that does
 * not start or a disk that cannot be mounted ends it early.
 */
#include "server/faults/server_faults.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "online/leaderboard_records.h"
#include "server/server_test_support.h"
#include "support/temp_postgres.h"

namespace ot::test {

namespace {

using Clock = std::chrono::steady_clock;

const httplib::Headers kJson = {{"Content-Type", "application/json"}};
constexpr const char* kLevel = "Spring";

// The name and the level are the same for every post, so all players of a scenario meet on one
// board and differ only in id and score.
std::string scoreBody(const std::string& id, float score) {
    return toJson(PlayerScoreDTO{id, "Runner", kLevel, score});
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rounded to whole milliseconds: 0.0374 seconds gives "37 ms".
std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000.0);
    return text;
}

// Polls `done` every 10 ms for up to `seconds`; whether it came true.
bool waitFor(const std::function<bool()>& done, double seconds) {
    // The condition is looked at before the clock, so it is tried at least once and once more
    // after the last sleep. A slow condition, such as one that asks the server, can stretch the
    // wait beyond `seconds`.
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!done()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A result without a response is false and carries only an error. The body is cut to 120
// characters to keep a report line readable.
std::string describe(const httplib::Result& answer) {
    if (!answer) return "no answer (" + httplib::to_string(answer.error()) + ")";
    return "status " + std::to_string(answer->status) + ": " + answer->body.substr(0, 120);
}

// Each caller gets a client of its own, so no connection is shared between threads. A caller that
// wants to measure a late answer has to raise `readSeconds`, or the client gives up first and the
// answer counts as missing.
std::unique_ptr<httplib::Client> client(int port, int readSeconds = 15) {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_connection_timeout(10);
    c->set_read_timeout(readSeconds);
    c->set_write_timeout(10);
    return c;
}

// -1 stands for no answer at all, which no HTTP status can be mistaken for.
int getStatus(int port, const std::string& path) {
    const auto answer = client(port)->Get(path);
    return answer ? answer->status : -1;
}

// The board as `playerId` sees it; nullopt (with `why`) when the answer is
// not a 200 with a well-formed body.
std::optional<GetLeaderboardResponse> board(httplib::Client& c, const std::string& playerId, int limit,
                                            std::string& why) {
    const auto answer =
        c.Get("/api/leaderboards/" + std::string(kLevel) + "/" + std::to_string(limit) + "/" + playerId);
    if (!answer || answer->status != 200) {
        why = describe(answer);
        return std::nullopt;
    }
    GetLeaderboardResponse r;
    // A 200 is not enough: the body has to parse and report success itself. The parser's own
    // message is replaced by the start of the body.
    if (!fromJson(answer->body, r, why) || !r.isSuccess) {
        why = "unreadable board: " + answer->body.substr(0, 120);
        return std::nullopt;
    }
    return r;
}

// How many of `bests` (player -> best acknowledged distance) the board does
// not show as stored; the first difference goes to `first`.
std::size_t missingRows(int port, const std::map<std::string, float>& bests, std::string& first) {
    auto c = client(port);
    std::size_t missing = 0;
    for (const auto& [id, best] : bests) {
        std::string why;
        const auto r = board(*c, id, 1, why);
        // The scores are compared exactly, which works because the posted ones are multiples of a
        // quarter or a half and so lose nothing in a float. A row with a higher score than the
        // acknowledged one counts as a difference too.
        if (r && r->playerData.size() == 1 && r->playerData[0].score == best) continue;
        if (r) why = r->playerData.empty() ? "no row" : "best " + std::to_string(r->playerData[0].score);
        // Only the first difference is described; the rest are just counted, so a lost table does
        // not flood the report.
        if (missing++ == 0) first = id + " posted " + std::to_string(best) + ": " + why;
    }
    return missing;
}

// Posts new players from `connections` connections until stopped, keeping
// what was acknowledged and sorting every other answer.
class PostStream {
public:
    // The threads start in the constructor's body, when all members already exist. Each one has
    // its own connection and numbers its own players, so with the tag "pg" the third post of
    // thread 1 is player "pg1-2".
    PostStream(int port, int connections, const std::string& tag, std::size_t idPadding = 0) {
        for (int t = 0; t < connections; ++t) {
            threads_.emplace_back([this, port, t, tag, idPadding] {
                auto c = client(port);
                for (int i = 0; !stop_; ++i) {
                    std::string id = tag + std::to_string(t) + "-" + std::to_string(i);
                    // The padding lengthens the id and keeps it unique, since the number before it
                    // ends where the first 'x' begins. Longer ids make each stored row take more
                    // space.
                    if (id.size() < idPadding) id += std::string(idPadding - id.size(), 'x');
                    // Goes from 1 up in halves and starts over after 1000 posts: i = 3 gives 2.5
                    // and i = 1000 gives 1 again. Halves are exact in a float, which the
                    // comparison in missingRows() relies on.
                    const float score = 1.0f + static_cast<float>(i % 1000) * 0.5f;
                    const auto answer =
                        c->Post("/api/leaderboards/", kJson, scoreBody(id, score), "application/json");
                    std::lock_guard lock(mutex_);
                    if (answer && answer->status == 200) {
                        acknowledged_[id] = score;
                        // The time is taken under the lock, so the list is in ascending order.
                        ackTimes_.push_back(Clock::now());
                        continue;
                    }
                    // A 503 counts as clear only if its body names the database. Any other 503,
                    // any other status and a missing answer go to the unexpected ones.
                    if (answer && answer->status == 503 &&
                        answer->body.find("database unavailable") != std::string::npos) {
                        ++unavailable_;
                        lastUnavailable_ = Clock::now();
                    } else if (others_.size() < 5) {
                        others_.push_back(describe(answer));
                    } else {
                        ++moreOthers_;
                    }
                    // A refused post is retried by no one; the next one is
                    // a new player, after a breath.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
        }
    }
    ~PostStream() { stop(); }
    PostStream(const PostStream&) = delete;
    PostStream& operator=(const PostStream&) = delete;

    // Each thread finishes the post it is waiting for and records its answer before it ends, so
    // nothing acknowledged is lost, but the call can take as long as that answer. A second call
    // finds no joinable thread and does nothing, which lets a scenario stop the stream itself and
    // leave the rest to the destructor.
    void stop() {
        stop_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    // Every post is for a new player, so the number of players is also the number of acknowledged
    // posts.
    [[nodiscard]] std::size_t acknowledged() {
        std::lock_guard lock(mutex_);
        return acknowledged_.size();
    }
    [[nodiscard]] long unavailable() {
        std::lock_guard lock(mutex_);
        return unavailable_;
    }
    [[nodiscard]] std::size_t acknowledgedSince(Clock::time_point t) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(
            std::count_if(ackTimes_.begin(), ackTimes_.end(), [&](const auto& at) { return at >= t; }));
    }
    [[nodiscard]] std::optional<Clock::time_point> firstAcknowledgedSince(Clock::time_point t) {
        std::lock_guard lock(mutex_);
        // The times are in ascending order, so the first match is the earliest.
        for (const auto& at : ackTimes_)
            if (at >= t) return at;
        return std::nullopt;
    }
    // Before any 503 this is the clock's epoch, which lies before every moment a scenario compares
    // it with.
    [[nodiscard]] Clock::time_point lastUnavailable() {
        std::lock_guard lock(mutex_);
        return lastUnavailable_;
    }
    // After stop().
    [[nodiscard]] const std::map<std::string, float>& bests() const { return acknowledged_; }
    // Reads without the lock and so belongs after stop(), like bests(). The first five unexpected
    // answers become failures with their text and the others only add to the figure: twelve of
    // them give the figure 12 and five failures.
    void reportOthers(FaultReport& report) const {
        report.figure("answers neither 200 nor a clear 503",
                      static_cast<long long>(others_.size() + moreOthers_));
        for (const auto& other : others_) report.fail("unexpected answer to a post: " + other);
    }

private:
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    // Player id to acknowledged score. A post without a 200 is not entered, even though the server
    // may have stored it before the answer got lost.
    std::map<std::string, float> acknowledged_;
    std::vector<Clock::time_point> ackTimes_;
    long unavailable_ = 0;
    Clock::time_point lastUnavailable_{};
    std::vector<std::string> others_;
    long moreOthers_ = 0;
};

// Port 0 lets the system pick a free port, and `port` receives the one the server reports; callers
// take a negative one as a failed start. The secret file lies in `dir`, so a second server started
// there is given the same one.
std::unique_ptr<ServerProcess> startServer(const std::filesystem::path& dir, const std::string& db,
                                           const std::string& logName, int& port,
                                           const std::vector<std::string>& extra = {}) {
    // No request limits: the load posts and reads back from one address as
    // fast as the server answers.
    std::vector<std::string> args{"--insecure-http", "--listen", "127.0.0.1:0", "--db", db,
                                  "--secret-file", (dir / "tags.secret").string()};
    args.insert(args.end(), {"--post-rate", "0", "--rename-rate", "0", "--query-rate", "0"});
    args.insert(args.end(), extra.begin(), extra.end());
    auto server = std::make_unique<ServerProcess>(args, dir / logName);
    port = server->waitUntilListening();
    return server;
}

void checkStored(FaultReport& report, int port, const std::map<std::string, float>& bests,
                 const std::string& when) {
    std::string first;
    const std::size_t missing = missingRows(port, bests, first);
    // The figure is written even when it is 0, so a report shows that the check was made.
    report.figure("acknowledged posts missing " + when, static_cast<long long>(missing));
    if (missing)
        report.fail(std::to_string(missing) + " acknowledged posts are not on the board " + when + " (" +
                    first + ")");
}

// The exit code has to be 0, so a server that dies of the signal instead of shutting down counts
// as a failure. Call it last, as the server answers nothing afterwards.
void stopCleanly(FaultReport& report, ServerProcess& server) {
    server.signal(SIGTERM);
    const int code = server.waitForExit();
    if (code != 0)
        report.fail("the server did not stop cleanly on SIGTERM (exit " + std::to_string(code) + ")");
}

}  // namespace

std::string FaultReport::text() const {
    // A reason for skipping goes before the verdict, so a scenario that could not run is shown
    // neither as passed nor as failed.
    std::string out =
        name + (skipped.empty() ? (passed() ? ": passed" : ": FAILED") : ": skipped (" + skipped + ")");
    out += "\n";
    for (const auto& [label, value] : figures) out += "    " + label + ": " + value + "\n";
    for (const auto& failure : failures) out += "    FAILURE: " + failure + "\n";
    return out;
}

// Two restarts on one server: the first under a running stream, which has to see 503s and then
// acknowledgements again, the second while no posts are coming in, followed at once by a burst.
FaultReport postgresRestart(const std::filesystem::path& dir, TempPostgres& postgres, int clients,
                            double downSeconds) {
    FaultReport report;
    report.name = "PostgreSQL stopped and started again under a stream of posts";
    int port = -1;
    auto server = startServer(dir, postgres.createDatabase(), "postgres-restart.log", port);
    if (port < 0) {
        report.fail("the server did not start: " + server->log());
        return report;
    }
    PostStream stream(port, clients, "pg");
    // The stop should hit a server that is known to store posts; otherwise the 503s that follow
    // would prove nothing.
    if (!waitFor([&] { return stream.acknowledged() >= 100; }, 30))
        report.fail("posts were not acknowledged at first");
    report.figure("posts acknowledged before the stop", static_cast<long long>(stream.acknowledged()));

    postgres.stop();
    const auto stopped = Clock::now();
    // Counted from here, so refusals given while the database was still shutting down are left
    // out.
    const long unavailableBefore = stream.unavailable();
    if (!waitFor(
            [&] {
                // Both have to hold: with `downSeconds` at 5, fifty refusals within the first 300
                // ms still leave the database down for the full five seconds.
                return stream.unavailable() - unavailableBefore >= 50 && secondsSince(stopped) >= downSeconds;
            },
            downSeconds + 30))
        report.fail("posts were not answered 503 while the database was down");
    const int healthDown = getStatus(port, "/healthz");
    report.figure("posts answered 503 while the database was down", stream.unavailable() - unavailableBefore);
    report.figure("/healthz while the database was down", healthDown);
    if (healthDown != 503)
        report.fail("/healthz answered " + std::to_string(healthDown) + " while the database was down");
    // An answer to a commit made just before the stop may arrive just
    // after it; one a second later cannot have been stored.
    const std::size_t ackedDuring = stream.acknowledgedSince(stopped + std::chrono::seconds(1));
    report.figure("posts acknowledged while the database was down", static_cast<long long>(ackedDuring));
    if (ackedDuring) report.fail("a post was acknowledged with the database down");

    postgres.start();
    const auto restarted = Clock::now();
    if (!waitFor([&] { return stream.acknowledgedSince(restarted) >= 100; }, 30))
        report.fail("posts were not stored again within 30 s of the database's return");
    // The stream has to be stopped before bests() and reportOthers() are used, since they read
    // without the lock.
    stream.stop();
    if (const auto first = stream.firstAcknowledgedSince(restarted))
        report.figure("first post stored after the database's return",
                      milliseconds(std::chrono::duration<double>(*first - restarted).count()));
    // Negative when the last 503 came before the restart or there was none at all; the figure then
    // says "none".
    const double lastRefusal = std::chrono::duration<double>(stream.lastUnavailable() - restarted).count();
    report.figure("last 503 after the database's return",
                  lastRefusal > 0 ? milliseconds(lastRefusal) : "none");
    report.figure("posts acknowledged in all", static_cast<long long>(stream.bests().size()));
    stream.reportOthers(report);
    if (!server->running()) report.fail("the server process ended: " + server->log());
    const int healthUp = getStatus(port, "/healthz");
    if (healthUp != 200)
        report.fail("/healthz answered " + std::to_string(healthUp) + " after the database's return");
    // The stream is stopped, so the board can no longer change while it is compared with the
    // acknowledged posts.
    checkStored(report, port, stream.bests(), "after the restart");

    // A restart while the server is idle leaves its pooled connections
    // dead without its knowing: the next burst of posts must still be
    // stored, not answered 503 off a stale connection.
    {
        // The closing brace ends this stream and joins its threads, so no post is under way when
        // the database stops. The posts before that make the server open the connections that then
        // go stale.
        PostStream warm(port, clients, "warm");
        waitFor([&] { return warm.acknowledged() >= 50; }, 30);
    }
    // Nothing waits between the start and the burst, so the first posts are the ones to meet the
    // dead connections.
    postgres.stop();
    postgres.start();
    std::atomic<int> stored{0};
    // Each thread writes only its own element and the vector does not grow, so no lock is needed;
    // an element left empty means that the post was stored.
    std::vector<std::string> refused(static_cast<std::size_t>(clients));
    std::vector<std::thread> burst;
    for (int i = 0; i < clients; ++i) {
        burst.emplace_back([&, i] {
            const auto answer =
                client(port)->Post("/api/leaderboards/", kJson, scoreBody("burst-" + std::to_string(i), 2.0f),
                                   "application/json");
            if (answer && answer->status == 200)
                ++stored;
            else
                refused[static_cast<std::size_t>(i)] = describe(answer);
        });
    }
    for (auto& t : burst) t.join();
    report.figure("posts of a burst right after a restart while idle, stored", stored.load());
    for (const auto& why : refused)
        if (!why.empty()) {
            // One refusal is enough to explain the failure; the figure above shows how many posts
            // got through.
            report.fail("a post right after a restart while idle was refused: " + why);
            break;
        }
    stopCleanly(report, *server);
    return report;
}

// Unlike a stopped database, a hung one neither refuses nor closes a connection, so the server
// gets away from a waiting query only through its own deadline, set here with --db-timeout.
FaultReport postgresHung(const std::filesystem::path& dir, TempPostgres& postgres, int clients,
                         double hungSeconds) {
    FaultReport report;
    report.name = "PostgreSQL hung (SIGSTOP) and resumed under a stream of posts";
    constexpr int kDeadlineSeconds = 2;
    int port = -1;
    auto server = startServer(dir, postgres.createDatabase(), "postgres-hung.log", port,
                              {"--db-timeout", std::to_string(kDeadlineSeconds)});
    if (port < 0) {
        report.fail("the server did not start: " + server->log());
        return report;
    }
    PostStream stream(port, clients, "hung");
    if (!waitFor([&] { return stream.acknowledged() >= 50; }, 30))
        report.fail("posts were not acknowledged at first");

    // However this ends, the cluster runs again afterwards.
    struct Resume {
        // Declared after the server and the stream and so destroyed before them: on the way out
        // the database runs again before the stream's threads are joined. On the normal path
        // resume() has then been called twice, which it has to bear.
        TempPostgres& postgres;
        ~Resume() { postgres.resume(); }
    } resume{postgres};
    postgres.pause();
    const auto paused = Clock::now();
    // An answer takes at most its deadline plus the time to send it; the
    // slack is for a busy machine, the point is that it comes at all.
    const auto timed = [&](const char* what, double bound, const std::function<httplib::Result()>& ask) {
        // Fails on a missing answer, on any status but 503 and on a 503 later than `bound`. Ten
        // characters of the description are just "status 503", so a figure reads like "status 503
        // in 2010 ms".
        const auto start = Clock::now();
        const auto answer = ask();
        const double took = secondsSince(start);
        report.figure(what, describe(answer).substr(0, 10) + " in " + milliseconds(took));
        if (!answer || answer->status != 503)
            report.fail(std::string(what) + ": " + describe(answer) + ", not 503");
        else if (took > bound)
            report.fail(std::string(what) + " took " + milliseconds(took));
    };
    // A minute of patience, far above the bounds below, so a late answer is measured and reported
    // as late and not as missing.
    const auto health = [&] { return client(port, 60)->Get("/healthz"); };
    const auto post = [&] {
        return client(port, 60)->Post("/api/leaderboards/", kJson, scoreBody("hung-single", 5.0f),
                                      "application/json");
    };
    timed("/healthz at once while hung", 3.0, health);
    // The bound is 2 + 5 = 7 seconds, as a post may use up the whole database deadline before it
    // is refused.
    timed("a post while hung", kDeadlineSeconds + 5.0, post);
    // Taken after the two single requests, so the wait below needs new refusals: at least as many
    // as the stream has connections, and the database hung for `hungSeconds` in all.
    const long unavailableBefore = stream.unavailable();
    if (!waitFor(
            [&] {
                return stream.unavailable() - unavailableBefore >= clients &&
                       secondsSince(paused) >= hungSeconds;
            },
            hungSeconds + 30))
        report.fail("the stream's posts were not answered 503 while the database hung");
    timed("/healthz later while hung", 3.0, health);
    report.figure("posts answered 503 while hung", stream.unavailable());
    // The first second is left out for the same reason as in postgresRestart(): an answer to a
    // commit made just before the pause may still arrive.
    const std::size_t ackedDuring = stream.acknowledgedSince(paused + std::chrono::seconds(1));
    report.figure("posts acknowledged while hung", static_cast<long long>(ackedDuring));
    if (ackedDuring) report.fail("a post was acknowledged while the database hung");

    postgres.resume();
    const auto resumed = Clock::now();
    if (!waitFor([&] { return stream.acknowledgedSince(resumed) >= 50; }, 30))
        report.fail("posts were not stored again within 30 s of the database's resuming");
    if (!waitFor([&] { return getStatus(port, "/healthz") == 200; }, 30))
        report.fail("/healthz did not answer 200 again after the database resumed");
    // Measured after both waits, so this is the time until posts were stored again and /healthz
    // answered 200 as well.
    const double healthy = secondsSince(resumed);
    stream.stop();
    if (const auto first = stream.firstAcknowledgedSince(resumed))
        report.figure("first post stored after resuming",
                      milliseconds(std::chrono::duration<double>(*first - resumed).count()));
    report.figure("/healthz 200 again after resuming", milliseconds(healthy));
    report.figure("posts acknowledged in all", static_cast<long long>(stream.bests().size()));
    stream.reportOthers(report);
    if (!server->running()) report.fail("the server process ended: " + server->log());
    checkStored(report, port, stream.bests(), "after resuming");
    stopCleanly(report, *server);
    return report;
}

// A small tmpfs serves as the disk, so it can be filled up without touching the machine's own.
FaultReport sqliteFullDisk(const std::filesystem::path& dir, int diskMegabytes) {
    FaultReport report;
    const std::string size = std::to_string(diskMegabytes) + " MB";
    report.name = "SQLite on a full disk of " + size;
    const auto disk = dir / ("disk-" + std::to_string(diskMegabytes));
    std::filesystem::create_directories(disk);
    const std::string options = "size=" + std::to_string(diskMegabytes) + "m,mode=0755";
    // Mounting needs privileges that a test run may not have, so a refusal makes the scenario
    // skipped, with the system's reason, and not failed.
    if (::mount("overtake-faults", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        report.skipped = "cannot mount a " + size + " tmpfs: " + std::strerror(errno);
        return report;
    }
    struct Unmount {
        std::filesystem::path at;
        // MNT_DETACH takes the disk out of the tree even while a file on it is open. The guard is
        // declared before the servers and so runs after their destructors on every way out.
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    const std::string db = (disk / "leaderboard.db").string();
    int port = -1;
    auto server = startServer(dir, db, "full-disk-" + std::to_string(diskMegabytes) + ".log", port);
    if (port < 0) {
        report.fail("the server did not start: " + server->log());
        return report;
    }
    // Four connections with ids padded to 60 characters, so each new player uses up more of the
    // small disk.
    PostStream stream(port, 4, "disk", 60);
    if (!waitFor([&] { return stream.acknowledged() >= 100; }, 30))
        report.fail("posts were not acknowledged at first");

    // Fill what is left of the disk.
    const auto filler = disk / "filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'f');
        // The flush pushes each block out at once; without it a full disk would show only when the
        // stream's own buffer is written. The loop ends with the first block that does not fit,
        // and the file is closed by the end of the scope.
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }
    const auto full = Clock::now();
    const long unavailableBefore = stream.unavailable();
    // Posts may still be stored for a while, as the database can have room left in pages it
    // already owns. That is no failure: they are only counted here, and checkStored() looks for
    // them later.
    if (!waitFor([&] { return stream.unavailable() - unavailableBefore >= 50; }, 60))
        report.fail("posts were still all stored on a full disk");
    report.figure("posts acknowledged once the disk was full",
                  static_cast<long long>(stream.acknowledgedSince(full)));
    report.figure("posts answered 503 on the full disk", stream.unavailable() - unavailableBefore);

    // Reads need no space.
    {
        std::string why;
        auto reader = client(port);
        // The first player of the stream's thread 0: "disk0-0" has 7 characters, so 53 of padding
        // make up the 60.
        const auto r = board(*reader, "disk0-0" + std::string(60 - 7, 'x'), 5, why);
        report.figure("a leaderboard read on the full disk", r ? "200" : why);
        if (!r) report.fail("a leaderboard read failed on the full disk: " + why);
    }
    // Only noted; no status is demanded here.
    report.figure("/healthz on the full disk", getStatus(port, "/healthz"));

    // The filler is already closed, so removing it gives its space back at once, and the server
    // has to recover without a restart.
    std::filesystem::remove(filler);
    const auto freed = Clock::now();
    if (!waitFor([&] { return stream.acknowledgedSince(freed) >= 100; }, 30))
        report.fail("posts were not stored again within 30 s of freeing space");
    stream.stop();
    if (const auto first = stream.firstAcknowledgedSince(freed))
        report.figure("first post stored after space was freed",
                      milliseconds(std::chrono::duration<double>(*first - freed).count()));
    report.figure("posts acknowledged in all", static_cast<long long>(stream.bests().size()));
    stream.reportOthers(report);
    if (!server->running()) report.fail("the server process ended: " + server->log());
    checkStored(report, port, stream.bests(), "after space was freed");
    stopCleanly(report, *server);

    // And the file holds them after a clean close and a new start.
    auto again = startServer(dir, db, "full-disk-again-" + std::to_string(diskMegabytes) + ".log", port);
    // `port` now belongs to the second server, so the check below reads what that one finds in the
    // file.
    if (port < 0) {
        report.fail("the server did not start again on the database: " + again->log());
        return report;
    }
    checkStored(report, port, stream.bests(), "after a restart");
    stopCleanly(report, *again);
    return report;
}

FaultReport slowClients(const std::filesystem::path& dir, int slowConnections, double seconds) {
    FaultReport report;
    report.name = "slow clients holding connections";
    int port = -1;
    auto server = startServer(dir, (dir / "slow.db").string(), "slow-clients.log", port);
    if (port < 0) {
        report.fail("the server did not start: " + server->log());
        return report;
    }

    // The slow ones: connect, then either trickle a header a byte a second
    // or say nothing; a connection the server closes is opened again.
    std::atomic<bool> stop{false};
    std::atomic<long> reconnects{0};
    // A single thread drives all the slow connections, one round a second. It uses this function's
    // variables by reference and so has to be joined before the function returns.
    std::thread slow([&] {
        const auto open = [&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // A failed connection gives -1, and the main loop tries that place again in its next
            // round.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                return -1;
            }
            return fd;
        };
        std::vector<int> fds(static_cast<std::size_t>(slowConnections), -1);
        // The last header has no line end, so the request never gets complete, however many bytes
        // follow.
        const std::string start = "POST /api/leaderboards/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        while (!stop) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                int& fd = fds[i];
                char byte = 0;
                // Without blocking, 0 means that the server has closed the connection, while -1
                // also comes from an open one with nothing to read. Only the 0 frees the place and
                // counts as a reconnect.
                if (fd >= 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) {
                    ::close(fd);
                    fd = -1;
                    ++reconnects;
                }
                if (fd < 0) {
                    fd = open();
                    // Even places send the unfinished request and then one byte a round; odd ones
                    // stay silent. MSG_NOSIGNAL keeps a connection closed by the server from
                    // ending this process with SIGPIPE.
                    if (fd >= 0 && i % 2 == 0) ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
                } else if (i % 2 == 0) {
                    ::send(fd, "a", 1, MSG_NOSIGNAL);
                }
            }
            // The second is slept in tenths, so the thread notices `stop` within about 100 ms.
            for (int tenth = 0; tenth < 10 && !stop; ++tenth)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (const int fd : fds)
            if (fd >= 0) ::close(fd);
    });
    // Gives the slow connections time to be in place before the first ordinary request.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // The ordinary client: a post and a read at a time, each on a new
    // connection, with a client's usual patience.
    long answered = 0;
    long failed = 0;
    double slowest = 0.0;
    const auto begin = Clock::now();
    for (int i = 0; secondsSince(begin) < seconds; ++i) {
        // A new client each round, so every round has to be accepted next to the slow connections;
        // one that is kept open would have to get in only once.
        auto c = client(port, 10);
        const std::string id = "ordinary-" + std::to_string(i);
        const auto sent = Clock::now();
        const auto post = c->Post("/api/leaderboards/", kJson, scoreBody(id, 5.0f), "application/json");
        std::string why;
        const auto read = post && post->status == 200 ? board(*c, id, 5, why) : std::nullopt;
        // Covers the post and the read together, and failed rounds too, so a timeout shows up in
        // this figure.
        slowest = std::max(slowest, secondsSince(sent));
        if (read && read->playerData.size() == 1) {
            ++answered;
        } else {
            if (failed++ == 0)
                report.fail("an ordinary client was not served: " + (post ? why : describe(post)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Read before the server is stopped, so connections closed by the shutdown are not counted.
    const long reopened = reconnects.load();
    if (!server->running()) report.fail("the server process ended: " + server->log());
    // The slow ones still trickle: they must not keep the server from
    // stopping.
    const auto stopping = Clock::now();
    stopCleanly(report, *server);
    const double stopTook = secondsSince(stopping);
    // Set only now, after the server's exit, so that the slow connections were still there while
    // it was stopping.
    stop = true;
    slow.join();
    report.figure("slow connections held open", slowConnections);
    report.figure("slow connections closed by the server and opened again", reopened);
    report.figure("ordinary post-and-read rounds answered", answered);
    report.figure("ordinary rounds not answered", failed);
    report.figure("slowest ordinary round", milliseconds(slowest));
    report.figure("stop on SIGTERM with the slow ones still connected", milliseconds(stopTook));
    if (answered == 0) report.fail("no ordinary round was answered");
    return report;
}

// `db` has to start without players on this level, since the final ranks are worked out from this
// run's clients alone.
FaultReport concurrentClients(const std::filesystem::path& dir, const std::string& db,
                              const std::string& storeName, int clients, double seconds) {
    FaultReport report;
    report.name = std::to_string(clients) + " concurrent clients on " + storeName;
    int port = -1;
    auto server = startServer(dir, db, "concurrent.log", port);
    if (port < 0) {
        report.fail("the server did not start: " + server->log());
        return report;
    }

    // Each thread writes only its own Client, and the others are read after the join, so no lock
    // is needed. The first three problems keep their text and later ones are only counted.
    struct Client {
        std::string id;
        float best = 0.0f;  // the best acknowledged distance; 0 before the first
        long requests = 0;
        std::vector<std::string> problems;
        long moreProblems = 0;
        void problem(std::string what) {
            if (problems.size() < 3)
                problems.push_back(id + ": " + std::move(what));
            else
                ++moreProblems;
        }
    };
    // Sized before the first thread starts and not changed afterwards, so the references that the
    // threads hold stay valid.
    std::vector<Client> all(static_cast<std::size_t>(clients));
    std::atomic<int> ready{0};
    // The threads build their clients first and then spin on this flag, so the load starts all at
    // once and the measured time holds no set-up.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        all[static_cast<std::size_t>(i)].id = "load-" + std::to_string(i);
        threads.emplace_back([&, i] {
            Client& me = all[static_cast<std::size_t>(i)];
            // Seeded with the client's number, so each client draws the same steps in every run.
            std::mt19937 random(static_cast<unsigned>(i));
            auto c = client(port, 30);
            ++ready;
            while (!go) std::this_thread::yield();
            const auto begin = Clock::now();
            while (secondsSince(begin) < seconds) {
                // Mostly a new best, sometimes less (which keeps the best);
                // quarters keep every distance exact in a float.
                const float step =
                    static_cast<float>(std::uniform_int_distribution<int>(-4, 12)(random)) * 0.25f;
                // The step lies between -1 and 3. From a best of 5, a step of -0.5 posts 4.5 and
                // the best has to stay 5; the first post, with the best at 0, is at least 0.25.
                const float posted = std::max(0.25f, me.best + step);
                const auto answer =
                    c->Post("/api/leaderboards/", kJson, scoreBody(me.id, posted), "application/json");
                ++me.requests;
                if (!answer || answer->status != 200) {
                    me.problem("post: " + describe(answer));
                    continue;
                }
                // Only an acknowledged post raises the best, and no other thread posts for this
                // player, so the read that follows has to show exactly this value.
                me.best = std::max(me.best, posted);
                std::string why;
                const auto r = board(*c, me.id, 10, why);
                ++me.requests;
                if (!r) {
                    me.problem("read: " + why);
                    continue;
                }
                if (r->playerData.size() != 1 || r->playerData[0].score != me.best) {
                    me.problem("read shows " +
                               (r->playerData.empty() ? std::string("no row")
                                                      : "best " + std::to_string(r->playerData[0].score)) +
                               " after acknowledged best " + std::to_string(me.best));
                    continue;
                }
                const auto& top = r->leaderboardData;
                // Equal scores may stand in any order; only a lower score ahead of a higher one
                // breaks the rule.
                if (!std::is_sorted(top.begin(), top.end(),
                                    [](const auto& a, const auto& b) { return a.score > b.score; }))
                    me.problem("top rows out of order");
                // Rows above this player's best that the top shows: the rank
                // is at least one more; and exactly that when the top shows
                // every row above it (it is not full, or reaches below).
                const auto above = std::count_if(top.begin(), top.end(),
                                                 [&](const auto& row) { return row.score > me.best; });
                // With a best of 5 and a top of 9, 8, 5 the list is complete with two rows above,
                // so the rank must be 3. If all ten rows are above 5, there may be more that are
                // not shown, and any rank from 11 on is accepted.
                const bool complete = top.size() < 10 || top.back().score <= me.best;
                if (r->playerRank < above + 1 || (complete && r->playerRank != above + 1))
                    me.problem("rank " + std::to_string(r->playerRank) + " with " + std::to_string(above) +
                               " rows above it in a top of " + std::to_string(top.size()));
            }
        });
    }
    waitFor([&] { return ready == clients; }, 60);
    const auto begin = Clock::now();
    go = true;
    for (auto& t : threads) t.join();
    // Includes the requests still open when the time was up, so the rate is taken over the time
    // really used.
    const double took = secondsSince(begin);

    long requests = 0;
    long problems = 0;
    for (const Client& c : all) {
        requests += c.requests;
        problems += static_cast<long>(c.problems.size()) + c.moreProblems;
        // At most ten texts go into the report, while the figure below counts every problem.
        for (const auto& p : c.problems)
            if (report.failures.size() < 10) report.fail(p);
    }
    report.figure("requests answered", requests - problems);
    report.figure("requests per second", static_cast<long long>(static_cast<double>(requests) / took));
    report.figure("wrong or missing answers", problems);

    // The final board against what was acknowledged: each player's best and
    // rank = 1 + the players with a strictly greater best.
    std::map<std::string, float> bests;
    for (const Client& c : all)
        if (c.best > 0.0f) bests[c.id] = c.best;
    std::string first;
    const std::size_t missing = missingRows(port, bests, first);
    auto reader = client(port);
    long wrongRanks = 0;
    for (const auto& [id, mine] : bests) {
        const float best = mine;  // a copy the lambda can capture
        // Equal bests share a rank: 7, 5, 5 and 3 have the ranks 1, 2, 2 and 4.
        const auto greater =
            std::count_if(bests.begin(), bests.end(), [&](const auto& other) { return other.second > best; });
        std::string why;
        const auto r = board(*reader, id, 1, why);
        if (!r || r->playerRank != greater + 1) {
            // Only the first wrong rank is described; the figure holds their number.
            if (wrongRanks++ == 0)
                report.fail(id + ": final rank " + (r ? std::to_string(r->playerRank) : why) + ", expected " +
                            std::to_string(greater + 1));
        }
    }
    report.figure("players checked at the end", static_cast<long long>(bests.size()));
    report.figure("players whose best is not on the board", static_cast<long long>(missing));
    report.figure("players with a wrong final rank", wrongRanks);
    if (missing)
        report.fail(std::to_string(missing) + " players' acknowledged bests are not on the board (" + first +
                    ")");
    // A client without an acknowledged post is not in `bests` and so passed none of the checks
    // above; this keeps it from going unnoticed.
    if (bests.size() != all.size()) report.fail("some clients got no post acknowledged");
    if (!server->running()) report.fail("the server process ended: " + server->log());
    stopCleanly(report, *server);
    return report;
}

}  // namespace ot::test
