#include "postgres_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "rank_buckets.h"

namespace ot::server {

namespace {

// The schema's history, oldest first: entry N takes a database from version
// N to N + 1. The version is kept in leaderboard_meta; the first entry is the
// schema as it was before the version was kept, so a database of that time
// has no version row and is told apart from a new one by its tables.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE IF NOT EXISTS leaderboard_rows (
    player_id   text             NOT NULL,
    level_name  text             NOT NULL,
    player_name text             NOT NULL,
    best        double precision NOT NULL,
    reached_at  bigint           NOT NULL,
    PRIMARY KEY (player_id, level_name)
);
CREATE INDEX IF NOT EXISTS leaderboard_rows_rank ON leaderboard_rows (level_name, best DESC, reached_at);
CREATE TABLE IF NOT EXISTS leaderboard_buckets (
    level_name text   NOT NULL,
    bucket     bigint NOT NULL,
    players    bigint NOT NULL,
    PRIMARY KEY (level_name, bucket)
);
CREATE SEQUENCE IF NOT EXISTS leaderboard_reached;
)sql",
    // Bands of buckets (the 6 is kBandShift), counted from the buckets.
    R"sql(
CREATE TABLE leaderboard_bands (
    level_name text   NOT NULL,
    band       bigint NOT NULL,
    players    bigint NOT NULL,
    PRIMARY KEY (level_name, band)
);
INSERT INTO leaderboard_bands (level_name, band, players)
    SELECT level_name, bucket >> 6, SUM(players) FROM leaderboard_buckets GROUP BY level_name, bucket >> 6;
)sql",
};
static_assert(kBandShift == 6, "a new shift needs a migration that counts the bands again");
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));
// Servers that start together take turns at the schema.
constexpr const char* kLockSchema = R"sql(
SELECT pg_advisory_xact_lock(4781047810);
CREATE TABLE IF NOT EXISTS leaderboard_meta (key text PRIMARY KEY, value bigint NOT NULL);
)sql";
constexpr const char* kReadVersion =
    "SELECT COALESCE((SELECT value FROM leaderboard_meta WHERE key = 'schema_version'), "
    "CASE WHEN to_regclass('leaderboard_rows') IS NULL THEN 0 ELSE 1 END)";

struct Prepared {
    const char* name;
    const char* sql;
    int params;
};

constexpr Prepared kSelectBest{
    "select_best", "SELECT best FROM leaderboard_rows WHERE player_id = $1 AND level_name = $2 FOR UPDATE",
    2};
constexpr Prepared kInsertRow{
    "insert_row",
    "INSERT INTO leaderboard_rows (player_id, level_name, player_name, best, reached_at) "
    "VALUES ($1, $2, $3, $4, nextval('leaderboard_reached')) ON CONFLICT DO NOTHING",
    4};
constexpr Prepared kUpdateBest{
    "update_best",
    "UPDATE leaderboard_rows SET player_name = $3, best = $4, "
    "reached_at = nextval('leaderboard_reached') WHERE player_id = $1 AND level_name = $2",
    4};
constexpr Prepared kUpdateName{"update_name",
                               "UPDATE leaderboard_rows SET player_name = $3 "
                               "WHERE player_id = $1 AND level_name = $2 AND player_name <> $3",
                               3};
constexpr Prepared kRename{
    "rename", "UPDATE leaderboard_rows SET player_name = $2 WHERE player_id = $1 AND player_name <> $2", 2};
constexpr Prepared kAddToBucket{
    "add_to_bucket",
    "INSERT INTO leaderboard_buckets AS b (level_name, bucket, players) VALUES ($1, $2, $3) "
    "ON CONFLICT (level_name, bucket) DO UPDATE SET players = b.players + EXCLUDED.players",
    3};
constexpr Prepared kAddToBand{
    "add_to_band",
    "INSERT INTO leaderboard_bands AS b (level_name, band, players) VALUES ($1, $2, $3) "
    "ON CONFLICT (level_name, band) DO UPDATE SET players = b.players + EXCLUDED.players",
    3};
// The leaderboard screen's answer in one statement, so in one snapshot and
// one round trip: the top rows (part 0, best first), then the asker's own
// row with its rank (part 1), counted as rank_buckets.h says. The own best
// is taken as a float, as the game reads it, and its bucket from the float's
// bit pattern (float4send gives it big-endian; abs() makes -0 +0, as
// rankBucket does); the bucket's ceiling is that pattern read back as a
// float: (2^23 + mantissa) * 2^(exponent - 150), or mantissa * 2^-149 for the
// smallest exponent. The 13 and the 6 are kBucketShift and kBandShift.
constexpr Prepared kLeaderboard{
    "leaderboard",
    R"sql(
WITH top_rows AS (
    SELECT player_id, player_name, best, reached_at FROM leaderboard_rows WHERE level_name = $1
    ORDER BY best DESC, reached_at ASC LIMIT $2),
own_row AS (
    SELECT player_name, best, best::float4::float8 AS own_best,
           ('x' || encode(float4send(abs(best)::float4), 'hex'))::bit(32)::int8 >> 13 AS bucket
    FROM leaderboard_rows WHERE player_id = $3 AND level_name = $1),
own AS (
    SELECT player_name, best, own_best, bucket, (bucket >> 6) AS band,
           ((bucket + 1) << 13) >> 23 AS ceiling_exponent, ((bucket + 1) << 13) & 8388607 AS ceiling_mantissa
    FROM own_row)
SELECT 0 AS part, player_id, player_name, best, reached_at, NULL::bigint AS rank FROM top_rows
UNION ALL
SELECT 1, NULL, player_name, best, NULL,
       (1 + (SELECT COALESCE(SUM(players), 0) FROM leaderboard_bands WHERE level_name = $1 AND band > own.band)
          + (SELECT COALESCE(SUM(players), 0) FROM leaderboard_buckets
             WHERE level_name = $1 AND bucket > own.bucket AND bucket < ((own.band + 1) << 6))
          + (SELECT COUNT(*) FROM leaderboard_rows WHERE level_name = $1 AND best > own.own_best AND best <
             CASE WHEN ceiling_exponent = 0 THEN ceiling_mantissa * power(2::float8, -149)
                  ELSE (ceiling_mantissa + 8388608) * power(2::float8, ceiling_exponent - 150) END))::bigint
FROM own
ORDER BY part, best DESC, reached_at
)sql",
    3};
static_assert(kBucketShift == 13 && kBandShift == 6, "the leaderboard statement counts with these shifts");
constexpr Prepared kReserve{
    "reserve", "SELECT setval('leaderboard_reached', nextval('leaderboard_reached') + $1 - 1) - $1 + 1", 1};
constexpr Prepared kLocationRows{
    "location_rows",
    "SELECT level_name, SUM(players) FROM leaderboard_buckets GROUP BY level_name HAVING SUM(players) > 0 "
    "ORDER BY level_name",
    0};
constexpr Prepared kAll[] = {kSelectBest, kInsertRow,  kUpdateBest, kUpdateName, kRename,
                             kAddToBucket, kAddToBand, kLeaderboard, kReserve,  kLocationRows};

// to_chars writes the shortest text that reads back as the same double and ignores the locale, so
// a best survives the trip as text unchanged. 32 characters are enough for any such text.
std::string number(double value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Replaces libpq's default, which prints notices to stderr, such as those of IF NOT EXISTS for
// tables that already exist.
void quietNotices(void*, const char*) {}

// A result that frees itself.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& other) noexcept : r_(std::exchange(other.r_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result& operator=(Result&& other) noexcept {
        std::swap(r_, other.r_);
        return *this;
    }
    [[nodiscard]] PGresult* get() const { return r_; }

    // COPY_IN is the answer to the start of a COPY, the others end a command or a query. A null
    // result reads as a fatal error and so is not ok.
    [[nodiscard]] bool ok() const {
        const ExecStatusType s = PQresultStatus(r_);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN;
    }
    [[nodiscard]] int rows() const { return PQntuples(r_); }
    [[nodiscard]] std::string text(int row, int column) const { return PQgetvalue(r_, row, column); }
    [[nodiscard]] double real(int row, int column) const {
        return std::strtod(PQgetvalue(r_, row, column), nullptr);
    }
    [[nodiscard]] std::int64_t integer(int row, int column) const {
        return std::strtoll(PQgetvalue(r_, row, column), nullptr, 10);
    }
    [[nodiscard]] long affected() const { return std::strtol(PQcmdTuples(r_), nullptr, 10); }
    [[nodiscard]] std::string sqlState() const {
        const char* state = PQresultErrorField(r_, PG_DIAG_SQLSTATE);
        return state ? state : "";
    }

private:
    PGresult* r_;
};

using Clock = std::chrono::steady_clock;

// One connection with every statement prepared; used by one thread at a time.
// Every exchange with the database runs on a non-blocking socket and waits
// for it with poll() no later than the deadline of the operation under way,
// so a database that stops answering (hung, or a network that drops every
// packet) fails the operation in time instead of holding its thread. A
// connection that missed its deadline is in an unknown state and is never
// used again.
class Connection {
public:
    ~Connection() { PQfinish(conn_); }

    static std::unique_ptr<Connection> open(const std::string& url, const StoreOptions& options,
                                            Clock::time_point deadline, std::string& error) {
        // Settings before "dbname" are defaults that the URL may override.
        // The database also ends a statement that runs past the deadline
        // itself, so one whose client gave up does not hold its locks on.
        const std::string serverOptions = "-c statement_timeout=" + std::to_string(options.timeoutMs);
        const char* keywords[] = {"client_encoding", "application_name", "options", "dbname", nullptr};
        const char* values[] = {"UTF8", "overtake-leaderboard", serverOptions.c_str(), url.c_str(), nullptr};
        auto c = std::unique_ptr<Connection>(new Connection(PQconnectStartParams(keywords, values, 1)));
        if (!c->conn_) {
            error = "out of memory";
            return nullptr;
        }
        c->deadline_ = deadline;
        PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
        while (PQstatus(c->conn_) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
               polling != PGRES_POLLING_FAILED) {
            if (!c->waitFor(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT)) {
                error = c->error();
                return nullptr;
            }
            polling = PQconnectPoll(c->conn_);
        }
        if (PQstatus(c->conn_) != CONNECTION_OK || PQsetnonblocking(c->conn_, 1) != 0) {
            error = c->message();
            return nullptr;
        }
        PQsetNoticeProcessor(c->conn_, quietNotices, nullptr);
        return c;
    }

    // The operation under way must be done by `deadline`.
    void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }

    // Makes the tables (once per database) and prepares the statements.
    // Each statement keeps one plan for any parameters: the database would
    // otherwise plan the leaderboard statement again on every run, which
    // costs more than running it. That plan guesses at the rows a LIMIT
    // parameter lets through, and the guess must not make the database
    // compile the statement to machine code (JIT) on each run, which costs
    // tens of milliseconds.
    bool prepare(bool withSchema) {
        if (withSchema && !migrate()) return false;
        if (PQserverVersion(conn_) >= 120000 && !command("SET plan_cache_mode = force_generic_plan; SET jit = off"))
            return false;
        for (const Prepared& p : kAll) {
            Result r = exchange(PQsendPrepare(conn_, p.name, p.sql, p.params, nullptr));
            if (!r.ok()) return fail();
        }
        return true;
    }

    // Brings the schema up to this server's version in one transaction;
    // refuses a database that a newer server has moved past it.
    bool migrate() {
        if (!command("BEGIN") || !command(kLockSchema)) return false;
        Result stored = exchange(PQsendQuery(conn_, kReadVersion));
        if (!stored.ok() || stored.rows() != 1) return fail();
        const std::int64_t version = stored.integer(0, 0);
        if (version > kSchemaVersion) {
            command("ROLLBACK");
            error_ = "the database has schema version " + std::to_string(version) +
                     ", newer than this server knows (" + std::to_string(kSchemaVersion) +
                     "); run the newer server that wrote it";
            return false;
        }
        for (auto v = version; v < kSchemaVersion; ++v)
            if (!command(kMigrations[v])) return false;
        const std::string save =
            "INSERT INTO leaderboard_meta (key, value) VALUES ('schema_version', " +
            std::to_string(kSchemaVersion) + ") ON CONFLICT (key) DO UPDATE SET value = excluded.value";
        return command(save.c_str()) && command("COMMIT");
    }

    bool command(const char* sql) {
        Result r = exchange(PQsendQuery(conn_, sql));
        return r.ok() || fail();
    }

    Result run(const Prepared& p, std::initializer_list<std::string> params) {
        std::vector<const char*> values;
        for (const std::string& v : params) values.push_back(v.c_str());
        Result r = exchange(PQsendQueryPrepared(conn_, p.name, static_cast<int>(values.size()), values.data(),
                                                nullptr, nullptr, 0));
        if (!r.ok()) {
            fail();
            sqlState_ = r.sqlState();
        }
        return r;
    }

    // COPY ... FROM STDIN with `data` in text format.
    bool copyIn(const char* sql, const std::string& data) {
        Result start = exchange(PQsendQuery(conn_, sql));
        if (PQresultStatus(start.get()) != PGRES_COPY_IN) return fail();
        int sent = 0;
        while ((sent = PQputCopyData(conn_, data.data(), static_cast<int>(data.size()))) == 0)
            if (!waitFor(POLLOUT)) return false;
        if (sent != 1) return fail();
        while ((sent = PQputCopyEnd(conn_, nullptr)) == 0)
            if (!waitFor(POLLOUT)) return false;
        if (sent != 1) return fail();
        Result end = exchange(1);
        return end.ok() || fail();
    }

    [[nodiscard]] bool alive() const { return !timedOut_ && PQstatus(conn_) == CONNECTION_OK; }
    [[nodiscard]] bool timedOut() const { return timedOut_; }
    [[nodiscard]] const std::string& error() const { return error_; }
    // Whether the last failure was a conflict with another transaction that
    // is worth running again (serialization failure, deadlock).
    [[nodiscard]] bool conflicted() const { return sqlState_ == "40001" || sqlState_ == "40P01"; }

    [[nodiscard]] std::string describe() const {
        return std::string("PostgreSQL database ") + PQdb(conn_) + " on " + PQhost(conn_) + " (user " +
               PQuser(conn_) + ")";
    }

    void noteFailure() { fail(); }

private:
    explicit Connection(PGconn* conn) : conn_(conn) {}

    // Waits until the socket is ready for `events`; false (and the
    // connection given up) when the deadline passes first or it broke.
    bool waitFor(short events) {
        if (timedOut_) return false;
        while (true) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) break;
            pollfd socket{PQsocket(conn_), events, 0};
            if (socket.fd < 0) return fail();
            const int ready = ::poll(&socket, 1, static_cast<int>(left));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return fail();
        }
        timedOut_ = true;
        error_ = "the database did not answer before the deadline";
        return false;
    }

    // After a query was queued (`queued` is the PQsend* call's outcome):
    // sends it and collects its results, returning the last one, or the
    // first error, or the start of a COPY. A null result (not ok) when the
    // deadline passed or the connection broke.
    Result exchange(int queued) {
        if (!queued || timedOut_) return Result(nullptr);
        for (int flushed; (flushed = PQflush(conn_)) != 0;) {
            if (flushed < 0 || !waitFor(POLLIN | POLLOUT)) return Result(nullptr);
            if (!PQconsumeInput(conn_)) return Result(nullptr);
        }
        Result last(nullptr);
        while (true) {
            while (PQisBusy(conn_)) {
                if (!waitFor(POLLIN) || !PQconsumeInput(conn_)) return Result(nullptr);
            }
            Result next(PQgetResult(conn_));
            if (!next.get()) return last;
            const ExecStatusType status = PQresultStatus(next.get());
            if (status == PGRES_COPY_IN) return next;
            if (!last.get() || last.ok()) last = std::move(next);
        }
    }

    std::string message() const {
        std::string m = PQerrorMessage(conn_);
        while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
        for (char& ch : m)
            if (ch == '\n') ch = ' ';
        return m.empty() ? "unknown PostgreSQL failure" : m;
    }

    bool fail() {
        if (!timedOut_) error_ = message();
        return false;
    }

    PGconn* conn_;
    Clock::time_point deadline_{};
    bool timedOut_ = false;
    std::string error_;
    std::string sqlState_;
};

// Adds `players` to the count of a bucket (kAddToBucket) or a band (kAddToBand).
bool addToCount(Connection& c, const Prepared& statement, const std::string& levelName, std::int64_t key,
                std::int64_t players) {
    return c.run(statement, {levelName, std::to_string(key), std::to_string(players)}).ok();
}

// A row's best moved from `old` (none when the row is new) to `best`, which
// is greater: the counts are locked in ascending order, buckets before bands.
bool moveCounts(Connection& c, const std::string& levelName, const double* old, double best) {
    return server::moveCounts(old, best, [&](bool band, std::int64_t key, std::int64_t players) {
        return addToCount(c, band ? kAddToBand : kAddToBucket, levelName, key, players);
    });
}

// The write half of the rules, as in the SQLite store. The row is locked
// first and the counts after it in one order (moveCounts), so two posts
// never wait for each other in a circle.
bool applyPost(Connection& c, const PlayerScoreDTO& score) {
    const std::string best = number(score.score);
    for (int attempt = 0; attempt < 3; ++attempt) {
        Result old = c.run(kSelectBest, {score.playerId, score.levelName});
        if (!old.ok()) return false;
        if (old.rows() == 0) {
            Result inserted = c.run(kInsertRow, {score.playerId, score.levelName, score.playerName, best});
            if (!inserted.ok()) return false;
            if (inserted.affected() == 0) continue;  // the same player's other post got in first
            return moveCounts(c, score.levelName, nullptr, score.score);
        }
        const double previous = old.real(0, 0);
        if (score.score <= previous)
            return c.run(kUpdateName, {score.playerId, score.levelName, score.playerName}).ok();
        if (!c.run(kUpdateBest, {score.playerId, score.levelName, score.playerName, best}).ok()) return false;
        return moveCounts(c, score.levelName, &previous, score.score);
    }
    c.noteFailure();
    return false;
}

// COPY's text format treats a backslash as the start of an escape, so each one is doubled. Tabs
// and newlines separate fields and rows there and are not escaped, so the texts given to a bulk
// load must not contain them.
std::string copyField(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        if (ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

bool applyBulkLoad(Connection& c, const std::vector<PlayerScoreDTO>& rows) {
    if (rows.empty()) return true;
    Result reserved = c.run(kReserve, {std::to_string(rows.size())});
    if (!reserved.ok() || reserved.rows() != 1) return false;
    std::int64_t reached = reserved.integer(0, 0);
    std::string data;
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> buckets;
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> bands;
    for (const PlayerScoreDTO& row : rows) {
        data += copyField(row.playerId) + '\t' + copyField(row.levelName) + '\t' + copyField(row.playerName) +
                '\t' + number(row.score) + '\t' + std::to_string(reached++) + '\n';
        ++buckets[{row.levelName, rankBucket(row.score)}];
        ++bands[{row.levelName, bandOf(rankBucket(row.score))}];
    }
    if (!c.copyIn("COPY leaderboard_rows (player_id, level_name, player_name, best, reached_at) FROM STDIN",
                  data))
        return false;
    for (const auto& [key, players] : buckets)
        if (!addToCount(c, kAddToBucket, key.first, key.second, players)) return false;
    for (const auto& [key, players] : bands)
        if (!addToCount(c, kAddToBand, key.first, key.second, players)) return false;
    return true;
}

// The best is read from the column right after the name, so a query used with this must select the
// two side by side: the top query has them at 1 and 2, the own-row query at 0 and 1.
GetLeaderboardDTO rowFrom(const Result& r, int row, int nameColumn, const std::string& playerId,
                          const std::string& level) {
    GetLeaderboardDTO out;
    out.playerId = playerId;
    out.playerName = r.text(row, nameColumn);
    out.levelName = level;
    out.score = static_cast<float>(r.real(row, nameColumn + 1));
    return out;
}

bool readLeaderboard(Connection& c, const std::string& levelName, int limit, const std::string& playerId,
                     GetLeaderboardResponse& out) {
    Result r = c.run(kLeaderboard, {levelName, std::to_string(limit), playerId});
    if (!r.ok()) return false;
    for (int i = 0; i < r.rows(); ++i) {
        if (r.integer(i, 0) == 0) {
            out.leaderboardData.push_back(rowFrom(r, i, 2, r.text(i, 1), levelName));
        } else {
            out.playerData.push_back(rowFrom(r, i, 2, playerId, levelName));
            out.playerRank = static_cast<std::int32_t>(r.integer(i, 5));
        }
    }
    return true;
}

class PostgresStore final : public LeaderboardStore {
public:
    PostgresStore(std::string url, const StoreOptions& options, std::unique_ptr<Connection> first)
        : url_(std::move(url)), options_(options), description_(first->describe()) {
        idle_.push_back(std::move(first));
        open_ = 1;
    }

    std::string describe() const override { return description_; }

    StoreStatus post(const PlayerScoreDTO& score) override {
        return transaction("BEGIN", [&](Connection& c) { return applyPost(c, score); });
    }

    StoreStatus rename(const std::string& playerId, const std::string& playerName) override {
        return transaction("BEGIN", [&](Connection& c) {
            return c.run(kRename, {playerId, playerName}).ok();
        });
    }

    StoreStatus bulkLoad(const std::vector<PlayerScoreDTO>& rows) override {
        return transaction("BEGIN", [&](Connection& c) { return applyBulkLoad(c, rows); });
    }

    StoreStatus leaderboard(const std::string& levelName, int limit, const std::string& playerId,
                            GetLeaderboardResponse& out) override {
        // One statement: its own snapshot, with no BEGIN and COMMIT around it.
        return transaction(nullptr, [&](Connection& c) {
            GetLeaderboardResponse response;
            if (!readLeaderboard(c, levelName, limit, playerId, response)) return false;
            out = std::move(response);
            return true;
        });
    }

    StoreStatus ping() override {
        return transaction(
            "BEGIN READ ONLY", [](Connection& c) { return c.command("SELECT 1"); },
            std::min(options_.timeoutMs, options_.pingTimeoutMs));
    }

    StoreStatus locationRows(std::vector<LocationRows>& out) override {
        return transaction(
            "BEGIN READ ONLY",
            [&](Connection& c) {
                Result r = c.run(kLocationRows, {});
                if (!r.ok()) return false;
                std::vector<LocationRows> rows;
                for (int i = 0; i < r.rows(); ++i) rows.push_back({r.text(i, 0), r.integer(i, 1)});
                out = std::move(rows);
                return true;
            },
            std::min(options_.timeoutMs, options_.pingTimeoutMs));
    }

private:
    // Runs `body` between `begin` and COMMIT (or alone, as one statement that
    // is its own transaction, when `begin` is null), all of it within `timeoutMs`.
    // A connection that broke on the way (the database restarted) or a
    // conflict with another transaction gets one more try on a fresh start
    // while time is left: every operation here may run twice without
    // changing its outcome, so a commit whose answer was lost does no harm.
    // Past the deadline the operation fails, even when its COMMIT was sent
    // and may yet take effect: only a commit the database confirmed counts.
    template <class Body>
    StoreStatus transaction(const char* begin, Body&& body, int timeoutMs = -1) {
        const int budget = timeoutMs < 0 ? options_.timeoutMs : timeoutMs;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(budget);
        std::string error;
        bool timedOut = false;
        for (int attempt = 0; attempt < 2 && Clock::now() < deadline; ++attempt) {
            std::unique_ptr<Connection> c = checkout(deadline, error, timedOut);
            if (!c) break;
            c->setDeadline(deadline);
            const bool ok = (!begin || c->command(begin)) && body(*c) && (!begin || c->command("COMMIT"));
            if (ok) {
                giveBack(std::move(c));
                return {};
            }
            error = c->error();
            timedOut = c->timedOut();
            if (timedOut) {
                // Its socket may still hold half an exchange: it goes.
                giveBack(std::move(c));
                break;
            }
            const bool broke = !c->alive();
            const bool again = broke || c->conflicted();
            if (!broke && begin) c->command("ROLLBACK");
            giveBack(std::move(c));
            // A connection breaks when the database restarted or went away,
            // which ended the idle ones too: they go, so that the next try
            // opens a fresh connection instead of taking another dead one.
            if (broke) dropIdle();
            if (!again) break;
        }
        if (error.empty()) {
            error = "no answer from the database within " + std::to_string(budget) + " ms";
            timedOut = true;
        }
        return StoreStatus::failed(error, timedOut);
    }

    // A pooled connection, or a new one; null (with `error`, and `timedOut`
    // when the deadline passed) when none could be had by `deadline`.
    std::unique_ptr<Connection> checkout(Clock::time_point deadline, std::string& error, bool& timedOut) {
        {
            std::unique_lock lock(mutex_);
            if (!free_.wait_until(lock, deadline,
                                  [&] { return !idle_.empty() || open_ < options_.connections; })) {
                error = "every database connection stayed busy until the deadline";
                timedOut = true;
                return nullptr;
            }
            if (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
            ++open_;
        }
        auto c = Connection::open(url_, options_, deadline, error);
        if (c && !c->prepare(false)) {
            error = c->error();
            c.reset();
        }
        if (!c) {
            timedOut = Clock::now() >= deadline;
            std::lock_guard lock(mutex_);
            --open_;
            free_.notify_one();
        }
        return c;
    }

    void dropIdle() {
        // The connections are only moved out under the lock; they close when this vector goes out
        // of scope, after the lock is released. Several places may come free at once, hence
        // notify_all.
        std::vector<std::unique_ptr<Connection>> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(idle_);
            open_ -= static_cast<int>(dropped.size());
        }
        free_.notify_all();
    }

    void giveBack(std::unique_ptr<Connection> c) {
        std::lock_guard lock(mutex_);
        if (c->alive()) {
            idle_.push_back(std::move(c));
        } else {
            --open_;
        }
        // Either outcome helps a waiter: there is an idle connection to take, or room to open a
        // new one.
        free_.notify_one();
    }

    const std::string url_;
    const StoreOptions options_;
    const std::string description_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int open_ = 0;
};

}  // namespace

std::unique_ptr<LeaderboardStore> openPostgresStore(const std::string& url, const StoreOptions& options,
                                                    std::string& error) {
    std::string why;
    auto first =
        Connection::open(url, options, Clock::now() + std::chrono::milliseconds(options.timeoutMs), why);
    if (first && !first->prepare(true)) {
        why = first->error();
        first.reset();
    }
    if (!first) {
        error = "cannot use the PostgreSQL database: " + why;
        return nullptr;
    }
    return std::make_unique<PostgresStore>(url, options, std::move(first));
}

}  // namespace ot::server
